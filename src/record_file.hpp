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

// Reading. bin2rec's own layout holds records of record_length and ends
// with the end record; other writers of sequential unformatted files make
// other layouts: markers 4 or 8 bytes wide, in either byte order, around
// records of any length. There a marker is a signed count: a record too
// long for it is written in parts, each framed by two markers that hold
// the part's length, and the sign says how the parts join (see marker).
enum class byte_order { little, big };

struct layout {
  std::size_t width;  // of each marker
  byte_order order;
  bool own;  // bin2rec's: records of record_length, then the end record
};

constexpr std::size_t widest_marker = 8;
constexpr layout own_layout = {marker_length, byte_order::little, true};

// In the order they are tried on a file that does not prove bin2rec's
// layout: a 4-byte file whose data begins with four zero bytes also fits
// 8-byte markers at its start, so the 4-byte layouts come first.
constexpr layout other_layouts[] = {{4, byte_order::little, false},
                                    {4, byte_order::big, false},
                                    {8, byte_order::little, false},
                                    {8, byte_order::big, false}};

// What a marker says: the length of a part, and its sign. A negative
// leading marker says that the record goes on in the next part; a negative
// closing marker, that the part is not its record's first.
struct marker {
  std::uint64_t length;
  bool negative;
};

// A marker's bits, spelled out so that the compiler reads them with one
// load, and a byte swap where the host's order differs; inline, as the
// reader decodes one or two for every record.
inline std::uint64_t little_endian_4(const unsigned char* b) {
  return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 | std::uint64_t{b[3]} << 24;
}
inline std::uint64_t big_endian_4(const unsigned char* b) {
  return std::uint64_t{b[3]} | std::uint64_t{b[2]} << 8 | std::uint64_t{b[1]} << 16 | std::uint64_t{b[0]} << 24;
}

inline marker marker_at(const unsigned char* bytes, layout in) {
  const bool little = in.order == byte_order::little;
  std::uint64_t value;
  if (in.width == 4)
    value = little ? little_endian_4(bytes) : big_endian_4(bytes);
  else
    value = little ? little_endian_4(bytes) | little_endian_4(bytes + 4) << 32
                   : big_endian_4(bytes) << 32 | big_endian_4(bytes + 4);
  const std::uint64_t sign = std::uint64_t{1} << (8 * in.width - 1);
  if ((value & sign) == 0) return {value, false};
  // Two's complement of the marker's width: the length is its negation.
  const std::uint64_t all = sign | (sign - 1);
  return {((~value & all) + 1) & all, true};
}

// The `in.width` bytes of the marker that holds `length` with that sign.
void put_marker(unsigned char* at, layout in, std::uint64_t length, bool negative);

// The closing rule, for every layout: a part's closing marker holds its
// length, negative where the part is not its record's first. A record's
// first part whose leading marker says no more follow closes with the same
// bytes, the common case, which needs no encoding.
bool closes(const unsigned char* closing, layout in, std::uint64_t length, bool later_part);

inline bool closes_part(const unsigned char* leading, const unsigned char* closing, layout in, marker lead,
                        bool later_part) {
  if (!later_part && !lead.negative) {
    if (in.width == 4) return little_endian_4(leading) == little_endian_4(closing);
    return little_endian_4(leading) == little_endian_4(closing) &&
           little_endian_4(leading + 4) == little_endian_4(closing + 4);
  }
  return closes(closing, in, lead.length, later_part);
}

bool same_marker(const unsigned char* a, const unsigned char* b);

}  // namespace record_file
