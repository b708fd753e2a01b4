#include "reference.hpp"

#include <algorithm>
#include <random>

bytes expected_record_file(const bytes& input) {
  const std::size_t length = 10240;
  const unsigned char marker[4] = {0x00, 0x28, 0x00, 0x00};
  bytes out;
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

namespace {

const record_layout own = {4, false, true};
const record_layout others[] = {{4, false, false}, {4, true, false}, {8, false, false}, {8, true, false}};

// The marker's value as a signed number of its width.
long long marker_value(const bytes& file, std::size_t at, const record_layout& l) {
  unsigned long long v = 0;
  for (std::size_t i = 0; i < l.width; ++i) v = v << 8 | file[at + (l.big_endian ? i : l.width - 1 - i)];
  if (l.width == 4) return static_cast<int>(static_cast<unsigned>(v));
  return static_cast<long long>(v);
}

unsigned long long magnitude(long long v) {
  return v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}

void put_marker(bytes& out, const record_layout& l, long long value) {
  for (std::size_t i = 0; i < l.width; ++i) {
    const std::size_t shift = 8 * (l.big_endian ? l.width - 1 - i : i);
    out.push_back(static_cast<unsigned char>(static_cast<unsigned long long>(value) >> shift));
  }
}

// Whether the file proves `l` at its start; `known` gets how many bytes
// that takes to tell.
bool fits(const bytes& file, const record_layout& l, std::size_t& known) {
  const std::size_t n = file.size(), w = l.width;
  const auto cut = [&] {
    known = n + 1;
    return false;
  };
  if (l.own) {
    const auto is = [&](std::size_t at, unsigned long long value) {
      return marker_value(file, at, l) == static_cast<long long>(value);
    };
    if (n == 0) return known = 1, true;
    if (n < 4) return cut();
    if (is(0, 0)) {
      if (n < 8) return cut();
      known = 8;
      return is(4, 0);
    }
    known = 4;
    if (!is(0, 10240)) return false;
    if (n < 10248) return cut();
    known = 10248;
    if (!is(10244, 10240)) return false;
    if (n == 10248) return known = n + 1, true;
    if (n < 10252) return cut();
    known = 10252;
    const unsigned long long second = is(10248, 0) ? 0 : 10240;
    if (!is(10248, second)) return false;
    if (n < 10256 + second) return cut();
    known = 10256 + second;
    return is(10252 + second, second);
  }
  if (n < w) return cut();
  known = w;
  const long long first = marker_value(file, 0, l);
  const unsigned long long length = magnitude(first);
  if (length > n) return cut();
  if (n < 2 * w + length) return cut();
  known = 2 * w + length;
  if (marker_value(file, w + length, l) != static_cast<long long>(length)) return false;
  const std::size_t second_at = 2 * w + length;
  if (n == second_at) return known = n + 1, first >= 0;
  if (n < second_at + w) return cut();
  known = second_at + w;
  const long long second = marker_value(file, second_at, l);
  const unsigned long long second_length = magnitude(second);
  if (second_length > n || n < second_at + 2 * w + second_length) return cut();
  known = second_at + 2 * w + second_length;
  const long long closing = marker_value(file, second_at + w + second_length, l);
  return closing == (first < 0 ? -static_cast<long long>(second_length) : static_cast<long long>(second_length));
}

}  // namespace

bytes records_in(const record_layout& layout, const std::vector<bytes>& records, std::size_t part_length) {
  bytes out;
  for (const bytes& record : records) {
    std::size_t start = 0;
    do {
      const std::size_t length = part_length == 0 ? record.size() : std::min(part_length, record.size() - start);
      const bool more = start + length < record.size();
      const long long size = static_cast<long long>(length);
      put_marker(out, layout, more ? -size : size);
      out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(start),
                 record.begin() + static_cast<std::ptrdiff_t>(start + length));
      put_marker(out, layout, start > 0 ? -size : size);
      start += length;
    } while (start < record.size());
  }
  if (layout.own) out.insert(out.end(), 8, 0);
  return out;
}

bytes records_of(const bytes& input, std::size_t width, bool big_endian, std::size_t length, bool end_record) {
  std::vector<bytes> records;
  for (std::size_t start = 0; start < input.size(); start += length) {
    const std::size_t end = std::min(start + length, input.size());
    bytes record(input.begin() + static_cast<std::ptrdiff_t>(start), input.begin() + static_cast<std::ptrdiff_t>(end));
    record.resize(length, 0);
    records.push_back(std::move(record));
  }
  return records_in({width, big_endian, end_record}, records);
}

reading expected_reading(const bytes& file) {
  reading out{{}, own, false, false, false, "", file.size() + 1, 0, 0, {}, {}};
  std::size_t known = 0;
  for (const record_layout* l : {&own, &others[0], &others[1], &others[2], &others[3]}) {
    const bool fit = fits(file, *l, known);
    out.layout_known_at = std::max(out.layout_known_at, known);
    if (fit) {
      out.layout = *l;
      break;
    }
  }
  const record_layout& l = out.layout;
  const std::size_t n = file.size(), w = l.width;
  const auto damage = [&](std::size_t record, std::size_t at, std::size_t decided_at) {
    out.damaged = true;
    out.place = "record " + std::to_string(record) + " at byte " + std::to_string(at);
    out.decided_at = std::max(std::min(decided_at, n + 1), out.layout_known_at);
    return out;
  };
  std::size_t record_data = 0;  // of the record being read, in its parts so far
  bool in_parts = false;
  for (std::size_t record = 0, at = 0, record_at = 0;;) {
    const std::size_t left = n - at;
    if (left == 0) {
      if (in_parts) return damage(record, record_at, n + 1);
      out.no_end_record = l.own;
      out.other_layout = !l.own;
      if (l.own) return damage(record, record_at, n + 1);
      out.decided_at = n + 1;
      return out;
    }
    if (left < w) return damage(record, record_at, n + 1);
    const long long lead = marker_value(file, at, l);
    const unsigned long long length = magnitude(lead);
    if (l.own && lead == 0) {
      if (left < 8) return damage(record, at, n + 1);
      if (marker_value(file, at + 4, l) != 0) return damage(record, at, at + 8);
      if (left > 8) return damage(record + 1, at + 8, at + 9);
      out.decided_at = std::max(out.decided_at, out.layout_known_at);
      return out;
    }
    if (l.own && lead != 10240) return damage(record, at, at + 4);
    out.stop_length = length;
    if (length > left || left < 2 * w + length) return damage(record, record_at, n + 1);
    const long long closing = marker_value(file, at + w + length, l);
    const long long wanted = in_parts ? -static_cast<long long>(length) : static_cast<long long>(length);
    if (closing != wanted) return damage(record, record_at, at + 2 * w + length);
    record_data += length;
    at += 2 * w + length;
    out.parts.push_back({at, out.data.size() + record_data});
    in_parts = lead < 0;
    if (!in_parts) {
      const std::size_t start = out.data.size();
      out.data.resize(start + record_data);
      // The record's data, part by part, markers left out.
      for (std::size_t from = record_at, put = start; from < at;) {
        const unsigned long long part = magnitude(marker_value(file, from, l));
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(from + w), part,
                    out.data.begin() + static_cast<std::ptrdiff_t>(put));
        put += part;
        from += 2 * w + part;
      }
      out.records.push_back({at, out.data.size()});
      record_data = 0;
      ++record;
      record_at = at;
    }
  }
}

bytes random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  bytes out(size);
  for (auto& b : out) b = static_cast<unsigned char>(generator());
  return out;
}
