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

// The usage line: "[OPTION]..." where the command takes options.
text usage_line(const command& run) {
  return message() << "usage: " << run.name << (run.option_count > 0 ? " [OPTION]... " : " ") << run.operand
                   << " OUTPUT";
}

// "bin2rec: --name: reason", then the usage.
argument_kind refuse(const command& run, const char* argument, const char* reason) {
  print(message() << run.name << ": " << shown(argument) << ": " << reason);
  usage(run);
  return argument_kind::refused;
}

// The option that `argument` names, up to its "=", or nullptr.
const option* named(const command& run, const char* argument, std::size_t name_length) {
  for (std::size_t i = 0; i < run.option_count; ++i) {
    const char* name = run.options[i].name;
    if (std::strlen(name) == name_length && std::strncmp(name, argument, name_length) == 0) return &run.options[i];
  }
  return nullptr;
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
  print(usage_line(run));
  print(message() << run.name << " " << platform::help_option << " for help");
  return exit_status::trouble;
}

exit_status help(const command& run, manual_place manual) {
  print_out(usage_line(run));
  for (const char* const* about = run.about; *about; ++about) print_out(message() << *about);
  if (run.option_count > 0) {
    print_out(message());
    print_out(message() << "Options, in a call of more than two arguments, before " << run.operand << " and OUTPUT:");
    for (std::size_t i = 0; i < run.option_count; ++i) {
      const option& o = run.options[i];
      text entry = message() << "  " << o.name;
      if (o.value) entry << "=" << o.value;
      while (entry.length() < 24) entry << " ";
      print_out(entry << o.about);
    }
    print_out(message() << "  --                    ends the options, before operands that begin with a dash");
  }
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

bool looks_like_option(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

argument_kind read_option(const command& run, const char* argument, settings& chosen, unsigned& given) {
  if (std::strcmp(argument, "--") == 0) return argument_kind::end_of_options;
  if (!looks_like_option(argument)) return argument_kind::operand;
  const char* equals = std::strchr(argument, '=');
  const std::size_t name_length = equals ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
  const option* o = named(run, argument, name_length);
  if (!o) {
    const bool alone = std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0;
    return refuse(run, argument, alone ? "stands alone, without other arguments" : "unknown option");
  }
  const unsigned bit = 1u << (o - run.options);
  if (given & bit) return refuse(run, argument, "given twice");
  given |= bit;
  if (o->value && !equals) {
    char reason[96];
    text(reason, sizeof reason) << "needs a value, as in " << o->name << "=" << o->value;
    return refuse(run, argument, reason);
  }
  if (!o->value && equals) return refuse(run, argument, "takes no value");
  const char* reason = o->set(chosen, equals ? equals + 1 : nullptr);
  return reason ? refuse(run, argument, reason) : argument_kind::option;
}

void refuse_late_option(const command& run, const char* argument) {
  char reason[64];
  text(reason, sizeof reason) << "an option after " << run.operand << " and OUTPUT";
  refuse(run, argument, reason);
}

exit_status run_command(const command& run, const char* input_path, const char* output_path, const settings& chosen) {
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

  const conversion_result result = run.convert(input, output, chosen);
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
