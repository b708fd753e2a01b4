// The Windows reads and writes on their own, run under wine: a call on
// several spans fills or sends them in order, each whole before the next,
// never a byte past a span's end, though the runtime has no scatter read
// or gather write. Bytes outside the spans are a fence that must stay as
// it was. And the texts of failures, the system's own. Prints each
// failure; exit status 1 if any.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "check.hpp"
#include "platform.hpp"
#include "record_file.hpp"
#include "system_text.hpp"
#include "transfer.hpp"

namespace {

constexpr unsigned char fence = 0xA5;
constexpr std::size_t file_size = 3000000;
constexpr std::size_t gap = 64;
// The most that one call carries: a batch of framed records.
constexpr std::size_t most_in_a_call = batch_records * record_file::data_record_size;

// The byte at `offset` of the test file; never the fence's value.
unsigned char file_byte(std::size_t offset) { return static_cast<unsigned char>(offset % 251); }

bool make_file(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  for (std::size_t i = 0; i < file_size; ++i) std::fputc(file_byte(i), file);
  return std::fclose(file) == 0;
}

// Spans of the given lengths in one area, a fenced gap before, between and
// after them.
struct fenced_spans {
  std::vector<unsigned char> area;
  std::vector<platform::span> spans;
  explicit fenced_spans(const std::vector<std::size_t>& lengths) {
    std::size_t size = gap;
    for (std::size_t length : lengths) size += length + gap;
    area.assign(size, fence);
    std::size_t at = gap;
    for (std::size_t length : lengths) {
      spans.push_back({area.data() + at, length});
      at += length + gap;
    }
  }
  // True when the first `got` bytes of the spans, in order, are the file's
  // from `offset`, and every other byte is the fence; then fences them again.
  bool holds(std::size_t got, std::size_t offset) {
    std::vector<bool> inside(area.size(), false);
    bool same = true;
    for (const platform::span& s : spans) {
      const std::size_t begin = static_cast<std::size_t>(s.base - area.data());
      for (std::size_t k = 0; k < s.length; ++k) inside[begin + k] = got > 0;
      for (std::size_t k = 0; k < s.length && got > 0; ++k, --got, ++offset) {
        same = same && s.base[k] == file_byte(offset);
        s.base[k] = fence;
      }
    }
    for (std::size_t i = 0; i < area.size(); ++i) same = same && (inside[i] || area[i] == fence);
    return same;
  }
  std::size_t length() const {
    std::size_t all = 0;
    for (const platform::span& s : spans) all += s.length;
    return all;
  }
};

// Reads the whole file into spans of `lengths`, again and again: each read
// fills them in order, up to what it got, and nothing else.
void check_reads(const char* path, const std::vector<std::size_t>& lengths, const std::string& what) {
  const int fd = platform::open_input(path, false);
  if (fd < 0) return check(false, what + ": cannot open the file");
  fenced_spans into(lengths);
  std::size_t total = 0;
  for (;;) {
    const long got = platform::read_into(fd, into.spans.data(), into.spans.size());
    if (got <= 0) {
      check(got == 0, what + ": a read failed");
      break;
    }
    if (static_cast<std::size_t>(got) > into.length() || static_cast<std::size_t>(got) > most_in_a_call)
      return check(false, what + ": a read took " + std::to_string(got) + " bytes, more than its spans or a batch");
    if (!into.holds(static_cast<std::size_t>(got), total))
      return check(false, what + ": the spans do not hold the file's bytes in order after byte " +
                              std::to_string(total));
    total += static_cast<std::size_t>(got);
  }
  check(total == file_size, what + ": " + std::to_string(total) + " bytes read, not " + std::to_string(file_size));
  platform::close(fd);
}

// A write sends the spans' bytes in order, each span whole before the next.
void check_write(const char* path, const std::vector<std::size_t>& lengths, const std::string& what) {
  fenced_spans from(lengths);
  std::size_t offset = 0;
  for (const platform::span& s : from.spans)
    for (std::size_t k = 0; k < s.length; ++k) s.base[k] = file_byte(offset++);
  const int fd = platform::open_output(path);
  if (fd < 0) return check(false, what + ": cannot open the output");
  const long sent = platform::write_from(fd, from.spans.data(), from.spans.size());
  platform::close(fd);
  check(sent > 0 && static_cast<std::size_t>(sent) <= from.length() && static_cast<std::size_t>(sent) <= most_in_a_call,
        what + ": sent " + std::to_string(sent) + " of " + std::to_string(from.length()) + " bytes");
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return check(false, what + ": cannot read the output back");
  std::vector<unsigned char> back(from.length() + 1);
  const std::size_t got = std::fread(back.data(), 1, back.size(), file);
  std::fclose(file);
  bool same = got == static_cast<std::size_t>(sent);
  for (std::size_t i = 0; i < got && same; ++i) same = back[i] == file_byte(i);
  check(same, what + ": the file holds " + std::to_string(got) + " bytes, not the spans' " + std::to_string(sent) +
                  " in order");
  std::remove(path);
}


// Every failure reads as the system's text for the Windows error of the
// failing call, a file in use and a byte-range lock among them, however
// the runtime's errno read; where only an errno is known, as the text of
// the Windows error that stands for it; where the system has no text, as
// the runtime's.
void check_error_texts() {
  const struct {
    platform::error failed;
    DWORD code;  // whose text it must be
  } cases[] = {
      {{EACCES, ERROR_SHARING_VIOLATION}, ERROR_SHARING_VIOLATION},
      {{EACCES, ERROR_LOCK_VIOLATION}, ERROR_LOCK_VIOLATION},
      {{EACCES, ERROR_ACCESS_DENIED}, ERROR_ACCESS_DENIED},
      {{EINVAL, ERROR_INVALID_NAME}, ERROR_INVALID_NAME},
      {{ENOENT, ERROR_PATH_NOT_FOUND}, ERROR_PATH_NOT_FOUND},
      {{ENOSPC, ERROR_DISK_FULL}, ERROR_DISK_FULL},
      {{ENOENT, 0}, ERROR_FILE_NOT_FOUND},
      {{ENOSPC, 0}, ERROR_DISK_FULL},
      {{ENAMETOOLONG, 0}, ERROR_FILENAME_EXCED_RANGE},
      {{EACCES, 0}, ERROR_ACCESS_DENIED},
      {{EINVAL, 0}, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    const std::string want = system_text(c.code);
    const std::string what = "the text for errno " + std::to_string(c.failed.number) + " and code " +
                             std::to_string(c.failed.code);
    if (want.empty()) {
      check(false, what + ": the system has no text for " + std::to_string(c.code));
      continue;
    }
    const std::string text = platform::error_text(c.failed);
    check(text == want, what + " is '" + text + "', not '" + want + "'");
  }
  // ERROR_DIRECTORY_NOT_SUPPORTED, or where the system has no text for it,
  // as wine and Windows before 10, ERROR_DIRECTORY's: the system's words,
  // never the runtime's English.
  const std::string folder = system_text(336).empty() ? system_text(267) : system_text(336);
  const std::string text = platform::error_text({EISDIR, 0});
  check(!folder.empty() && text == folder, "the text for a folder is '" + text + "', not '" + folder + "'");
}

}  // namespace

int main() {
  check_error_texts();
  if (!make_file("spans.bin")) {
    std::printf("FAILED: cannot write spans.bin\n");
    return 1;
  }
  // One span, read in place; several of odd sizes; a batch of records'
  // data; and more than one call takes, 128 spans of 20000 bytes.
  const std::vector<std::vector<std::size_t>> layouts = {
      {1}, {8192 + 100}, {1, 7, 4096}, {10236, 10240, 10240, 5}, std::vector<std::size_t>(128, 10240),
      std::vector<std::size_t>(128, 20000)};
  for (const auto& lengths : layouts) {
    const std::string what = std::to_string(lengths.size()) + " spans of " + std::to_string(lengths[0]) + " bytes first";
    check_reads("spans.bin", lengths, "reads into " + what);
    check_write("spans.out", lengths, "a write from " + what);
  }
  std::remove("spans.bin");
  return failures == 0 ? 0 : 1;
}
