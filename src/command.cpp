// The run both commands share, from its arguments to its exit status, and
// each of its messages composed whole, to go out in one write.
#include "command.hpp"

#include <cstring>

#include "text.hpp"

namespace {

// Room for two of the longest paths, each byte of them escaped, and the
// words between.
char line[2 * escaped_byte_room * platform::longest_path + 256];

// A line, composed in `line` so that it goes out in a single write. A
// longer text is cut, and room for the line end always stays.
text message() { return text(line, sizeof line - platform::line_end_room); }

as_path shown(const char* path) { return {path, platform::message_encoding()}; }

void print(const text& composed) { platform::print_line(platform::stream::error, line, composed.length()); }
void print_out(const text& composed) { platform::print_line(platform::stream::output, line, composed.length()); }

// Says why a run is refused for its lock on `path`; false where it holds one.
bool lock_refused(platform::lock_result result, const char* path) {
  switch (result) {
    case platform::lock_result::held_elsewhere:
      report(path, "locked by another process");
      return true;
    case platform::lock_result::failed:
      report(path, platform::last_error());
      return true;
    case platform::lock_result::taken:
      break;
  }
  return false;
}

// The statuses after 0 that --help lists, and whether only a command that
// checks records can end with each.
const struct {
  exit_status status;
  const char* meaning;
  bool checking_records;
} failures[] = {
    {exit_status::trouble, "a wrong argument count, or a file that cannot be used, read or written", false},
    {exit_status::damaged, "RECORDS is damaged", true},
    {exit_status::no_end_record, "RECORDS holds sound records, all written, but no end record", true},
    {exit_status::other_layout, "RECORDS is a sound file of another layout, all of its data written", true},
    {exit_status::close_failed, "only the close of OUTPUT failed", false},
};

void print_status(exit_status status, const char* meaning) {
  const auto number = static_cast<std::uint64_t>(status);
  print_out(message() << (number < 10 ? "  " : " ") << number << (number < 100 ? "    " : "   ") << meaning);
}

// A conversion's outcome as an exit status.
exit_status status_of(failure failed) {
  switch (failed) {
    case failure::none:
      return exit_status::success;
    case failure::damaged:
      return exit_status::damaged;
    case failure::no_end_record:
      return exit_status::no_end_record;
    case failure::other_layout:
      return exit_status::other_layout;
    case failure::reading:
    case failure::writing:
    case failure::undecided:
      break;
  }
  return exit_status::trouble;
}


}  // namespace

void report(const char* path, platform::error failed) { report(path, platform::error_text(failed)); }

void report(const char* path, const char* reason) { print(message() << shown(path) << ": " << reason); }

exit_status usage(const command& run) {
  print(message() << "usage: " << run.name << " " << run.operand << " OUTPUT");
  print(message() << run.name << " " << platform::help_option << " for help");
  return exit_status::trouble;
}

exit_status help(const command& run, manual_place manual) {
  print_out(message() << "usage: " << run.name << " " << run.operand << " OUTPUT");
  for (const char* const* about = run.about; *about; ++about) print_out(message() << *about);
  print_out(message());
  print_out(message() << "Exit status:");
  print_status(exit_status::success, run.success);
  for (const auto& ending : failures)
    if (run.checks_records || !ending.checking_records) print_status(ending.status, ending.meaning);
  print_out(message());
  print_out(message() << "Its manual: " << manual.read_with);
  if (manual.without_man) print_out(message() << "Without man: " << manual.without_man);
  return exit_status::success;
}

exit_status only_argument(const command& run, const char* argument, manual_place manual) {
  if (std::strcmp(argument, "--help") == 0) return help(run, manual);
  if (std::strcmp(argument, "--version") != 0) return usage(run);
  print_out(message() << run.name << " " << BIN2REC_VERSION);
  print_out(message() << BIN2REC_COPYRIGHT);
  print_out(message() << "MIT License");
  return exit_status::success;
}

exit_status run_command(const command& run, const char* input_path, const char* output_path) {
  const int input = platform::open_input(input_path, run.holds_input);
  if (input < 0) {
    report(input_path, platform::last_error());
    return exit_status::trouble;
  }
  // A record file that a run rewrote while this one read it would give a mix
  // of two files' data, and a status that passes it. Taken before the output
  // is opened, so that a refused run creates nothing.
  if (run.holds_input && lock_refused(platform::lock_input(input), input_path)) return exit_status::trouble;
  const int output = platform::open_output(output_path);
  if (output < 0) {
    report(output_path, platform::last_error());
    return exit_status::trouble;
  }
  if (platform::same_file(input, output)) {
    print(message() << shown(output_path) << ": same file as " << shown(input_path));
    return exit_status::trouble;
  }
  // One writer per output: a second run that emptied the file while this
  // one went on writing at its own offset would leave a mix of both.
  if (lock_refused(platform::lock_output(output), output_path)) return exit_status::trouble;
  // From here on the file holds only what this run writes: a run that fails
  // or is killed leaves a prefix of what it would write, never new data
  // followed by an older file's.
  if (!platform::empty_if_regular(output)) {
    report(output_path, platform::last_error());
    return exit_status::trouble;
  }
  platform::widen_if_pipe(input);
  platform::widen_if_pipe(output);

  const conversion_result result = run.convert(input, output);
  platform::close(input);
  // A failed call names its file; what rec2bin found names the input.
  if (result.failed == failure::reading)
    report(input_path, result.error);
  else if (result.failed == failure::writing)
    report(output_path, result.error);
  else if (result.damage)
    report(input_path, result.damage);
  exit_status status = status_of(result.failed);
  // The first failure decides the status; a failed close is told all the same.
  if (platform::close(output) != 0) {
    report(output_path, platform::last_error());
    if (status == exit_status::success) status = exit_status::close_failed;
  }
  return status;
}
