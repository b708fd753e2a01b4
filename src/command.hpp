// The run of a command once the platform's start-up has its arguments:
// open, refuse, lock, empty, convert, close, and the exit status. Both
// commands share it; each describes itself in a `command`.
#pragma once

#include "conversion.hpp"
#include "platform.hpp"

struct command {
  const char* usage;  // the usage line
  const char* takes;  // what it takes, for a pattern that matched several files
  conversion_result (*convert)(int input, int output);
};

// The command this program is, defined in its own source file.
extern const command this_command;

// Prints the usage line; returns the exit status for a wrong number of
// arguments.
int usage(const command& run);

// Print "path: " and the text for a failure, or "path: reason", for a run
// refused before or during the conversion; return its exit status.
int report(const char* path, platform::error failed);
int refuse(const char* path, const char* reason);

// A typed pattern that matched `count` files, where the command takes one.
int several_matches(const command& run, const char* pattern, unsigned long count);

// Converts the file at `input_path` into `output_path` and returns the exit
// status: 0, 1 for a file that cannot be used, 2 for damaged input, -1 when
// only the close of the output failed.
int run_command(const command& run, const char* input_path, const char* output_path);
