#include "command.hpp"

#include <cerrno>

#include "convert.hpp"
#include "platform.hpp"

namespace {

// Room for two of the longest Windows paths in UTF-8 and the words between.
char line[2 * 3 * 32768 + 64];

// One line for standard error, composed in `line` so that it goes out in a
// single write and two runs' messages never mix in a shared log. A longer
// text is cut, and room for the line end always stays.
class message {
 public:
  message& operator<<(const char* text) {
    while (*text && length_ < sizeof line - platform::line_end_room) line[length_++] = *text++;
    return *this;
  }
  void print() { platform::print_error(line, length_); }

 private:
  std::size_t length_ = 0;
};

}  // namespace

int report(const char* path, int error) { return refuse(path, platform::error_text(error)); }

int refuse(const char* path, const char* reason) {
  (message() << path << ": " << reason).print();
  return 1;
}

int usage() {
  (message() << "usage: bin2rec INPUT OUTPUT").print();
  return 1;
}

int run_command(const char* input_path, const char* output_path) {
  const int input = platform::open_input(input_path);
  if (input < 0) return report(input_path, errno);
  const int output = platform::open_output(output_path);
  if (output < 0) return report(output_path, errno);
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
      return report(output_path, errno);
    case platform::lock_result::taken:
      break;
  }
  // From here on the file holds only what this run writes: a run that fails
  // or is killed leaves a prefix of the record file with no end record, never
  // new records followed by an older file's.
  if (!platform::empty_if_regular(output)) return report(output_path, errno);

  const conversion_result result = convert(input, output);
  platform::close(input);
  switch (result.failed) {
    case failure::reading:
      return report(input_path, result.error);
    case failure::writing:
      return report(output_path, result.error);
    case failure::none:
      break;
  }
  if (platform::close(output) != 0) {
    report(output_path, errno);
    return -1;  // 255 where exit statuses are 8 bits wide
  }
  return 0;
}
