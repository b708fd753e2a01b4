// Framing bin2rec's records, and reading and writing the markers of every
// layout: their length and sign, in either byte order and width.
#include "record_file.hpp"

#include <cstring>

namespace record_file {

void put_end_record(unsigned char* at) {
  std::memcpy(at, end_marker, marker_length);
  std::memcpy(at + marker_length, end_marker, marker_length);
}

bool same_marker(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, marker_length) == 0; }

namespace {

// A marker's bits, spelled out so that the compiler reads them with one
// load, and a byte swap where the host's order differs.
std::uint64_t little_endian_4(const unsigned char* b) {
  return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 | std::uint64_t{b[3]} << 24;
}
std::uint64_t big_endian_4(const unsigned char* b) {
  return std::uint64_t{b[3]} | std::uint64_t{b[2]} << 8 | std::uint64_t{b[1]} << 16 | std::uint64_t{b[0]} << 24;
}
std::uint64_t little_endian_8(const unsigned char* b) { return little_endian_4(b) | little_endian_4(b + 4) << 32; }
std::uint64_t big_endian_8(const unsigned char* b) { return big_endian_4(b) << 32 | big_endian_4(b + 4); }

}  // namespace

marker marker_at(const unsigned char* bytes, layout in) {
  const bool little = in.order == byte_order::little;
  const std::uint64_t value = in.width == 4 ? (little ? little_endian_4(bytes) : big_endian_4(bytes))
                                            : (little ? little_endian_8(bytes) : big_endian_8(bytes));
  const std::uint64_t sign = std::uint64_t{1} << (8 * in.width - 1);
  if ((value & sign) == 0) return {value, false};
  // Two's complement of the marker's width: the length is its negation.
  const std::uint64_t all = sign | (sign - 1);
  return {((~value & all) + 1) & all, true};
}

void put_marker(unsigned char* at, layout in, std::uint64_t length, bool negative) {
  const std::uint64_t value = negative ? ~length + 1 : length;
  for (std::size_t i = 0; i < in.width; ++i) {
    const unsigned char byte = static_cast<unsigned char>(value >> (8 * i));
    at[in.order == byte_order::big ? in.width - 1 - i : i] = byte;
  }
}

bool closes(const unsigned char* closing, layout in, std::uint64_t length, bool later_part) {
  unsigned char wanted[widest_marker];
  put_marker(wanted, in, length, later_part);
  return std::memcmp(closing, wanted, in.width) == 0;
}

}  // namespace record_file
