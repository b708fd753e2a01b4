// The command under injected faults and with odd inputs and outputs: the
// record file is exact, or the failure is reported and no end record
// claims a complete file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "convert.hpp"
#include "support.hpp"

namespace {

// A strict prefix of the expected file that lacks at least its last data
// record and its end record: a failure that claims nothing.
bool is_incomplete_prefix(const bytes& output, const bytes& expected) {
  return output.size() + 10248 + 8 <= expected.size() && std::equal(output.begin(), output.end(), expected.begin());
}

struct fault_case {
  const char* name;
  std::vector<std::string> environment;
  int status;
  const char* failing;  // "in", "out" or nullptr: the path the message names
  int error;
  bool exact;  // the output is the whole record file
};

TEST(Faults, InjectedFaultsGiveTheExactFileOrAReportedFailure) {
  const std::string shim = "LD_PRELOAD=" FAULT_SHIM;
  // Sanitizer runtimes want to come first; the shim has to come first here.
  const std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  const fault_case cases[] = {
      {"writes of at most 1 byte", {"FAULT_WRITE_MAX=1"}, 0, nullptr, 0, true},
      {"writes of at most 7 bytes", {"FAULT_WRITE_MAX=7"}, 0, nullptr, 0, true},
      {"writes of at most 4096 bytes", {"FAULT_WRITE_MAX=4096"}, 0, nullptr, 0, true},
      {"every call interrupted once", {"FAULT_EINTR=1"}, 0, nullptr, 0, true},
      {"interrupted calls and short writes", {"FAULT_EINTR=1", "FAULT_WRITE_MAX=7"}, 0, nullptr, 0, true},
      {"closing the output fails", {"FAULT_CLOSE_EIO=1"}, 255, "out", EIO, true},
      {"read error in the first batch", {"FAULT_READ_EIO_AFTER=20480"}, 1, "in", EIO, false},
      {"read error after a batch", {"FAULT_READ_EIO_AFTER=" + std::to_string(batch_data + 20480)}, 1, "in", EIO, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const bytes input = random_bytes(batch_data + 25000, 8);
    write_file(dir / "in", input);
    std::vector<std::string> environment = c.environment;
    environment.push_back(shim);
    environment.push_back(asan);
    const run_result result = run({command_path(), dir / "in", dir / "out"}, environment);

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.failing ? dir / c.failing + ": " + std::strerror(c.error) + "\n" : "");
    const bytes output = read_file(dir / "out");
    if (c.exact) {
      EXPECT_EQ(output, expected_record_file(input));
    } else {
      EXPECT_TRUE(is_incomplete_prefix(output, expected_record_file(input))) << output.size() << " bytes";
    }
    EXPECT_EQ(read_file(dir / "in"), input);
  }
}

TEST(Faults, FileSizeLimitDuringTheSecondRecordIsReported) {
  temp_dir dir;
  const bytes input = random_bytes(30000, 9);
  write_file(dir / "in", input);
  // 30 blocks of 512 bytes end the file inside the second record.
  const run_result result = run(
      {"sh", "-c", "trap '' XFSZ; ulimit -f 30; exec \"$0\" \"$1\" \"$2\"", command_path(), dir / "in", dir / "out"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, dir / "out" + ": " + std::strerror(EFBIG) + "\n");
  const bytes output = read_file(dir / "out");
  EXPECT_EQ(output.size(), 30u * 512);
  EXPECT_TRUE(is_incomplete_prefix(output, expected_record_file(input)));
  EXPECT_EQ(read_file(dir / "in"), input);
}

TEST(Faults, OddInputsAndOutputs) {
  temp_dir dir;
  const bytes input = random_bytes(batch_data + 777, 10);
  write_file(dir / "in", input);
  const std::string sh_command = "exec \"$0\" \"$@\"";

  // /dev/zero cut off by a reader, through standard input.
  const std::size_t zeros = 3000000;
  run_result result = run({"sh", "-c", "head -c " + std::to_string(zeros) + " /dev/zero | \"$0\" /dev/stdin \"$1\"",
                           command_path(), dir / "from-zero"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir / "from-zero"), expected_record_file(bytes(zeros, 0)));

  // A FIFO output read by another process.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  result = run({"sh", "-c", "cat \"$2\" > \"$3\" & \"$0\" \"$1\" \"$2\"; status=$?; wait; exit $status", command_path(),
                dir / "in", dir / "fifo", dir / "from-fifo"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir / "from-fifo"), expected_record_file(input));

  // Standard output as a pipe, and /dev/null.
  result = run({"sh", "-c", "\"$0\" \"$1\" /dev/stdout | cat > \"$2\"", command_path(), dir / "in", dir / "from-pipe"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir / "from-pipe"), expected_record_file(input));
  result = run({command_path(), dir / "in", "/dev/null"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "in"), input);
}

}  // namespace
