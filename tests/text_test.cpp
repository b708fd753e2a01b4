// Names as messages show them, for each way that standard error's reader
// takes bytes past ASCII: every edge of the UTF-8 decoder and of each range
// of characters that is escaped.
#include <gtest/gtest.h>

#include <string>

#include "text.hpp"

namespace {

using platform::encoding;

std::string shown(const std::string& name, encoding in) {
  static char buffer[4096];
  return std::string(buffer, (text(buffer, sizeof buffer) << as_path{name.c_str(), in}).length());
}

// `shown` as the name reads where each byte is escaped.
std::string every_byte_escaped(const std::string& name) {
  std::string escaped;
  for (const unsigned char byte : name) {
    const char digits[] = "0123456789abcdef";
    escaped += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
  }
  return escaped;
}

TEST(Text, EveryEdgeOfTheDecoderAndOfTheEscapedRanges) {
  // What a UTF-8 locale shows; "=" stands for the name as it is, "*" for
  // each of its bytes escaped. Windows shows the same, but surrogates.
  const struct {
    const char* what;
    std::string name;
    std::string in_utf8;
  } rows[] = {
      {"ASCII", "a-Z~ ", "="},
      {"C0 controls and DEL", "\x01\x1f\x7f", "*"},
      {"U+0080, the first C1 control", "\xc2\x80", "*"},
      {"U+009F, the last C1 control", "\xc2\x9f", "*"},
      {"U+00A0 after them", "\xc2\xa0", "="},
      {"U+07C0", "\xdf\x80", "="},
      {"U+07FF, the last of 2 bytes", "\xdf\xbf", "="},
      {"U+0800, the first of 3 bytes", "\xe0\xa0\x80", "="},
      {"U+061B before the Arabic letter mark", "\xd8\x9b", "="},
      {"U+061C, the Arabic letter mark", "\xd8\x9c", "*"},
      {"U+061D after it", "\xd8\x9d", "="},
      {"U+200A before the zero-width characters", "\xe2\x80\x8a", "="},
      {"U+200B, the zero-width space", "\xe2\x80\x8b", "*"},
      {"U+200F, the right-to-left mark", "\xe2\x80\x8f", "*"},
      {"U+2010 after them", "\xe2\x80\x90", "="},
      {"U+2027 before the separators", "\xe2\x80\xa7", "="},
      {"U+2028, the line separator", "\xe2\x80\xa8", "*"},
      {"U+2029, the paragraph separator", "\xe2\x80\xa9", "*"},
      {"U+202A, the first embedding", "\xe2\x80\xaa", "*"},
      {"U+202E, the right-to-left override", "\xe2\x80\xae", "*"},
      {"U+202F after them", "\xe2\x80\xaf", "="},
      {"U+201B, which holds 9B (CSI) in 8 bits", "\xe2\x80\x9b", "="},
      {"U+205F before the word joiner", "\xe2\x81\x9f", "="},
      {"U+2060, the word joiner", "\xe2\x81\xa0", "*"},
      {"U+2064, the last invisible operator", "\xe2\x81\xa4", "*"},
      {"U+2065 between the ranges", "\xe2\x81\xa5", "="},
      {"U+2066, the first isolate", "\xe2\x81\xa6", "*"},
      {"U+2069, the last isolate", "\xe2\x81\xa9", "*"},
      {"U+206A after them", "\xe2\x81\xaa", "="},
      {"U+302A, 80 AA in another block", "\xe3\x80\xaa", "="},
      {"U+3068, a kana", "\xe3\x81\xa8", "="},
      {"U+D7FF before the surrogates", "\xed\x9f\xbf", "="},
      {"U+E000 after them", "\xee\x80\x80", "="},
      {"U+FEFE", "\xef\xbb\xbe", "="},
      {"U+FEFF, the zero-width no-break space", "\xef\xbb\xbf", "*"},
      {"U+FFFF, the last of 3 bytes", "\xef\xbf\xbf", "="},
      {"U+10000, the first of 4 bytes", "\xf0\x90\x80\x80", "="},
      {"an emoji", "\xf0\x9f\x98\x80", "="},
      {"U+DFFFF before the tags", "\xf3\x9f\xbf\xbf", "="},
      {"U+E0000, the first tag", "\xf3\xa0\x80\x80", "*"},
      {"U+E007F, the last tag", "\xf3\xa0\x81\xbf", "*"},
      {"U+E0080 after them", "\xf3\xa0\x82\x80", "="},
      {"U+10FFFD", "\xf4\x8f\xbf\xbd", "="},
      {"U+10FFFF, the last character", "\xf4\x8f\xbf\xbf", "="},
      // No sequence: each byte alone, 0x80-0x9F escaped as C1 controls.
      {"the overlong E0 80 80", "\xe0\x80\x80", "\xe0\\x80\\x80"},
      {"the overlong E0 9F BF", "\xe0\x9f\xbf", "\xe0\\x9f\xbf"},
      {"the overlong C0 80 and C1 BF", "\xc0\x80\xc1\xbf", "\xc0\\x80\xc1\xbf"},
      {"the overlong F0 8F BF BF", "\xf0\x8f\xbf\xbf", "\xf0\\x8f\xbf\xbf"},
      {"F4 90 80 80, past U+10FFFF", "\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},
      {"F5 and FF, never in UTF-8", "\xf5\x80\xff", "\xf5\\x80\xff"},
      {"a sequence cut by the name's end", "a\xe2\x80", "a\xe2\\x80"},
      {"a sequence cut by ASCII", "\xe2\x80z", "\xe2\\x80z"},
      {"a lead byte before a C1 control's", "\xe2\xc2\x85", "\xe2\\xc2\\x85"},
      {"a stray continuation byte", "\xa0\xbf", "="},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string in_utf8 =
        row.in_utf8 == "=" ? row.name : row.in_utf8 == "*" ? every_byte_escaped(row.name) : row.in_utf8;
    EXPECT_EQ(shown(row.name, encoding::utf8), in_utf8);
    EXPECT_EQ(shown(row.name, encoding::utf8_with_surrogates), in_utf8);
    // Where each byte is a character, every byte past ASCII is escaped.
    std::string in_bytes;
    for (const unsigned char byte : row.name)
      in_bytes += byte < 0x20 || byte >= 0x7F ? every_byte_escaped(std::string(1, static_cast<char>(byte)))
                                               : std::string(1, static_cast<char>(byte));
    EXPECT_EQ(shown(row.name, encoding::single_byte), in_bytes);
  }
}

TEST(Text, ASurrogateIsEscapedInUtf8AndStandsInWindowsNames) {
  for (const std::string surrogate : {"\xed\xa0\x80", "\xed\xbf\xbf"}) {
    EXPECT_EQ(shown(surrogate, encoding::utf8), every_byte_escaped(surrogate));
    EXPECT_EQ(shown(surrogate, encoding::utf8_with_surrogates), surrogate);
    EXPECT_EQ(shown(surrogate, encoding::single_byte), every_byte_escaped(surrogate));
  }
  EXPECT_EQ(shown("", encoding::utf8), "''");
}

}  // namespace
