/* Injects faults into the file calls of the program it is preloaded into,
 * on descriptors 3 and up (standard error stays untouched). Set by the
 * environment:
 *   FAULT_WRITE_MAX=k      every write takes at most k bytes
 *   FAULT_EINTR=1          every read, readv, write and writev first fails
 *                          with EINTR
 *   FAULT_READ_EIO_AFTER=n reads deliver the first n bytes, then fail with EIO
 *   FAULT_PREAD_EIO_AFTER=n preads (reads at an offset) deliver the first n
 *                          bytes, then fail with EIO; reads keep their own count
 *   FAULT_WRITE_ZERO=1     the first write returns 0, as a file that takes
 *                          nothing; a write after it would be tried for
 *                          ever, so it ends the program with status 125
 *   FAULT_WRITE_ZERO_AFTER=n writes take the first n bytes, then one
 *                          returns 0, as a disk that fills there, with the
 *                          same end as FAULT_WRITE_ZERO if tried again
 *   FAULT_CLOSE_EIO=1      close closes, then fails with EIO
 *   FAULT_FTRUNCATE_EIO=1  ftruncate fails with EIO
 *   FAULT_ONE_INODE=1      fstat gives every file inode 1 and a device
 *                          number of its own, so distinct files share an inode
 *                          number on different devices
 *   FAULT_FLOCK_ERROR=e    flock fails with errno e, as on a file system
 *                          without locks (ENOLCK, EOPNOTSUPP, EINVAL)
 *   FAULT_FLOCK_ONLY=sh|ex FAULT_FLOCK_ERROR fails only the shared or only
 *                          the exclusive requests
 *   FAULT_MARK_STDERR=1    each write to standard error comes out between
 *                          "[" and "]", so the test sees how many there were
 *   FAULT_STDERR_MAX=k     every write to standard error takes at most k bytes
 *   FAULT_STDERR_AGAIN=1   every write to standard error first fails with
 *                          EAGAIN, as on a full non-blocking pipe; one tried
 *                          again before a poll for POLLOUT on it, a busy
 *                          loop, ends the program with status 125
 *   FAULT_COUNT_CALLS=path at exit, writes "reads R writes W" to path: the
 *                          read and readv calls, and the write calls, made on
 *                          descriptors 3 and up
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

static long setting(const char* name) {
  const char* value = getenv(name);
  return value ? atol(value) : -1;
}

static long stderr_max, stderr_again, write_max, eintr, read_eio_after, pread_eio_after, write_zero, write_zero_after,
    close_eio, ftruncate_eio, one_inode, flock_error, mark_stderr;
static const char* count_path;
static int flock_failing = LOCK_SH | LOCK_EX;
static long read_calls, write_calls;

/* Read once, before main: a setting looked up on every call would slow
 * down the runs with millions of one-byte writes. */
__attribute__((constructor)) static void read_settings(void) {
  write_max = setting("FAULT_WRITE_MAX");
  stderr_max = setting("FAULT_STDERR_MAX");
  stderr_again = setting("FAULT_STDERR_AGAIN");
  eintr = setting("FAULT_EINTR");
  read_eio_after = setting("FAULT_READ_EIO_AFTER");
  pread_eio_after = setting("FAULT_PREAD_EIO_AFTER");
  write_zero = setting("FAULT_WRITE_ZERO");
  write_zero_after = setting("FAULT_WRITE_ZERO_AFTER");
  close_eio = setting("FAULT_CLOSE_EIO");
  ftruncate_eio = setting("FAULT_FTRUNCATE_EIO");
  one_inode = setting("FAULT_ONE_INODE");
  flock_error = setting("FAULT_FLOCK_ERROR");
  mark_stderr = setting("FAULT_MARK_STDERR");
  count_path = getenv("FAULT_COUNT_CALLS");
  const char* only = getenv("FAULT_FLOCK_ONLY");
  if (only) flock_failing = only[0] == 's' ? LOCK_SH : LOCK_EX;
}

