// bin2rec INPUT OUTPUT on a Windows console: the wide start-up, so that
// arguments arrive whole, whatever the console's code page.
#include <cerrno>
#include <cwchar>

#include "command.hpp"
#include "windows_paths.hpp"

// Lets the runtime's start-up expand wildcards among the arguments, as the
// console expects of a command; wmain then compares them with what was
// typed, so one pattern that matched two files cannot make one of them the
// output.
int _dowildcard = -1;

// The runtime's own splitting of the command line, which the start-up
// calls too; msvcrt exports it, but no header declares it.
typedef struct {
  int newmode;
} _startupinfo;
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                                      _startupinfo* info);

namespace {

// The two paths in UTF-8.
char input_path[windows_paths::max_utf8_bytes];
char output_path[windows_paths::max_utf8_bytes];

// The arguments as typed: the same split, without the expansion.
wchar_t** typed_arguments(int* count) {
  wchar_t** arguments = nullptr;
  wchar_t** environment = nullptr;
  _startupinfo info = {0};
  *count = 0;
  return __wgetmainargs(count, &arguments, &environment, 0, &info) == 0 ? arguments : nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int typed_count;
  wchar_t** const typed = typed_arguments(&typed_count);
  if (argc != 3 || !typed || typed_count != 3) return usage();
  // Whatever a pattern matched would be overwritten, and no Windows name
  // holds * or ?, so a pattern never names the output, not even one that
  // matches nothing yet.
  if (windows_paths::is_pattern(typed[2])) {
    if (!windows_paths::to_utf8(typed[2], output_path, sizeof output_path)) return report(output_path, errno);
    return refuse(output_path, "a pattern cannot be the output");
  }
  // A name that cannot be converted whole is reported, never opened cut.
  if (!windows_paths::to_utf8(argv[1], input_path, sizeof input_path)) return report(input_path, errno);
  if (!windows_paths::to_utf8(argv[2], output_path, sizeof output_path)) return report(output_path, errno);
  // A pattern that matched nothing comes through as typed; opening it would
  // fail as an invalid name.
  if (windows_paths::is_pattern(typed[1]) && std::wcscmp(typed[1], argv[1]) == 0) return report(input_path, ENOENT);
  return run_command(input_path, output_path);
}
