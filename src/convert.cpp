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
// pages are touched only as far as the input reaches. Aligned to the page,
// as reads into a buffer that starts just past a page boundary are slower
// on some systems.
alignas(4096) unsigned char batch[batch_records * data_record_size + end_record_size];
// Each read goes into the batch's data slots in one call.
static_assert(batch_records * record_length <= platform::max_move, "one read fills the batch's slots");

unsigned char* record_at(std::size_t slot) { return batch + slot * data_record_size; }
unsigned char* data_at(std::size_t slot) { return record_at(slot) + data_offset; }

// One read of as much as the batch has room for after the `held` bytes of
// a record begun by the reads before, each record's data into its slot,
// retried when interrupted. Returns the count, 0 at the end of the input,
// or -1.
long read_more(int input, std::size_t held) {
  platform::span spans[batch_records];
  spans[0] = {data_at(0) + held, record_length - held};
  for (std::size_t slot = 1; slot < batch_records; ++slot) spans[slot] = {data_at(slot), record_length};
  return read_retrying(input, spans, batch_records);
}

bool write_batch(int output, std::size_t length, platform::error& failed) {
  platform::span whole = {batch, length};
  return write_all(output, &whole, 1, failed);
}

// An output that throws its bytes away still gets the whole input read, so
// that a read error is reported as for any other output.
conversion_result read_to_end(int input) {
  const platform::span all = {batch, batch_data};
  for (;;) {
    const long got = read_retrying(input, &all, 1);
    if (got < 0) return {failure::reading, platform::last_error(), nullptr};
    if (got == 0) return {failure::none, {0, 0}, nullptr};
  }
}

}  // namespace

conversion_result convert(int input, int output) {
  if (platform::discards(output)) return read_to_end(input);
  platform::error failed;
  // Bytes of the record being filled, in the first slot: a read ends where
  // the source paused, not where a record does.
  std::size_t held = 0;
  for (;;) {
    const long got = read_more(input, held);
    if (got < 0) return {failure::reading, platform::last_error(), nullptr};
    if (got == 0) break;
    const std::size_t data = held + static_cast<std::size_t>(got);
    const std::size_t records = data / record_length;
    held = data % record_length;
    if (records > 0) {
      for (std::size_t slot = 0; slot < records; ++slot) frame_data_record(record_at(slot));
      if (!write_batch(output, records * data_record_size, failed)) return {failure::writing, failed, nullptr};
      std::memmove(data_at(0), data_at(records), held);
    }
  }
  // The last record, padded with zeros, and the end record, in one write.
  std::size_t size = 0;
  if (held > 0) {
    std::memset(data_at(0) + held, 0, record_length - held);
    frame_data_record(record_at(0));
    size = data_record_size;
  }
  put_end_record(batch + size);
  if (!write_batch(output, size + end_record_size, failed)) return {failure::writing, failed, nullptr};
  return {failure::none, {0, 0}, nullptr};
}
