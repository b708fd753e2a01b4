// Numbers in messages, in decimal, whatever the width of the host's long.
#pragma once

#include <cstdint>

// Room for the longest 64-bit number and its NUL.
constexpr int decimal_room = 21;

// Writes `number` at the end of `digits` and returns where it starts.
inline const char* decimal(std::uint64_t number, char (&digits)[decimal_room]) {
  char* at = digits + decimal_room;
  *--at = '\0';
  do *--at = static_cast<char>('0' + number % 10);
  while ((number /= 10) != 0);
  return at;
}
