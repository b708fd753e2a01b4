#include "command.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "convert.hpp"
#include "platform.hpp"

namespace {

// "path: reason", as perror prints it.
int report(const char* path, int error) {
  platform::print_error((std::string(path) + ": " + std::strerror(error)).c_str());
  return 1;
}

}  // namespace

int run_command(int argc, const char* const* argv, int typed_argc) {
  // Exactly two paths, as typed: with a third, or one wildcard that matched
  // two files, one input would become the output.
  if (argc != 3 || typed_argc != 3) {
    platform::print_error("usage: bin2rec INPUT OUTPUT");
    return 1;
  }
  const char* input_path = argv[1];
  const char* output_path = argv[2];

  const int input = platform::open_input(input_path);
  if (input < 0) return report(input_path, errno);
  const int output = platform::open_output(output_path);
  if (output < 0) return report(output_path, errno);
  if (platform::same_file(input, output)) {
    platform::print_error((std::string(output_path) + ": same file as " + input_path).c_str());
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
    return -1;  // 255 where exit statuses are 8 bits wide
  }
  return 0;
}