/* Runs at exit, once every call of the run has been made. */
__attribute__((destructor)) static void write_counts(void) {
  if (!count_path) return;
  char line[64];
  const int length = snprintf(line, sizeof line, "reads %ld writes %ld\n", read_calls, write_calls);
  const int fd = open(count_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  /* Past the faults the shim puts on writes. */
  ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  real(fd, line, (size_t)length);
  close(fd);
}

/* Alternates per call kind, so that each call fails once and then succeeds. */
static int interrupted(int* toggle) {
  if (eintr != 1) return 0;
  *toggle = !*toggle;
  if (*toggle) errno = EINTR;
  return *toggle;
}

static long long bytes_read;

/* How much of a request of `length` bytes may be served, `used` bytes of a
 * budget of `budget` (none where negative) spent before the read error: a
 * read that would cross it is cut short there, so the error can fall inside
 * the first batch. -1 with EIO once it is reached. */
static long long within(long long budget, long long used, size_t length) {
  if (budget < 0) return (long long)length;
  if (used >= budget) {
    errno = EIO;
    return -1;
  }
  const long long left = budget - used;
  return (long long)length < left ? (long long)length : left;
}

static long long readable(size_t length) { return within(read_eio_after, bytes_read, length); }

static ssize_t counted(ssize_t got) {
  if (got > 0) bytes_read += got;
  return got;
}

/* True where the write is to take nothing. Writing on after that would go
 * on for ever: the program is ended instead, with a line that says why. */
static long long bytes_written;

static int takes_nothing(void) {
  static int taken;
  if (write_zero != 1 && !(write_zero_after >= 0 && bytes_written >= write_zero_after)) return 0;
  if (taken++) {
    static const char why[] = "shim: a write was tried again after one that took nothing\n";
    ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    real(2, why, sizeof why - 1);
    _exit(125);
  }
  return 1;
}

ssize_t read(int fd, void* buffer, size_t length) {
  static ssize_t (*real)(int, void*, size_t);
  static int toggle;
  if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (fd < 3) return real(fd, buffer, length);
  ++read_calls;
  if (interrupted(&toggle)) return -1;
  const long long n = readable(length);
  return n < 0 ? -1 : counted(real(fd, buffer, (size_t)n));
}

/* Preads have a count of their own, so that the reads' settings above keep
 * their meaning for a program that also reads ahead at offsets. */
static long long pread_bytes;

/* How much of a pread of `length` bytes may be served: -1 with EIO once the
 * budget is spent. */
static long long preadable(int fd, size_t length) {
  return fd < 3 ? (long long)length : within(pread_eio_after, pread_bytes, length);
}

static ssize_t pread_counted(ssize_t got) {
  if (got > 0) pread_bytes += got;
  return got;
}

ssize_t pread(int fd, void* buffer, size_t length, off_t offset) {
  static ssize_t (*real)(int, void*, size_t, off_t);
  if (!real) real = (ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
  const long long n = preadable(fd, length);
  return n < 0 ? -1 : pread_counted(real(fd, buffer, (size_t)n, offset));
}

ssize_t pread64(int fd, void* buffer, size_t length, off64_t offset) {
  static ssize_t (*real)(int, void*, size_t, off64_t);
  if (!real) real = (ssize_t(*)(int, void*, size_t, off64_t))dlsym(RTLD_NEXT, "pread64");
  const long long n = preadable(fd, length);
  return n < 0 ? -1 : pread_counted(real(fd, buffer, (size_t)n, offset));
}

ssize_t readv(int fd, const struct iovec* vectors, int count) {
  static ssize_t (*real)(int, const struct iovec*, int);
  static int toggle;
  if (!real) real = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "readv");
  if (fd < 3) return real(fd, vectors, count);
  ++read_calls;
  if (interrupted(&toggle)) return -1;
  struct iovec cut[1024];
  size_t asked = 0;
  int i;
  if (count > 1024) count = 1024;
  for (i = 0; i < count; ++i) asked += vectors[i].iov_len;
  long long n = readable(asked);
  if (n < 0) return -1;
  for (i = 0; i < count && n > 0; ++i) {
    cut[i] = vectors[i];
    if ((long long)cut[i].iov_len > n) cut[i].iov_len = (size_t)n;
    n -= (long long)cut[i].iov_len;
  }
  return counted(real(fd, cut, i));
}

/* The most that one write may take, or -1 for no limit. */
static long long write_limit(void) {
  long long most = write_max > 0 ? write_max : -1;
  if (write_zero_after >= 0 && (most < 0 || write_zero_after - bytes_written < most))
    most = write_zero_after - bytes_written;
  return most;
}

static ssize_t put(ssize_t done) {
  if (done > 0) bytes_written += done;
  return done;
}

/* For FAULT_STDERR_AGAIN: 0 after an EAGAIN, until a poll waits for room. */
static int stderr_waited_for = 1, stderr_refused;

/* Alternates, as EINTR does: the first write fails, the one after the
 * poll succeeds. */
static int standard_error_may_take(void) {
  if (!stderr_waited_for) {
    static const char why[] = "shim: standard error was written again without waiting for it\n";
    ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    real(2, why, sizeof why - 1);
    _exit(125);
  }
  stderr_refused = !stderr_refused;
  if (stderr_refused) stderr_waited_for = 0;
  return !stderr_refused;
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
  static int (*real)(struct pollfd*, nfds_t, int);
  if (!real) real = (int (*)(struct pollfd*, nfds_t, int))dlsym(RTLD_NEXT, "poll");
  for (nfds_t i = 0; i < count; ++i)
    if (fds[i].fd == 2 && (fds[i].events & POLLOUT)) stderr_waited_for = 1;
  return real(fds, count, timeout);
}

ssize_t write(int fd, const void* data, size_t length) {
  static ssize_t (*real)(int, const void*, size_t);
  static int toggle;
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (fd >= 3) {
    ++write_calls;
    if (interrupted(&toggle)) return -1;
    if (takes_nothing()) return 0;
    const long long most = write_limit();
    if (most >= 0 && length > (size_t)most) length = (size_t)most;
    return put(real(fd, data, length));
  }
  if (fd == 2 && stderr_again == 1 && !standard_error_may_take()) {
    errno = EAGAIN;
    return -1;
  }
  if (fd == 2 && stderr_max > 0 && length > (size_t)stderr_max) length = (size_t)stderr_max;
  if (fd == 2 && mark_stderr == 1) {
    real(fd, "[", 1);
    const ssize_t put = real(fd, data, length);
    real(fd, "]", 1);
    return put;
  }
  return real(fd, data, length);
}

ssize_t writev(int fd, const struct iovec* vectors, int count) {
  static ssize_t (*real)(int, const struct iovec*, int);
  static int toggle;
  if (!real) real = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
  if (fd < 3) return real(fd, vectors, count);
  ++write_calls;
  if (interrupted(&toggle)) return -1;
  if (takes_nothing()) return 0;
  long long left = write_limit();
  if (left < 0) return put(real(fd, vectors, count));
  struct iovec cut[1024];
  int i;
  if (count > 1024) count = 1024;
  for (i = 0; i < count && left > 0; ++i) {
    cut[i] = vectors[i];
    if ((long long)cut[i].iov_len > left) cut[i].iov_len = (size_t)left;
    left -= (long long)cut[i].iov_len;
  }
  return put(real(fd, cut, i));
}

int close(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  const int result = real(fd);
  if (fd >= 3 && close_eio == 1) {
    errno = EIO;
    return -1;
  }
  return result;
}

static int truncate_fails(void) {
  if (ftruncate_eio != 1) return 0;
  errno = EIO;
  return 1;
}

int ftruncate(int fd, off_t length) {
  static int (*real)(int, off_t);
  if (!real) real = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate");
  return truncate_fails() ? -1 : real(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  static int (*real)(int, off64_t);
  if (!real) real = (int (*)(int, off64_t))dlsym(RTLD_NEXT, "ftruncate64");
  return truncate_fails() ? -1 : real(fd, length);
}

int flock(int fd, int operation) {
  static int (*real)(int, int);
  if (!real) real = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  if (fd >= 3 && flock_error > 0 && (operation & flock_failing)) {
    errno = (int)flock_error;
    return -1;
  }
  return real(fd, operation);
}

/* Distinct files with one inode number, told apart only by the device. */
static int disguised(int fd, int result) { return result == 0 && fd >= 3 && one_inode == 1; }

int fstat(int fd, struct stat* st) {
  static int (*real)(int, struct stat*);
  if (!real) real = (int (*)(int, struct stat*))dlsym(RTLD_NEXT, "fstat");
  const int result = real(fd, st);
  if (disguised(fd, result)) st->st_ino = 1, st->st_dev = (dev_t)fd;
  return result;
}

int fstat64(int fd, struct stat64* st) {
  static int (*real)(int, struct stat64*);
  if (!real) real = (int (*)(int, struct stat64*))dlsym(RTLD_NEXT, "fstat64");
  const int result = real(fd, st);
  if (disguised(fd, result)) st->st_ino = 1, st->st_dev = (dev_t)fd;
  return result;
}
