// The Windows console entry point: the wide start-up, so that arguments
// arrive whole, whatever the console's code page.
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "command.hpp"
#include "text.hpp"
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
// The program's folder, and the path of the manual page in it.
char folder[windows_paths::max_utf8_bytes];
char page[windows_paths::max_utf8_bytes + 64];

// The zip holds each command's page as HTML beside the .exe files, and
// README.txt says to keep them together; a folder that cannot be told is
// named as such.
manual_place manual_of(const command& run) {
  if (platform::program_folder(folder, sizeof folder))
    text(page, sizeof page) << as_path{folder, platform::message_encoding()} << "\\" << run.name << ".html";
  else
    text(page, sizeof page) << run.name << ".html, in the folder of " << run.name << ".exe";
  return {page, nullptr};
}

// The arguments as typed: the same split, without the expansion.
wchar_t** typed_arguments(int* count) {
  wchar_t** arguments = nullptr;
  wchar_t** environment = nullptr;
  _startupinfo info = {0};
  *count = 0;
  return __wgetmainargs(count, &arguments, &environment, 0, &info) == 0 ? arguments : nullptr;
}

// Converts a name for a message or an open; one that does not convert whole
// is reported, never used cut.
bool to_utf8(const wchar_t* name, char* out) {
  return windows_paths::to_utf8(name, out, windows_paths::max_utf8_bytes);
}

exit_status name_too_long(const char* cut) {
  report(cut, {ENAMETOOLONG, 0});
  return exit_status::trouble;
}

// A typed pattern that matched `count` files, where the command takes one.
exit_status several_matches(const char* pattern, unsigned long count) {
  char reason[128];
  text(reason, sizeof reason) << "matches " << std::uint64_t{count} << " files; " << this_command.name << " takes one "
                              << this_command.operand << " and one OUTPUT";
  report(pattern, reason);
  return exit_status::trouble;
}

// No Windows name holds a quote: one at the end of a path is what the
// start-up makes of a backslash typed before the closing quote, as in
// "C:\data\", which keeps the quote and drops the backslash.
bool ends_in_quote(const char* path) {
  const std::size_t length = std::strlen(path);
  return length > 0 && path[length - 1] == '"';
}

exit_status quote_in_name(const char* path) {
  report(path, "the name ends in \\\", which cmd reads as a quote: leave out the last \\");
  return exit_status::trouble;
}

exit_status start(int argc, wchar_t** argv) {
  int typed_count;
  wchar_t** const typed = typed_arguments(&typed_count);
  if (!typed) return usage(this_command);
  // /? asks a console command for help; it holds a ?, so it is looked at
  // before the patterns are.
  if (typed_count == 2 && std::wcscmp(typed[1], L"/?") == 0) return help(this_command, manual_of(this_command));
  if (typed_count == 2 && !windows_paths::is_pattern(typed[1])) {
    if (!to_utf8(typed[1], input_path)) return name_too_long(input_path);
    return only_argument(this_command, input_path, manual_of(this_command));
  }
  // The options are read as typed, before any pattern is looked at; each
  // is converted into input_path, which the operands take over after.
  settings chosen;
  const int first = operands_start(
      this_command, typed_count,
      [typed](int i) {
        to_utf8(typed[i], input_path);
        return static_cast<const char*>(input_path);
      },
      chosen);
  if (first == 0) return exit_status::trouble;
  // Whatever a pattern matched would be overwritten, and no Windows name
  // holds * or ?, so a pattern never names the output, not even one that
  // matches nothing yet.
  if (first > 0 && windows_paths::is_pattern(typed[first + 1])) {
    if (!to_utf8(typed[first + 1], output_path)) return name_too_long(output_path);
    report(output_path, "a pattern cannot be the output");
    return exit_status::trouble;
  }
  // A pattern that matched several files, where the call takes one, is
  // named as such, before a wrong count of arguments is.
  for (int i = first > 0 ? first : 1; i < typed_count; ++i) {
    if (!windows_paths::is_pattern(typed[i])) continue;
    const unsigned long matches = windows_paths::count_matches(typed[i]);
    if (matches < 2) continue;
    if (!to_utf8(typed[i], input_path)) return name_too_long(input_path);
    return several_matches(input_path, matches);
  }
  if (first == wrong_count) return usage(this_command);
  // The options hold no pattern, so the start-up left them, and the
  // operands, each matching one file at most, as typed.
  if (argc != typed_count) return usage(this_command);
  if (!to_utf8(argv[first], input_path)) return name_too_long(input_path);
  if (!to_utf8(argv[first + 1], output_path)) return name_too_long(output_path);
  if (ends_in_quote(input_path)) return quote_in_name(input_path);
  if (ends_in_quote(output_path)) return quote_in_name(output_path);
  // A pattern that matched nothing comes through as typed; opening it would
  // fail as an invalid name.
  if (windows_paths::is_pattern(typed[first]) && std::wcscmp(typed[first], argv[first]) == 0) {
    report(input_path, {ENOENT, 0});
    return exit_status::trouble;
  }
  return run_command(this_command, input_path, output_path, chosen);
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return static_cast<int>(start(argc, argv)); }
