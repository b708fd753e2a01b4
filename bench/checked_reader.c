/* What rec2bin is measured against on records of other layouts: a
 * best-effort reader of one layout, given, that checks every marker. A
 * buffer of 1 MiB; each short record's data copied down onto the data
 * before it, so that one write a buffer takes it all; a record longer
 * than the buffer streamed through it; a pipe at either end widened to
 * 1 MiB, as rec2bin widens its own. Records in parts and bin2rec's end
 * record are not read: a fault gives status 2 and no message.
 *
 *     checked_reader MARKER INPUT OUTPUT    MARKER: <u4 >u4 <u8 >u8
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

static unsigned char buffer[1 << 20];

static size_t width;
static int big;

static uint64_t length_at(const unsigned char* b) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= (uint64_t)b[big ? width - 1 - i : i] << (8 * i);
  return value;
}

static int write_all(int fd, const unsigned char* from, size_t count) {
  while (count > 0) {
    const ssize_t put = write(fd, from, count);
    if (put <= 0) return -1;
    from += put;
    count -= (size_t)put;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 4 || strlen(argv[1]) != 3) return 1;
  big = argv[1][0] == '>';
  width = argv[1][2] == '8' ? 8 : 4;
  const int in = open(argv[2], O_RDONLY);
  const int out = open(argv[3], O_WRONLY | O_CREAT, 0666);
  if (in < 0 || out < 0) return 1;
  fcntl(in, F_SETPIPE_SZ, 1 << 20);
  fcntl(out, F_SETPIPE_SZ, 1 << 20);
  size_t held = 0;
  for (;;) {
    const ssize_t got = read(in, buffer + held, sizeof buffer - held);
    if (got < 0) return 1;
    held += (size_t)got;
    size_t at = 0, data = 0;
    while (held - at >= width) {
      const uint64_t length = length_at(buffer + at);
      if (length > sizeof buffer - 2 * width) {
        /* Streamed: what is gathered goes first, then the data read by read. */
        if (write_all(out, buffer, data) < 0) return 1;
        unsigned char leading[8];
        memcpy(leading, buffer + at, width);
        at += width;
        uint64_t left = length;
        for (;;) {
          const size_t here = held - at < left ? held - at : (size_t)left;
          if (write_all(out, buffer + at, here) < 0) return 1;
          left -= here;
          at += here;
          if (left == 0) break;
          const ssize_t more = read(in, buffer, sizeof buffer);
          if (more <= 0) return more < 0 ? 1 : 2;
          held = (size_t)more;
          at = 0;
        }
        memmove(buffer, buffer + at, held - at);
        held -= at;
        at = 0;
        while (held < width) {
          const ssize_t more = read(in, buffer + held, sizeof buffer - held);
          if (more <= 0) return more < 0 ? 1 : 2;
          held += (size_t)more;
        }
        if (memcmp(leading, buffer, width) != 0) return 2;
        at = width;
        data = 0;
        continue;
      }
      const size_t size = 2 * width + (size_t)length;
      if (held - at < size) break;
      if (memcmp(buffer + at, buffer + at + width + length, width) != 0) return 2;
      memmove(buffer + data, buffer + at + width, (size_t)length);
      data += (size_t)length;
      at += size;
    }
    if (write_all(out, buffer, data) < 0) return 1;
    memmove(buffer, buffer + at, held - at);
    held -= at;
    if (got == 0) return held == 0 && close(out) == 0 ? 0 : 2;
  }
}
