// The conversion on descriptors: files, pipes and FIFOs, against the
// reference layout.
#include "convert.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <random>
#include <thread>

#include "support.hpp"

namespace {

// Converts `input` from a file to a file and returns the output file.
bytes convert_file(const bytes& input) {
  temp_dir dir;
  write_file(dir / "in", input);
  const int in = ::open((dir / "in").c_str(), O_RDONLY);
  // The directory is new for each call, so the file starts out empty and needs no O_TRUNC.
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
  const conversion_result result = convert(in, out);
  ::close(in);
  ::close(out);
  // ASSERT_EQ would not compile here, since it returns without a value. After a failure the caller
  // still gets whatever was written, and compares that too.
  EXPECT_EQ(result.failed, failure::none) << "errno " << result.error.number;
  return read_file(dir / "out");
}

TEST(Convert, LayoutForSizesAroundRecordAndBatchBoundaries) {
  // Sizes one byte either side of a multiple are where a lost or doubled record would show. 25000
  // is two full records of 10240 and a last one of 4520 bytes.
  const std::size_t sizes[] = {0,
                               1,
                               10239,
                               10240,
                               10241,
                               25000,
                               3 * 10240,
                               batch_data - 1,
                               batch_data,
                               batch_data + 1,
                               3 * batch_data - 1,
                               3 * batch_data,
                               3 * batch_data + 1};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("input of " + std::to_string(size) + " bytes");
    // Equal arguments give equal bytes, so a size that fails here fails again with the same input.
    const bytes input = random_bytes(size, static_cast<unsigned>(size));
    EXPECT_EQ(convert_file(input), expected_record_file(input));
  }
}

TEST(Convert, FifoFedInUnevenPiecesGivesTheSameBytesAsAFile) {
  // A conversion that stops reading early must fail the test, not leave
  // the writer blocked or kill the test by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // The middle size runs past one batch by a full record and a single byte; the last ends exactly
  // on a batch boundary.
  for (const std::size_t size : {std::size_t{25000}, batch_data + 10241, 2 * batch_data}) {
    SCOPED_TRACE("input of " + std::to_string(size) + " bytes");
    temp_dir dir;
    const bytes input = random_bytes(size, 7);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer's open has to
    // happen on a thread of its own.
    std::thread writer([&] { feed_unevenly(::open((dir / "fifo").c_str(), O_WRONLY), input, 11, 7000); });
    const int in = ::open((dir / "fifo").c_str(), O_RDONLY);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
    const conversion_result result = convert(in, out);
    ::close(in);
    // Joined only after the read end is closed: if the conversion stopped early, a writer blocked
    // on a full FIFO then gets EPIPE instead of waiting for ever.
    writer.join();
    ::close(out);
    EXPECT_EQ(result.failed, failure::none);
    EXPECT_EQ(read_file(dir / "out"), expected_record_file(input));
  }
}

TEST(Convert, PipeOutputGetsTheWholeRecordFile) {
  const bytes input = random_bytes(batch_data + 5000, 3);
  temp_dir dir;
  write_file(dir / "in", input);
  // Declared outside the lambda, whose return value is not used, so that the outcome can be
  // checked after the pipe is drained.
  conversion_result result;
  const bytes received = through_a_pipe([&](int write_end) {
    const int in = ::open((dir / "in").c_str(), O_RDONLY);
    result = convert(in, write_end);
    ::close(in);
  });
  EXPECT_EQ(result.failed, failure::none);
  EXPECT_EQ(received, expected_record_file(input));
}

TEST(Convert, StopsAtTheFirstErrorWithoutAnEndRecord) {
  temp_dir dir;
  write_file(dir / "in", random_bytes(30000, 5));
  struct {
    const char* name;
    std::string input, output;
    failure failed;
    int error;
  } const cases[] = {
      {"input is a directory", dir.path(), dir / "out", failure::reading, EISDIR},
      {"output is full", dir / "in", "/dev/full", failure::writing, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening a directory with O_RDONLY succeeds; EISDIR comes only from the first read, inside
    // the conversion.
    const int in = ::open(c.input.c_str(), O_RDONLY);
    const int out = ::open(c.output.c_str(), O_WRONLY | O_CREAT, 0666);
    const conversion_result result = convert(in, out);
    ::close(in);
    ::close(out);
    EXPECT_EQ(result.failed, c.failed);
    EXPECT_EQ(result.error.number, c.error);
  }
  // Only the first case writes to this file. Its read failed before any data came, and that must
  // not pass for the end of an empty input.
  EXPECT_TRUE(read_file(dir / "out").empty());
}

}  // namespace
