// The operating system's file interface, one thin function per call the
// command makes. Each returns as the system call does (-1 or false on
// failure, with errno set) and makes a single attempt: retrying interrupted
// calls and finishing short writes is the caller's job, the same on every
// platform. Paths are UTF-8.
#pragma once

#include <cstddef>

namespace platform {

struct span {
  unsigned char* base;
  std::size_t length;
};

// Opens for reading only, in binary mode. A directory is refused here
// (EISDIR), before the output is touched, rather than at the first read.
int open_input(const char* path);

// Opens for writing only, in binary mode, creating the file with read and
// write permission as the file-creation mask allows. Never truncates or
// appends: writing starts at the first byte. Where the system has sharing
// modes (Windows), the open denies write sharing, so that a second writer
// fails at its own open; readers that let others write are not kept out.
int open_output(const char* path);

enum class lock_result { taken, held_elsewhere, failed };

// Keeps other bin2rec runs off a regular output for as long as `fd` stays
// open: an advisory lock, taken without waiting. `held_elsewhere` when
// another process holds one; `failed`, with errno set, on any other error.
// On a file system without locks, and where the open's sharing mode already
// keeps other writers out, it takes none and says `taken`.
lock_result lock_output(int fd);

// True where read_into can fill several spans in one call; elsewhere it
// fills the first span only, and the caller reads into one span at a time.
bool reads_scattered();

// Reads into the spans in order, filling each before the next; may deliver
// fewer bytes than asked. Returns the count, 0 at end of input, or -1.
long read_into(int fd, const span* spans, std::size_t count);

// Writes up to `length` bytes; returns the count written or -1.
long write_some(int fd, const unsigned char* data, std::size_t length);

int close(int fd);

// Empties a regular file that holds bytes, so that what is on disk is
// always a prefix of what this run writes. An empty file is left alone, as
// emptying it again costs a flush of the whole output at its close on some
// file systems; so are devices, pipes and FIFOs.
bool empty_if_regular(int fd);

// True when both descriptors refer to the same file.
bool same_file(int a, int b);

// The text for errno `error` in a message: strerror's, except where the
// platform knows better for the failure that its last call met.
const char* error_text(int error);

// Bytes that print_error may add after a line for its line end.
constexpr std::size_t line_end_room = 2;

// Writes `length` bytes of UTF-8 text and the line end to standard error,
// in one call. `line` has room for line_end_room more bytes after them.
void print_error(char* line, std::size_t length);

}  // namespace platform
