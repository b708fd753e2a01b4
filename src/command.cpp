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

// The status of a run refused for its lock on `path`, or 0 where it holds one.
int refused_lock(platform::lock_result result, const char* path) {
  switch (result) {
    case platform::lock_result::held_elsewhere:
      return refuse(path, "locked by another process");
    case platform::lock_result::failed:
      return report(path, platform::last_error());
    case platform::lock_result::taken:
      break;
  }
  return 0;
}

constexpr int damaged_status = 2;
constexpr int no_end_record_status = 3;
constexpr int other_layout_status = 4;
// Above every other status, so that a batch file's "if errorlevel 1" sees
// it, as the shell's test of a status does.
constexpr int close_failed_status = 255;

}  // namespace

int report(const char* path, platform::error failed) { return refuse(path, platform::error_text(failed)); }

int refuse(const char* path, const char* reason) {
  print(message() << shown(path) << ": " << reason);
  return 1;
}

int usage(const command& run) {
  print(message() << run.usage);
  print(message() << run.name << " " << platform::help_option << " for help");
  return 1;
}

int help(const command& run, manual_place manual) {
  print_out(message() << run.usage);
  print_out(message() << run.summary);
  print_out(message() << "Its manual: " << manual.before << run.name << manual.after);
  return 0;
}

int only_argument(const command& run, const char* argument, manual_place manual) {
  if (std::strcmp(argument, "--help") == 0) return help(run, manual);
  if (std::strcmp(argument, "--version") != 0) return usage(run);
  print_out(message() << run.name << " " << BIN2REC_VERSION);
  print_out(message() << BIN2REC_COPYRIGHT);
  print_out(message() << "MIT License");
  return 0;
}

int several_matches(const command& run, const char* pattern, unsigned long count) {
  print(message() << shown(pattern) << ": matches " << std::uint64_t{count} << " files; " << run.takes);
  return 1;
}

int run_command(const command& run, const char* input_path, const char* output_path) {
  const int input = platform::open_input(input_path, run.holds_input);
  if (input < 0) return report(input_path, platform::last_error());
  // A record file that a run rewrote while this one read it would give a mix
  // of two files' data, and a status that passes it. Taken before the output
  // is opened, so that a refused run creates nothing.
  if (run.holds_input)
    if (const int status = refused_lock(platform::lock_input(input), input_path)) return status;
  const int output = platform::open_output(output_path);
  if (output < 0) return report(output_path, platform::last_error());
  if (platform::same_file(input, output)) {
    print(message() << shown(output_path) << ": same file as " << shown(input_path));
    return 1;
  }
  // One writer per output: a second run that emptied the file while this
  // one went on writing at its own offset would leave a mix of both.
  if (const int status = refused_lock(platform::lock_output(output), output_path)) return status;
  // From here on the file holds only what this run writes: a run that fails
  // or is killed leaves a prefix of what it would write, never new data
  // followed by an older file's.
  if (!platform::empty_if_regular(output)) return report(output_path, platform::last_error());
  platform::widen_if_pipe(input);
  platform::widen_if_pipe(output);

  const conversion_result result = run.convert(input, output);
  platform::close(input);
  int status = 0;
  switch (result.failed) {
    case failure::reading:
      status = report(input_path, result.error);
      break;
    case failure::writing:
      status = report(output_path, result.error);
      break;
    case failure::damaged:
      refuse(input_path, result.damage);
      status = damaged_status;
      break;
    case failure::no_end_record:
      refuse(input_path, result.damage);
      status = no_end_record_status;
      break;
    case failure::undecided:
      status = refuse(input_path, result.damage);
      break;
    case failure::other_layout:
      refuse(input_path, result.damage);
      status = other_layout_status;
      break;
    case failure::none:
      break;
  }
  // The first failure decides the status; a failed close is told all the same.
  if (platform::close(output) != 0) {
    report(output_path, platform::last_error());
    if (status == 0) status = close_failed_status;
  }
  return status;
}
