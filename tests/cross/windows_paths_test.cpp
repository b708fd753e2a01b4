// The Windows path handling on its own, run under wine: the long-path form,
// UTF-16 to UTF-8 and back, patterns, the names that reach the null
// device, and what tells one file from another. Prints each failure; exit status 1 if any.
#include "windows_paths.hpp"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "check.hpp"
#include "platform.hpp"

namespace {

std::wstring form_of(const wchar_t* path) {
  static wchar_t buffer[windows_paths::prefix_room + windows_paths::max_units];
  return windows_paths::open_form(path, buffer);
}

bool left_as_typed(const wchar_t* path) {
  static wchar_t buffer[windows_paths::prefix_room + windows_paths::max_units];
  return windows_paths::open_form(path, buffer) == path;
}

std::wstring full_path(const wchar_t* path) {
  static wchar_t buffer[windows_paths::max_units];
  GetFullPathNameW(path, windows_paths::max_units, buffer, nullptr);
  return buffer;
}

// An absolute path of exactly `units` units.
std::wstring absolute_path_of(std::size_t units) {
  std::wstring path = L"C:\\";
  while (path.size() < units) path += path.size() % 50 == 0 ? L'\\' : L'd';
  path.back() = L'z';
  return path;
}

void check_long_paths() {
  const std::wstring segment(60, L'd');
  const std::wstring relative =
      segment + L"\\" + segment + L"\\" + segment + L"\\" + segment + L"\\" + segment + L".bin";
  check(form_of(relative.c_str()) == L"\\\\?\\" + full_path(relative.c_str()), "a 300-character path gets \\\\?\\");
  const std::wstring absolute = L"C:\\" + relative;
  check(form_of(absolute.c_str()) == L"\\\\?\\" + absolute, "a long absolute path gets \\\\?\\ and stays whole");
  const std::wstring unc = L"\\\\server\\share\\" + relative;
  check(form_of(unc.c_str()) == L"\\\\?\\UNC\\server\\share\\" + relative, "\\\\server\\share\\... gets \\\\?\\UNC\\");
  // MAX_PATH (260) counts the NUL: 259 units are the longest path as typed.
  const std::wstring longest_short = absolute_path_of(259), shortest_long = absolute_path_of(260),
                     past_it = absolute_path_of(261);
  check(longest_short.size() == 259 && left_as_typed(longest_short.c_str()), "a full path of 259 units is as typed");
  check(shortest_long.size() == 260 && form_of(shortest_long.c_str()) == L"\\\\?\\" + shortest_long,
        "a full path of 260 units gets \\\\?\\");
  check(past_it.size() == 261 && form_of(past_it.c_str()) == L"\\\\?\\" + past_it, "a full path of 261 units gets \\\\?\\");
  check(left_as_typed(L"short.bin"), "a short path is left as typed");
  check(left_as_typed(L"C:\\data\\short.bin"), "a short absolute path is left as typed");
  check(left_as_typed(L"NUL"), "NUL is left as typed");
  check(left_as_typed(L"CON"), "CON is left as typed");
  check(left_as_typed((L"\\\\?\\C:\\" + relative).c_str()), "a long \\\\?\\ path is left as typed");
  check(left_as_typed(L"\\\\.\\COM1"), "a \\\\.\\ device is left as typed");
  check(left_as_typed((L"\\\\.\\C:\\" + relative).c_str()), "a long \\\\.\\ path is left as typed");
}

std::string hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  for (const unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    text += digits;
  }
  return text;
}

