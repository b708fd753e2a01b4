// The Windows console runtime's low-level file interface, always in
// binary mode: text mode would turn CR LF into LF and stop at 0x1A. Paths
// cross into the system as UTF-16, so that every name works whatever the
// code page.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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
static_assert(longest_path >= windows_paths::max_utf8_bytes, "a message shows the longest path whole");

// The last failed call: the errno the runtime made of it, and the system's
// own code, which tells a file in use from one that may not be written.
error last_failure;

// The system's text for a file in use, in the user's language, in UTF-8.
wchar_t system_text_wide[1024];
char system_text[3 * 1024];

const wchar_t* system_path(const char* path) {
  if (!windows_paths::from_utf8(path, wide, windows_paths::max_units)) {
    last_failure = {errno, 0};
    return nullptr;
  }
  return windows_paths::open_form(wide, long_form);
}

// Runs a runtime call and keeps what its failure was. A successful call
// leaves _doserrno as it was, so it is cleared first: a code left over
// from an earlier failure must not explain this one.
template <typename call>
auto noted(call runtime_call) {
  _doserrno = 0;
  const auto result = runtime_call();
  if (result < 0) last_failure = {errno, _doserrno};
  return result;
}

// The runtime reports a folder as "Permission denied", as it does a
// read-only file; the message says that the path is a folder, as on POSIX.
int open_shared(const wchar_t* name, int flags, int sharing) {
  const int fd = noted([=] { return _wsopen(name, flags, sharing, _S_IREAD | _S_IWRITE); });
  if (fd < 0 && last_failure.code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = EISDIR;
      last_failure = {EISDIR, 0};
    }
  }
  return fd;
}

// An input held against writers, for open_output to tell from another program's.
int held_input = -1;

// The input that `name` names too, opened with no access, which no sharing
// mode refuses; -1 for another file.
int same_as_held_input(const wchar_t* name) {
  const HANDLE file = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  BY_HANDLE_FILE_INFORMATION named, held;
  const bool same = GetFileInformationByHandle(file, &named) &&
                    GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(held_input)), &held) &&
                    named.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                    named.nFileIndexHigh == held.nFileIndexHigh && named.nFileIndexLow == held.nFileIndexLow;
  const int fd = same ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY) : -1;
  if (fd < 0) CloseHandle(file);
  return fd;
}

}  // namespace

error last_error() { return last_failure; }

// Messages go to the standard error handle, never to a descriptor that a
// file opened by the command could have taken.
bool open_standard_descriptors() { return true; }

// Any reader and writer may share the input, so that a file that another
// program is still appending to can be converted; a record file is held
// against writers, so that none rewrites it under the run.
int open_input(const char* path, bool keep_writers_out) {
  const wchar_t* name = system_path(path);
  if (!name) return -1;
  const int fd = open_shared(name, _O_RDONLY | _O_BINARY, keep_writers_out ? _SH_DENYWR : _SH_DENYNO);
  if (keep_writers_out) held_input = fd;
  return fd;
}

// Denies write sharing: a second writer, another run among them, fails at
// its open rather than write over this one's records. The input held
// against writers cannot be opened for writing as well: there the output is
// that file opened with no access, for the same-file check to refuse.
int open_output(const char* path) {
  const wchar_t* name = system_path(path);
  if (!name) return -1;
  const int fd = open_shared(name, _O_WRONLY | _O_CREAT | _O_BINARY, _SH_DENYWR);
  if (fd >= 0 || last_failure.code != ERROR_SHARING_VIOLATION || held_input < 0) return fd;
  const error sharing_violation = last_failure;
  const int same = same_as_held_input(name);
  last_failure = sharing_violation;
  return same;
}

// The opens' sharing modes already keep other writers out.
lock_result lock_output(int) { return lock_result::taken; }
lock_result lock_input(int) { return lock_result::taken; }

// A pipe's buffer is set by the program that creates it.
void widen_if_pipe(int) {}

// The runtime has no scatter read or gather write: these take the first
// span only.
bool scatters() { return false; }

