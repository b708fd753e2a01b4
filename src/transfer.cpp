#include "transfer.hpp"

#include <cerrno>

long read_retrying(int fd, const platform::span* spans, std::size_t count) {
  for (;;) {
    const long got = platform::read_into(fd, spans, count);
    if (got >= 0 || errno != EINTR) return got;
  }
}

long read_at_retrying(int fd, std::uint64_t offset, unsigned char* to, std::size_t length) {
  for (;;) {
    const long got = platform::read_at(fd, offset, to, length);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool write_all(int fd, platform::span* spans, std::size_t count, platform::error& failed) {
  while (count > 0) {
    // Without gather writes this takes the first span alone, as a short write.
    const long put = platform::write_from(fd, spans, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      failed = platform::last_error();
      return false;
    }
    // A file that accepts nothing would keep this loop going for ever.
    if (put == 0) {
      failed = {ENOSPC, 0};
      return false;
    }
    for (std::size_t left = static_cast<std::size_t>(put); left > 0;) {
      const std::size_t taken = left < spans->length ? left : spans->length;
      spans->base += taken;
      spans->length -= taken;
      left -= taken;
      if (spans->length == 0) {
        ++spans;
        --count;
      }
    }
  }
  return true;
}
