// Composing message text: numbers, hex bytes, and paths shown with their
// controls, hidden characters and bytes of no character escaped, so that no
// name can forge a line or pass for another.
#include "text.hpp"

#include "decimal.hpp"

namespace {

const char hex_digits[] = "0123456789abcdef";

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct character {
  std::size_t length;  // 0 where no valid UTF-8 sequence starts
  std::uint32_t code;
};

// The UTF-8 sequence at `at`, in its shortest form and up to U+10FFFF.
// Surrogates (ED A0-BF) are decoded too, for the encoding to judge.
character decoded(const unsigned char* at) {
  const unsigned char lead = at[0];
  if (lead < 0x80) return {1, lead};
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
// line, turn the direction of what follows or show as nothing, by which a
// name could pass for another. The joiners (U+200C, U+200D) and the
// variation selectors are not among them: Persian, Indic and CJK names and
// emoji need them, and they change only how their neighbours look.
constexpr range hidden_characters[] = {
    {0x0000, 0x001F},    // C0 controls
    {0x007F, 0x009F},    // DEL and the C1 controls
    {0x00AD, 0x00AD},    // the soft hyphen
    {0x034F, 0x034F},    // the combining grapheme joiner
    {0x061C, 0x061C},    // the Arabic letter mark
    {0x115F, 0x1160},    // the Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5},    // the Khmer inherent vowels
    {0x180E, 0x180F},    // the Mongolian vowel separator and free variation selector 4
    {0x200B, 0x200B},    // the zero-width space
    {0x200E, 0x200F},    // the direction marks
    {0x2028, 0x202E},    // line and paragraph separators, embeddings, overrides
    {0x2060, 0x206F},    // the word joiner, invisible operators, isolates, deprecated formats
    {0x3164, 0x3164},    // the Hangul filler
    {0xFEFF, 0xFEFF},    // the zero-width no-break space
    {0xFFA0, 0xFFA0},    // the halfwidth Hangul filler
    {0xFFF0, 0xFFFB},    // unassigned specials, interlinear annotation
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol formats
    {0xE0000, 0xE00FF},  // tags and the unassigned rest of their block
    {0xE01F0, 0xE0FFF},  // unassigned past the variation selectors
};

bool hidden(std::uint32_t code, platform::encoding in) {
  // A surrogate: Windows names carry unpaired ones; elsewhere it is none.
  if (code >= 0xD800 && code <= 0xDFFF) return in != platform::encoding::windows_names;
  for (const range& r : hidden_characters)
    if (code >= r.first && code <= r.last) return true;
  return false;
}

// Where each byte is a character: controls, and every byte past ASCII,
// as the 8-bit sets put more controls there and the terminal's set is not
// known.
bool control_byte(unsigned char byte) { return byte < 0x20 || byte >= 0x7F; }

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
  const bool windows = shown.shown_in == platform::encoding::windows_names;
  if (*shown.name == '\0') return *this << (windows ? "\"\"" : "''");
  const bool multibyte = shown.shown_in != platform::encoding::single_byte;
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(shown.name); *at;) {
    // On POSIX a backslash is doubled, so that no name reads as the escaped
    // form of another; in Windows paths it separates folders.
    if (*at == '\\' && !windows) {
      *this << "\\\\";
      ++at;
      continue;
    }
    // A byte that starts no valid sequence is escaped alone, so that every
    // message is valid UTF-8 and no terminal drops or joins a byte.
    const character c = multibyte ? decoded(at) : character{1, *at};
    const bool escaped = c.length == 0 || (multibyte ? hidden(c.code, shown.shown_in) : control_byte(*at));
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
