// Framing records, telling a leading marker's kind, and recognising the
// layouts of other writers (big-endian or 8-byte markers) in a faulty record.
#include "record_file.hpp"

#include <cstring>

namespace record_file {

void frame_data_record(unsigned char* record) {
  std::memcpy(record, record_marker, marker_length);
  std::memcpy(record + closing_marker_offset, record_marker, marker_length);
}

void put_end_record(unsigned char* at) {
  std::memcpy(at, end_marker, marker_length);
  std::memcpy(at + marker_length, end_marker, marker_length);
}

record_kind kind_of(const unsigned char* leading_marker) {
  if (same_marker(leading_marker, record_marker)) return record_kind::data;
  if (same_marker(leading_marker, end_marker)) return record_kind::end;
  return record_kind::foreign;
}

bool same_marker(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, marker_length) == 0; }

namespace {

constexpr unsigned char big_endian_marker[marker_length] = {0x00, 0x00, 0x28, 0x00};
constexpr std::size_t wide_marker_length = 8;
constexpr unsigned char wide_marker[wide_marker_length] = {0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr unsigned char wide_big_endian_marker[wide_marker_length] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00};
constexpr std::size_t wide_record_size = record_length + 2 * wide_marker_length;
static_assert(wide_record_size + wide_marker_length == layout_proof_length, "the proof ends after the next marker");

bool framed_by(const unsigned char* record, std::size_t length, const unsigned char* marker, std::size_t width) {
  const std::size_t closing = width + record_length;
  return length >= closing + width && std::memcmp(record, marker, width) == 0 &&
         std::memcmp(record + closing, marker, width) == 0;
}

bool wide_layout(const unsigned char* record, std::size_t length, bool file_ends, const unsigned char* marker) {
  if (!framed_by(record, length, marker, wide_marker_length)) return false;
  if (length == wide_record_size) return file_ends;
  return length >= layout_proof_length &&
         std::memcmp(record + wide_record_size, marker, wide_marker_length) == 0;
}

}  // namespace

other_layout fitting_layout(const unsigned char* record, std::size_t length, bool file_ends) {
  if (framed_by(record, length, big_endian_marker, marker_length)) return other_layout::big_endian;
  if (wide_layout(record, length, file_ends, wide_marker)) return other_layout::wide;
  if (wide_layout(record, length, file_ends, wide_big_endian_marker)) return other_layout::wide_big_endian;
  return other_layout::none;
}

}  // namespace record_file
