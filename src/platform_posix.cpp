// The POSIX side of platform.hpp: each call one system call, readv and
// writev for the spans, and the Linux pipe size where the system has it.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

#include "platform.hpp"

namespace platform {

namespace {

// 1 MiB is as much as an unprivileged process may ask of a pipe on Linux.
constexpr int wide_pipe = 1 << 20;

int to_vectors(const span* spans, std::size_t count, iovec* vectors) {
  static_assert(max_spans <= IOV_MAX, "readv and writev take max_spans vectors");
  if (count > max_spans) count = max_spans;
  for (std::size_t i = 0; i < count; ++i) vectors[i] = {spans[i].base, spans[i].length};
  return static_cast<int>(count);
}

}  // namespace

error last_error() { return {errno, 0}; }

const char null_device[] = "/dev/null";

const char help_option[] = "--help";

bool open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as those below are open.
    if (::open(null_device, O_RDWR) != fd) return false;
  }
  return true;
}

// Writers are kept out by lock_input's lock instead: POSIX has no sharing modes.
int open_input(const char* path, bool) {
  const int fd = ::open(path, O_RDONLY);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int open_output(const char* path) { return ::open(path, O_WRONLY | O_CREAT, 0666); }

void widen_if_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && ::fcntl(fd, F_GETPIPE_SZ) < wide_pipe)
    ::fcntl(fd, F_SETPIPE_SZ, wide_pipe);
#else
  (void)fd;
#endif
}

long read_into(int fd, const span* spans, std::size_t count) {
  iovec vectors[max_spans];
  return ::readv(fd, vectors, to_vectors(spans, count, vectors));
}

long write_from(int fd, const span* spans, std::size_t count) {
  if (count == 1) return ::write(fd, spans[0].base, spans[0].length);
  iovec vectors[max_spans];
  return ::writev(fd, vectors, to_vectors(spans, count, vectors));
}

int close(int fd) { return ::close(fd); }

// The null device by its device number, whatever name it was opened by.
bool discards(int fd) {
  struct stat st, null;
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::stat(null_device, &null) == 0 && S_ISCHR(null.st_mode) &&
         st.st_rdev == null.st_rdev;
}

bool empty_if_regular(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return !S_ISREG(st.st_mode) || st.st_size == 0 || ::ftruncate(fd, 0) == 0;
}

bool regular_size(int fd, std::uint64_t& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

long read_at(int fd, std::uint64_t offset, unsigned char* to, std::size_t length) {
  return ::pread(fd, to, length, static_cast<off_t>(offset));
}

bool cut_back(int fd, std::uint64_t length) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return !S_ISREG(st.st_mode) || ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

namespace {

lock_result lock_regular(int fd, int operation) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return lock_result::failed;
  // Devices, pipes and FIFOs are read and written as they come, by any
  // number of runs.
  if (!S_ISREG(st.st_mode) || ::flock(fd, operation | LOCK_NB) == 0) return lock_result::taken;
  if (errno == EWOULDBLOCK) return lock_result::held_elsewhere;
  // A file system without locks (some network ones) has nothing to hold.
  // ENOTSUP is EOPNOTSUPP on Linux, a value of its own on macOS.
  const bool no_locks = errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP || errno == EINVAL;
  return no_locks ? lock_result::taken : lock_result::failed;
}

}  // namespace

lock_result lock_output(int fd) { return lock_regular(fd, LOCK_EX); }

lock_result lock_input(int fd) { return lock_regular(fd, LOCK_SH); }

bool same_file(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino) return false;
  return S_ISREG(sa.st_mode) || S_ISBLK(sa.st_mode) || S_ISFIFO(sa.st_mode);
}

const char* error_text(error failed) { return std::strerror(failed.number); }

namespace {

// Unknown (-1) until the first message; a plain variable, as the commands
// run on one thread and a guarded static would need the C++ runtime.
int utf8_locale = -1;

}  // namespace

// Only the character set is taken from the locale: the messages' texts stay
// the C library's own, in English.
encoding message_encoding() {
  if (utf8_locale < 0) utf8_locale = ::setlocale(LC_CTYPE, "") && std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
  return utf8_locale ? encoding::utf8 : encoding::single_byte;
}

// A line goes to one write, which a pipe takes whole up to PIPE_BUF bytes.
// The rest of a longer one, or of a line cut short by a signal, is written
// on; a descriptor left non-blocking by the program that passed it is
// waited on, never spun on. A message nobody can be told about (a full
// disk, a closed pipe) is dropped.
void print_line(stream to, char* line, std::size_t length) {
  line[length++] = '\n';
  const int fd = to == stream::error ? STDERR_FILENO : STDOUT_FILENO;
  for (std::size_t written = 0; written < length;) {
    const ssize_t put = ::write(fd, line + written, length - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable = {fd, POLLOUT, 0};
      if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return;
    } else if (put == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace platform
