// The operating system's file interface, one thin function per call the
// commands make. Each returns as the system call does (-1 or false on
// failure, with errno set) and makes a single attempt: retrying interrupted
// calls and finishing short writes is the caller's job, the same on every
// platform. Paths are as the command line gave them: bytes on POSIX, UTF-8
// on Windows, where they cross into the system as UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct span {
  unsigned char* base;
  std::size_t length;
};

// The most spans that one read_into or write_from takes: as many as
// POSIX systems' writev takes, so that one call carries a buffer's worth
// of records as short as 800 bytes.
constexpr std::size_t max_spans = 1024;

// The most bytes that one read_into or write_from moves when it takes
// several spans: where the system has no scatter read or gather write
// (Windows), they go through a staging buffer of this size, so that one
// call still carries a batch of 128 records of 10248 bytes. Buffers that
// the conversions give one call in several spans hold no more than this.
constexpr std::size_t max_move = 1311744;

// A failed call: errno, and the system's own code where the platform has
// one that tells more (0 elsewhere).
struct error {
  int number;
  unsigned long code;
};

// The failure of the call that failed last, to be taken straight after it.
error last_error();

// Makes sure that descriptors 0, 1 and 2 are open, on /dev/null where one
// was closed, so that no file the command opens becomes one of them and
// takes a message meant for standard error. False if that cannot be done.
bool open_standard_descriptors();

// The null device that open_standard_descriptors opens, as its failure
// names it.
extern const char null_device[];

// Opens for reading only, in binary mode. A directory is refused here
// (EISDIR), before the output is touched, rather than at the first read.
// With `keep_writers_out`, where the system has sharing modes (Windows), the
// open denies write sharing: it fails while another program has the file
// open for writing, and a writer that comes later fails at its own open.
int open_input(const char* path, bool keep_writers_out);

// Opens for writing only, in binary mode, creating the file with read and
// write permission as the file-creation mask allows. Never truncates or
// appends: writing starts at the first byte. Where the system has sharing
// modes (Windows), the open denies write sharing, so that a second writer
// fails at its own open; readers that let others write are not kept out.
int open_output(const char* path);

// Asks a pipe or FIFO to hold 1 MiB rather than the default (64 KiB on
// Linux), so that the command and the program at its other end each wait
// less for the other, and each call moves more. A read still returns only
// what has been written so far, at most what the pipe holds, never a whole
// batch of 1.3 MiB: 1 MiB behind a writer faster than the command, and
// behind a slower one what each of its writes gave (128 KiB from cat).
// Where the system refuses, or has no such request, the pipe stays as it is.
void widen_if_pipe(int fd);

enum class lock_result { taken, held_elsewhere, failed };

// Keeps other runs off a regular output for as long as `fd` stays open: an
// advisory lock, taken without waiting. `held_elsewhere` when another
// process holds one; `failed`, with the error noted, on any other error.
// On a file system without locks, and where the open's sharing mode already
// keeps other writers out, it takes none and says `taken`.
lock_result lock_output(int fd);

// Keeps runs that lock their output off a regular input for as long as `fd`
// stays open: a shared advisory lock, which other readers may hold too,
// taken without waiting. The results are lock_output's; where the open's
// sharing mode keeps writers out already, it takes none.
lock_result lock_input(int fd);

// Reads into the spans in order, filling each before the next; may deliver
// fewer bytes than asked, and takes at most max_spans spans and max_move
// bytes in all. Returns the count, 0 at end of input, or -1.
long read_into(int fd, const span* spans, std::size_t count);

// Writes from the spans in order; may write fewer bytes than given, and
// at most as much as read_into takes.
// Returns the count written or -1.
long write_from(int fd, const span* spans, std::size_t count);

int close(int fd);

// True when what is written to `fd` is thrown away unseen, as by the null
// device, so that the caller may skip preparing the bytes and writing them.
// False wherever that cannot be told.
bool discards(int fd);

// Empties a regular file that holds bytes, so that what is on disk is
// always a prefix of what this run writes. An empty file is left alone, as
// emptying it again costs a flush of the whole output at its close on some
// file systems; so are devices, pipes and FIFOs.
bool empty_if_regular(int fd);

// The size of a regular file, whose bytes further on can be read at their
// offset; false for pipes, FIFOs, devices and terminals, read as they come.
bool regular_size(int fd, std::uint64_t& size);

// Reads up to `length` bytes at `offset` of a regular file without moving
// the offset that read_into goes on from. Returns the count, 0 past the
// end, or -1.
long read_at(int fd, std::uint64_t offset, unsigned char* to, std::size_t length);

// Cuts a regular file back to its first `length` bytes; devices, pipes and
// FIFOs are left as they are.
bool cut_back(int fd, std::uint64_t length);

// True when both descriptors refer to one file that reading and writing at
// once would harm: a regular file, whose reads would meet the run's own
// writes, a block device, or a FIFO, which the run would fill and then wait
// on for ever. A terminal, /dev/null or a socket serves both ways, as it
// does for cat.
bool same_file(int a, int b);

// The text for a failure in a message, in the system's own words: on
// Windows its message for the error code, or for the Windows error that
// stands for the errno where no code is known; strerror's elsewhere.
const char* error_text(error failed);

// How standard error's reader takes the bytes of a name past ASCII, for
// the escaping of names in messages.
enum class encoding {
  single_byte,           // each byte a character, any of 0x80-0xFF maybe a control
  utf8,                  // UTF-8, in which a surrogate (ED A0-BF) is no character
  utf8_with_surrogates,  // UTF-8 made from UTF-16 names, unpaired surrogates included
};

// On POSIX the character set of the user's locale (LC_CTYPE), taken from
// the environment at the first call: UTF-8, or one byte a character for
// every other set and wherever the locale cannot be loaded.
encoding message_encoding();

// The longest path that a message shows whole, in bytes: Windows takes
// 32767 UTF-16 units, 3 bytes each in UTF-8; POSIX systems take fewer.
constexpr std::size_t longest_path = 3 * 32768;

// Bytes that print_line may add after a line for its line end.
constexpr std::size_t line_end_room = 2;

// The argument that asks a command for help, as this system's commands
// spell it.
extern const char help_option[];

enum class stream { output, error };

// Writes `length` bytes of text and the line end to standard output or
// error, all of them in one call where the system takes them, so that two
// runs' lines do not mix in a shared log: on POSIX a pipe takes a line of up
// to PIPE_BUF bytes (4096 on Linux) in one piece, and a longer line, of a
// name thousands of bytes long, may be interleaved with another process's.
// On POSIX short and interrupted writes are finished and a non-blocking
// descriptor is waited for; a line that cannot be written is dropped.
// On Windows a console gets UTF-16, and a file or pipe the console's code
// page (the OEM code page without a console), with each character that it
// cannot show as <U+XXXX>; a short write is finished there too.
// `line` has room for line_end_room more bytes after them.
void print_line(stream to, char* line, std::size_t length);

}  // namespace platform
