// What rec2bin's reader finds, as values, and in words: a fault at its
// place, or the records of a sound file of another layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_file.hpp"
#include "transfer.hpp"

namespace reader {

enum class fault_kind {
  leading_marker,      // bin2rec's layout: a count other than record_length and 0
  closing_marker,      // not what the leading marker says
  end_closing_marker,  // bin2rec's layout: the end record's closing marker not zero
  cut_in_marker,       // the file ends inside a leading marker
  cut_in_record,       // inside a record, or a part of one
  cut_in_end_record,
  cut_after_part,  // after a part whose leading marker says that more follow
  after_end_record,
  no_end_record,  // bin2rec's layout: whole records, then the end of the file
  undecided,      // from a pipe, the layout streamed is not the one that the file has
};

struct fault {
  fault_kind kind;
  record_file::layout in_layout;
  std::uint64_t record, offset;                      // the record, and where it starts
  std::uint64_t part, part_offset;                   // for a record in parts: which (from 1), and where it starts
  unsigned char found[record_file::widest_marker];   // the marker as it stands
  unsigned char wanted[record_file::widest_marker];  // what it should be, for a closing marker
  std::uint64_t came, size;                          // for a cut: how many bytes came, of how many
  std::uint64_t last_part;                           // cut_after_part: the number of the part that the file ends after
  record_file::layout rival;                         // undecided: the layout that the file has
};

// The records of a sound file in another layout.
struct census {
  record_file::layout in_layout;
  std::uint64_t records, empty;  // with data, and without
  std::uint64_t length;          // of the first with data
  bool several;                  // of several lengths
};

// The text of the last finding, which the result points to.
struct words {
  char text[512];
};

// The result of a run stopped by `f`, its words in `w`.
conversion_result damaged(const fault& f, words& w);

// The result of a sound file of another layout.
conversion_result other_layout(const census& c, words& w);

}  // namespace reader
