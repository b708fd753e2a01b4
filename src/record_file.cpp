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

}  // namespace record_file
