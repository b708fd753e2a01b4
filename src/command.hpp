// The run of a command once the platform's start-up has its arguments:
// open, refuse, lock, empty, convert, close, and the exit status. Both
// commands share it; each describes itself in a `command`.
#pragma once

#include "transfer.hpp"
#include "platform.hpp"

// How a run ends, as the shell or a batch file sees it.
enum class exit_status : int {
  success = 0,
  trouble = 1,  // a wrong number of arguments, a file that cannot be used, read or written, a refusal
  damaged = 2,
  no_end_record = 3,  // sound records, all written, with no end record: not success either
  other_layout = 4,   // a record file of another layout, all of its data written
  // Only the close of the output failed. Above every other status, so that
  // a batch file's "if errorlevel 1" sees it, as the shell's test does.
  close_failed = 255,
};

struct command {
  const char* name;
  const char* operand;  // what the first argument is, as the usage line names it
  // What it does, for --help: one paragraph, line by line, up to a nullptr.
  const char* const* about;
  const char* success;  // what exit status 0 means, for --help
  bool checks_records;  // may end damaged, with no end record or for another layout
  bool holds_input;     // keeps writers off a regular input for the whole run
  conversion_result (*convert)(int input, int output);
};

// The command this program is, defined in its own source file.
extern const command this_command;

// Where a command's manual is, as --help names it: how to read it, as in
// "man bin2rec", and where man may be missing, how to read it without
// (nullptr where there is no man at all).
struct manual_place {
  const char* read_with;
  const char* without_man;
};

// Prints the usage line and where help is, for a wrong number of arguments.
exit_status usage(const command& run);

// The run with one argument: --help, which says what the command does, its
// exit statuses and where its manual is, or --version, on standard output;
// anything else is a wrong number of arguments.
exit_status only_argument(const command& run, const char* argument, manual_place manual);
exit_status help(const command& run, manual_place manual);

// Prints "path: " and the text for a failure, or "path: reason", on
// standard error.
void report(const char* path, platform::error failed);
void report(const char* path, const char* reason);

// Converts the file at `input_path` into `output_path`; the first failure
// decides the status.
exit_status run_command(const command& run, const char* input_path, const char* output_path);

