// The command once the platform's start-up has its arguments: parse, open,
// convert, close, and the exit status.
#pragma once

// `argv` holds the paths in UTF-8 after argv[0]. `typed_argc` is how many
// arguments the user typed, counting the program's name: it differs from
// argc where the start-up has expanded a wildcard into several files.
int run_command(int argc, const char* const* argv, int typed_argc);
