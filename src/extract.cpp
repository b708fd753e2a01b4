// rec2bin's conversion: reads up to a batch of records at a time, writes
// the data of each record found sound, and at the first fault composes
// the damage text, naming another layout where the bytes prove one.
#include "extract.hpp"

#include <cstdint>
#include <cstring>

#include "decimal.hpp"
#include "platform.hpp"
#include "record_file.hpp"
#include "text.hpp"

using namespace record_file;

namespace {

// Records as they come in: a batch's worth, of which a read may leave the
// last one incomplete. Static, as it is too large for some stacks.
unsigned char framed[batch_records * data_record_size];
static_assert(sizeof framed >= layout_proof_length, "a faulty record and the bytes after it fit");

// What is wrong with the file, composed as it is found. The longest texts
// hold two 20-digit numbers, or a 10-digit count, and a layout named.
char damage_words[256];
text damage(damage_words, sizeof damage_words);
constexpr std::size_t place_room = sizeof "record  at byte : " + 2 * (decimal_room - 1);
constexpr std::size_t layout_room = sizeof "; the bytes fit 8-byte big-endian record markers";
static_assert(sizeof damage_words >= place_room + layout_room +
                                         sizeof "the end record's closing marker is 00 00 00 00, not 00 00 00 00",
              "the longest closing marker text fits");
static_assert(sizeof damage_words >= place_room + layout_room +
                                         sizeof "the leading marker is 00 00 00 00, a record of 4294967295 bytes, not 10240",
              "the longest leading marker text fits");

std::uint64_t start_of(std::uint64_t number) { return number * data_record_size; }

// Starts the damage text afresh with a place: record `number`, at `offset`.
text& damage_at(std::uint64_t number, std::uint64_t offset) {
  damage = text(damage_words, sizeof damage_words);
  return damage << "record " << number << " at byte " << offset << ": ";
}

enum class found { more_to_read, end_record, fault };

// Checks the records at the start of `framed`, the first of them number
// `first`, in the `length` bytes read so far. `sound` counts the data
// records found whole and sound before whatever ended the check; at a
// fault, `damage` tells what is wrong with the record after them.
found check_records(std::size_t length, std::uint64_t first, std::size_t& sound) {
  for (sound = 0;; ++sound) {
    const unsigned char* at = framed + sound * data_record_size;
    const std::size_t left = length - sound * data_record_size;
    const std::uint64_t number = first + sound;
    if (left < marker_length) return found::more_to_read;
    switch (kind_of(at)) {
      case record_kind::foreign: {
        const std::uint32_t count = count_of(at);
        damage_at(number, start_of(number)) << "the leading marker is " << in_hex{at, marker_length}
                                            << ", a record of " << std::uint64_t{count} << (count == 1 ? " byte" : " bytes") << ", not 10240";
        return found::fault;
      }
      case record_kind::end:
        if (left < end_record_size) return found::more_to_read;
        if (same_marker(at + marker_length, end_marker)) return found::end_record;
        damage_at(number, start_of(number)) << "the end record's closing marker is "
                                            << in_hex{at + marker_length, marker_length} << ", not "
                                            << in_hex{end_marker, marker_length};
        return found::fault;
      case record_kind::data:
        if (left < data_record_size) return found::more_to_read;
        if (same_marker(at + closing_marker_offset, record_marker)) break;
        damage_at(number, start_of(number)) << "the closing marker is "
                                            << in_hex{at + closing_marker_offset, marker_length} << ", not "
                                            << in_hex{record_marker, marker_length};
        return found::fault;
    }
  }
}

// The file ended `held` bytes into record `number`: a cut, or, where no
// byte of the record came, a file with no end record.
failure describe_end_of_file(std::uint64_t number, std::size_t held) {
  text& words = damage_at(number, start_of(number));
  if (held == 0) {
    words << "the file ends with no end record";
    return failure::no_end_record;
  }
  if (held < marker_length) {
    words << "the file ends inside the leading marker, after " << std::uint64_t{held} << " of its 4 bytes";
  } else if (kind_of(framed) == record_kind::end) {
    words << "the file ends inside the end record, after " << std::uint64_t{held} << " of its 8 bytes";
  } else {
    words << "the file ends inside the record, after " << std::uint64_t{held} << " of its 10248 bytes";
  }
  return failure::damaged;
}

conversion_result stopped(failure why) { return {why, {0, 0}, damage_words}; }

// The faulty record stands at the start of `framed`, with `held` bytes of
// it and after it read. Reads on, as far as the file goes, for the bytes
// that tell whether another layout's records would have been sound, and
// names that layout in the damage text. A read that fails leaves the text
// as it is: the damage is what went wrong first.
void name_other_layout(int input, std::size_t held) {
  bool file_ends = false;
  while (held < layout_proof_length) {
    const platform::span room = {framed + held, layout_proof_length - held};
    const long got = read_retrying(input, &room, 1);
    if (got < 0) return;
    if (got == 0) {
      file_ends = true;
      break;
    }
    held += static_cast<std::size_t>(got);
  }
  switch (fitting_layout(framed, held < layout_proof_length ? held : layout_proof_length, file_ends)) {
    case other_layout::big_endian:
      damage << "; the bytes fit big-endian record markers";
      break;
    case other_layout::wide:
      damage << "; the bytes fit 8-byte record markers";
      break;
    case other_layout::wide_big_endian:
      damage << "; the bytes fit 8-byte big-endian record markers";
      break;
    case other_layout::none:
      break;
  }
}

// An end record was found `after` bytes into what was read, and it must be
// the end of the file too: nothing may follow it in this read or the next.
conversion_result check_end_of_file(int input, std::uint64_t end_number, std::size_t after) {
  if (after == 0) {
    const platform::span probe = {framed, 1};
    const long got = read_retrying(input, &probe, 1);
    if (got < 0) return {failure::reading, platform::last_error(), nullptr};
    if (got == 0) return {failure::none, {0, 0}, nullptr};
  }
  damage_at(end_number + 1, start_of(end_number) + end_record_size) << "bytes after the end record";
  return stopped(failure::damaged);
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

}  // namespace

conversion_result extract(int input, int output) {
  platform::error failed;
  // Data for the null device is checked, neither moved nor written.
  const bool keeps_data = !platform::discards(output);
  std::uint64_t first = 0;  // the number of the record at the start of `framed`
  std::size_t held = 0;     // bytes of it that earlier reads delivered
  for (;;) {
    const platform::span room = {framed + held, sizeof framed - held};
    const long got = read_retrying(input, &room, 1);
    if (got < 0) return {failure::reading, platform::last_error(), nullptr};
    if (got == 0) return stopped(describe_end_of_file(first, held));
    const std::size_t length = held + static_cast<std::size_t>(got);
    std::size_t sound;
    const found outcome = check_records(length, first, sound);
    const std::size_t checked = sound * data_record_size;
    if (keeps_data && !write_data(output, sound, failed)) return {failure::writing, failed, nullptr};
    first += sound;
    switch (outcome) {
      case found::end_record:
        return check_end_of_file(input, first, length - checked - end_record_size);
      case found::fault:
        // Only sound records were written: the faulty one may move down.
        held = length - checked;
        std::memmove(framed, framed + checked, held < layout_proof_length ? held : layout_proof_length);
        name_other_layout(input, held);
        return stopped(failure::damaged);
      case found::more_to_read:
        // The part of a record still to come moves to the front.
        held = length - checked;
        std::memmove(framed, framed + checked, held);
        break;
    }
  }
}
