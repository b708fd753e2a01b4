// bin2rec's conversion from raw bytes to a record file, on two open
// descriptors.
#pragma once

#include <cstddef>

#include "transfer.hpp"
#include "record_file.hpp"

constexpr std::size_t batch_data = batch_records * record_file::record_length;

// Reads `input` to its end and writes it to `output` as a record file:
// record k holds input bytes [10240k, 10240k + 10240), the last record is
// padded with zeros, and the end record follows, in the last write. Every
// record is written as soon as a read completes it, so what a slow source
// has delivered is on disk. Stops at the first read or write error, before
// any end record is written. An output that the platform says discards
// what it is given (the null device on Windows) gets nothing: the input is
// read to its end all the same.
conversion_result convert(int input, int output);
