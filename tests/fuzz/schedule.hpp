// Drives the conversion through a scripted platform whose reads and writes
// deliver, interrupt and fail as a source of choices decides, and checks
// the outcome against the reference layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reference.hpp"
#include "transfer.hpp"

// rec2bin's read buffer, as the conversion under test was built with it.
#ifdef BIN2REC_READ_BUFFER
constexpr std::size_t rec2bin_read_buffer = BIN2REC_READ_BUFFER;
#else
constexpr std::size_t rec2bin_read_buffer = batch_records * 10248;
#endif

class choices {
 public:
  virtual ~choices() = default;
  // A number in [0, bound); 0 is always the plainest choice (no fault, the
  // whole request served), so an exhausted source ends the run quickly.
  virtual unsigned next(unsigned bound) = 0;
};

// Runs one conversion; returns an empty string when the outcome is right,
// otherwise what went wrong.
std::string check_schedule(choices& choose);

// Runs one conversion of `size` bytes without faults, whose reads return
// `sizes` bytes in turn (the last size repeating, each cut to what was
// asked); `scattered` as the platform's reads are. Returns as above.
std::string check_read_sizes(std::size_t size, const std::vector<std::size_t>& sizes, bool scattered);

// The same for rec2bin, reading a record file back: a random schedule over
// a record file that may be damaged anywhere, read by name and from a pipe,
// and a file read back through reads of `sizes` bytes, by name and from a
// pipe, to a regular OUTPUT and to a pipe.
std::string check_extract_schedule(choices& choose);
// What the last of those runs said of the file: its damage or layout
// words, or "" where it said nothing.
const std::string& last_extract_words();
std::string check_extract_read_sizes(const bytes& file, const std::vector<std::size_t>& sizes, bool scattered);

// rec2bin on a record file of `records` data records, too large to hold,
// made as it is read: the closing marker of record `faulty` is 00 28 00 01,
// or, where `faulty` is `records`, a byte follows the end record. Returns
// the damage text, or what went wrong; `written` gets the count of data
// bytes written.
std::string extract_made_file(std::uint64_t records, std::uint64_t faulty, std::uint64_t& written);

// rec2bin on `file`, read by name (`regular`) or from a pipe, with the
// plainest schedule: what it says and writes.
struct scripted_reading {
  failure failed;
  std::string words;
  bytes output;
};
scripted_reading extract_scripted(const bytes& file, bool regular);

// rec2bin on a file of `size` bytes, zeros but for `markers` (each at its
// offset), made as it is read: what it says; `written` gets the count of
// data bytes written, which are counted, not kept.
scripted_reading extract_sparse_file(std::uint64_t size, const std::vector<std::pair<std::uint64_t, bytes>>& markers,
                                     bool regular, std::uint64_t& written);
