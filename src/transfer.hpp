// What both conversions share: the batch, the outcome, and the loops that
// retry interrupted calls and finish short writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.hpp"

// Records per batch: one read call and one write call carry a whole batch
// on regular files. 128 records (1.3 MiB) keep a copy to a file within 10%
// of cp's time; more buy little and cost memory.
constexpr std::size_t batch_records = 128;
static_assert(batch_records <= platform::max_spans, "one read or write call takes a whole batch");

// `no_end_record`: sound records up to the end of the file, but no end
// record after them, as Fortran programs leave their files.
// `other_layout`: a sound file of another layout of sequential unformatted
// files, all of whose data was written all the same.
// `undecided`: a pipe whose data went out, past a record longer than the
// buffer, in another layout than the one that the file has.
enum class failure { none, reading, writing, damaged, no_end_record, other_layout, undecided };

struct conversion_result {
  failure failed;
  platform::error error;  // of the failed read or write
  const char* damage;     // what is wrong with the input, or the layout it has: damaged, no_end_record, other_layout
};

// One read into the spans, retried while it is interrupted. Returns the
// count, 0 at the end of the input, or -1.
long read_retrying(int fd, const platform::span* spans, std::size_t count);

// The same for a read at an offset of a regular file.
long read_at_retrying(int fd, std::uint64_t offset, unsigned char* to, std::size_t length);

// Writes the whole of the spans, finishing short writes; on failure, false
// with `failed` set. The spans are used up as they are written.
bool write_all(int fd, platform::span* spans, std::size_t count, platform::error& failed);
