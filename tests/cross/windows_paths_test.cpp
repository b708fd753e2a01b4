// The Windows path handling on its own, run under wine: the long-path form,
// and UTF-16 to UTF-8 and back. Prints each failure; exit status 1 if any.
#include "windows_paths.hpp"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what);
  ++failures;
}

std::wstring form_of(const wchar_t* path) {
  static wchar_t buffer[windows_paths::max_units + 8];
  return windows_paths::open_form(path, buffer);
}

bool left_as_typed(const wchar_t* path) {
  static wchar_t buffer[windows_paths::max_units + 8];
  return windows_paths::open_form(path, buffer) == path;
}

std::wstring full_path(const wchar_t* path) {
  static wchar_t buffer[windows_paths::max_units];
  GetFullPathNameW(path, windows_paths::max_units, buffer, nullptr);
  return buffer;
}

}  // namespace

int main() {
  const std::wstring segment(60, L'd');
  const std::wstring relative =
      segment + L"\\" + segment + L"\\" + segment + L"\\" + segment + L"\\" + segment + L".bin";
  check(relative.size() >= 300, "the relative path has 300 characters");
  check(form_of(relative.c_str()) == L"\\\\?\\" + full_path(relative.c_str()), "a 300-character path gets \\\\?\\");
  const std::wstring absolute = L"C:\\" + relative;
  check(form_of(absolute.c_str()) == L"\\\\?\\" + absolute, "a long absolute path gets \\\\?\\ and stays whole");
  const std::wstring unc = L"\\\\server\\share\\" + relative;
  check(form_of(unc.c_str()) == L"\\\\?\\UNC\\server\\share\\" + relative, "\\\\server\\share\\... gets \\\\?\\UNC\\");
  check(left_as_typed(L"short.bin"), "a short path is left as typed");
  check(left_as_typed(L"C:\\data\\short.bin"), "a short absolute path is left as typed");
  check(left_as_typed(L"NUL"), "NUL is left as typed");
  check(left_as_typed(L"CON"), "CON is left as typed");
  check(left_as_typed((L"\\\\?\\C:\\" + relative).c_str()), "a \\\\?\\ path is left as typed");
  check(left_as_typed(L"\\\\.\\COM1"), "a \\\\.\\ device is left as typed");

  // é, 日, an emoji (a surrogate pair) and an unpaired surrogate, which
  // Windows allows in names.
  const wchar_t wide[] = {L'a', 0x00E9, 0x65E5, 0xD83D, 0xDE00, 0xD800, L'z', 0};
  const char utf8[] = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xED\xA0\x80z";
  char narrow[64];
  check(windows_paths::to_utf8(wide, narrow, sizeof narrow) && std::strcmp(narrow, utf8) == 0, "UTF-16 to UTF-8");
  wchar_t back[64];
  check(windows_paths::from_utf8(utf8, back, 64) && std::wcscmp(back, wide) == 0, "UTF-8 back to UTF-16");
  check(!windows_paths::to_utf8(wide, narrow, 5), "a name that does not fit is refused");

  if (failures == 0) std::printf("the path handling is right\n");
  return failures == 0 ? 0 : 1;
}
