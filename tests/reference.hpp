// The expected bytes, built without the code under test.
#pragma once

#include <cstddef>
#include <vector>

using bytes = std::vector<unsigned char>;

// What a record file for `input` must hold, built the plain way: one
// record per 10240 input bytes, the last padded with zeros, then the end
// record.
bytes expected_record_file(const bytes& input);

// What reading a record file for `input` back must give: the input padded
// with zeros to whole records of 10240 bytes.
bytes padded_data(const bytes& input);

// Deterministic pseudo-random contents.
bytes random_bytes(std::size_t size, unsigned seed);
