// The Windows console runtime's low-level file interface, always in
// binary mode: text mode would turn CR LF into LF and stop at 0x1A. Paths
// cross into the system as UTF-16, so that every name works whatever the
// code page.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cwchar>

#include "platform.hpp"
#include "windows_paths.hpp"

namespace platform {

namespace {

// The name being opened, and its \\?\ form; the command opens one file at
// a time, so one pair of buffers serves.
wchar_t wide[windows_paths::max_units];
wchar_t long_form[windows_paths::max_units + 8];
// A message names up to two paths.
wchar_t message[2 * windows_paths::max_units + 64];

const wchar_t* system_path(const char* path) {
  return windows_paths::from_utf8(path, wide, windows_paths::max_units) ? windows_paths::open_form(wide, long_form)
                                                                        : nullptr;
}

}  // namespace

int open_input(const char* path) {
  const wchar_t* name = system_path(path);
  return name ? _wopen(name, _O_RDONLY | _O_BINARY) : -1;
}

int open_output(const char* path) {
  const wchar_t* name = system_path(path);
  return name ? _wopen(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE) : -1;
}

bool reads_scattered() { return false; }

// The runtime has no scatter read: this fills the first span only.
long read_into(int fd, const span* spans, std::size_t) {
  return _read(fd, spans[0].base, static_cast<unsigned>(spans[0].length < INT_MAX ? spans[0].length : INT_MAX));
}

long write_some(int fd, const unsigned char* data, std::size_t length) {
  return _write(fd, data, static_cast<unsigned>(length < INT_MAX ? length : INT_MAX));
}

int close(int fd) { return _close(fd); }

bool empty_if_regular(int fd) {
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK || _filelengthi64(fd) == 0)
    return true;
  const errno_t error = _chsize_s(fd, 0);
  if (error != 0) errno = error;
  return error == 0;
}

// st_ino is always 0 here; the volume serial number and file index name a
// file. Consoles, pipes and devices have none and are never the same file.
bool same_file(int a, int b) {
  BY_HANDLE_FILE_INFORMATION fa, fb;
  return GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(a)), &fa) &&
         GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(b)), &fb) &&
         fa.dwVolumeSerialNumber == fb.dwVolumeSerialNumber && fa.nFileIndexHigh == fb.nFileIndexHigh &&
         fa.nFileIndexLow == fb.nFileIndexLow;
}

// A console shows every character when given UTF-16; a file or pipe gets
// UTF-8. Either way the line ends in CR LF, as console text does.
void print_error(char* line, std::size_t length) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode, written;
  if (GetConsoleMode(error, &mode)) {
    line[length] = '\0';
    if (!windows_paths::from_utf8(line, message, sizeof message / sizeof *message - 2)) return;
    const std::size_t units = wcslen(message);
    wmemcpy(message + units, L"\r\n", 2);
    WriteConsoleW(error, message, static_cast<DWORD>(units + 2), &written, nullptr);
    return;
  }
  line[length++] = '\r';
  line[length++] = '\n';
  WriteFile(error, line, static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace platform
