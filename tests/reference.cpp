/*
 * Builds the expected results with plain vector operations, for tests to compare against. A full
 * record takes 10248 bytes: a four-byte marker, 10240 data bytes and the same marker again, and
 * eight zero bytes end the file. One function lays input out that way, one gives only its padded
 * data, and one walks a record file and stops at the first fault.
 */
#include "reference.hpp"

#include <algorithm>
#include <random>

bytes expected_record_file(const bytes& input) {
  const std::size_t length = 10240;
  const unsigned char marker[4] = {0x00, 0x28, 0x00, 0x00};
  bytes out;
  // Rounds up to whole records: 10241 input bytes make 2 records, so 2 * 10248 + 8 = 20504 bytes.
  // Empty input leaves just the 8 of the end record.
  out.reserve((input.size() + length - 1) / length * (length + 8) + 8);
  for (std::size_t start = 0; start < input.size(); start += length) {
    const std::size_t end = std::min(start + length, input.size());
    out.insert(out.end(), marker, marker + 4);
    out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(start),
               input.begin() + static_cast<std::ptrdiff_t>(end));
    out.insert(out.end(), start + length - end, 0);
    out.insert(out.end(), marker, marker + 4);
  }
  out.insert(out.end(), 8, 0);
  return out;
}

bytes padded_data(const bytes& input) {
  bytes out = input;
  out.resize((input.size() + 10239) / 10240 * 10240, 0);
  return out;
}

reading expected_reading(const bytes& file) {
  const unsigned char data_marker[4] = {0x00, 0x28, 0x00, 0x00}, end_marker[4] = {0, 0, 0, 0};
  const auto marker_at = [&](std::size_t at, const unsigned char* marker) {
    return std::equal(marker, marker + 4, file.begin() + static_cast<std::ptrdiff_t>(at));
  };
  reading out{{}, false, false, "", file.size() + 1};
  const auto damage = [&](std::size_t record, std::size_t at, std::size_t decided_at) {
    out.damaged = true;
    out.place = "record " + std::to_string(record) + " at byte " + std::to_string(at) + ": ";
    out.decided_at = std::min(decided_at, file.size() + 1);
    return out;
  };
  for (std::size_t record = 0, at = 0;; ++record, at += 10248) {
    const std::size_t left = file.size() - at;
    if (left == 0) {
      out.no_end_record = true;
      return damage(record, at, file.size() + 1);
    }
    if (left < 4) return damage(record, at, file.size() + 1);  // ends inside a marker
    if (marker_at(at, end_marker)) {
      if (left < 8) return damage(record, at, file.size() + 1);
      if (!marker_at(at + 4, end_marker)) return damage(record, at, at + 8);
      // The ninth byte alone settles this, and it counts as the start of the next record.
      if (left > 8) return damage(record + 1, at + 8, at + 9);
      return out;
    }
    if (!marker_at(at, data_marker)) return damage(record, at, at + 4);
    if (left < 10248) return damage(record, at, file.size() + 1);
    // The length check above keeps this marker inside the file. Data is appended only after it
    // matches, so a damaged record adds nothing.
    if (!marker_at(at + 10244, data_marker)) return damage(record, at, at + 10248);
    out.data.insert(out.data.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 10244));
  }
}

bytes random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  bytes out(size);
  for (auto& b : out) b = static_cast<unsigned char>(generator());
  return out;
}
