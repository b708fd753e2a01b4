// The command once the platform's start-up has its arguments: open,
// convert, close, and the exit status.
#pragma once

// Prints the usage line; returns the exit status for a wrong number of
// arguments.
int usage();

// Print "path: " and the text for errno `error`, or "path: reason", for a
// run refused before or during the conversion; return its exit status.
int report(const char* path, int error);
int refuse(const char* path, const char* reason);

// Converts the file at `input_path` into a record file at `output_path`
// (both UTF-8) and returns the exit status.
int run_command(const char* input_path, const char* output_path);
