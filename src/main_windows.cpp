// bin2rec INPUT OUTPUT on a Windows console: the wide start-up, so that
// arguments arrive whole, whatever the console's code page.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>
#include <vector>

#include "command.hpp"
#include "windows_paths.hpp"

// Lets the runtime's start-up expand wildcards among the arguments, as the
// console expects of a command; run_command then compares the count with
// what was typed, so one pattern that matched two files cannot make one of
// them the output.
int _dowildcard = -1;

int wmain(int argc, wchar_t** argv) {
  int typed = 0;
  LocalFree(CommandLineToArgvW(GetCommandLineW(), &typed));
  std::vector<std::string> utf8(argc);
  std::vector<const char*> args(argc + 1);
  for (int i = 0; i < argc; ++i) {
    utf8[i].resize(3 * wcslen(argv[i]) + 1);
    windows_paths::to_utf8(argv[i], &utf8[i][0], utf8[i].size());
    args[i] = utf8[i].c_str();
  }
  return run_command(argc, args.data(), typed);
}
