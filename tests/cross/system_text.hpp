// The system's text for a Windows error, as FormatMessageW gives it, in
// UTF-8 and without its line end; empty where it has none. The test
// programs' own view of it, apart from the commands' platform layer.
#pragma once

#include <windows.h>

#include <string>

inline std::string system_text(DWORD code) {
  wchar_t text[1024];
  DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                               sizeof text / sizeof *text, nullptr);
  while (units > 0 && (text[units - 1] == L'\r' || text[units - 1] == L'\n')) --units;
  char utf8[3 * 1024];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), utf8, sizeof utf8, nullptr, nullptr);
  return std::string(utf8, bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
}
