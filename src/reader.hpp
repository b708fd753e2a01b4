// rec2bin's reader: its state, one value that every step takes by
// reference, and the steps shared by the files that make it up:
// reader_buffers.cpp (the input as read, the output pending, the cut back),
// layout_decision.cpp (which layout the bytes prove) and extract.cpp (the
// walk, part by part).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "findings.hpp"
#include "platform.hpp"
#include "record_file.hpp"
#include "transfer.hpp"

// The read buffer's size in bytes. Tests build the reader with a buffer of
// a few KiB, so that records longer than it come cheap; any size from 64
// bytes up reads every file the same, only more slowly.
#ifndef BIN2REC_READ_BUFFER
#define BIN2REC_READ_BUFFER (batch_records * record_file::data_record_size)
#endif

namespace reader {

constexpr std::size_t room = BIN2REC_READ_BUFFER;
static_assert(room >= 64, "the buffer holds two parts' markers and an end record at least");
static_assert(room <= platform::max_move, "the pending output of a full buffer goes out in one call");

// Records as they come in, of which a read may leave the last one
// incomplete. Page-aligned, as reads are fastest into whole pages; static,
// as it is too large for some stacks.
extern unsigned char buffer[room];

// The input as far as it has been read.
struct input {
  int fd;
  bool regular;              // its markers further on can be read at their offset
  std::uint64_t size;        // a regular file's
  std::uint64_t base;        // the offset in the file of buffer[0]
  std::size_t held;          // bytes in the buffer
  std::size_t at;            // where in the buffer the next part starts
  bool ended;                // a read has met the end of the file
  std::uint64_t ahead_base;  // a regular file's bytes at this offset are in the look-ahead
  std::size_t ahead_held;
};

// Data waiting to go out, and what went out before it. Short records' data
// are moved together onto the end of the last span, so that a buffer of
// them goes out in one call.
struct pending {
  int fd;
  bool keeps;  // false for the null device: nothing is written
  bool lists;  // a line per record goes out in place of the data
  platform::span spans[platform::max_spans];
  std::size_t count;
  std::uint64_t bytes;    // in the spans
  std::uint64_t written;  // before them
  platform::error error;  // of the write or cut back that failed
  // The lines of the records listed, from the start of the pending span.
  unsigned char lines[1 << 16];
  std::size_t lines_held;
};

// Where the walk stands, in the layout it reads.
struct walk {
  record_file::layout in_layout;
  bool proven;                   // false while a pipe's layout is streamed before its records prove it
  std::uint64_t record;          // the number of the record being read
  std::uint64_t record_start;    // its offset in the file
  std::uint64_t parts;           // of it read whole so far
  std::uint64_t part_start;      // the offset of the part being read
  std::uint64_t length;          // of the record's parts read so far
  std::uint64_t record_written;  // data bytes out or pending before the record's
  std::size_t record_spans;      // pending spans before the record's
  std::size_t record_last_span;  // the length of the last of them then
  std::uint64_t first_written;   // bytes out or pending once record 0 is done
  census tally;                  // of the records read whole so far
};

// One layout's first parts, checked as their bytes come, against the rule
// that proves a layout: its first two parts with data sound, with nothing
// between them but sound empty records, or the file ending right after its
// first record. For bin2rec's layout: its first two records, or the first
// followed by the end record or the end of the file.
enum class verdict { open, proven, unproven };

struct trace {
  record_file::layout in_layout;
  verdict state;
  std::uint64_t next;        // the offset of the marker it waits for
  bool at_closing;           // that marker is a part's closing one
  record_file::marker lead;  // of the part being checked
  unsigned char lead_bytes[record_file::widest_marker];
  std::uint64_t part_start;
  bool later_part;                                // the part is not its record's first
  bool end_record;                                // bin2rec's layout: the part is the end record
  std::uint64_t first_length;                     // of the first part
  std::uint64_t first_end;                        // where the first record ends, once it is whole and sound
  unsigned data_parts;                            // sound parts with data so far (bin2rec's: sound records)
  bool first_alone;                               // the first record is one part, and sound
  unsigned char got[record_file::widest_marker];  // of the marker waited for, as its bytes come
  std::size_t filled;
  fault own_fault;  // bin2rec's layout: the fault at record 0 or 1
  // Another layout: where its record is, and the fault after a sound first
  // record, as the walk in that layout tells it, where one is told.
  std::uint64_t record;
  std::uint64_t record_start;
  std::uint64_t parts;  // of the record, read whole so far
  bool told;
  fault later_fault;
};

// bin2rec's layout first, then the others in the rule's order.
constexpr std::size_t layouts = 5;

struct decision {
  trace traces[layouts];
  bool watching;  // the traces are fed the bytes as they are read, until the rule tells the layout
};

struct state {
  input in;
  pending out;
  walk w;
  decision d;
  words said;
};

// ---- reader_buffers.cpp ----

// One read after the bytes held, of as much as the buffer has room for, or
// of `most` bytes; the bytes read are fed to the traces while they watch.
long read_more(state& s, std::uint64_t most = room);

// Reads the `width` bytes of a regular file at `offset`, through the
// look-ahead. The count read, or -1.
long read_ahead(state& s, std::uint64_t offset, unsigned char* to, std::size_t width);

// Moves what is left of the buffer, from `at`, to its front.
void compact(input& in);

// Writes the pending spans; false, with the error noted, where that fails.
bool flush(state& s);

// Writes the pending spans of the records before the one being read,
// whose parts so far stay pending until it is whole; false, with the error
// noted, where that fails.
bool flush_before_record(state& s);

// Moves what is left of the buffer to its front, as compact does, but from
// the first byte still pending, so that the pending spans stay valid.
void compact_keeping(state& s);

// Data shorter than this is moved onto the end of the pending span rather
// than given a span of its own: at most a copy of the buffer, where a span
// each would cost a write call per max_spans records. So a buffer's data
// never takes more spans than one call moves.
constexpr std::size_t gathered = 4096;
static_assert(room / gathered + 1 <= platform::max_spans, "a buffer's pending data fits the spans of one call");

// Adds a part's data to the pending output; inline, as it runs once a
// record.
inline void put_data(state& s, unsigned char* data, std::uint64_t length) {
  pending& out = s.out;
  if (length == 0 || out.lists) return;
  if (out.keeps) {
    if (out.count > 0 && length < gathered) {
      platform::span& last = out.spans[out.count - 1];
      // The markers between are read: the data moves down over them.
      std::memmove(last.base + last.length, data, static_cast<std::size_t>(length));
      last.length += static_cast<std::size_t>(length);
    } else {
      out.spans[out.count++] = {data, static_cast<std::size_t>(length)};
    }
  }
  out.bytes += length;
}

// Puts the line of the record just read whole on the pending output: its
// number, the offset of its leading marker, its data length and its parts.
// False, with the error noted, where a flush to make room fails.
bool put_line(state& s);

// Marks where the record being read starts, in the file and in the output.
void record_starts(state& s);

// Drops what is pending of the record being read.
void roll_back_record(state& s);

// Cuts a regular OUTPUT back to `length` bytes, where more went out;
// false, with the error noted, where that fails.
bool cut_back(state& s, std::uint64_t length);

// ---- layout_decision.cpp ----

// Starts the traces at the start of the file.
void start_traces(decision& d);

// Feeds the traces that are still open the bytes read at `offset`, or the
// end of the file after `offset` bytes where `count` is 0.
void feed(decision& d, std::uint64_t offset, const unsigned char* bytes, std::size_t count);

// Runs every trace of a regular file to its verdict, reading ahead. False
// on a read error.
bool trace_regular(state& s);

// The layout that the traces prove by the rule, once they tell it.
bool decided(const decision& d, record_file::layout& chosen);

// Where no layout can be told before the data of a record longer than the
// buffer must go out: the layout to stream, of those still open.
record_file::layout to_stream(const decision& d);

// The trace of a layout.
trace& trace_of(decision& d, record_file::layout it);

}  // namespace reader
