#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

#include "platform.hpp"

namespace platform {

int open_input(const char* path) {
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

bool reads_scattered() { return true; }

long read_into(int fd, const span* spans, std::size_t count) {
  // Bounded by IOV_MAX; a caller asking for more gets a short read.
  constexpr std::size_t max_vectors = 128;
  static_assert(max_vectors <= IOV_MAX, "readv limit");
  struct iovec vectors[max_vectors];
  if (count > max_vectors) count = max_vectors;
  for (std::size_t i = 0; i < count; ++i) {
    vectors[i].iov_base = spans[i].base;
    vectors[i].iov_len = spans[i].length;
  }
  return ::readv(fd, vectors, static_cast<int>(count));
}

long write_some(int fd, const unsigned char* data, std::size_t length) { return ::write(fd, data, length); }

int close(int fd) { return ::close(fd); }

bool empty_if_regular(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  return !S_ISREG(st.st_mode) || st.st_size == 0 || ::ftruncate(fd, 0) == 0;
}

lock_result lock_output(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return lock_result::failed;
  // Devices, pipes and FIFOs are written as they come, by any number of runs.
  if (!S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock_result::taken;
  if (errno == EWOULDBLOCK) return lock_result::held_elsewhere;
  // A file system without locks (some network ones) has nothing to hold.
  return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ? lock_result::taken : lock_result::failed;
}

bool same_file(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

const char* error_text(int error) { return std::strerror(error); }

void print_error(char* line, std::size_t length) {
  line[length++] = '\n';
  // A message nobody can be told about is dropped.
  while (::write(STDERR_FILENO, line, length) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
