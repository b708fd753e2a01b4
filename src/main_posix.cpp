// The POSIX entry point. The shell has expanded any patterns already: what
// arrives is what was typed.
#include "command.hpp"

namespace {

// man finds the page where a package installed it; on a system without man
// mandoc or man -l reads the gzipped page itself, under the prefix or in
// the tarball's folder.
const manual_place manual = {"man ", "", "mandoc or man -l on share/man/man1/", ".1.gz"};

exit_status start(int argc, char** argv) {
  if (!platform::open_standard_descriptors()) {
    report(platform::null_device, platform::last_error());
    return exit_status::trouble;
  }
  if (argc == 2) return only_argument(this_command, argv[1], manual);
  settings chosen;
  const int first = operands_start(
      this_command, argc, [argv](int i) { return argv[i]; }, chosen);
  if (first == wrong_count) return usage(this_command);
  if (first == 0) return exit_status::trouble;
  return run_command(this_command, argv[first], argv[first + 1], chosen);
}

}  // namespace

int main(int argc, char** argv) { return static_cast<int>(start(argc, argv)); }
