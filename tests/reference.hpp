// The expected bytes, built without the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<unsigned char>;

// What a record file for `input` must hold, built the plain way: one
// record per 10240 input bytes, the last padded with zeros, then the end
// record.
bytes expected_record_file(const bytes& input);

// What reading a record file for `input` back must give: the input padded
// with zeros to whole records of 10240 bytes.
bytes padded_data(const bytes& input);

// What reading `file` back must give, found the plain way, record by record:
// the data of the sound records before the first fault, and where reading
// has to stop.
struct reading {
  bytes data;
  bool damaged;            // stopped with a message: damage, or no end record
  bool no_end_record;      // sound records up to the end, but no end record
  std::string place;       // "record K at byte O: ", when damaged
  std::size_t decided_at;  // bytes to read before the outcome is known;
                           // file.size() + 1 where the end of the file counts
};
reading expected_reading(const bytes& file);

// Deterministic pseudo-random contents.
bytes random_bytes(std::size_t size, unsigned seed);
