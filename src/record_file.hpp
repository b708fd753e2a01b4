// The record file layout, byte for byte.
//
// A record file is N data records followed by one end record:
//
//   data record (10248 bytes)          end record (8 bytes)
//   +--------+-------------+--------+  +--------+--------+
//   | marker | 10240 bytes | marker |  | 0 0 0 0| 0 0 0 0|
//   +--------+-------------+--------+  +--------+--------+
//
// Each marker is the number of data bytes between the two markers as a
// 32-bit little-endian count, the framing of sequential unformatted files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace record_file {

constexpr std::size_t record_length = 10240;
constexpr std::size_t marker_length = 4;

// Spelled out as bytes so that every host writes the same file, whatever
// its byte order.
constexpr unsigned char record_marker[marker_length] = {0x00, 0x28, 0x00, 0x00};
constexpr unsigned char end_marker[marker_length] = {0x00, 0x00, 0x00, 0x00};

// The count that a marker holds: a 32-bit little-endian number.
constexpr std::uint32_t count_of(const unsigned char* marker) {
  return static_cast<std::uint32_t>(marker[0]) | static_cast<std::uint32_t>(marker[1]) << 8 |
         static_cast<std::uint32_t>(marker[2]) << 16 | static_cast<std::uint32_t>(marker[3]) << 24;
}

static_assert(count_of(record_marker) == record_length, "record_marker must count record_length");
static_assert(count_of(end_marker) == 0, "end_marker must count 0");

// Offsets within a data record, and the sizes of both kinds of record.
constexpr std::size_t data_offset = marker_length;
constexpr std::size_t closing_marker_offset = marker_length + record_length;
constexpr std::size_t data_record_size = record_length + 2 * marker_length;
constexpr std::size_t end_record_size = 2 * marker_length;

// Puts the two markers of a data record around its data;
// `record` points at data_record_size bytes.
void frame_data_record(unsigned char* record);

// Puts the end record at `at`, which has room for end_record_size bytes.
void put_end_record(unsigned char* at);

// Reading: what a record's leading marker announces. Any count but
// record_length and 0 is a record of another length, which a record file of
// this layout never holds.
enum class record_kind { data, end, foreign };
record_kind kind_of(const unsigned char* leading_marker);

bool same_marker(const unsigned char* a, const unsigned char* b);

// Other layouts of sequential unformatted files, which a reader of this one
// may be handed: markers in big-endian order, or 8 bytes wide. Each is told
// only where a record's leading and closing markers both hold 10240 in that
// layout; an 8-byte layout also needs the next record's leading marker, or
// the end of the file, after the closing one, as a record of this layout
// whose data begins with four zero bytes has an 8-byte look-alike at its start.
enum class other_layout { none, big_endian, wide, wide_big_endian };

// The most bytes from a record's start that fitting_layout looks at.
constexpr std::size_t layout_proof_length = data_record_size + 16;

// Which other layout the `length` bytes at a faulty record's start fit;
// `file_ends` when the file ends right after them.
other_layout fitting_layout(const unsigned char* record, std::size_t length, bool file_ends);

}  // namespace record_file
