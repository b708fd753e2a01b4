#include "convert.hpp"

#include <cerrno>
#include <cstring>

#include "platform.hpp"
#include "record_file.hpp"

using namespace record_file;

namespace {

// The batch as it goes out: framed records, and room for the end record
// after the last of them. Static, as it is too large for some stacks.
unsigned char batch[batch_records * data_record_size + end_record_size];

unsigned char* record_at(std::size_t slot) { return batch + slot * data_record_size; }
unsigned char* data_at(std::size_t slot) { return record_at(slot) + data_offset; }

// The data records that `bytes` of input fill, the last perhaps in part.
std::size_t records_holding(std::size_t bytes) { return (bytes + record_length - 1) / record_length; }

// Where a platform without scatter reads puts a batch's data in one piece:
// the end of the records' part of the buffer. Each record's data then moves
// down into its slot, in order, without overwriting data not yet moved.
unsigned char* const contiguous = batch + batch_records * (data_record_size - record_length);
static_assert(batch_records * (data_record_size - record_length) + batch_data == batch_records * data_record_size,
              "the contiguous data ends where the end record's room begins");

// Fills the spans, topping up short reads until they are full or the input
// ends, so that a pipe gives the same records as a file. Returns the number
// of bytes read, or -1.
long fill(int input, platform::span* spans, std::size_t count) {
  std::size_t first = 0;  // the first span not yet full
  long filled = 0;
  while (first < count) {
    const long got = platform::read_into(input, spans + first, count - first);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    filled += got;
    std::size_t left = static_cast<std::size_t>(got);
    while (first < count && left >= spans[first].length) left -= spans[first++].length;
    if (left > 0) {
      spans[first].base += left;
      spans[first].length -= left;
    }
  }
  return filled;
}

// Reads up to a batch of data into the records' data parts: straight into
// the slots where the platform scatters reads, else in one piece that is
// then spread into them, so that a batch costs one read call either way.
long fill_batch(int input) {
  if (!platform::reads_scattered()) {
    platform::span whole{contiguous, batch_data};
    const long filled = fill(input, &whole, 1);
    const std::size_t records = filled > 0 ? records_holding(static_cast<std::size_t>(filled)) : 0;
    for (std::size_t slot = 0; slot < records; ++slot) {
      std::memmove(data_at(slot), contiguous + slot * record_length, record_length);
      frame_data_record(record_at(slot));
    }
    return filled;
  }
  platform::span spans[batch_records];
  for (std::size_t slot = 0; slot < batch_records; ++slot) spans[slot] = {data_at(slot), record_length};
  return fill(input, spans, batch_records);
}

bool write_all(int output, const unsigned char* data, std::size_t length) {
  while (length > 0) {
    const long put = platform::write_some(output, data, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A file that accepts nothing would keep this loop going for ever.
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    data += put;
    length -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

conversion_result convert(int input, int output) {
  // Touching the whole buffer up front keeps the memory used the same for
  // every input size.
  std::memset(batch, 0, sizeof batch);
  for (std::size_t slot = 0; slot < batch_records; ++slot) frame_data_record(record_at(slot));
  for (;;) {
    const long filled = fill_batch(input);
    if (filled < 0) return {failure::reading, errno};
    const std::size_t data = static_cast<std::size_t>(filled);
    const std::size_t records = records_holding(data);
    std::size_t size = records * data_record_size;
    const bool input_ended = data < batch_data;
    if (input_ended) {
      const std::size_t tail = data % record_length;
      if (tail > 0) std::memset(data_at(records - 1) + tail, 0, record_length - tail);
      put_end_record(batch + size);
      size += end_record_size;
    }
    if (!write_all(output, batch, size)) return {failure::writing, errno};
    if (input_ended) return {failure::none, 0};
  }
}
