// Names as messages show them, for each way that standard error's reader
// takes bytes past ASCII: every edge of the escaped characters, every lead
// byte with continuation bytes after it, and the backslash and the empty
// name on each platform.
#include "text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using platform::encoding;

std::string shown(const std::string& name, encoding in) {
  static char buffer[4096];
  return std::string(buffer, (text(buffer, sizeof buffer) << as_path{name.c_str(), in}).length());
}

std::string escaped(const std::string& bytes) {
  std::string out;
  for (const unsigned char byte : bytes) {
    const char digits[] = "0123456789abcdef";
    out += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
  }
  return out;
}

// Where each byte is a character: every byte past ASCII and every control
// escaped, a backslash doubled.
std::string shown_in_bytes(const std::string& name) {
  std::string out;
  for (const unsigned char byte : name)
    out += byte == '\\'                  ? std::string("\\\\")
           : byte < 0x20 || byte >= 0x7F ? escaped(std::string(1, static_cast<char>(byte)))
                                         : std::string(1, static_cast<char>(byte));
  return out;
}

// A code point in UTF-8, written out here as the standard gives it.
std::string utf8(std::uint32_t code) {
  auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
  if (code < 0x80) return std::string(1, byte(code));
  if (code < 0x800) return {byte(0xC0 | code >> 6), byte(0x80 | (code & 0x3F))};
  if (code < 0x10000) return {byte(0xE0 | code >> 12), byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F))};
  return {byte(0xF0 | code >> 18), byte(0x80 | (code >> 12 & 0x3F)), byte(0x80 | (code >> 6 & 0x3F)),
          byte(0x80 | (code & 0x3F))};
}