// Each UTF-16 name, its UTF-8 form, and back: the edges of each sequence
// length, and the surrogates that Windows names may hold unpaired.
void check_conversions() {
  const struct {
    const char* name;
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {"U+007F, the last 1-byte character", {0x7F}, "\x7F"},
      {"U+0080, the first 2-byte character", {0x80}, "\xC2\x80"},
      {"U+07FF, the last 2-byte character", {0x7FF}, "\xDF\xBF"},
      {"U+0800, the first 3-byte character", {0x800}, "\xE0\xA0\x80"},
      {"U+FFFF, the last 3-byte character", {0xFFFF}, "\xEF\xBF\xBF"},
      {"U+10000, the first pair", {0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
      {"U+10FFFF, the last pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {"é, 日 and an emoji", {L'a', 0xE9, 0x65E5, 0xD83D, 0xDE00, L'z'}, "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z"},
      {"a lone high surrogate", {L'a', 0xD800, L'z'}, "a\xED\xA0\x80z"},
      {"a high surrogate at the end", {L'a', 0xD83D}, "a\xED\xA0\xBD"},
      {"a lone low surrogate", {L'a', 0xDC00, L'z'}, "a\xED\xB0\x80z"},
      {"two low surrogates", {0xDC00, 0xDE00}, "\xED\xB0\x80\xED\xB8\x80"},
      {"a low surrogate before a high one", {0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},
      {"two high surrogates, then a low one", {0xD800, 0xD83D, 0xDE00}, "\xED\xA0\x80\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    char narrow[64] = "";
    const bool converted = windows_paths::to_utf8(c.wide.c_str(), narrow, sizeof narrow);
    check(converted && narrow == c.utf8, std::string(c.name) + ": to UTF-8 gives " + hex(narrow) + "for " + hex(c.utf8));
    wchar_t back[64] = L"";
    const bool converted_back = windows_paths::from_utf8(c.utf8.c_str(), back, 64);
    check(converted_back && back == c.wide, std::string(c.name) + ": back to UTF-16");
  }
}

// A buffer that fits a name exactly takes it; one unit less refuses it with
// ENAMETOOLONG, keeps what fitted, and writes nothing past its end.
void check_capacities() {
  const wchar_t wide[] = {0x65E5, 0x672C, 0xD83D, 0xDE00, 0};  // 日本😀: 3 + 3 + 4 bytes, 4 units
  const char utf8[] = "\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80";
  char narrow[sizeof utf8 + 4];
  std::memset(narrow, '#', sizeof narrow);
  check(windows_paths::to_utf8(wide, narrow, sizeof utf8) && std::strcmp(narrow, utf8) == 0 &&
            narrow[sizeof utf8] == '#',
        "to UTF-8 into a buffer that fits exactly");
  std::memset(narrow, '#', sizeof narrow);
  errno = 0;
  check(!windows_paths::to_utf8(wide, narrow, sizeof utf8 - 1) && errno == ENAMETOOLONG,
        "to UTF-8 one byte short: refused with ENAMETOOLONG");
  check(std::strcmp(narrow, "\xE6\x97\xA5\xE6\x9C\xAC") == 0 && narrow[sizeof utf8 - 1] == '#',
        "to UTF-8 one byte short: the whole characters that fit, and nothing past the end");

  const std::size_t units = sizeof wide / sizeof *wide;
  wchar_t back[units + 4];
  wmemset(back, L'#', units + 4);
  check(windows_paths::from_utf8(utf8, back, units) && std::wcscmp(back, wide) == 0 && back[units] == L'#',
        "to UTF-16 into a buffer that fits exactly");
  wmemset(back, L'#', units + 4);
  errno = 0;
  check(!windows_paths::from_utf8(utf8, back, units - 1) && errno == ENAMETOOLONG,
        "to UTF-16 one unit short: refused with ENAMETOOLONG");
  check(std::wcscmp(back, L"\x65E5\x672C") == 0 && back[units - 1] == L'#',
        "to UTF-16 one unit short: the whole characters that fit, and nothing past the end");

  // The longest name the system takes, of characters that need 3 bytes each,
  // fits the buffers that the start-up converts the arguments into.
  static wchar_t longest[windows_paths::max_units];
  wmemset(longest, 0x65E5, windows_paths::max_units - 1);
  longest[windows_paths::max_units - 1] = L'\0';
  static char longest_utf8[windows_paths::max_utf8_bytes];
  check(windows_paths::to_utf8(longest, longest_utf8, sizeof longest_utf8), "the longest CJK name fits in UTF-8");
}

void check_patterns() {
  const struct {
    const wchar_t* argument;
    bool pattern;
  } cases[] = {
      {L"*.rec", true},
      {L"o?d.rec", true},
      {L"C:\\data\\*", true},
      {L"\\\\?\\C:\\data\\out.rec", false},
      {L"\\\\?\\C:\\data\\*.rec", true},
      {L"\\\\?\\C:\\data\\o?d.rec", true},
      {L"\\\\?\\UNC\\server\\share\\out.rec", false},
      {L"C:\\\\?\\out.rec", true},  // \\?\ only counts as a prefix at the start
      {L"\\\\.\\COM1", false},
      {L"out.rec", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    char name[256];
    windows_paths::to_utf8(c.argument, name, sizeof name);
    check(windows_paths::is_pattern(c.argument) == c.pattern,
          std::string(name) + (c.pattern ? " is a pattern" : " is a name"));
  }
}

// The null device discards what it is given, whatever name opened it; a
// file or a serial port does not. The runs in the current folder make and
// remove a file of their own.
void check_null_device() {
  const struct {
    const char* name;
    bool discards;
  } cases[] = {
      {"NUL", true}, {"nul", true}, {"nul.txt", true}, {"\\\\.\\NUL", true}, {"null-device-test.bin", false},
  };
  for (const auto& c : cases) {
    const int fd = platform::open_output(c.name);
    check(fd >= 0, std::string(c.name) + " opens as an output");
    if (fd < 0) continue;
    check(platform::discards(fd) == c.discards, std::string(c.name) + (c.discards ? " discards" : " is written"));
    platform::close(fd);
  }
  DeleteFileW(L"null-device-test.bin");
  // A serial port is a device that is written; wine has one where the host
  // has a serial device to map it to.
  const int port = platform::open_output("COM1");
  if (port >= 0) {
    check(!platform::discards(port), "COM1 is written");
    platform::close(port);
  }
}

}  // namespace

// Two files are one only where the volume and the index both match: files
// on two volumes may have the same index.
void check_identities() {
  const windows_paths::file_identity file = {0x1234abcd, 7, 42};
  const struct {
    windows_paths::file_identity other;
    bool same;
    const char* what;
  } cases[] = {
      {{0x1234abcd, 7, 42}, true, "the same volume and index"},
      {{0x1234abce, 7, 42}, false, "the same index on another volume"},
      {{0x1234abcd, 8, 42}, false, "another index's high part"},
      {{0x1234abcd, 7, 43}, false, "another index's low part"},
  };
  for (const auto& c : cases)
    check(windows_paths::same_identity(file, c.other) == c.same, std::string("identity: ") + c.what);
}

int main() {
  check_identities();
  check_long_paths();
  check_conversions();
  check_capacities();
  check_patterns();
  check_null_device();
  if (failures == 0) std::printf("the path handling is right\n");
  return failures == 0 ? 0 : 1;
}
