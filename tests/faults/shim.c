/* Injects faults into the file calls of the program it is preloaded into,
 * on descriptors 3 and up (standard error stays untouched). Set by the
 * environment:
 *   FAULT_WRITE_MAX=k      every write takes at most k bytes
 *   FAULT_EINTR=1          every read, readv and write first fails with EINTR
 *   FAULT_READ_EIO_AFTER=n reads fail with EIO once n bytes have been read
 *   FAULT_CLOSE_EIO=1      close closes, then fails with EIO
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <unistd.h>

static long setting(const char* name) {
  const char* value = getenv(name);
  return value ? atol(value) : -1;
}

static long write_max, eintr, read_eio_after, close_eio;

/* Read once, before main: a setting looked up on every call would slow
 * down the runs with millions of one-byte writes. */
__attribute__((constructor)) static void read_settings(void) {
  write_max = setting("FAULT_WRITE_MAX");
  eintr = setting("FAULT_EINTR");
  read_eio_after = setting("FAULT_READ_EIO_AFTER");
  close_eio = setting("FAULT_CLOSE_EIO");
}

/* Alternates per call kind, so that each call fails once and then succeeds. */
static int interrupted(int* toggle) {
  if (eintr != 1) return 0;
  *toggle = !*toggle;
  if (*toggle) errno = EINTR;
  return *toggle;
}

static long long bytes_read;

static int read_fails(void) {
  if (read_eio_after < 0 || bytes_read < read_eio_after) return 0;
  errno = EIO;
  return 1;
}

static ssize_t counted(ssize_t got) {
  if (got > 0) bytes_read += got;
  return got;
}

ssize_t read(int fd, void* buffer, size_t length) {
  static ssize_t (*real)(int, void*, size_t);
  static int toggle;
  if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (fd >= 3 && (interrupted(&toggle) || read_fails())) return -1;
  return fd >= 3 ? counted(real(fd, buffer, length)) : real(fd, buffer, length);
}

ssize_t readv(int fd, const struct iovec* vectors, int count) {
  static ssize_t (*real)(int, const struct iovec*, int);
  static int toggle;
  if (!real) real = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "readv");
  if (fd >= 3 && (interrupted(&toggle) || read_fails())) return -1;
  return fd >= 3 ? counted(real(fd, vectors, count)) : real(fd, vectors, count);
}

ssize_t write(int fd, const void* data, size_t length) {
  static ssize_t (*real)(int, const void*, size_t);
  static int toggle;
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (fd >= 3) {
    if (interrupted(&toggle)) return -1;
    if (write_max > 0 && length > (size_t)write_max) length = (size_t)write_max;
  }
  return real(fd, data, length);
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
