// The conversion on descriptors: files, pipes and FIFOs, against the
// reference layout.
#include "convert.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <random>
#include <thread>

#include "support.hpp"

namespace {

// Converts `input` from a file to a file and returns the output file.
bytes convert_file(const bytes& input, const output_layout& layout = default_layout) {
  temp_dir dir;
  write_file(dir / "in", input);
  const int in = ::open((dir / "in").c_str(), O_RDONLY);
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
  const conversion_result result = convert(in, out, layout);
  ::close(in);
  ::close(out);
  // A non-fatal check, since a function that returns a value cannot use the ASSERT macros; the
  // output is still read back, so the caller's comparison reports its own failure too.
  EXPECT_EQ(result.failed, failure::none) << "errno " << result.error.number;
  return read_file(dir / "out");
}

TEST(Convert, LayoutForSizesAroundRecordAndBatchBoundaries) {
  // The default record carries 10240 bytes: 10239 leaves one short record, 10241 a full one and a
  // record of a single byte, and 25000 two full ones and 4520 bytes. The sizes around batch_data
  // do the same at the edge of a batch.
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
    const bytes input = random_bytes(size, static_cast<unsigned>(size));
    EXPECT_EQ(convert_file(input), expected_record_file(input));
  }
}

// The layouts of the options, each with the record lengths where the
// conversion changes its way: short records read in one piece and moved
// into their slots, records read into a slot each, the longest record a
// batch holds, and the shortest that streams through it.
constexpr auto little = record_file::byte_order::little;
constexpr auto big = record_file::byte_order::big;
constexpr std::size_t batch_bytes = batch_records * record_file::data_record_size;
// A record takes its data plus a length field before and after it. With 8-byte fields, batch_bytes
// - 16 of data fills a batch to the last byte; with 4-byte fields, batch_bytes - 8 would still
// fit, so batch_bytes - 7 is the first length that does not.
const struct layout_case {
  const char* name;
  output_layout layout;
} layouts[] = {
    {"bin2rec's own, spelled out", {4, little, 10240, false}},
    {"bin2rec's own without its end record", {4, little, 10240, true}},
    {"4-byte little-endian, 1-byte records", {4, little, 1, false}},
    {"4-byte big-endian, 80-byte records", {4, big, 80, true}},
    {"8-byte little-endian, 800-byte records", {8, little, 800, false}},
    {"8-byte big-endian, 10240-byte records", {8, big, 10240, false}},
    {"4-byte little-endian, 10241-byte records", {4, little, 10241, false}},
    {"4-byte big-endian, 1281-byte records", {4, big, 1281, false}},
    {"8-byte little-endian, the longest record a batch holds", {8, little, batch_bytes - 16, false}},
    {"4-byte big-endian, the shortest record that streams", {4, big, batch_bytes - 7, false}},
    {"8-byte big-endian, records of 3 MB", {8, big, 3000001, false}},
};

bytes expected_in(const output_layout& l, const bytes& input) {
  // An end record is expected only in the 4-byte little-endian layout of 10240-byte records, and
  // there only while no_end_record is unset. For the other layouts that flag changes nothing in
  // the expected bytes.
  const bool own = l.width == 4 && l.order == little && l.record_length == 10240;
  return records_of(input, l.width, l.order == big, static_cast<std::size_t>(l.record_length), own && !l.no_end_record);
}

