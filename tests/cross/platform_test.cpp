// The Windows reads and writes on their own, run under wine: each call
// fills or sends the first span alone, never a byte past its end, as the
// runtime has no scatter read or gather write. Bytes outside the spans are
// a fence that must stay as it was. Prints each failure; exit status 1 if
// any.
#include <cstdio>
#include <cstring>
#include <string>

#include "check.hpp"
#include "platform.hpp"

namespace {

constexpr unsigned char fence = 0xA5;
constexpr std::size_t file_size = 30000;

// The byte at `offset` of the test file; never the fence's value.
unsigned char file_byte(std::size_t offset) { return static_cast<unsigned char>(offset % 251); }

bool make_file(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  for (std::size_t i = 0; i < file_size; ++i) std::fputc(file_byte(i), file);
  return std::fclose(file) == 0;
}

bool fenced(const unsigned char* from, const unsigned char* to) {
  for (; from < to; ++from)
    if (*from != fence) return false;
  return true;
}

// Reads the whole file with the first span `length` bytes long and a second
// span after a gap: each read fills part of the first span alone.
void check_reads(const char* path, std::size_t length) {
  static unsigned char area[4 * 8192];
  const std::string what = "reads into a span of " + std::to_string(length) + " bytes";
  const int fd = platform::open_input(path, false);
  if (fd < 0) return check(false, what + ": cannot open the file");
  platform::span spans[2] = {{area, length}, {area + length + 64, 4096}};
  // The second span and 64 bytes on either side of it.
  const unsigned char* const fence_end = area + length + 64 + 4096 + 64;
  std::memset(area, fence, sizeof area);
  std::size_t total = 0;
  for (;;) {
    const long got = platform::read_into(fd, spans, 2);
    if (got <= 0) {
      check(got == 0, what + ": a read failed");
      break;
    }
    if (static_cast<std::size_t>(got) > length) return check(false, what + ": a read took more than the span");
    bool same = true;
    for (long i = 0; i < got; ++i) same = same && area[i] == file_byte(total + i);
    check(same, what + ": the bytes differ from the file's at " + std::to_string(total));
    if (!fenced(area + got, fence_end))
      return check(false, what + ": a read wrote past its bytes, after byte " + std::to_string(total));
    std::memset(area, fence, got);
    total += got;
  }
  check(total == file_size, what + ": " + std::to_string(total) + " bytes read, not " + std::to_string(file_size));
  platform::close(fd);
}

// A write sends the first span's bytes alone, up to its end.
void check_write(const char* path) {
  static unsigned char first[64], second[64];
  std::memset(first, 'a', sizeof first);
  std::memset(second, 'b', sizeof second);
  const int fd = platform::open_output(path);
  if (fd < 0) return check(false, "a write: cannot open the output");
  const platform::span spans[2] = {{first, 10}, {second, 10}};
  const long sent = platform::write_from(fd, spans, 2);
  platform::close(fd);
  check(sent > 0 && sent <= 10, "a write of a 10-byte span sent " + std::to_string(sent) + " bytes");
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return check(false, "a write: cannot read the output back");
  char back[64];
  const std::size_t got = std::fread(back, 1, sizeof back, file);
  std::fclose(file);
  check(got == static_cast<std::size_t>(sent) && std::memcmp(back, first, got) == 0,
        "a write: the file holds " + std::to_string(got) + " bytes, not the first span's " + std::to_string(sent));
}

}  // namespace

int main() {
  check(!platform::scatters(), "the runtime's reads and writes take one span");
  if (!make_file("spans.bin")) {
    std::printf("FAILED: cannot write spans.bin\n");
    return 1;
  }
  for (std::size_t length : {1, 7, 4096, 10240, 8192 + 100}) check_reads("spans.bin", length);
  check_write("spans.out");
  std::remove("spans.bin");
  std::remove("spans.out");
  return failures == 0 ? 0 : 1;
}
