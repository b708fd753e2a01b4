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
wchar_t long_form[windows_paths::prefix_room + windows_paths::max_units];
// A message names up to two paths; a longer one is cut to this many UTF-16
// units, and its line end follows.
constexpr std::size_t longest_line_units = 2 * windows_paths::max_units + 64;
wchar_t message[longest_line_units + 2];
// The line in a code page: a character takes at most its code point's
// "<U+10FFFF>", 10 bytes for the 2 units of a pair, 8 for one unit.
constexpr int max_character_bytes = 10;
char encoded[8 * (longest_line_units + 2) + max_character_bytes];
static_assert(longest_path >= windows_paths::max_utf8_bytes, "a message shows the longest path whole");

// The last failed call: the errno the runtime made of it, and the system's
// own code, which tells a file in use from one that may not be written.
error last_failure;

// The system's text for a failure, in the user's language, in UTF-8.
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

const char help_option[] = "/?";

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

// The runtime has no scatter read or gather write: a call on several spans
// goes through a staging buffer of this layer's own, so that one runtime
// call still carries a whole batch. A single span is read or written in
// place.

namespace {

// The most that the conversions give one call. Aligned to the page, where
// reads and writes are fastest.
alignas(4096) unsigned char staging[max_move];

// As much of `length` as one runtime call takes.
unsigned call_length(std::size_t length) { return static_cast<unsigned>(length < INT_MAX ? length : INT_MAX); }

// The spans' length in all, as far as the staging buffer holds.
std::size_t staged_length(const span* spans, std::size_t count) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < count && length < sizeof staging; ++i) length += spans[i].length;
  return length < sizeof staging ? length : sizeof staging;
}

// A named-pipe server that disconnects once its client has read all, as
// Microsoft's sample does, ends the input with ERROR_PIPE_NOT_CONNECTED,
// which the runtime does not take for the end as it does ERROR_BROKEN_PIPE.
long read_once(int fd, unsigned char* into, std::size_t length) {
  const unsigned asked = call_length(length);
  const long got = noted([=] { return _read(fd, into, asked); });
  return got < 0 && last_failure.code == ERROR_PIPE_NOT_CONNECTED ? 0 : got;
}

}  // namespace

long read_into(int fd, const span* spans, std::size_t count) {
  if (count == 1) return read_once(fd, spans[0].base, spans[0].length);
  const long got = read_once(fd, staging, staged_length(spans, count));
  const unsigned char* from = staging;
  for (std::size_t left = got > 0 ? static_cast<std::size_t>(got) : 0; left > 0; ++spans) {
    const std::size_t part = left < spans->length ? left : spans->length;
    std::memcpy(spans->base, from, part);
    from += part;
    left -= part;
  }
  return got;
}

long write_from(int fd, const span* spans, std::size_t count) {
  if (count == 1) {
    const unsigned length = call_length(spans[0].length);
    return noted([=] { return _write(fd, spans[0].base, length); });
  }
  const std::size_t length = staged_length(spans, count);
  unsigned char* to = staging;
  for (std::size_t left = length; left > 0; ++spans) {
    const std::size_t part = left < spans->length ? left : spans->length;
    std::memcpy(to, spans->base, part);
    to += part;
    left -= part;
  }
  return noted([=] { return _write(fd, staging, static_cast<unsigned>(length)); });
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

bool regular_size(int fd, std::uint64_t& size) {
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) return false;
  const __int64 length = _filelengthi64(fd);
  if (length < 0) return false;
  size = static_cast<std::uint64_t>(length);
  return true;
}

// The runtime has no positioned read: the read goes there and back.
long read_at(int fd, std::uint64_t offset, unsigned char* to, std::size_t length) {
  const __int64 from = noted([=] { return _telli64(fd); });
  if (from < 0 || noted([=] { return _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET); }) < 0) return -1;
  const unsigned asked = static_cast<unsigned>(length < INT_MAX ? length : INT_MAX);
  const long got = noted([=] { return _read(fd, to, asked); });
  if (noted([=] { return _lseeki64(fd, from, SEEK_SET); }) < 0) return -1;
  return got;
}

bool cut_back(int fd, std::uint64_t length) {
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) return true;
  _doserrno = 0;
  const errno_t failed = _chsize_s(fd, static_cast<__int64>(length));
  if (failed == 0) return true;
  errno = failed;
  last_failure = {failed, _doserrno};
  return false;
}

namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw-w64's headers lack.
constexpr DWORD directory_not_supported = 336;

// The Windows error that stands for an errno where the runtime or the
// command found the failure itself, with no code from the system.
DWORD windows_error_of(int number) {
  switch (number) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EISDIR: return directory_not_supported;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC: return ERROR_DISK_FULL;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    default: return 0;
  }
}

}  // namespace

