// Windows file names as the command passes them around: UTF-16 at the
// system's edge, UTF-8 inside. Unpaired surrogates, which Windows allows in
// names, are carried as their own 3-byte sequences, so every name that the
// system can list converts there and back unchanged.
#pragma once

#include <cstddef>

namespace windows_paths {

// The longest path the system takes, 32767 UTF-16 units, and a NUL. In
// UTF-8 each unit needs at most 3 bytes (a pair of 2 units takes 4).
constexpr std::size_t max_units = 32768;
constexpr std::size_t max_utf8_bytes = 3 * max_units;

// Convert a NUL-terminated name into `out`, which holds `capacity` units
// including the NUL. Return false, with errno ENAMETOOLONG, when it does
// not fit; `out` then holds the whole characters that fitted, for a message
// to show.
bool to_utf8(const wchar_t* name, char* out, std::size_t capacity);
bool from_utf8(const char* name, wchar_t* out, std::size_t capacity);

// True when a typed argument is a wildcard pattern: it holds a * or a ?,
// neither of which a Windows name can, apart from the ? of a leading \\?\.
bool is_pattern(const wchar_t* argument);

// How many names a pattern matches, as the start-up's expansion finds
// them: every entry but . and ..
unsigned long count_matches(const wchar_t* pattern);

// The room before a full path for its longest prefix, \\?\UNC\.
constexpr std::size_t prefix_room = 8;

// The form in which to open `path`: the path itself when it is short,
// already prefixed, or a device name; otherwise the \\?\ (or \\?\UNC\)
// form of its full path, which is not held to MAX_PATH. `buffer` has room
// for prefix_room + max_units units; the result is `path` or in `buffer`.
const wchar_t* open_form(const wchar_t* path, wchar_t* buffer);

// What names a file, as GetFileInformationByHandle gives it: the serial
// number of its volume and its index there (st_ino is always 0). An index
// is unique on its volume alone: two volumes may each have a file with the
// same one.
struct file_identity {
  unsigned long volume_serial;
  unsigned long index_high;
  unsigned long index_low;
};
bool same_identity(const file_identity& a, const file_identity& b);

}  // namespace windows_paths
