// bin2rec's conversion. Records that fit the batch are read into the data
// slots of a batch of framed records, framed once a read completes them and
// written in one call; a longer record streams through the batch, each
// piece framed by the markers of the parts it begins or ends. The last
// record is padded, and the end record added where the layout has one.
#include "convert.hpp"

#include <cstring>

#include "platform.hpp"
#include "record_file.hpp"

using namespace record_file;

namespace {

// The batch as it goes out: framed records, and room for the end record
// after the last of them. Static, as it is too large for some stacks; its
// pages are touched only as far as the input reaches. Aligned to the page,
// as reads into a buffer that starts just past a page boundary are slower
// on some systems.
constexpr std::size_t batch_room = batch_records * data_record_size;
alignas(4096) unsigned char batch[batch_room + end_record_size];
// Each read goes into the batch in one call.
static_assert(batch_room <= platform::max_move, "one read fills the batch");

// What the conversion needs of the layout, worked out once.
struct framing {
  layout markers;
  std::uint64_t length;  // data bytes of each record
  bool end_record;
  // Where a framed record fits the batch: its size, and how many go in one
  // batch.
  std::size_t slot;
  std::size_t slots;
  unsigned char marker[widest_marker];  // of such a record, before and after its data
  // Short records are read in one span at `staged`, past the room of their
  // markers, and moved into their slots, first to last: a read into a span
  // per record costs more than the copy there, and takes fewer records.
  bool spread;
  std::size_t staged;
};

framing framing_of(const output_layout& chosen) {
  framing f = {{chosen.width, chosen.order, false}, chosen.record_length, false, 0, 0, {}, false, 0};
  f.end_record = !chosen.no_end_record && is_own(chosen.width, chosen.order, chosen.record_length);
  // Compared in 64 bits: on a 32-bit host a record length need not fit a size_t.
  if (chosen.record_length <= batch_room - 2 * chosen.width) {
    const std::size_t length = static_cast<std::size_t>(chosen.record_length);
    f.slot = length + 2 * chosen.width;
    f.slots = batch_room / f.slot;
    put_marker(f.marker, f.markers, f.length, false);
    // Each record's data lands at or past its slot's, and its markers
    // before the data of the next records, where `staged` is the room of
    // every marker and a record more.
    f.spread = f.slots > platform::max_spans;
    if (f.spread) {
      f.slots = (batch_room - length) / f.slot;
      f.staged = 2 * chosen.width * f.slots + length;
    }
  }
  return f;
}

// Constant sizes, so that each copy is one store.
void put(unsigned char* at, const framing& f) {
  if (f.markers.width == 4)
    std::memcpy(at, f.marker, 4);
  else
    std::memcpy(at, f.marker, 8);
}

unsigned char* record_at(const framing& f, std::size_t slot) { return batch + slot * f.slot; }
unsigned char* data_at(const framing& f, std::size_t slot) { return record_at(f, slot) + f.markers.width; }

void frame(const framing& f, std::size_t slot) {
  put(record_at(f, slot), f);
  put(data_at(f, slot) + f.length, f);
}

bool write_batch(int output, std::size_t length, platform::error& failed) {
  platform::span whole = {batch, length};
  return write_all(output, &whole, 1, failed);
}

conversion_result read_failed() { return {failure::reading, platform::last_error(), nullptr}; }
conversion_result write_failed(platform::error failed) { return {failure::writing, failed, nullptr}; }
constexpr conversion_result done = {failure::none, {0, 0}, nullptr};

// One read of as much as the batch has room for after the `held` bytes of
// a record begun by the reads before, each record's data into its slot,
// retried when interrupted. Returns the count, 0 at the end of the input,
// or -1.
long read_more(int input, const framing& f, std::size_t held) {
  platform::span spans[platform::max_spans];
  spans[0] = {data_at(f, 0) + held, static_cast<std::size_t>(f.length) - held};
  for (std::size_t slot = 1; slot < f.slots; ++slot)
    spans[slot] = {data_at(f, slot), static_cast<std::size_t>(f.length)};
  return read_retrying(input, spans, f.slots);
}

// The same for short records: one span, after the `held` bytes that stand
// just before `staged`.
long read_staged(int input, const framing& f, std::size_t held) {
  const platform::span all = {batch + f.staged, f.slots * static_cast<std::size_t>(f.length) - held};
  return read_retrying(input, &all, 1);
}

conversion_result convert_in_slots(int input, int output, const framing& f) {
  const std::size_t length = static_cast<std::size_t>(f.length);
  platform::error failed;
  // Bytes of the record being filled, in the first slot, or just before
  // `staged`: a read ends where the source paused, not where a record does.
  std::size_t held = 0;
  for (;;) {
    const long got = f.spread ? read_staged(input, f, held) : read_more(input, f, held);
    if (got < 0) return read_failed();
    if (got == 0) break;
    const std::size_t data = held + static_cast<std::size_t>(got);
    const std::size_t records = data / length;
    const unsigned char* const read_from = batch + f.staged - held;
    held = data % length;
    if (f.spread)
      for (std::size_t slot = 0; slot < records; ++slot)
        std::memmove(data_at(f, slot), read_from + slot * length, length);
    if (records > 0) {
      for (std::size_t slot = 0; slot < records; ++slot) frame(f, slot);
      if (!write_batch(output, records * f.slot, failed)) return write_failed(failed);
    }
    // The part of a record left over goes where the next read continues it.
    if (f.spread)
      std::memmove(batch + f.staged - held, read_from + records * length, held);
    else if (records > 0)
      std::memmove(data_at(f, 0), data_at(f, records), held);
  }
  // The last record, padded with zeros, and the end record, in one write.
  std::size_t size = 0;
  if (held > 0) {
    if (f.spread) std::memmove(data_at(f, 0), batch + f.staged - held, held);
    std::memset(data_at(f, 0) + held, 0, length - held);
    frame(f, 0);
    size = f.slot;
  }
  if (f.end_record) {
    put_end_record(batch + size);
    size += end_record_size;
  }
  if (size > 0 && !write_batch(output, size, failed)) return write_failed(failed);
  return done;
}

// A record longer than the batch, `at` data bytes of it already out: the
// part they are in, which starts at `start` and holds `length` bytes. Every
// part but the last holds the most that a marker counts; a negative leading
// marker says that another part follows, a negative closing marker that the
// part is not the record's first.
struct part {
  std::uint64_t start;
  std::uint64_t length;
  bool more;
  bool later;
};

part part_at(const framing& f, std::uint64_t at) {
  const std::uint64_t longest = longest_part(f.markers.width);
  const std::uint64_t start = at - at % longest;
  const std::uint64_t left = f.length - start;
  return {start, left < longest ? left : longest, left > longest, start > 0};
}

// Lays out the next piece of a long record in the batch: the leading
// marker where a part begins there, and room for data up to the part's end
// with its closing marker after. Returns where the data goes; `room` is how
// much of it.
std::size_t begin_piece(const framing& f, std::uint64_t at, std::size_t& room) {
  const part p = part_at(f, at);
  std::size_t offset = 0;
  if (at == p.start) {
    put_marker(batch, f.markers, p.length, p.more);
    offset = f.markers.width;
  }
  const std::size_t space = batch_room - offset - f.markers.width;
  const std::uint64_t left = p.start + p.length - at;
  room = left < space ? static_cast<std::size_t>(left) : space;
  return offset;
}

// Closes the part where `data` bytes at `offset` finish it, moves `at` on
// (back to 0 where the record is whole) and writes the piece.
bool end_piece(int output, const framing& f, std::uint64_t& at, std::size_t offset, std::size_t data,
               platform::error& failed) {
  const part p = part_at(f, at);
  at += data;
  std::size_t size = offset + data;
  if (at == p.start + p.length) {
    put_marker(batch + size, f.markers, p.length, p.later);
    size += f.markers.width;
    if (at == f.length) at = 0;
  }
  return write_batch(output, size, failed);
}

conversion_result convert_streaming(int input, int output, const framing& f) {
  platform::error failed;
  std::uint64_t at = 0;  // data bytes of the current record already out
  for (;;) {
    std::size_t room;
    const std::size_t offset = begin_piece(f, at, room);
    const platform::span piece = {batch + offset, room};
    const long got = read_retrying(input, &piece, 1);
    if (got < 0) return read_failed();
    if (got == 0) break;
    if (!end_piece(output, f, at, offset, static_cast<std::size_t>(got), failed)) return write_failed(failed);
  }
  // The rest of the last record, zeros, as it would have been read.
  while (at > 0) {
    std::size_t room;
    const std::size_t offset = begin_piece(f, at, room);
    std::memset(batch + offset, 0, room);
    if (!end_piece(output, f, at, offset, room, failed)) return write_failed(failed);
  }
  return done;
}

// An output that throws its bytes away still gets the whole input read, so
// that a read error is reported as for any other output.
conversion_result read_to_end(int input) {
  const platform::span all = {batch, batch_data};
  for (;;) {
    const long got = read_retrying(input, &all, 1);
    if (got < 0) return read_failed();
    if (got == 0) return done;
  }
}

}  // namespace

conversion_result convert(int input, int output, const output_layout& layout) {
  if (platform::discards(output)) return read_to_end(input);
  const framing f = framing_of(layout);
  return f.slot > 0 ? convert_in_slots(input, output, f) : convert_streaming(input, output, f);
}