namespace {

// As much of the first span as one runtime call takes.
unsigned first_span_length(const span* spans) {
  return static_cast<unsigned>(spans[0].length < INT_MAX ? spans[0].length : INT_MAX);
}

}  // namespace

// A named-pipe server that disconnects once its client has read all, as
// Microsoft's sample does, ends the input with ERROR_PIPE_NOT_CONNECTED,
// which the runtime does not take for the end as it does ERROR_BROKEN_PIPE.
long read_into(int fd, const span* spans, std::size_t) {
  const unsigned length = first_span_length(spans);
  const long got = noted([=] { return _read(fd, spans[0].base, length); });
  return got < 0 && last_failure.code == ERROR_PIPE_NOT_CONNECTED ? 0 : got;
}

long write_from(int fd, const span* spans, std::size_t) {
  const unsigned length = first_span_length(spans);
  return noted([=] { return _write(fd, spans[0].base, length); });
}

int close(int fd) {
  return noted([=] { return _close(fd); });
}

namespace {

// What NtQueryVolumeInformationFile gives for FileFsDeviceInformation.
struct io_status {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};
struct device_information {
  ULONG type;
  ULONG characteristics;
};
constexpr int file_fs_device_information = 4;
constexpr ULONG file_device_null = 0x15;
using query_volume = LONG(WINAPI*)(HANDLE, io_status*, void*, ULONG, int);

}  // namespace

// The device type tells the null device whatever the name: NUL, nul.txt,
// \\.\NUL. ntdll is in every process, so its call is looked up there
// rather than linked; where it is missing, the output is written.
bool discards(int fd) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto query =
      ntdll ? reinterpret_cast<query_volume>(
                  reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryVolumeInformationFile")))
            : nullptr;
  io_status status;
  device_information device = {0, 0};
  return query &&
         query(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &status, &device, sizeof device,
               file_fs_device_information) >= 0 &&
         device.type == file_device_null;
}

bool empty_if_regular(int fd) {
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK || _filelengthi64(fd) == 0)
    return true;
  _doserrno = 0;
  const errno_t failed = _chsize_s(fd, 0);
  if (failed == 0) return true;
  errno = failed;
  last_failure = {failed, _doserrno};
  return false;
}

// A file in use is the most common reason why a file cannot be opened on
// Windows (an editor, a viewer, a virus scanner), and the runtime reports it
// as "Permission denied", as it does a read-only file: there the system's
// own text says what happened. Every other failure keeps the runtime's.
const char* error_text(error failed) {
  if (failed.code != ERROR_SHARING_VIOLATION && failed.code != ERROR_LOCK_VIOLATION)
    return std::strerror(failed.number);
  DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, failed.code, 0,
                               system_text_wide, sizeof system_text_wide / sizeof *system_text_wide, nullptr);
  // The text comes with its own line end; the message adds one.
  while (units > 0 && (system_text_wide[units - 1] == L'\r' || system_text_wide[units - 1] == L'\n')) --units;
  system_text_wide[units] = L'\0';
  if (units == 0 || !windows_paths::to_utf8(system_text_wide, system_text, sizeof system_text))
    return std::strerror(failed.number);
  return system_text;
}

// Names come from UTF-16, and print_line shows them as such.
encoding message_encoding() { return encoding::utf8_with_surrogates; }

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
void print_line(stream to, char* line, std::size_t length) {
  const HANDLE handle = GetStdHandle(to == stream::error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode, written;
  if (GetConsoleMode(handle, &mode)) {
    line[length] = '\0';
    // A line too long for the buffer is cut at a whole character.
    windows_paths::from_utf8(line, message, sizeof message / sizeof *message - 2);
    const std::size_t units = wcslen(message);
    wmemcpy(message + units, L"\r\n", 2);
    WriteConsoleW(handle, message, static_cast<DWORD>(units + 2), &written, nullptr);
    return;
  }
  line[length++] = '\r';
  line[length++] = '\n';
  WriteFile(handle, line, static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace platform
