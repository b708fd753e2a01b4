// bin2rec INPUT OUTPUT: writes INPUT's bytes to OUTPUT as a record file.
#include "command.hpp"

// The shell has expanded any patterns already: what arrives is what was typed.
int main(int argc, char** argv) { return argc == 3 ? run_command(argv[1], argv[2]) : usage(); }
