// rec2bin's conversion from a record file back to its data, on two open
// descriptors.
#pragma once

#include "transfer.hpp"

// Reads the record file `input` to its end in the layout that its first
// records prove (bin2rec's, or another of sequential unformatted files),
// checking every marker, and writes the data of its records to `output`,
// those of each read as soon as they are checked. At the first fault it
// writes the data of the sound records before it, and nothing of the
// faulty one, and stops with failure::damaged: `damage` names the record,
// the byte where it starts and what is wrong, as in "record 3 at byte
// 30744: the closing marker is 00 28 00 01, not 00 28 00 00". In bin2rec's
// layout, sound records that end where the input ends, with no end record
// after them, give failure::no_end_record; a sound file of another layout
// gives failure::other_layout, its layout and records in `damage`. From a
// pipe, where the data of a layout not yet told went out and the file turns
// out to have another, it stops with failure::undecided. A read or write
// error stops it too.
conversion_result extract(int input, int output);
