// bin2rec INPUT OUTPUT: writes INPUT's bytes to OUTPUT as a record file.
#include "command.hpp"
#include "convert.hpp"

const command this_command = {"usage: bin2rec INPUT OUTPUT", "bin2rec takes one INPUT and one OUTPUT", convert};