TEST(Text, EachEscapedCharacterAndItsNeighboursShowAsTheTableSays) {
  // Characters that act, end a line, turn the text or show as nothing are
  // escaped; the joiners and variation selectors, and every neighbour of an
  // escaped range, show as they are.
  const struct {
    std::uint32_t code;
    bool escaped;
    const char* what;
  } rows[] = {
      {0x0001, true, "a C0 control"},
      {0x001F, true, "the last C0 control"},
      {0x0020, false, "the space"},
      {0x007E, false, "the tilde"},
      {0x007F, true, "DEL"},
      {0x0080, true, "the first C1 control"},
      {0x009B, true, "CSI"},
      {0x009F, true, "the last C1 control"},
      {0x00A0, false, "the no-break space"},
      {0x00AC, false, "U+00AC"},
      {0x00AD, true, "the soft hyphen"},
      {0x00AE, false, "U+00AE"},
      {0x034E, false, "U+034E"},
      {0x034F, true, "the combining grapheme joiner"},
      {0x0350, false, "U+0350"},
      {0x061B, false, "U+061B"},
      {0x061C, true, "the Arabic letter mark"},
      {0x061D, false, "U+061D"},
      {0x07FF, false, "the last of 2 bytes"},
      {0x0800, false, "the first of 3 bytes"},
      {0x115E, false, "U+115E"},
      {0x115F, true, "the Hangul choseong filler"},
      {0x1160, true, "the Hangul jungseong filler"},
      {0x1161, false, "U+1161"},
      {0x17B3, false, "U+17B3"},
      {0x17B4, true, "a Khmer inherent vowel"},
      {0x17B5, true, "the other Khmer inherent vowel"},
      {0x17B6, false, "U+17B6"},
      {0x180D, false, "U+180D"},
      {0x180E, true, "the Mongolian vowel separator"},
      {0x180F, true, "the fourth Mongolian free variation selector"},
      {0x1810, false, "U+1810"},
      {0x200A, false, "the hair space"},
      {0x200B, true, "the zero-width space"},
      {0x200C, false, "the zero-width non-joiner"},
      {0x200D, false, "the zero-width joiner"},
      {0x200E, true, "the left-to-right mark"},
      {0x200F, true, "the right-to-left mark"},
      {0x2010, false, "U+2010"},
      {0x201B, false, "U+201B, which holds 9B (CSI) in 8 bits"},
      {0x2027, false, "U+2027"},
      {0x2028, true, "the line separator"},
      {0x2029, true, "the paragraph separator"},
      {0x202E, true, "the right-to-left override"},
      {0x202F, false, "U+202F"},
      {0x205F, false, "U+205F"},
      {0x2060, true, "the word joiner"},
      {0x2065, true, "U+2065"},
      {0x2069, true, "the last isolate"},
      {0x206F, true, "the last deprecated format character"},
      {0x2070, false, "U+2070"},
      {0x3068, false, "a kana"},
      {0x3163, false, "U+3163"},
      {0x3164, true, "the Hangul filler"},
      {0x3165, false, "U+3165"},
      {0xD7FF, false, "U+D7FF, before the surrogates"},
      {0xE000, false, "U+E000, after them"},
      {0xFDFF, false, "U+FDFF"},
      {0xFE00, false, "the first variation selector"},
      {0xFE0F, false, "the sixteenth variation selector, of emoji"},
      {0xFEFE, false, "U+FEFE"},
      {0xFEFF, true, "the zero-width no-break space"},
      {0xFF00, false, "U+FF00"},
      {0xFF9F, false, "U+FF9F"},
      {0xFFA0, true, "the halfwidth Hangul filler"},
      {0xFFA1, false, "U+FFA1"},
      {0xFFEF, false, "U+FFEF"},
      {0xFFF0, true, "the first unassigned special"},
      {0xFFF9, true, "the interlinear annotation anchor"},
      {0xFFFB, true, "the interlinear annotation terminator"},
      {0xFFFC, false, "the object replacement character"},
      {0xFFFF, false, "the last of 3 bytes"},
      {0x10000, false, "the first of 4 bytes"},
      {0x1F600, false, "an emoji"},
      {0x1BC9F, false, "U+1BC9F"},
      {0x1BCA0, true, "the shorthand letter overlap"},
      {0x1BCA3, true, "the shorthand format up step"},
      {0x1BCA4, false, "U+1BCA4"},
      {0x1D172, false, "U+1D172"},
      {0x1D173, true, "the musical symbol begin beam"},
      {0x1D17A, true, "the musical symbol end phrase"},
      {0x1D17B, false, "U+1D17B"},
      {0xDFFFF, false, "U+DFFFF"},
      {0xE0000, true, "the first tag"},
      {0xE007F, true, "the cancel tag"},
      {0xE00FF, true, "the end of the tags' block"},
      {0xE0100, false, "the first supplementary variation selector"},
      {0xE01EF, false, "the last variation selector"},
      {0xE01F0, true, "U+E01F0, after them"},
      {0xE0FFF, true, "U+E0FFF"},
      {0xE1000, false, "U+E1000"},
      {0x10FFFF, false, "the last character"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string character = utf8(row.code);
    const std::string name = "a" + character + "b.rec";
    const std::string in_utf8 = "a" + (row.escaped ? escaped(character) : character) + "b.rec";
    EXPECT_EQ(shown(name, encoding::utf8), in_utf8);
    EXPECT_EQ(shown(name, encoding::windows_names), in_utf8);
    EXPECT_EQ(shown(name, encoding::single_byte), shown_in_bytes(name));
  }
}

// The length of the well-formed sequence that `bytes` starts with, as the
// Unicode standard's table of well-formed UTF-8 byte sequences gives it;
// 0 where there is none.
std::size_t well_formed(const std::string& bytes) {
  const auto b = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0; };
  const auto in = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
  const unsigned lead = b(0);
  if (in(lead, 0xC2, 0xDF)) return in(b(1), 0x80, 0xBF) ? 2 : 0;
  const unsigned second_low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned second_high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (in(lead, 0xE0, 0xEF)) return in(b(1), second_low, second_high) && in(b(2), 0x80, 0xBF) ? 3 : 0;
  if (in(lead, 0xF0, 0xF4))
    return in(b(1), second_low, second_high) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
  return 0;
}

