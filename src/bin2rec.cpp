// bin2rec [OPTION]... INPUT OUTPUT: writes INPUT's bytes to OUTPUT as a
// record file, in bin2rec's own layout or the one the options choose.
#include "command.hpp"
#include "convert.hpp"

namespace {
// help prints each string as a line of its own and stops at the nullptr, which must stay last.
const char* const about[] = {
    "Writes the bytes of INPUT to OUTPUT as a record file: records of 10240 bytes",
    "(the last padded with zeros), each between two 4-byte little-endian length",
    "markers, then an empty end record, the layout in which a Fortran program",
    "reads a sequential unformatted file. The options write the layout of a",
    "program built otherwise (gfortran's -fconvert=big-endian, -frecord-marker=8,",
    "another record length); only bin2rec's own layout has the end record.",
    nullptr,
};

const char* big_endian(settings& chosen, const char*) {
  chosen.written.order = record_file::byte_order::big;
  return nullptr;
}

const char* record_marker(settings& chosen, const char* value) {
  // Tested left to right: an empty value, as in "--record-marker=", is refused before value[1],
  // past its NUL, would be read.
  if (value[0] == '\0' || value[1] != '\0' || (value[0] != '4' && value[0] != '8')) return "not 4 or 8";
  chosen.written.width = static_cast<std::size_t>(value[0] - '0');
  return nullptr;
}

// Sets `chosen` only once the whole value has passed; leading zeros are accepted, so "007" gives
// 7.
const char* record_length(settings& chosen, const char* value) {
  constexpr const char* refused = "not a record length from 1 to 9223372036854775807";
  std::uint64_t length = 0;
  for (const char* digit = value; *digit; ++digit) {
    if (*digit < '0' || *digit > '9') return refused;
    const unsigned next = static_cast<unsigned>(*digit - '0');
    // Tested before the multiplication, so that 10 * length + next can neither wrap nor pass the
    // limit: after 922337203685477580 a 7 is taken, while an 8 lowers the quotient to
    // 922337203685477579 and is refused.
    if (length > (record_file::longest_record - next) / 10) return refused;
    length = 10 * length + next;
  }
  // Catches "0" and "000", and also an empty value, for which the loop never runs.
  if (length == 0) return refused;
  chosen.written.record_length = length;
  return nullptr;
}

const char* no_end_record(settings& chosen, const char*) {
  chosen.written.no_end_record = true;
  return nullptr;
}

// An entry's index is its bit in read_option's `given`, which is how a repeated option is noticed.
const option options[] = {
    {"--big-endian", nullptr, "big-endian markers (gfortran's -fconvert=big-endian)", big_endian},
    {"--record-marker", "4|8", "markers of 4 bytes (the default) or 8 (-frecord-marker=8)", record_marker},
    {"--record-length", "N", "records of N bytes, 1 to 2^63-1 (10240 by default)", record_length},
    {"--no-end-record", nullptr, "no end record after the records of bin2rec's own layout", no_end_record},
};

conversion_result convert_as_chosen(int input, int output, const settings& chosen) {
  return convert(input, output, chosen.written);
}
}  // namespace

// The two false flags are checks_records and holds_input: --help leaves out the statuses about
// damaged records, and run_command takes no lock on INPUT.
const command this_command = {"bin2rec", "INPUT",           about,   "OUTPUT holds all of INPUT as records", false,
                              false,     convert_as_chosen, options, sizeof options / sizeof options[0]};
