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

// What reading `file` back must give, found from the layout rules on
// their own terms: which layout the bytes decide, the data of the sound
// records before the first fault, and the whole line that rec2bin prints
// after the path. `buffer` is rec2bin's read buffer, in bytes: what a pipe
// may do beside a file depends on the records longer than it.
struct reading {
  enum class ending { sound, no_end_record, other_layout, damaged } end;
  record_layout layout;
  bytes data;
  std::string words;  // after "PATH: ": the damage, or the layout and records
  // The end of each sound part, and the data bytes up to it; the same for
  // each sound record.
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  std::vector<std::pair<std::size_t, std::size_t>> records;
  // Bytes to read before the layout is decided by the rules, and before the
  // bytes that show the outcome are in (file.size() + 1 where the end of the
  // file counts).
  std::size_t layout_known_at;
  std::size_t fault_seen_at;
  // The same by name, where the size tells where the file ends.
  std::size_t fault_seen_by_name_at;
  // From a pipe: the data of a faulty record longer than the buffer, up to
  // the fault, which a pipe OUTPUT may hold after `data`.
  bytes streamed_fault;
  // From a pipe: the layout is not decided within the buffer, the layout
  // that the pipe streams (see pipe_stream), and whether the rules allow
  // the refusal that asks for the file by name.
  bool pipe_undecided;
  record_layout streamed;
  bool pipe_may_refuse;
  // Where a pipe cannot decide: the data that each other layout gives,
  // which a layout taken on trust may have streamed out.
  std::vector<bytes> trusted_data;
};
reading expected_reading(const bytes& file, std::size_t buffer);

// How a reading names its layout and outcome, for a test's report.
std::string describe(const reading& r);

// Deterministic pseudo-random contents.
bytes random_bytes(std::size_t size, unsigned seed);
