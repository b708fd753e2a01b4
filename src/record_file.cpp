// Framing bin2rec's records, and reading and writing the markers of every
// layout: their length and sign, in either byte order and width.
#include "record_file.hpp"

#include <cstring>

namespace record_file {

// The data between the markers, bytes 4 to 10243, is left untouched, so it can already be in
// place.
void frame_data_record(unsigned char* record) {
  std::memcpy(record, record_marker, marker_length);
  std::memcpy(record + closing_marker_offset, record_marker, marker_length);
}

void put_end_record(unsigned char* at) {
  std::memcpy(at, end_marker, marker_length);
  std::memcpy(at + marker_length, end_marker, marker_length);
}

bool same_marker(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, marker_length) == 0; }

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
