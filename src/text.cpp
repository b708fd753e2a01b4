// Composing message text: numbers, hex bytes, and paths shown with their
// control and hidden characters escaped, so that no name can forge a line.
#include "text.hpp"

#include "decimal.hpp"

namespace {

const char hex_digits[] = "0123456789abcdef";

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at `at`, or 0 where none starts there.
// Surrogates (ED A0-BF) count, as Windows names carry unpaired ones so.
std::size_t sequence_length(const unsigned char* at) {
  const unsigned char lead = at[0];
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(at[1]) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const bool overlong = lead == 0xE0 && at[1] < 0xA0;
    return continuation(at[1]) && !overlong && continuation(at[2]) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const bool out_of_range = (lead == 0xF0 && at[1] < 0x90) || (lead == 0xF4 && at[1] > 0x8F);
    return continuation(at[1]) && !out_of_range && continuation(at[2]) && continuation(at[3]) ? 4 : 0;
  }
  return 0;
}

// C1 controls (U+0080-U+009F) and the bidirectional embeddings, overrides
// and isolates (U+202A-U+202E, U+2066-U+2069).
bool hidden_character(const unsigned char* at, std::size_t length) {
  if (length == 2) return at[0] == 0xC2 && at[1] <= 0x9F;
  if (length != 3 || at[0] != 0xE2) return false;
  return (at[1] == 0x80 && at[2] >= 0xAA && at[2] <= 0xAE) || (at[1] == 0x81 && at[2] >= 0xA6 && at[2] <= 0xA9);
}

// C0 controls, DEL, and bytes 0x80-0x9F outside any sequence, which some
// terminals take as C1 controls.
bool control_byte(unsigned char byte) { return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F); }

}  // namespace

void text::put(char c) {
  if (length_ + 1 >= room_) return;
  buffer_[length_++] = c;
  buffer_[length_] = '\0';
}

text& text::operator<<(const char* words) {
  while (*words) put(*words++);
  return *this;
}

text& text::operator<<(std::uint64_t number) {
  char digits[decimal_room];
  return *this << decimal(number, digits);
}

text& text::operator<<(in_hex shown) {
  for (std::size_t i = 0; i < shown.count; ++i) {
    if (i > 0) put(' ');
    put(hex_digits[shown.bytes[i] >> 4]);
    put(hex_digits[shown.bytes[i] & 15]);
  }
  return *this;
}

text& text::operator<<(as_path shown) {
  if (*shown.name == '\0') return *this << "''";
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(shown.name); *at;) {
    const std::size_t length = sequence_length(at);
    const bool escaped = length > 0 ? hidden_character(at, length) : control_byte(*at);
    for (std::size_t k = 0; k < (length > 0 ? length : 1); ++k, ++at) {
      if (!escaped) {
        put(static_cast<char>(*at));
        continue;
      }
      const char form[] = {'\\', 'x', hex_digits[*at >> 4], hex_digits[*at & 15], '\0'};
      *this << form;
    }
  }
  return *this;
}
