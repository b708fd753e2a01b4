// bin2rec INPUT OUTPUT: writes INPUT's bytes to OUTPUT as a record file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert.hpp"
#include "platform.hpp"

namespace {

// "path: reason", as perror prints it.
int report(const char* path, int error) {
  std::fprintf(stderr, "%s: %s\n", path, std::strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly two paths: with a third, a wildcard that matched several
  // inputs would make one of them the output.
  if (argc != 3) {
    std::fputs("usage: bin2rec INPUT OUTPUT\n", stderr);
    return 1;
  }
  const char* input_path = argv[1];
  const char* output_path = argv[2];

  const int input = platform::open_input(input_path);
  if (input < 0) return report(input_path, errno);
  const int output = platform::open_output(output_path);
  if (output < 0) return report(output_path, errno);
  if (platform::same_file(input, output)) {
    std::fprintf(stderr, "%s: same file as %s\n", output_path, input_path);
    return 1;
  }
  // From here on the file holds only what this run writes: a run that fails
  // or is killed leaves a prefix of the record file with no end record, never
  // new records followed by an older file's.
  if (!platform::empty_if_regular(output)) return report(output_path, errno);

  const conversion_result result = convert(input, output);
  platform::close(input);
  switch (result.failed) {
    case failure::reading:
      return report(input_path, result.error);
    case failure::writing:
      return report(output_path, result.error);
    case failure::none:
      break;
  }
  if (platform::close(output) != 0) {
    report(output_path, errno);
    return -1;
  }
  return 0;
}
