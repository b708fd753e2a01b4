// The run of a command once the platform's start-up has its arguments:
// open, refuse, lock, empty, convert, close, and the exit status. Both
// commands share it; each describes itself in a `command`.
#pragma once

#include <cstddef>

#include "convert.hpp"
#include "platform.hpp"
#include "transfer.hpp"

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

// What a run's options chose, for its conversion.
struct settings {
  output_layout written = default_layout;  // bin2rec's
  bool listing = false;                    // rec2bin's: a line per record in place of the data
};

// An option, given as NAME or NAME=VALUE before the operands.
struct option {
  const char* name;   // with its dashes: "--record-length"
  const char* value;  // what --help calls its value ("N"), or nullptr where it takes none
  const char* about;  // its line in --help
  // Sets what it chooses in `chosen`: nullptr, or why `value` is refused.
  // An option that takes no value is given nullptr.
  const char* (*set)(settings& chosen, const char* value);
};

struct command {
  const char* name;
  const char* operand;  // what the first argument is, as the usage line names it
  // What it does, for --help: one paragraph, line by line, up to a nullptr.
  const char* const* about;
  const char* success;  // what exit status 0 means, for --help
  bool checks_records;  // may end damaged, with no end record or for another layout
  bool holds_input;     // keeps writers off a regular input for the whole run
  conversion_result (*convert)(int input, int output, const settings& chosen);
  const option* options;  // those it takes, in the order --help lists them
  std::size_t option_count;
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

// Reading the arguments: what one argument in the options' place is. A
// refused option has been told, with the usage. `given` holds a bit for
// each option of the table read so far, so a table holds at most 32.
enum class argument_kind { option, end_of_options, operand, refused };
argument_kind read_option(const command& run, const char* argument, settings& chosen, unsigned& given);

// Refuses an option that stands after the operands, with the usage.
void refuse_late_option(const command& run, const char* argument);

bool looks_like_option(const char* argument);

// A call with a wrong number of operands, for the start-up to tell with
// the usage (Windows looks at its patterns first).
constexpr int wrong_count = -1;

// Where the operands start in a call of `count` arguments, each given as
// UTF-8 by `argument(index)`, once the options before them are read into
// `chosen`: 0 when an option is refused, which has been told, and
// wrong_count where there are not two operands. A call of two arguments is
// two paths, whatever they look like; options are read only in a longer
// call, up to the first operand or "--", and one after the operands is
// refused as such.
template <typename Argument>
int operands_start(const command& run, int count, Argument argument, settings& chosen) {
  if (count == 3) return 1;
  if (count < 3 || run.option_count == 0) return wrong_count;
  unsigned given = 0;
  int first = 1;
  bool ended = false;
  for (; first < count && !ended; ++first) {
    const argument_kind kind = read_option(run, argument(first), chosen, given);
    if (kind == argument_kind::refused) return 0;
    if (kind == argument_kind::operand) break;
    ended = kind == argument_kind::end_of_options;
  }
  for (int later = first + 1; !ended && later < count; ++later) {
    const char* text = argument(later);
    if (looks_like_option(text)) {
      refuse_late_option(run, text);
      return 0;
    }
  }
  return count - first == 2 ? first : wrong_count;
}

// Converts the file at `input_path` into `output_path` as `chosen` says;
// the first failure decides the status.
exit_status run_command(const command& run, const char* input_path, const char* output_path, const settings& chosen);
