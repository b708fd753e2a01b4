// The Windows console runtime's low-level file interface, always in
// binary mode: text mode would turn CR LF into LF and stop at 0x1A.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform.hpp"

// Lets the runtime's start-up expand wildcards among the arguments, as the
// console expects of a command; `bin2rec *.dat out.rec` then meets the
// argument check instead of overwriting the second match.
int _dowildcard = -1;

namespace platform {

int open_input(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }

int open_output(const char* path) { return _open(path, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE); }

// The runtime has no scatter read: this fills the first span only and the
// caller asks again for the rest.
long read_into(int fd, const span* spans, std::size_t) {
  return _read(fd, spans[0].base, static_cast<unsigned>(spans[0].length));
}

long write_some(int fd, const unsigned char* data, std::size_t length) {
  return _write(fd, data, static_cast<unsigned>(length < INT_MAX ? length : INT_MAX));
}

int close(int fd) { return _close(fd); }

bool empty_if_regular(int fd) {
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) return true;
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

}  // namespace platform
