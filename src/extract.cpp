#include "extract.hpp"

#include <cstdint>
#include <cstring>

#include "decimal.hpp"
#include "platform.hpp"
#include "record_file.hpp"

using namespace record_file;

namespace {

// Records as they come in: a batch's worth, of which a read may leave the
// last one incomplete. Static, as it is too large for some stacks.
unsigned char framed[batch_records * data_record_size];

// What is wrong with the file, composed here as it is found.
char damage[160];

class damage_text {
 public:
  // Starts the text with the place: record `number`, at byte `offset`.
  damage_text(std::uint64_t number, std::uint64_t offset) {
    *this << "record " << number << " at byte " << offset << ": ";
  }
  damage_text& operator<<(const char* text) {
    while (*text && length_ < sizeof damage - 1) damage[length_++] = *text++;
    damage[length_] = '\0';
    return *this;
  }
  damage_text& operator<<(std::uint64_t number) {
    char digits[decimal_room];
    return *this << decimal(number, digits);
  }
  // A marker's four bytes in hexadecimal, in the order they stand in the file.
  damage_text& operator<<(const unsigned char* marker) {
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < marker_length; ++i) {
      const char byte[] = {hex[marker[i] >> 4], hex[marker[i] & 15], '\0'};
      *this << (i == 0 ? "" : " ") << byte;
    }
    return *this;
  }

 private:
  std::size_t length_ = 0;
};

std::uint64_t start_of(std::uint64_t number) { return number * data_record_size; }

enum class found { more_to_read, end_record, fault };

// Checks the records at the start of `framed`, the first of them number
// `first`, in the `length` bytes read so far. `sound` counts the data
// records found whole and sound before whatever ended the check.
found check_records(std::size_t length, std::uint64_t first, std::size_t& sound) {
  for (sound = 0;; ++sound) {
    const unsigned char* at = framed + sound * data_record_size;
    const std::size_t left = length - sound * data_record_size;
    const std::uint64_t number = first + sound;
    if (left < marker_length) return found::more_to_read;
    switch (kind_of(at)) {
      case record_kind::foreign:
        damage_text(number, start_of(number))
            << "the leading marker is " << at << ", a record of " << std::uint64_t{count_of(at)}
            << (count_of(at) == 1 ? " byte" : " bytes") << ", not 10240";
        return found::fault;
      case record_kind::end:
        if (left < end_record_size) return found::more_to_read;
        if (same_marker(at + marker_length, end_marker)) return found::end_record;
        damage_text(number, start_of(number))
            << "the end record's closing marker is " << at + marker_length << ", not " << end_marker;
        return found::fault;
      case record_kind::data:
        if (left < data_record_size) return found::more_to_read;
        if (same_marker(at + closing_marker_offset, record_marker)) break;
        damage_text(number, start_of(number))
            << "the closing marker is " << at + closing_marker_offset << ", not " << record_marker;
        return found::fault;
    }
  }
}

// The file ended `held` bytes into record `number`.
void describe_end_of_file(std::uint64_t number, std::size_t held) {
  damage_text text(number, start_of(number));
  if (held == 0) {
    text << "the file ends with no end record";
  } else if (held < marker_length) {
    text << "the file ends inside the leading marker, after " << std::uint64_t{held} << " of its 4 bytes";
  } else if (kind_of(framed) == record_kind::end) {
    text << "the file ends inside the end record, after " << std::uint64_t{held} << " of its 8 bytes";
  } else {
    text << "the file ends inside the record, after " << std::uint64_t{held} << " of its 10248 bytes";
  }
}

void describe_bytes_after_end(std::uint64_t end_number) {
  damage_text(end_number + 1, start_of(end_number) + end_record_size) << "bytes after the end record";
}

// Writes the data of the first `records` records of `framed`. Without
// gather writes, the data moves down into one piece first, each record's
// below where the next one's starts.
bool write_data(int output, std::size_t records, platform::error& failed) {
  if (records == 0) return true;
  platform::span spans[batch_records];
  std::size_t count = 1;
  if (platform::scatters()) {
    for (count = 0; count < records; ++count)
      spans[count] = {framed + count * data_record_size + data_offset, record_length};
  } else {
    for (std::size_t k = 0; k < records; ++k)
      std::memmove(framed + k * record_length, framed + k * data_record_size + data_offset, record_length);
    spans[0] = {framed, records * record_length};
  }
  return write_all(output, spans, count, failed);
}

conversion_result damaged() { return {failure::damaged, {0, 0}, damage}; }

}  // namespace

conversion_result extract(int records, int output) {
  platform::error failed;
  // Data for the null device is checked, neither moved nor written.
  const bool keeps_data = !platform::discards(output);
  std::uint64_t first = 0;  // the number of the record at the start of `framed`
  std::size_t held = 0;     // bytes of it that earlier reads delivered
  for (;;) {
    const platform::span room = {framed + held, sizeof framed - held};
    const long got = read_retrying(records, &room, 1);
    if (got < 0) return {failure::reading, platform::last_error(), nullptr};
    if (got == 0) {
      describe_end_of_file(first, held);
      return damaged();
    }
    const std::size_t length = held + static_cast<std::size_t>(got);
    std::size_t sound;
    const found outcome = check_records(length, first, sound);
    const std::size_t checked = sound * data_record_size;
    if (keeps_data && !write_data(output, sound, failed)) return {failure::writing, failed, nullptr};
    first += sound;
    switch (outcome) {
      case found::fault:
        return damaged();
      case found::more_to_read:
        held = length - checked;
        std::memmove(framed, framed + checked, held);
        continue;
      case found::end_record:
        break;
    }
    if (length > checked + end_record_size) {
      describe_bytes_after_end(first);
      return damaged();
    }
    // The end record must be the end of the file too.
    const platform::span probe = {framed, 1};
    const long after = read_retrying(records, &probe, 1);
    if (after < 0) return {failure::reading, platform::last_error(), nullptr};
    if (after > 0) {
      describe_bytes_after_end(first);
      return damaged();
    }
    return {failure::none, {0, 0}, nullptr};
  }
}
