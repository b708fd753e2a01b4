// The POSIX entry point. The shell has expanded any patterns already: what
// arrives is what was typed.
#include "command.hpp"

int main(int argc, char** argv) {
  if (!platform::open_standard_descriptors()) return report(platform::null_device, platform::last_error());
  if (argc == 2) return only_argument(this_command, argv[1], {"man ", ""});
  return argc == 3 ? run_command(this_command, argv[1], argv[2]) : usage(this_command);
}
