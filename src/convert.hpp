// The conversion from raw bytes to a record file, on two open descriptors.
#pragma once

#include <cstddef>

#include "record_file.hpp"

// Records read and written per batch: one read call and one write call
// for the whole batch rather than a read and three writes per record.
// Measured with bench/run on a 1 GiB input: to /dev/null, batches of 8, 32,
// 64, 128 and 256 records took 122, 110, 104, 105 and 101 ms (cat: 103);
// to a file, 64, 128 and 256 records took 373, 355 and 347 ms (cp: 327).
// 128 records (1.3 MiB) keep within 10% of cp at half the memory of 256.
constexpr std::size_t batch_records = 128;
constexpr std::size_t batch_data = batch_records * record_file::record_length;

enum class failure { none, reading, writing };

struct conversion_result {
  failure failed;
  int error;  // errno of the failed call
};

// Reads `input` to its end and writes it to `output` as a record file:
// record k holds input bytes [10240k, 10240k + 10240), the last record is
// padded with zeros, and the end record follows, in the last write. Every
// record is written as soon as a read completes it, so what a slow source
// has delivered is on disk. Stops at the first read or write error, before
// any end record is written.
conversion_result convert(int input, int output);
