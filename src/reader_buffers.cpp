// rec2bin's buffers: the input as read, the data pending output, and the
// cut back of a regular OUTPUT to a record's start.
#include <cstring>

#include "decimal.hpp"
#include "reader.hpp"

namespace reader {

alignas(4096) unsigned char buffer[room];

namespace {

// A regular file's bytes read at their offset for the layout decision,
// which looks at markers anywhere in the file: a run of empty records
// costs one read per look-ahead rather than one per marker.
alignas(4096) unsigned char look_ahead[1 << 16];

}  // namespace

// Reads of a regular file in another layout end on a page of the file,
// where the read is longer than one: after a compaction the buffer holds
// part of a record, and a read of all the room left would end mid-page,
// each one after it too, which costs system time on some systems (6% of
// the time for 800-byte records under wine). In bin2rec's layout each
// read takes a batch of whole records, as bin2rec writes them.
constexpr std::size_t page = 4096;

long read_more(state& s, std::uint64_t most) {
  input& in = s.in;
  std::size_t length = room - in.held;
  if (most < length) length = static_cast<std::size_t>(most);
  const std::size_t past_page = static_cast<std::size_t>((in.base + in.held + length) % page);
  if (in.regular && !s.w.in_layout.own && length > page + past_page) length -= past_page;
  const platform::span span = {buffer + in.held, length};
  const long got = read_retrying(in.fd, &span, 1);
  if (got < 0) return got;
  if (s.d.watching) feed(s.d, in.base + in.held, buffer + in.held, static_cast<std::size_t>(got));
  if (got == 0) in.ended = true;
  in.held += static_cast<std::size_t>(got);
  return got;
}

long read_ahead(state& s, std::uint64_t offset, unsigned char* to, std::size_t width) {
  input& in = s.in;
  if (offset < in.ahead_base || offset - in.ahead_base + width > in.ahead_held) {
    const long got = read_at_retrying(in.fd, offset, look_ahead, sizeof look_ahead);
    if (got < 0) return got;
    in.ahead_base = offset;
    in.ahead_held = static_cast<std::size_t>(got);
  }
  const std::size_t there = static_cast<std::size_t>(in.ahead_base + in.ahead_held - offset);
  const std::size_t count = width < there ? width : there;
  std::memcpy(to, look_ahead + (offset - in.ahead_base), count);
  return static_cast<long>(count);
}

void compact(input& in) {
  std::memmove(buffer, buffer + in.at, in.held - in.at);
  in.base += in.at;
  in.held -= in.at;
  in.at = 0;
}

bool flush(state& s) {
  pending& out = s.out;
  const bool ok = !out.keeps || out.count == 0 || write_all(out.fd, out.spans, out.count, out.error);
  out.written += out.bytes;
  out.count = 0;
  out.bytes = 0;
  s.w.record_spans = 0;
  s.w.record_last_span = 0;
  return ok;
}

bool flush_before_record(state& s) {
  pending& out = s.out;
  walk& w = s.w;
  // A record that filled the buffer has begun to go out, and all before it
  // with it.
  if (w.record_written <= out.written) return true;
  const std::uint64_t before = w.record_written - out.written;
  if (!out.keeps) {
    out.written += before;
    out.bytes -= before;
    return true;
  }
  std::size_t first = w.record_spans;
  platform::span tail = {nullptr, 0};
  if (first > 0) {
    platform::span& last = out.spans[first - 1];
    tail = {last.base + w.record_last_span, last.length - w.record_last_span};
    last.length = w.record_last_span;
  }
  const bool ok = first == 0 || write_all(out.fd, out.spans, first, out.error);
  out.written += before;
  out.bytes -= before;
  if (tail.length > 0) out.spans[--first] = tail;
  std::memmove(out.spans, out.spans + first, (out.count - first) * sizeof out.spans[0]);
  out.count -= first;
  w.record_written = out.written;
  w.record_spans = 0;
  w.record_last_span = 0;
  return ok;
}

void compact_keeping(state& s) {
  input& in = s.in;
  pending& out = s.out;
  std::size_t keep = in.at;
  if (out.count > 0 && static_cast<std::size_t>(out.spans[0].base - buffer) < keep)
    keep = static_cast<std::size_t>(out.spans[0].base - buffer);
  std::memmove(buffer, buffer + keep, in.held - keep);
  for (std::size_t i = 0; i < out.count; ++i) out.spans[i].base -= keep;
  in.base += keep;
  in.held -= keep;
  in.at -= keep;
}

// The longest line: four numbers of 20 digits, the tabs and the line end.
constexpr std::size_t longest_line = 4 * (decimal_room - 1) + 3 + 2;

bool put_line(state& s) {
  pending& out = s.out;
  const walk& w = s.w;
  if (sizeof out.lines - out.lines_held < longest_line && !flush(s)) return false;
  if (out.count == 0) out.lines_held = 0;
  unsigned char* const line = out.lines + out.lines_held;
  std::size_t length = 0;
  const std::uint64_t columns[] = {w.record, w.record_start, w.length, w.parts + 1};
  for (const std::uint64_t column : columns) {
    char digits[decimal_room];
    if (length > 0) line[length++] = '\t';
    for (const char* digit = decimal(column, digits); *digit; ++digit)
      line[length++] = static_cast<unsigned char>(*digit);
  }
  for (const char* end = platform::line_end; *end; ++end) line[length++] = static_cast<unsigned char>(*end);
  if (out.count > 0)
    out.spans[out.count - 1].length += length;
  else
    out.spans[out.count++] = {line, length};
  out.lines_held += length;
  out.bytes += length;
  return true;
}

void record_starts(state& s) {
  walk& w = s.w;
  const pending& out = s.out;
  w.record_start = w.part_start;
  w.record_written = out.written + out.bytes;
  w.record_spans = out.count;
  w.record_last_span = out.count > 0 ? out.spans[out.count - 1].length : 0;
}

void roll_back_record(state& s) {
  walk& w = s.w;
  pending& out = s.out;
  if (w.record_written < out.written) {
    // The record's data went out in part: the cut back takes it off.
    out.count = 0;
    out.bytes = 0;
    return;
  }
  out.count = w.record_spans;
  if (out.count > 0) out.spans[out.count - 1].length = w.record_last_span;
  out.bytes = w.record_written - out.written;
}

bool cut_back(state& s, std::uint64_t length) {
  pending& out = s.out;
  if (!out.keeps || out.written <= length) return true;
  if (!platform::cut_back(out.fd, length)) {
    out.error = platform::last_error();
    return false;
  }
  out.written = length;
  return true;
}

}  // namespace reader
