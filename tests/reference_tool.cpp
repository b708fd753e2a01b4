// expected_record_file INPUT OUTPUT: writes the reference record file for
// INPUT, for the tests that run builds for other hosts.
// expected_record_file --sparse INPUT OUTPUT: the same, for an input past
// 4 GiB that is mostly holes: a record whose data is all zeros is left a
// hole between its markers, so the file costs the disk about the blocks
// that hold markers rather than its whole size.
// expected_record_file --layout WIDTH little|big LENGTH END INPUT OUTPUT:
// the file of another layout of bin2rec's options, with the end record
// where END is 1.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "support.hpp"

namespace {

// Writes every record with pwrite at its place, leaving the data of an
// all-zero record unwritten, and sets the size at the end.
int write_sparse(const char* input_path, const char* output_path) {
  const int input = open(input_path, O_RDONLY);
  const int output = input < 0 ? -1 : open(output_path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (output < 0) {
    std::perror(input < 0 ? input_path : output_path);
    return 1;
  }
  const unsigned char marker[4] = {0x00, 0x28, 0x00, 0x00};
  static unsigned char data[10240];
  static const unsigned char zeros[sizeof data] = {};
  off_t at = 0;
  bool ok = true;
  for (;;) {
    std::size_t got = 0;
    ssize_t n = 0;
    while (got < sizeof data && (n = read(input, data + got, sizeof data - got)) > 0) got += n;
    if (n < 0) {
      std::perror(input_path);
      return 1;
    }
    if (got == 0) break;
    std::memset(data + got, 0, sizeof data - got);
    ok = ok && pwrite(output, marker, 4, at) == 4 && pwrite(output, marker, 4, at + 4 + sizeof data) == 4 &&
         (std::memcmp(data, zeros, sizeof data) == 0 || pwrite(output, data, sizeof data, at + 4) == sizeof data);
    at += sizeof data + 8;
  }
  // The end record's zeros are a hole too, closed by the size.
  ok = ok && ftruncate(output, at + 8) == 0;
  close(input);
  if (close(output) != 0 || !ok) {
    std::perror(output_path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--sparse") return write_sparse(argv[2], argv[3]);
  if (argc == 8 && std::string(argv[1]) == "--layout") {
    try {
      write_file(argv[7], records_of(read_file(argv[6]), std::stoul(argv[2]), std::string(argv[3]) == "big",
                                     std::stoul(argv[4]), std::string(argv[5]) == "1"));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
    return 0;
  }
  if (argc != 3) return 2;
  try {
    write_file(argv[2], expected_record_file(read_file(argv[1])));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
