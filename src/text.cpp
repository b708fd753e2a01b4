// Composing message text: numbers, hex bytes, and paths shown with their
// control and hidden characters escaped, so that no name can forge a line.
#include "text.hpp"

#include "decimal.hpp"

namespace {

const char hex_digits[] = "0123456789abcdef";

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct character {
  std::size_t length;  // 0 where no UTF-8 sequence starts
  std::uint32_t code;
};

// The UTF-8 sequence at `at`, in its shortest form and up to U+10FFFF.
// Surrogates (ED A0-BF) are decoded too, for the encoding to judge.
character decoded(const unsigned char* at) {
  const unsigned char lead = at[0];
  const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0) return {0, 0};
  std::uint32_t code = lead & (0x7Fu >> length);
  // A NUL is no continuation: the name's end is never read past.
  for (std::size_t k = 1; k < length; ++k) {
    if (!continuation(at[k])) return {0, 0};
    code = code << 6 | (at[k] & 0x3Fu);
  }
  const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < shortest[length] || code > 0x10FFFF) return {0, 0};
  return {length, code};
}

struct range {
  std::uint32_t first, last;
};

// Characters that a terminal acts on rather than shows, or that end a
// line, show as nothing or turn the direction of what follows.
constexpr range hidden_characters[] = {
    {0x0080, 0x009F},    // C1 controls
    {0x061C, 0x061C},    // the Arabic letter mark
    {0x200B, 0x200F},    // zero-width space and joiners, direction marks
    {0x2028, 0x202E},    // line and paragraph separators, embeddings, overrides
    {0x2060, 0x2064},    // the word joiner, invisible operators
    {0x2066, 0x2069},    // direction isolates
    {0xFEFF, 0xFEFF},    // the zero-width no-break space
    {0xE0000, 0xE007F},  // tags
};

bool hidden(std::uint32_t code, platform::encoding in) {
  // A surrogate: Windows names carry unpaired ones; elsewhere it is none.
  if (code >= 0xD800 && code <= 0xDFFF) return in != platform::encoding::utf8_with_surrogates;
  for (const range& r : hidden_characters)
    if (code >= r.first && code <= r.last) return true;
  return false;
}

// C0 controls, DEL, and bytes past ASCII outside any sequence that a
// terminal may take as controls: 0x80-0x9F (C1 in 8 bits), and every one
// where each byte is a character, as the 8-bit sets put more controls there
// and the terminal's set is not known.
bool control_byte(unsigned char byte, platform::encoding in) {
  if (byte < 0x20 || byte == 0x7F) return true;
  return in == platform::encoding::single_byte ? byte >= 0x80 : byte >= 0x80 && byte <= 0x9F;
}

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
  const bool multibyte = shown.shown_in != platform::encoding::single_byte;
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(shown.name); *at;) {
    const character c = multibyte ? decoded(at) : character{0, 0};
    const bool escaped = c.length > 0 ? hidden(c.code, shown.shown_in) : control_byte(*at, shown.shown_in);
    for (std::size_t k = 0; k < (c.length > 0 ? c.length : 1); ++k, ++at) {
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
