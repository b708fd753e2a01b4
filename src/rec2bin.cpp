// rec2bin RECORDS OUTPUT: checks the record file RECORDS and writes the
// data of its records to OUTPUT.
#include "command.hpp"
#include "extract.hpp"

const command this_command = {"rec2bin", "usage: rec2bin RECORDS OUTPUT",
                              "Checks the record file RECORDS and writes the data of its records to OUTPUT.",
                              "rec2bin takes one RECORDS and one OUTPUT", true, extract};