// The system's own text, in the user's language, as Windows' own tools
// show it; the runtime's English where the system has none for the error.
const char* error_text(error failed) {
  const DWORD code = failed.code != 0 ? failed.code : windows_error_of(failed.number);
  DWORD units = code == 0 ? 0
                          : FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                           0, system_text_wide, sizeof system_text_wide / sizeof *system_text_wide,
                                           nullptr);
  // The text comes with its own line end; the message adds one.
  while (units > 0 && (system_text_wide[units - 1] == L'\r' || system_text_wide[units - 1] == L'\n')) --units;
  system_text_wide[units] = L'\0';
  if (units == 0 || !windows_paths::to_utf8(system_text_wide, system_text, sizeof system_text))
    return std::strerror(failed.number);
  return system_text;
}

// Names come from UTF-16, and print_line shows them as such.
encoding message_encoding() { return encoding::utf8_with_surrogates; }

namespace {

bool identity_of(int fd, windows_paths::file_identity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &information)) return false;
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  return true;
}

}  // namespace

// Consoles, pipes and devices have no identity and are never the same file.
bool same_file(int a, int b) {
  windows_paths::file_identity ia, ib;
  return identity_of(a, ia) && identity_of(b, ib) && windows_paths::same_identity(ia, ib);
}

namespace {

// The code page that type, more, findstr and PowerShell read redirected
// text in: the console's, or the OEM code page where there is no console.
UINT redirected_code_page() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetOEMCP();
}

// Puts "<U+XXXX>" at `to` for the character `code`; returns its length.
std::size_t put_code_point(char* to, unsigned long code) {
  static const char digits[] = "0123456789ABCDEF";
  std::memcpy(to, "<U+", 3);
  std::size_t at = 3;
  int shift = code > 0xFFFFF ? 20 : code > 0xFFFF ? 16 : 12;
  for (; shift >= 0; shift -= 4) to[at++] = digits[(code >> shift) & 15];
  to[at++] = '>';
  return at;
}

// The `units` of `message` in `code_page`, each character that it cannot
// show as its code point, never as the conversion's default character, nor
// as a look-alike that the best fit would give.
std::size_t in_code_page(UINT code_page, std::size_t units, char* out) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < units;) {
    if (message[i] < 0x80) {
      out[at++] = static_cast<char>(message[i++]);
      continue;
    }
    const bool pair = i + 1 < units && IS_HIGH_SURROGATE(message[i]) && IS_LOW_SURROGATE(message[i + 1]);
    const int length = pair ? 2 : 1;
    BOOL defaulted = FALSE;
    const int bytes = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, message + i, length, out + at,
                                          max_character_bytes, nullptr, &defaulted);
    if (bytes > 0 && !defaulted) {
      at += static_cast<std::size_t>(bytes);
    } else {
      const unsigned long code =
          pair ? 0x10000 + ((message[i] - 0xD800ul) << 10) + (message[i + 1] - 0xDC00ul) : message[i];
      at += put_code_point(out + at, code);
    }
    i += static_cast<std::size_t>(length);
  }
  return at;
}

// Writes all of `length` bytes, going on after a short write.
void write_whole(HANDLE handle, const char* bytes, std::size_t length) {
  DWORD written;
  while (length > 0 && WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr) && written > 0) {
    bytes += written;
    length -= written;
  }
}

}  // namespace

// A console is given UTF-16, which shows every character. A file or pipe
// gets the text in the code page that Windows' own tools read it in, UTF-8
// under code page 65001. Either way the line ends in CR LF, as console text
// does.
void print_line(stream to, char* line, std::size_t length) {
  const HANDLE handle = GetStdHandle(to == stream::error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode;
  const bool console = GetConsoleMode(handle, &mode);
  const UINT code_page = console ? 0 : redirected_code_page();
  if (code_page == CP_UTF8) {
    line[length++] = '\r';
    line[length++] = '\n';
    return write_whole(handle, line, length);
  }
  line[length] = '\0';
  // A line too long for the buffer is cut at a whole character, with room
  // for the line end.
  windows_paths::from_utf8(line, message, longest_line_units + 1);
  std::size_t units = wcslen(message);
  message[units++] = L'\r';
  message[units++] = L'\n';
  if (!console) return write_whole(handle, encoded, in_code_page(code_page, units, encoded));
  DWORD written;
  for (const wchar_t* from = message; units > 0; from += written, units -= written)
    if (!WriteConsoleW(handle, from, static_cast<DWORD>(units), &written, nullptr) || written == 0) return;
}

}  // namespace platform
