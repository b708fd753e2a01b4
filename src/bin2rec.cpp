// bin2rec INPUT OUTPUT: writes INPUT's bytes to OUTPUT as a record file.
#include "command.hpp"
#include "convert.hpp"

const command this_command = {"bin2rec", "usage: bin2rec INPUT OUTPUT",
                              "Writes the bytes of INPUT to OUTPUT as a record file of 10240-byte records.",
                              "bin2rec takes one INPUT and one OUTPUT", false, convert};
