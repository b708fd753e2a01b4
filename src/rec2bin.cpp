// rec2bin [--list] RECORDS OUTPUT: checks the record file RECORDS and
// writes the data of its records, or with --list a line for each, to OUTPUT.
#include "command.hpp"
#include "extract.hpp"

namespace {
// A null pointer ends the text, since this_command passes the array without a count; further lines
// go before it.
const char* const about[] = {
    "Checks the record file RECORDS, a sequential unformatted file of records",
    "each between two length markers: bin2rec's layout (4-byte little-endian",
    "markers, 10240-byte records, an empty end record) or any other (4- or 8-byte",
    "markers, either byte order, records of any length), and writes the data of",
    "its records to OUTPUT. With --list, OUTPUT gets a line per record instead:",
    "its number from 0, the offset of its leading marker, its data length and its",
    "number of parts, between tabs.",
    nullptr,
};

// Only sets the flag, which extract_records reads later, so giving --list twice is the same as
// giving it once.
const char* list(settings& chosen, const char*) {
  chosen.listing = true;
  return nullptr;
}

// Needs no closing entry, unlike the text above: its length is computed below, 1 with this single
// entry.
const option options[] = {
    {"--list", nullptr, "a line per record in OUTPUT in place of the data", list},
};

// Fits extract to the signature this_command needs, handing on just the listing flag from the
// settings.
conversion_result extract_records(int input, int output, const settings& chosen) {
  return extract(input, output, chosen.listing);
}
}  // namespace

// Values go by position, so swapping neighbours of one type, such as the two true values, would
// still compile.
const command this_command = {"rec2bin",
                              "RECORDS",
                              about,
                              "RECORDS is sound, and all of its data, or its list, is in OUTPUT",
                              true,
                              true,
                              extract_records,
                              options,
                              sizeof options / sizeof options[0]};
