// The checks of the small test programs that run under wine, where there
// is no GoogleTest: each failure is printed, and counted for the exit
// status.
#pragma once

#include <cstdio>
#include <string>

inline int failures = 0;

inline void check(bool ok, const std::string& what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what.c_str());
  ++failures;
}
