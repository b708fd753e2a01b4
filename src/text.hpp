// Text composed in a fixed buffer, for messages: no heap, and a text that
// does not fit is cut, never written past its room.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.hpp"

// Bytes to show in hexadecimal, in the order they stand, as in "00 28 00 00".
struct in_hex {
  const unsigned char* bytes;
  std::size_t count;
};

// A path as a terminal may show it: each byte of a control, of a character
// that splits a line, hides or reorders text, of no valid UTF-8 character,
// or, where the terminal takes each byte as a character, any byte past
// ASCII, as \xHH, so that no name can end a line, move the cursor, hide
// what follows or pass for another name. On POSIX a backslash shows
// doubled and an empty path as ''; Windows paths keep their backslashes,
// and an empty one shows as "".
struct as_path {
  const char* name;
  platform::encoding shown_in;
};

class text {
 public:
  // Composes into `buffer`, which holds `room` bytes: the text and its NUL.
  text(char* buffer, std::size_t room) : buffer_(buffer), room_(room) { buffer_[0] = '\0'; }

  text& operator<<(const char* words);
  text& operator<<(std::uint64_t number);

  text& operator<<(in_hex shown);

  text& operator<<(as_path shown);

  std::size_t length() const { return length_; }

 private:
  void put(char c);

  char* buffer_;
  std::size_t room_;
  std::size_t length_ = 0;
};

// The most bytes that as_path makes of one byte of a name.
constexpr std::size_t escaped_byte_room = 4;
