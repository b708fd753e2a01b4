// bin2rec INPUT OUTPUT: writes INPUT's bytes to OUTPUT as a record file.
#include "command.hpp"
#include "convert.hpp"

namespace {
const char* const about[] = {
    "Writes the bytes of INPUT to OUTPUT as a record file: records of 10240 bytes",
    "(the last padded with zeros), each between two 4-byte little-endian length",
    "markers, then an empty end record, the layout in which a Fortran program",
    "reads a sequential unformatted file.",
    nullptr,
};
}  // namespace

const command this_command = {"bin2rec", "INPUT", about, "OUTPUT holds all of INPUT as records", false, false, convert};
