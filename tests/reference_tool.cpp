// expected_record_file INPUT OUTPUT: writes the reference record file for
// INPUT, for the tests that run builds for other hosts.
#include <cstdio>
#include <exception>

#include "support.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  try {
    write_file(argv[2], expected_record_file(read_file(argv[1])));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
