// bin2rec's conversion: reads into the data slots of a batch of records,
// frames every record that a read completes and writes them in one call,
// then pads the last record and adds the end record.
#include "convert.hpp"

#include <cstring>

#include "platform.hpp"
#include "record_file.hpp"

using namespace record_file;

namespace {

// The batch as it goes out: framed records, and room for the end record
// after the last of them. Static, as it is too large for some stacks; its
// pages are touched only as far as the input reaches.
unsigned char batch[batch_records * data_record_size + end_record_size];

unsigned char* record_at(std::size_t slot) { return batch + slot * data_record_size; }
unsigned char* data_at(std::size_t slot) { return record_at(slot) + data_offset; }

// Where a platform without scatter reads puts a batch's data in one piece:
// the end of the records' part of the buffer. Each record's data then moves
// down into its slot, in order, without overwriting data not yet moved.
unsigned char* const contiguous = batch + batch_records * (data_record_size - record_length);
static_assert(batch_records * (data_record_size - record_length) + batch_data == batch_records * data_record_size,
              "the contiguous data ends where the end record's room begins");

// Where a read puts the data of the batch's record `slot`.
unsigned char* read_at(std::size_t slot) {
  return platform::scatters() ? data_at(slot) : contiguous + slot * record_length;
}

// One read of as much as the batch has room for after the `held` bytes of
// a record begun by the reads before, retried when interrupted. Returns
// the count, 0 at the end of the input, or -1.
long read_more(int input, std::size_t held) {
  platform::span spans[batch_records];
  std::size_t count = 1;
  if (platform::scatters()) {
    spans[0] = {data_at(0) + held, record_length - held};
    for (; count < batch_records; ++count) spans[count] = {data_at(count), record_length};
  } else {
    spans[0] = {contiguous + held, batch_data - held};
  }
  return read_retrying(input, spans, count);
}

// Moves the data of the batch's first `records` records into their slots
// and frames them.
void frame_records(std::size_t records) {
  for (std::size_t slot = 0; slot < records; ++slot) {
    if (read_at(slot) != data_at(slot)) std::memmove(data_at(slot), read_at(slot), record_length);
    frame_data_record(record_at(slot));
  }
}

bool write_batch(int output, std::size_t length, platform::error& failed) {
  platform::span whole = {batch, length};
  return write_all(output, &whole, 1, failed);
}

}  // namespace

conversion_result convert(int input, int output) {
  platform::error failed;
  // Bytes of the record being filled, at read_at(0): a read ends where the
  // source paused, not where a record does.
  std::size_t held = 0;
  for (;;) {
    const long got = read_more(input, held);
    if (got < 0) return {failure::reading, platform::last_error(), nullptr};
    if (got == 0) break;
    const std::size_t data = held + static_cast<std::size_t>(got);
    const std::size_t records = data / record_length;
    held = data % record_length;
    if (records > 0) {
      frame_records(records);
      if (!write_batch(output, records * data_record_size, failed)) return {failure::writing, failed, nullptr};
      std::memmove(read_at(0), read_at(records), held);
    }
  }
  // The last record, padded with zeros, and the end record, in one write.
  std::size_t size = 0;
  if (held > 0) {
    std::memmove(data_at(0), read_at(0), held);
    std::memset(data_at(0) + held, 0, record_length - held);
    frame_data_record(record_at(0));
    size = data_record_size;
  }
  put_end_record(batch + size);
  if (!write_batch(output, size + end_record_size, failed)) return {failure::writing, failed, nullptr};
  return {failure::none, {0, 0}, nullptr};
}
