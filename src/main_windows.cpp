// bin2rec INPUT OUTPUT on a Windows console: the wide start-up, so that
// arguments arrive whole, whatever the console's code page.
#include <cwchar>

#include "command.hpp"
#include "windows_paths.hpp"

// Lets the runtime's start-up expand wildcards among the arguments, as the
// console expects of a command; wmain then compares the count with what
// was typed, so one pattern that matched two files cannot make one of
// them the output.
int _dowildcard = -1;

// The runtime's own splitting of the command line, which the start-up
// calls too; msvcrt exports it, but no header declares it.
typedef struct {
  int newmode;
} _startupinfo;
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                                      _startupinfo* info);

namespace {

// The two paths in UTF-8; each UTF-16 unit takes at most 3 bytes.
char input_path[3 * windows_paths::max_units];
char output_path[3 * windows_paths::max_units];

// How many arguments were typed: the same split, without the expansion.
int typed_count() {
  int count = 0;
  wchar_t** arguments = nullptr;
  wchar_t** environment = nullptr;
  _startupinfo info = {0};
  return __wgetmainargs(&count, &arguments, &environment, 0, &info) == 0 ? count : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 || typed_count() != 3) return usage();
  windows_paths::to_utf8(argv[1], input_path, sizeof input_path);
  windows_paths::to_utf8(argv[2], output_path, sizeof output_path);
  return run_command(input_path, output_path);
}
