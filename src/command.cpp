#include "command.hpp"

#include "decimal.hpp"

namespace {

// Room for two of the longest Windows paths in UTF-8 and the words between.
char line[2 * 3 * 32768 + 256];

// One line for standard error, composed in `line` so that it goes out in a
// single write. A longer text is cut, and room for the line end always stays.
class message {
 public:
  message& operator<<(const char* text) {
    while (*text && length_ < sizeof line - platform::line_end_room) line[length_++] = *text++;
    return *this;
  }
  message& operator<<(std::uint64_t number) {
    char digits[decimal_room];
    return *this << decimal(number, digits);
  }
  void print() { platform::print_error(line, length_); }

 private:
  std::size_t length_ = 0;
};

constexpr int damaged_status = 2;

}  // namespace

int report(const char* path, platform::error failed) { return refuse(path, platform::error_text(failed)); }

int refuse(const char* path, const char* reason) {
  (message() << path << ": " << reason).print();
  return 1;
}

int usage(const command& run) {
  (message() << run.usage).print();
  return 1;
}

int several_matches(const command& run, const char* pattern, unsigned long count) {
  (message() << pattern << ": matches " << count << " files; " << run.takes).print();
  return 1;
}

int run_command(const command& run, const char* input_path, const char* output_path) {
  const int input = platform::open_input(input_path);
  if (input < 0) return report(input_path, platform::last_error());
  const int output = platform::open_output(output_path);
  if (output < 0) return report(output_path, platform::last_error());
  if (platform::same_file(input, output)) {
    (message() << output_path << ": same file as " << input_path).print();
    return 1;
  }
  // One writer per output: a second run that emptied the file while this
  // one went on writing at its own offset would leave a mix of both.
  switch (platform::lock_output(output)) {
    case platform::lock_result::held_elsewhere:
      return refuse(output_path, "locked by another process");
    case platform::lock_result::failed:
      return report(output_path, platform::last_error());
    case platform::lock_result::taken:
      break;
  }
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
    case failure::none:
      break;
  }
  // The first failure decides the status; a failed close is told all the same.
  if (platform::close(output) != 0) {
    report(output_path, platform::last_error());
    if (status == 0) status = -1;  // 255 where exit statuses are 8 bits wide
  }
  return status;
}
