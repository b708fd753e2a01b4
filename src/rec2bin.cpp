// rec2bin RECORDS OUTPUT: checks the record file RECORDS and writes the
// data of its records to OUTPUT.
#include "command.hpp"
#include "extract.hpp"

namespace {
const char* const about[] = {
    "Checks the record file RECORDS, a sequential unformatted file of records",
    "each between two 4-byte little-endian length markers and closed by an",
    "empty end record, and writes the data of its records to OUTPUT.",
    nullptr,
};

conversion_result extract_records(int input, int output, const settings&) { return extract(input, output); }
}  // namespace

const command this_command = {
    "rec2bin",       "RECORDS", about, "RECORDS is sound, and all of its data is in OUTPUT", true, true,
    extract_records, nullptr,   0};
