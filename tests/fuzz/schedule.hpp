// Drives the conversion through a scripted platform whose reads and writes
// deliver, interrupt and fail as a source of choices decides, and checks
// the outcome against the reference layout.
#pragma once

#include <string>

class choices {
 public:
  virtual ~choices() = default;
  // A number in [0, bound); 0 is always the plainest choice (no fault, the
  // whole request served), so an exhausted source ends the run quickly.
  virtual unsigned next(unsigned bound) = 0;
};

// Runs one conversion; returns an empty string when the outcome is right,
// otherwise what went wrong.
std::string check_schedule(choices& choose);