TEST(Text, EveryLeadByteWithContinuationBytesAfterItShowsAsValidUtf8) {
  // Each lead from C0 to FF before three continuation bytes: those of the
  // lowest and highest values, C1's 9B (CSI) and the ones that make each
  // lead's shortest form. A well-formed character shows (the C1 controls
  // among them escaped); every other byte is escaped alone, the lead too,
  // so that what is shown is valid UTF-8 and no byte is dropped or joined.
  for (unsigned lead = 0xC0; lead <= 0xFF; ++lead) {
    for (const char* after : {"\x80\x80\x80", "\xbf\xbf\xbf", "\x9b\x9b\x9b", "\xa1\x80\x80", "\x90\x80\x80"}) {
      const std::string bytes = std::string(1, static_cast<char>(lead)) + after;
      SCOPED_TRACE(escaped(bytes));
      const std::size_t length = well_formed(bytes);
      const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(bytes[1]) <= 0x9F;
      const std::string character = bytes.substr(0, length);
      const std::string want = "a" + (c1 ? escaped(character) : character) + escaped(bytes.substr(length)) + "b";
      EXPECT_EQ(shown("a" + bytes + "b", encoding::utf8), want);
      // A surrogate stands in a Windows name; ED A0-BF starts one.
      if (lead != 0xED || static_cast<unsigned char>(bytes[1]) < 0xA0) {
        EXPECT_EQ(shown("a" + bytes + "b", encoding::windows_names), want);
      }
      EXPECT_EQ(shown("a" + bytes + "b", encoding::single_byte), shown_in_bytes("a" + bytes + "b"));
    }
  }
}

TEST(Text, BytesOfNoCharacterAreEscapedEachAlone) {
  const struct {
    const char* what;
    std::string name;
    std::string in_utf8;
  } rows[] = {
      {"a stray continuation byte",
       "a\xa0"
       "b",
       "a\\xa0b"},
      {"FF, never in UTF-8",
       "a\xff"
       "b",
       "a\\xffb"},
      {"the overlong C0 8A", "\xc0\x8a", "\\xc0\\x8a"},
      {"the overlong E0 80 80", "\xe0\x80\x80", "\\xe0\\x80\\x80"},
      {"F4 90 80 80, past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"F8 9B 80 80, a five-byte lead before CSI", "\xf8\x9b\x80\x80", "\\xf8\\x9b\\x80\\x80"},
      {"a sequence cut by the name's end", "a\xe2\x80", "a\\xe2\\x80"},
      {"a sequence cut by ASCII", "\xe2\x80z", "\\xe2\\x80z"},
      {"a lead before a whole character", "\xe2\xc3\xa9", "\\xe2\xc3\xa9"},
      {"a lead before a C1 control", "\xe2\xc2\x85", "\\xe2\\xc2\\x85"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(shown(row.name, encoding::utf8), row.in_utf8);
    EXPECT_EQ(shown(row.name, encoding::windows_names), row.in_utf8);
    EXPECT_EQ(shown(row.name, encoding::single_byte), shown_in_bytes(row.name));
  }
}

TEST(Text, ASurrogateIsEscapedInUtf8AndStandsInWindowsNames) {
  for (const std::string surrogate : {"\xed\xa0\x80", "\xed\xbf\xbf"}) {
    EXPECT_EQ(shown(surrogate, encoding::utf8), escaped(surrogate));
    EXPECT_EQ(shown(surrogate, encoding::windows_names), surrogate);
    EXPECT_EQ(shown(surrogate, encoding::single_byte), escaped(surrogate));
  }
}

TEST(Text, APosixBackslashIsDoubledAndAWindowsOneStands) {
  // A file named a\x0ab.rec must not read as a name with a line break.
  EXPECT_EQ(shown("a\\x0ab.rec", encoding::utf8), "a\\\\x0ab.rec");
  EXPECT_EQ(shown("a\nb.rec", encoding::utf8), "a\\x0ab.rec");
  EXPECT_EQ(shown("a\\x0ab.rec", encoding::single_byte), "a\\\\x0ab.rec");
  EXPECT_EQ(shown("C:\\data\\a.rec", encoding::windows_names), "C:\\data\\a.rec");
  EXPECT_EQ(shown("\\\\server\\share\\\x1b.rec", encoding::windows_names), "\\\\server\\share\\\\x1b.rec");
}

TEST(Text, AnEmptyPathIsQuotedAsEachPlatformsShellQuotesIt) {
  EXPECT_EQ(shown("", encoding::utf8), "''");
  EXPECT_EQ(shown("", encoding::single_byte), "''");
  EXPECT_EQ(shown("", encoding::windows_names), "\"\"");
}

}  // namespace
