// bin2rec's conversion from raw bytes to a record file, on two open
// descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_file.hpp"
#include "transfer.hpp"

constexpr std::size_t batch_data = batch_records * record_file::record_length;

// The layout to write: the markers' width (4 or 8) and byte order, and the
// data bytes of each record, from 1 to record_file::longest_record.
struct output_layout {
  std::size_t width;
  record_file::byte_order order;
  std::uint64_t record_length;
  bool no_end_record;  // leaves out the end record of bin2rec's own layout
};

constexpr output_layout default_layout = {record_file::marker_length, record_file::byte_order::little,
                                          record_file::record_length, false};

// Reads `input` to its end and writes it to `output` as a record file in
// `layout`: record k holds input bytes [Nk, Nk + N), the last record is
// padded with zeros, and in bin2rec's own layout the end record follows, in
// the last write. Every record is written as soon as a read completes it,
// so what a slow source has delivered is on disk; a record longer than the
// batch goes out piece by piece as it is read. Stops at the first read or
// write error, before any end record is written. An output that the
// platform says discards what it is given (the null device on Windows) gets
// nothing: the input is read to its end all the same.
conversion_result convert(int input, int output, const output_layout& layout = default_layout);