TEST(Convert, EveryLayoutForSizesAroundRecordAndBatchBoundaries) {
  for (const auto& c : layouts) {
    SCOPED_TRACE(c.name);
    const std::size_t n = static_cast<std::size_t>(c.layout.record_length);
    // Records a batch holds, as the slots count them; the sizes around
    // them hold for any count in between.
    const std::size_t slot = n + 2 * c.layout.width;
    // The cap of 1024 matters for short records: one byte of data with two 4-byte fields makes a
    // slot of 9 bytes, and a batch would hold far more of those.
    const std::size_t per_batch = std::min<std::size_t>(batch_bytes / slot, 1024);
    // Where n is 1, some of these sizes coincide, which only repeats a case. 3 * n + 5 ends in a
    // short record for the longer layouts: 30725 bytes at 10240 are three full records and 5
    // bytes.
    std::vector<std::size_t> sizes = {0,
                                      1,
                                      n - 1,
                                      n,
                                      n + 1,
                                      3 * n + 5,
                                      per_batch * n - 1,
                                      per_batch * n,
                                      per_batch * n + 1,
                                      batch_bytes + 3,
                                      2 * batch_bytes + 1};
    // Needed for correctness as well as for time: a record too long for a batch makes per_batch 0,
    // and per_batch * n - 1 then wraps round to the largest size_t. The last three sizes lie
    // around batch_bytes - 8, the data that exactly fills a batch between two 4-byte fields.
    if (n > 1000000) sizes = {0, 1, n - 1, n, n + 1, 2 * n + 5, batch_bytes - 9, batch_bytes - 8, batch_bytes - 7};
    for (const std::size_t size : sizes) {
      SCOPED_TRACE("input of " + std::to_string(size) + " bytes");
      const bytes input = random_bytes(size, static_cast<unsigned>(size));
      // Fatal, so the first mismatch ends the whole test, and the two traces name its layout and
      // size.
      ASSERT_EQ(convert_file(input, c.layout), expected_in(c.layout, input));
    }
  }
}

TEST(Convert, EveryLayoutFromAFifoFedInUnevenPieces) {
  std::signal(SIGPIPE, SIG_IGN);
  for (const auto& c : layouts) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const bytes input = random_bytes(2 * batch_data + 10241, 9);
    // Fatal only while no thread runs yet: returning from the test with an unjoined std::thread
    // would end the program. The checks after the thread starts are non-fatal.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, and the other way round, so the
    // two opens must happen in different threads. The lambda holds references to dir and input,
    // which must outlive the join.
    std::thread writer([&] { feed_unevenly(::open((dir / "fifo").c_str(), O_WRONLY), input, 13, 30000); });
    const int in = ::open((dir / "fifo").c_str(), O_RDONLY);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
    const conversion_result result = convert(in, out, c.layout);
    ::close(in);
    // The read end must be closed before this join: if the conversion stopped early, a writer
    // blocked on a full FIFO then gets EPIPE and can finish, where joining first would wait
    // forever.
    writer.join();
    ::close(out);
    EXPECT_EQ(result.failed, failure::none);
    EXPECT_EQ(read_file(dir / "out"), expected_in(c.layout, input));
  }
}

TEST(Convert, FifoFedInUnevenPiecesGivesTheSameBytesAsAFile) {
  // A conversion that stops reading early must fail the test, not leave
  // the writer blocked or kill the test by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // The first two sizes end in a short record, of 4520 bytes and of 1 byte; the last ends exactly
  // with a batch, so the end of input comes with no data left over.
  for (const std::size_t size : {std::size_t{25000}, batch_data + 10241, 2 * batch_data}) {
    SCOPED_TRACE("input of " + std::to_string(size) + " bytes");
    temp_dir dir;
    const bytes input = random_bytes(size, 7);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::thread writer([&] { feed_unevenly(::open((dir / "fifo").c_str(), O_WRONLY), input, 11, 7000); });
    const int in = ::open((dir / "fifo").c_str(), O_RDONLY);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
    const conversion_result result = convert(in, out);
    ::close(in);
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
  // Declared outside the lambda, which fills it in while the pipe is being read, so that it can be
  // checked afterwards.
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
    // Both opens succeed, so the error has to come from the conversion: a directory opens for
    // reading but read fails with EISDIR, and /dev/full opens for writing but refuses each write
    // with ENOSPC.
    int error;
  } const cases[] = {
      {"input is a directory", dir.path(), dir / "out", failure::reading, EISDIR},
      {"output is full", dir / "in", "/dev/full", failure::writing, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int in = ::open(c.input.c_str(), O_RDONLY);
    const int out = ::open(c.output.c_str(), O_WRONLY | O_CREAT, 0666);
    const conversion_result result = convert(in, out);
    ::close(in);
    ::close(out);
    EXPECT_EQ(result.failed, c.failed);
    EXPECT_EQ(result.error.number, c.error);
  }
  // Only the directory case writes to this file. Its being empty shows that a failed read is not
  // taken for the end of an empty input, which would have produced an end record.
  EXPECT_TRUE(read_file(dir / "out").empty());
}

}  // namespace
