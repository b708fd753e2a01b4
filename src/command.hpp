// The run of a command once the platform's start-up has its arguments:
// open, refuse, lock, empty, convert, close, and the exit status. Both
// commands share it; each describes itself in a `command`.
#pragma once

#include "transfer.hpp"
#include "platform.hpp"

struct command {
  const char* name;
  const char* usage;    // the usage line
  const char* summary;  // what it does, in one sentence, for --help
  const char* takes;    // what it takes, for a pattern that matched several files
  bool holds_input;     // keeps writers off a regular input for the whole run
  conversion_result (*convert)(int input, int output);
};

// The command this program is, defined in its own source file.
extern const command this_command;

// Prints the usage line and where help is; returns the exit status for a
// wrong number of arguments.
int usage(const command& run);

// Where this platform keeps a command's manual: the words before and after
// its name, as in "man bin2rec".
struct manual_place {
  const char* before;
  const char* after;
};

// The run with one argument: --help, which says what the command does and
// where its manual is, or --version, on standard output with exit status 0;
// anything else is a wrong number of arguments.
int only_argument(const command& run, const char* argument, manual_place manual);
int help(const command& run, manual_place manual);

// Print "path: " and the text for a failure, or "path: reason", for a run
// refused before or during the conversion; return its exit status.
int report(const char* path, platform::error failed);
int refuse(const char* path, const char* reason);

// A typed pattern that matched `count` files, where the command takes one.
int several_matches(const command& run, const char* pattern, unsigned long count);

// Converts the file at `input_path` into `output_path` and returns the exit
// status: 0; 1 for a file that cannot be used or a failed read or write; 2
// for damaged input; 3 for records that are sound but end with no end
// record, which is not success either; 255 when only the close of the
// output failed.
int run_command(const command& run, const char* input_path, const char* output_path);
