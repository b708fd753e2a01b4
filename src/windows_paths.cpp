// UTF-16 and UTF-8 names converted both ways, and the patterns, matches
// and long-path forms that the Windows commands need.
#include "windows_paths.hpp"

#include <windows.h>

#include <cerrno>
#include <cwchar>

namespace windows_paths {

namespace {

// `prefix` written into the room just before `at`.
template <std::size_t length>
const wchar_t* prefixed(wchar_t* at, const wchar_t (&prefix)[length]) {
  static_assert(length - 1 <= prefix_room, "the prefix fits in its room");
  return std::wmemcpy(at - (length - 1), prefix, length - 1);
}

}  // namespace

bool to_utf8(const wchar_t* name, char* out, std::size_t capacity) {
  std::size_t at = 0;
  for (const wchar_t* unit = name; *unit; ++unit) {
    unsigned long code = static_cast<unsigned short>(*unit);
    if (code >= 0xD800 && code < 0xDC00 && unit[1] >= 0xDC00 && unit[1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned short>(*++unit) - 0xDC00);
    }
    const std::size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (at + length >= capacity) {
      out[at] = '\0';
      errno = ENAMETOOLONG;
      return false;
    }
    if (length == 1) {
      out[at++] = static_cast<char>(code);
      continue;
    }
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out[at] = static_cast<char>(lead[length] | (code >> (6 * (length - 1))));
    for (std::size_t k = 1; k < length; ++k)
      out[at + k] = static_cast<char>(0x80 | ((code >> (6 * (length - 1 - k))) & 0x3F));
    at += length;
  }
  out[at] = '\0';
  return true;
}

bool from_utf8(const char* name, wchar_t* out, std::size_t capacity) {
  std::size_t at = 0;
  for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(name); *byte;) {
    // Names and system texts come from to_utf8, and the rest of a message is
    // the command's own ASCII, so each sequence is well formed.
    const std::size_t length = *byte < 0x80 ? 1 : *byte < 0xE0 ? 2 : *byte < 0xF0 ? 3 : 4;
    unsigned long code = length == 1 ? *byte : *byte & (0x7F >> length);
    for (std::size_t k = 1; k < length && byte[k]; ++k) code = code << 6 | (byte[k] & 0x3F);
    for (std::size_t k = 0; k < length && *byte; ++k) ++byte;
    const std::size_t units = code < 0x10000 ? 1 : 2;
    if (at + units >= capacity) {
      out[at] = L'\0';
      errno = ENAMETOOLONG;
      return false;
    }
    if (units == 1) {
      out[at++] = static_cast<wchar_t>(code);
    } else {
      out[at++] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      out[at++] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  out[at] = L'\0';
  return true;
}

bool is_pattern(const wchar_t* argument) {
  const wchar_t* name = std::wcsncmp(argument, L"\\\\?\\", 4) == 0 ? argument + 4 : argument;
  return std::wcspbrk(name, L"*?") != nullptr;
}

unsigned long count_matches(const wchar_t* pattern) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  unsigned long count = 0;
  do {
    const wchar_t* name = found.cFileName;
    if (std::wcscmp(name, L".") != 0 && std::wcscmp(name, L"..") != 0) ++count;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

const wchar_t* open_form(const wchar_t* path, wchar_t* buffer) {
  // \\?\ and \\.\ are passed to the system as they are.
  if (path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\') return path;
  wchar_t* const full = buffer + prefix_room;
  const DWORD length = GetFullPathNameW(path, max_units, full, nullptr);
  // Short paths (NUL and CON among them) are opened as typed; one whose full
  // form does not fit is left for the open to report.
  if (length < MAX_PATH || length >= max_units) return path;
  if (full[0] == L'\\' && full[1] == L'\\') {
    // \\server\share\... becomes \\?\UNC\server\share\...
    return prefixed(full + 1, L"\\\\?\\UNC");
  }
  return prefixed(full, L"\\\\?\\");
}

bool same_identity(const file_identity& a, const file_identity& b) {
  return a.volume_serial == b.volume_serial && a.index_high == b.index_high && a.index_low == b.index_low;
}

}  // namespace windows_paths
