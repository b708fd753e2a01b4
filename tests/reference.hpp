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

// The layouts of sequential unformatted files: bin2rec's own (4-byte
// little-endian markers, records of 10240 bytes, the end record), and the
// others, with markers `width` bytes wide in either byte order.
struct record_layout {
  std::size_t width;
  bool big_endian;
  bool own;
};

// A file of records in `layout`, each written as one part, or cut into
// parts of at most `part_length` bytes where that is not 0.
bytes records_in(const record_layout& layout, const std::vector<bytes>& records, std::size_t part_length = 0);

// What bin2rec writes for `input` in a layout of its options: records of
// `length` bytes, the last padded with zeros, with markers `width` bytes
// wide, and the end record after them where `end_record` says. Records
// longer than a 4-byte marker counts are not built here.
bytes records_of(const bytes& input, std::size_t width, bool big_endian, std::size_t length, bool end_record);

// What reading `file` back must give, found the plain way, part by part:
// the layout the file proves, the data of the sound records before the
// first fault, and where reading has to stop.
struct reading {
  bytes data;
  record_layout layout;
  bool damaged;            // stopped with a message: damage, or no end record
  bool no_end_record;      // bin2rec's layout: sound records up to the end, but no end record
  bool other_layout;       // sound, in another layout
  std::string place;       // "record K at byte O", when damaged
  std::size_t decided_at;  // bytes to read before the outcome is known;
                           // file.size() + 1 where the end of the file counts
  std::size_t layout_known_at;  // bytes to read before the layout is known
  // What the leading marker of the part where reading stops announces.
  unsigned long long stop_length;
  // The end of each sound part, and the data bytes up to it.
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  // The same for each sound record.
  std::vector<std::pair<std::size_t, std::size_t>> records;
};
reading expected_reading(const bytes& file);

// Deterministic pseudo-random contents.
bytes random_bytes(std::size_t size, unsigned seed);
