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

}  // namespace record_file
