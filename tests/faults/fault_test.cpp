// The commands under injected faults, kills and competing runs, and the
// calls they make: the output is exact, or the failure is reported and no
// end record claims a complete file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support.hpp"

namespace {

// A strict prefix of the expected file that lacks at least its last data
// record and its end record: a failure that claims nothing.
bool is_incomplete_prefix(const bytes& output, const bytes& expected) {
  return output.size() + 10248 + 8 <= expected.size() && std::equal(output.begin(), output.end(), expected.begin());
}

// How a case runs the command.
enum class launch {
  direct,               // with the shim's faults in its environment
  size_limit,           // under `ulimit -f 30`, SIGXFSZ ignored
  size_limit_signaled,  // under `ulimit -f 30`, SIGXFSZ at its default
  signaled_mid_run,     // on a FIFO input held open, signaled once its complete records are out
};

// What the output path holds afterwards: it held an older, longer file
// before every run.
enum class outcome {
  exact,   // the whole of what the command writes
  prefix,  // a prefix of it; of bin2rec's, one without its end record
  old,     // the older file, untouched
};

// How a run under a fault ends.
struct ending {
  int status;           // the exit status, or 128 + the signal that ended the run
  std::string message;  // the whole of standard error; "@" stands for the temporary directory
  outcome left;
  long size;  // the output's exact size where it is known, else -1
};

// A prefix of the data: what rec2bin leaves, which may end inside a record.
bool is_prefix(const bytes& output, const bytes& data) {
  return output.size() <= data.size() && std::equal(output.begin(), output.end(), data.begin());
}

// Checks what a run left at the output against its ending: `whole` is all
// that the command writes, and `allowed_prefix` tells which of its prefixes
// a failure may leave.
void expect_left(const ending& end, const bytes& output, const bytes& whole, const bytes& older,
                 bool (*allowed_prefix)(const bytes& output, const bytes& whole)) {
  switch (end.left) {
    case outcome::exact:
      EXPECT_EQ(output, whole);
      break;
    case outcome::prefix:
      EXPECT_TRUE(allowed_prefix(output, whole)) << "not a prefix it may leave: " << output.size() << " bytes";
      break;
    case outcome::old:
      EXPECT_EQ(output, older);
      break;
  }
  if (end.size >= 0) {
    EXPECT_EQ(static_cast<long>(output.size()), end.size);
  }
}

// The message for a failure on the file `name` in the temporary directory.
std::string failed(const char* name, int error) {
  return std::string("@/") + name + ": " + std::strerror(error) + "\n";
}

// The faults that both commands meet in the steps they share, and how each
// command ends under them.
struct shared_fault {
  const char* name;
  std::vector<std::string> faults;  // the shim's settings
  ending bin2rec, rec2bin;
};

std::vector<shared_fault> shared_faults() {
  const ending whole{0, "", outcome::exact, -1};
  const auto same = [](const char* name, std::vector<std::string> faults, const ending& end) {
    return shared_fault{name, std::move(faults), end, end};
  };
  const auto locking_fails = [](int error) {
    return std::vector<std::string>{"FAULT_FLOCK_ERROR=" + std::to_string(error)};
  };
  const auto only = [](std::vector<std::string> faults, const char* kind) {
    faults.push_back(std::string("FAULT_FLOCK_ONLY=") + kind);
    return faults;
  };
  return {
      same("writes of at most 1 byte", {"FAULT_WRITE_MAX=1"}, whole),
      same("writes of at most 7 bytes", {"FAULT_WRITE_MAX=7"}, whole),
      same("writes of at most 4096 bytes", {"FAULT_WRITE_MAX=4096"}, whole),
      same("every call interrupted once", {"FAULT_EINTR=1"}, whole),
      same("interrupted calls and short writes", {"FAULT_EINTR=1", "FAULT_WRITE_MAX=7"}, whole),
      same("distinct files with one inode number on two devices", {"FAULT_ONE_INODE=1"}, whole),
      // A file system without locks: the run goes on without one.
      same("no locks: ENOLCK", locking_fails(ENOLCK), whole),
      same("no locks: EOPNOTSUPP", locking_fails(EOPNOTSUPP), whole),
      same("no locks: EINVAL", locking_fails(EINVAL), whole),
      // rec2bin locks its RECORDS first.
      {"locking fails otherwise", locking_fails(ENOMEM), {1, failed("out", ENOMEM), outcome::old, -1},
       {1, failed("in.rec", ENOMEM), outcome::old, -1}},
      same("locking the output fails otherwise", only(locking_fails(ENOMEM), "ex"),
           {1, failed("out", ENOMEM), outcome::old, -1}),
      {"a shared lock fails otherwise: bin2rec takes none", only(locking_fails(ENOMEM), "sh"), whole,
       {1, failed("in.rec", ENOMEM), outcome::old, -1}},
      same("emptying the output fails", {"FAULT_FTRUNCATE_EIO=1"}, {1, failed("out", EIO), outcome::old, -1}),
      same("a write that takes nothing", {"FAULT_WRITE_ZERO=1"}, {1, failed("out", ENOSPC), outcome::prefix, 0}),
      same("closing the output fails", {"FAULT_CLOSE_EIO=1"}, {255, failed("out", EIO), outcome::exact, -1}),
  };
}

struct fault_case {
  const char* name;
  launch how;
  std::vector<std::string> environment;  // the shim's settings, for direct runs
  ending end;
  int signal = 0;  // for signaled_mid_run, the signal sent once its complete records are out
};

// The layout and the batch, spelled here as the reference builder spells
// them, never taken from the code under test, whose changed constant must
// fail these tests: 10240 data bytes a record, framed by two 4-byte markers,
// an end record of 8 bytes, and 128 records read and written at a time.
constexpr long record_data = 10240;
constexpr long one_record = 10248;
constexpr long end_record = 8;
constexpr long batch_records = 128;
constexpr long batch_data = batch_records * record_data;
constexpr long one_batch = batch_records * one_record;
constexpr long size_limit = 30 * 512;  // `ulimit -f 30`: inside the second record

// Writes `input` into a FIFO and holds it open until `release` is set, so
// that the command waits for more instead of ending.
void feed_and_hold(const std::string& fifo, const bytes& input, const std::atomic<bool>& release) {
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  for (std::size_t at = 0; fd >= 0 && at < input.size();) {
    const ssize_t put = ::write(fd, input.data() + at, input.size() - at);
    if (put <= 0) break;
    at += static_cast<std::size_t>(put);
  }
  while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (fd >= 0) ::close(fd);
}

long size_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The size of the complete records in `input`: what a run must have on
// disk once it has read them, whether or not more is to come.
long complete_records_size(const bytes& input) {
  return static_cast<long>(input.size()) / record_data * one_record;
}

// Runs the command on a FIFO fed with `input` and held open, waits until
// every complete record of it is on disk, sends `signal`, and returns how
// the command ended. `on_disk` gets the output as it was just before the
// signal.
run_result signal_mid_run(const temp_dir& dir, const bytes& input, int signal, bytes* on_disk = nullptr) {
  const std::string fifo = dir / "in.fifo";
  if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  std::atomic<bool> release{false};
  std::thread feeder(feed_and_hold, fifo, std::cref(input), std::cref(release));
  const process started = start({bin2rec_path(), fifo, dir / "out"});
  // The output was emptied, so it grows to exactly that size; give up
  // after 30 s and signal all the same, for the checks to report what is
  // there.
  for (int waited = 0; size_of(dir / "out") != complete_records_size(input) && waited < 3000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (on_disk) *on_disk = read_file(dir / "out");
  ::kill(started.pid, signal);
  const run_result result = finish(started);
  release = true;
  // Frees a feeder still waiting for a reader to open the FIFO.
  const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  feeder.join();
  ::close(unblock);
  return result;
}

// The environment of a run with the shim preloaded and `faults` set.
std::vector<std::string> with_shim(std::vector<std::string> faults) {
  faults.push_back("LD_PRELOAD=" FAULT_SHIM);
  // Sanitizer runtimes want to come first; the shim has to come first here.
  faults.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return faults;
}

TEST(Faults, EveryFailureOverAnOlderRecordFileLeavesTheExactFileOrAPrefix) {
  // A feeder left writing to a FIFO whose reader is gone gets EPIPE, not death.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string sh_under_limit = "ulimit -f 30; exec \"$0\" \"$1\" \"$2\"";
  const std::string read_error = failed("in", EIO);
  const long after_a_batch = one_batch + 2 * one_record;
  // clang-format off
  std::vector<fault_case> cases = {
      {"read error in the first batch", launch::direct, {"FAULT_READ_EIO_AFTER=25000"},
       {1, read_error, outcome::prefix, 2 * one_record}},
      {"read error in the second batch", launch::direct, {"FAULT_READ_EIO_AFTER=" + std::to_string(batch_data + 20480)},
       {1, read_error, outcome::prefix, after_a_batch}},
      {"file size limit, SIGXFSZ ignored", launch::size_limit, {}, {1, failed("out", EFBIG), outcome::prefix, size_limit}},
      {"file size limit, SIGXFSZ at its default", launch::size_limit_signaled, {},
       {128 + SIGXFSZ, "", outcome::prefix, size_limit}},
      {"SIGINT mid-run", launch::signaled_mid_run, {}, {128 + SIGINT, "", outcome::prefix, after_a_batch}, SIGINT},
      {"SIGTERM mid-run", launch::signaled_mid_run, {}, {128 + SIGTERM, "", outcome::prefix, after_a_batch}, SIGTERM},
      {"SIGKILL mid-run", launch::signaled_mid_run, {}, {128 + SIGKILL, "", outcome::prefix, after_a_batch}, SIGKILL},
  };
  // clang-format on
  for (const shared_fault& shared : shared_faults())
    cases.push_back({shared.name, launch::direct, shared.faults, shared.bin2rec});
  const bytes input = random_bytes(batch_data + 25000, 8);
  const bytes expected = expected_record_file(input);
  const bytes older = expected_record_file(random_bytes(3 * batch_data + 5000, 12));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "in", input);
    write_file(dir / "out", older);
    const std::vector<std::string> environment = with_shim(c.environment);
    run_result result;
    switch (c.how) {
      case launch::direct:
        result = run({bin2rec_path(), dir / "in", dir / "out"}, environment);
        break;
      case launch::size_limit:
        result = run({"sh", "-c", "trap '' XFSZ; " + sh_under_limit, bin2rec_path(), dir / "in", dir / "out"});
        break;
      case launch::size_limit_signaled:
        result = run({"sh", "-c", sh_under_limit, bin2rec_path(), dir / "in", dir / "out"});
        break;
      case launch::signaled_mid_run:
        result = signal_mid_run(dir, input, c.signal);
        break;
    }

    EXPECT_EQ(result.status, c.end.status);
    EXPECT_EQ(result.err, in_dir(c.end.message, dir));
    expect_left(c.end, read_file(dir / "out"), expected, older, is_incomplete_prefix);
    // The input that the command read is as it was: the file, or the FIFO
    // that the signaled runs read.
    if (c.how == launch::signaled_mid_run) {
      struct stat st;
      EXPECT_TRUE(::lstat((dir / "in.fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the input FIFO is gone";
    } else {
      EXPECT_EQ(read_file(dir / "in"), input) << "the input changed";
    }
  }
}

TEST(Faults, ALiveStreamHasEveryCompleteRecordOnDiskAsSoonAsItIsRead) {
  std::signal(SIGPIPE, SIG_IGN);
  // Fewer records than a batch holds, so none waits for the batch to fill.
  const bytes input = random_bytes(3 * record_data, 21);
  const bytes expected = expected_record_file(input);
  temp_dir dir;
  bytes on_disk;
  const run_result result = signal_mid_run(dir, input, SIGTERM, &on_disk);
  const bytes records(expected.begin(), expected.end() - end_record);
  EXPECT_EQ(on_disk, records) << on_disk.size() << " bytes on disk while the stream was open";
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(read_file(dir / "out"), records) << "after SIGTERM";
}

TEST(Faults, EveryMessageIsOneWriteWithItsLineEnd) {
  // The shim brackets each write to standard error, so a message written
  // in pieces shows as several bracketed parts.
  temp_dir dir;
  write_file(dir / "in", random_bytes(30000, 22));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> faults;
    std::string message;
  } cases[] = {
      // Two lines, each a write of its own, as every line is.
      {"usage", {dir / "in"}, {}, "usage: bin2rec [OPTION]... INPUT OUTPUT\n][bin2rec --help for help"},
      {"open failure", {dir / "missing", dir / "out"}, {}, dir / "missing: " + std::strerror(ENOENT)},
      {"read failure", {dir / "in", dir / "out"}, {"FAULT_READ_EIO_AFTER=100"}, dir / "in: " + std::strerror(EIO)},
      {"write failure", {dir / "in", "/dev/full"}, {}, "/dev/full: " + std::string(std::strerror(ENOSPC))},
      {"same file", {dir / "in", dir / "in"}, {}, dir / "in: same file as " + dir / "in"},
      {"locked output",
       {dir / "in", dir / "out"},
       {"FAULT_FLOCK_ERROR=" + std::to_string(EWOULDBLOCK)},
       dir / "out: locked by another process"},
      // 4096 bytes with the line end: as much as a pipe takes in one piece.
      {"a line of PIPE_BUF bytes", {std::string(4075, 'n'), dir / "out"}, {},
       std::string(4075, 'n') + ": " + std::strerror(ENAMETOOLONG)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv{bin2rec_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> faults = c.faults;
    faults.push_back("FAULT_MARK_STDERR=1");
    const run_result result = run(argv, with_shim(faults));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "[" + c.message + "\n]");
  }
}

// A line that standard error takes in pieces, or refuses for now as a full
// non-blocking pipe does, is finished: a name 100,000 bytes long arrives
// whole, with its line end, and every EAGAIN is waited on with poll.
TEST(Faults, ALongMessageIsFinishedThroughShortWritesAndAFullPipe) {
  temp_dir dir;
  const std::string name = dir / std::string(100000, 'n');
  const std::string message = name + ": " + std::strerror(ENAMETOOLONG) + "\n";
  const std::vector<std::string> faults[] = {
      {"FAULT_STDERR_MAX=4096"},
      {"FAULT_STDERR_MAX=1"},
      {"FAULT_STDERR_AGAIN=1"},
      {"FAULT_STDERR_AGAIN=1", "FAULT_STDERR_MAX=65536"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.back());
    for (const std::string& command : {bin2rec_path(), rec2bin_path()}) {
      const run_result result = run({command, name, dir / "out"}, with_shim(f));
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.err == message) << command << " said " << result.err.size() << " bytes, ending "
                                         << result.err.substr(result.err.size() - std::min<std::size_t>(80, result.err.size()));
    }
    // Short lines too.
    const run_result usage = run({rec2bin_path()}, with_shim(f));
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.err, "usage: rec2bin [OPTION]... RECORDS OUTPUT\nrec2bin --help for help\n");
  }
}

TEST(Faults, AnOutputWithNoBytesIsNotEmptiedAgain) {
  // Emptying an empty file costs a flush of the whole output at its close on
  // some file systems; with every ftruncate failing, these runs show that
  // none is made.
  const std::vector<std::string> environment = with_shim({"FAULT_FTRUNCATE_EIO=1"});
  const bytes input = random_bytes(25000, 23);
  for (const bool exists_before : {false, true}) {
    SCOPED_TRACE(exists_before ? "an empty output" : "no output yet");
    temp_dir dir;
    write_file(dir / "in", input);
    if (exists_before) write_file(dir / "out", {});
    const run_result result = run({bin2rec_path(), dir / "in", dir / "out"}, environment);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "out"), expected_record_file(input));
  }
}

TEST(Faults, ASecondRunOnAnOutputInUseIsRefusedAndTheFirstCompletes) {
  std::signal(SIGPIPE, SIG_IGN);
  temp_dir dir;
  const bytes first_input = random_bytes(3 * record_data + 500, 23);
  const bytes second_input = random_bytes(30000, 24);
  write_file(dir / "in", second_input);
  const std::string fifo = dir / "in.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> release{false};
  std::thread feeder(feed_and_hold, fifo, std::cref(first_input), std::cref(release));
  const process first = start({bin2rec_path(), fifo, dir / "out"});
  // The first run holds the output once its complete records are on disk.
  for (int waited = 0; size_of(dir / "out") != complete_records_size(first_input) && waited < 3000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bytes during = read_file(dir / "out");

  const run_result second = finish_without_waiting_for_a_lock(start({bin2rec_path(), dir / "in", dir / "out"}));
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, dir / "out: locked by another process\n");
  EXPECT_EQ(read_file(dir / "out"), during) << "the refused run changed the output";

  release = true;
  const run_result completed = finish(first);
  const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  feeder.join();
  ::close(unblock);
  EXPECT_EQ(static_cast<long>(during.size()), complete_records_size(first_input));
  EXPECT_EQ(completed.status, 0);
  EXPECT_EQ(completed.err, "");
  EXPECT_EQ(read_file(dir / "out"), expected_record_file(first_input));
}

// Writes `input` into the pipe's write end at a steady pace, so that a run
// reading it lasts some 150 ms, until the reader is gone; then closes it.
void feed_at_a_pace(int fd, const bytes& input) {
  constexpr std::size_t piece = 64 * 1024;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    if (::write(fd, input.data() + at, std::min(piece, input.size() - at)) <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  ::close(fd);
}

struct paced_run {
  run_result result;
  std::chrono::steady_clock::duration took;
};

// Runs `command` on a pipe fed at a pace, into `output`; kills it with
// SIGKILL `after` its start, unless it has ended.
paced_run run_paced(const std::string& command, const bytes& input, const std::string& output,
                    std::chrono::steady_clock::duration after = std::chrono::hours(1)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  ::fcntl(ends[0], F_SETFD, 0);
  const auto started_at = std::chrono::steady_clock::now();
  // A run killed while the leak checker of a sanitizer build stops its
  // threads at exit has that checker say so on standard error: the leak
  // check belongs to the run that is not killed.
  const bool killed = after < std::chrono::hours(1);
  const process started = start({command, "/dev/fd/" + std::to_string(ends[0]), output},
                                killed ? std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"}
                                       : std::vector<std::string>{});
  ::close(ends[0]);
  std::thread feeder(feed_at_a_pace, ends[1], std::cref(input));
  if (killed) {
    std::this_thread::sleep_until(started_at + after);
    ::kill(started.pid, SIGKILL);
  }
  const run_result result = finish(started);
  const auto took = std::chrono::steady_clock::now() - started_at;
  feeder.join();
  return {result, took};
}

// SIGKILL at 50 moments spread evenly over a run of each command, from its
// start on. OUTPUT held an older, longer file: each run leaves that file
// whole (killed before emptying it), or a prefix of what the command writes
// (of bin2rec's, the whole file only where the kill came after its last
// write), and the exact output where it ended before the kill.
TEST(Faults, AKillAtAnyMomentLeavesTheOlderFileWholeOrAPrefix) {
  std::signal(SIGPIPE, SIG_IGN);
  const bytes data = random_bytes(3 << 20, 51);
  const struct {
    std::string command;
    bytes input, whole, older;
  } commands[] = {
      {bin2rec_path(), data, expected_record_file(data), expected_record_file(random_bytes(4 << 20, 52))},
      {rec2bin_path(), expected_record_file(data), padded_data(data), random_bytes(4 << 20, 53)},
  };
  constexpr int moments = 50;
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    temp_dir dir;
    const paced_run unkilled = run_paced(c.command, c.input, dir / "whole");
    ASSERT_EQ(unkilled.result.status, 0);
    ASSERT_EQ(read_file(dir / "whole"), c.whole);
    int older = 0, partial = 0, complete = 0;
    for (int moment = 0; moment < moments; ++moment) {
      SCOPED_TRACE("killed at moment " + std::to_string(moment) + " of " + std::to_string(moments));
      write_file(dir / "out", c.older);
      const paced_run killed = run_paced(c.command, c.input, dir / "out", unkilled.took * moment / moments);
      const bytes output = read_file(dir / "out");
      if (killed.result.status == 0) {
        EXPECT_EQ(output, c.whole) << "a run that ended before the kill";
        ++complete;
        continue;
      }
      EXPECT_EQ(killed.result.status, 128 + SIGKILL);
      EXPECT_EQ(killed.result.err, "");
      if (output == c.older) {
        ++older;
      } else {
        EXPECT_TRUE(is_prefix(output, c.whole)) << "neither the older file nor a prefix: " << output.size() << " bytes";
        ++partial;
      }
    }
    std::printf("%s: %d kills left the older file, %d a prefix; %d runs ended first\n", c.command.c_str(), older,
                partial, complete);
  }
}

// The bytes waiting in a pipe, read from its read end.
int waiting_in(int read_end) {
  int count = 0;
  return ::ioctl(read_end, FIONREAD, &count) == 0 ? count : -1;
}

// Both ways between the two commands on one record file: a bin2rec run that
// would rewrite the file that a rec2bin run reads is refused and leaves it
// whole, and a rec2bin run on the file that a bin2rec run writes is refused
// and creates nothing; the first run of each pair completes.
TEST(Faults, ARecordFileBeingReadIsNotRewrittenNorOneBeingWrittenRead) {
  std::signal(SIGPIPE, SIG_IGN);
  temp_dir dir;
  // More than a widened pipe holds, so that rec2bin waits on its output.
  const bytes first_data = random_bytes(3 << 20, 41);
  const bytes first = expected_record_file(first_data);
  write_file(dir / "x.rec", first);
  write_file(dir / "other.bin", random_bytes(30000, 42));
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::fcntl(ends[1], F_SETFD, 0);
  const process reading = start({rec2bin_path(), dir / "x.rec", "/dev/fd/" + std::to_string(ends[1])});
  ::close(ends[1]);
  // Once the pipe holds data, rec2bin is writing, with its lock taken; it
  // waits there for as long as the pipe is not read.
  for (int waited = 0; waiting_in(ends[0]) <= 0 && waited < 3000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const run_result rewrite = finish_without_waiting_for_a_lock(start({bin2rec_path(), dir / "other.bin", dir / "x.rec"}));
  EXPECT_EQ(rewrite.status, 1);
  EXPECT_EQ(rewrite.err, dir / "x.rec: locked by another process\n");
  EXPECT_EQ(read_file(dir / "x.rec"), first) << "the refused bin2rec changed the file being read";
  bytes drained;
  unsigned char piece[65536];
  for (ssize_t got; (got = ::read(ends[0], piece, sizeof piece)) > 0;) drained.insert(drained.end(), piece, piece + got);
  ::close(ends[0]);
  const run_result read_whole = finish(reading);
  EXPECT_EQ(read_whole.status, 0);
  EXPECT_EQ(read_whole.err, "");
  EXPECT_TRUE(drained == padded_data(first_data)) << "rec2bin gave " << drained.size() << " bytes, not the first file's data";

  // bin2rec writing x.rec from a FIFO held open.
  const bytes second_input = random_bytes(3 * record_data + 500, 43);
  const std::string fifo = dir / "in.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> release{false};
  std::thread feeder(feed_and_hold, fifo, std::cref(second_input), std::cref(release));
  const process writing = start({bin2rec_path(), fifo, dir / "x.rec"});
  for (int waited = 0; size_of(dir / "x.rec") != 3 * one_record && waited < 3000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const run_result read_during = finish_without_waiting_for_a_lock(start({rec2bin_path(), dir / "x.rec", dir / "back"}));
  release = true;
  const run_result written = finish(writing);
  const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  feeder.join();
  ::close(unblock);
  EXPECT_EQ(read_during.status, 1);
  EXPECT_EQ(read_during.err, dir / "x.rec: locked by another process\n");
  EXPECT_FALSE(exists(dir / "back")) << "the refused rec2bin created its output";
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(read_file(dir / "x.rec"), expected_record_file(second_input));
}

// The calls that a run makes on its input and output, as the shim counts
// them.
TEST(Faults, AFileToAFileTakesOneReadAndOneWritePerBatch) {
  const int batches = 4;
  const bytes data = random_bytes(batches * batch_data, 13);
  // bin2rec, then rec2bin on what it wrote. One more of each for bin2rec: the
  // read that finds the end, the write of the end record. Two more reads for
  // rec2bin: the one that brings the end record, and the one that finds
  // nothing after it.
  const struct {
    std::string command, input;
    bytes expected;
    int reads, writes;
  } cases[] = {
      {bin2rec_path(), "in", expected_record_file(data), batches + 1, batches + 1},
      {rec2bin_path(), "out", data, batches + 2, batches},
  };
  temp_dir dir;
  write_file(dir / "in", data);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string output = c.input == "in" ? "out" : "back";
    const run_result result =
        run({c.command, dir / c.input, dir / output}, with_shim({"FAULT_COUNT_CALLS=" + dir / "calls"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir / output), c.expected);
    const bytes calls = read_file(dir / "calls");
    EXPECT_EQ(std::string(calls.begin(), calls.end()),
              "reads " + std::to_string(c.reads) + " writes " + std::to_string(c.writes) + "\n");
  }
}

}  // namespace

// rec2bin under faults: the exact data, or the failure reported with what
// came out a prefix of it. The older output is longer than any new one, so
// a file left unemptied shows.
TEST(Faults, Rec2binGivesTheExactDataOrReportsTheFailure) {
  struct rec2bin_case {
    const char* name;
    std::vector<std::string> faults;
    std::size_t cut;  // bytes cut off the end of the sound record file
    ending end;
  };
  const std::string read_error = failed("in.rec", EIO);
  const std::string no_end = "@/in.rec: record 130 at byte 1332240: the file ends with no end record\n";
  const std::string cut_end =
      "@/in.rec: record 130 at byte 1332240: the file ends inside the end record, after 7 of its 8 bytes\n";
  const long all_records = (batch_records + 2) * record_data;
  // clang-format off
  std::vector<rec2bin_case> cases = {
      {"a read error in the second batch", {"FAULT_READ_EIO_AFTER=" + std::to_string(one_batch + 15000)}, 0,
       {1, read_error, outcome::prefix, (batch_records + 1) * record_data}},
      // Reading on after the end record, to see that nothing follows, fails.
      {"a read error after the end record", {"FAULT_READ_EIO_AFTER=" + std::to_string((batch_records + 2) * one_record + 8)},
       0, {1, read_error, outcome::exact, -1}},
      // The first failure decides the status; the close is told all the same.
      {"damage, then closing the output fails", {"FAULT_CLOSE_EIO=1"}, 1,
       {2, cut_end + failed("out", EIO), outcome::prefix, all_records}},
      {"no end record, then closing the output fails", {"FAULT_CLOSE_EIO=1"}, 8,
       {3, no_end + failed("out", EIO), outcome::prefix, all_records}},
  };
  // clang-format on
  for (const shared_fault& shared : shared_faults()) cases.push_back({shared.name, shared.faults, 0, shared.rec2bin});
  const bytes data = random_bytes((batch_records + 2) * record_data, 31);
  const bytes sound = expected_record_file(data);
  const bytes older = random_bytes(5 * batch_data, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const bytes input(sound.begin(), sound.end() - static_cast<std::ptrdiff_t>(c.cut));
    write_file(dir / "in.rec", input);
    write_file(dir / "out", older);
    const run_result result = run({rec2bin_path(), dir / "in.rec", dir / "out"}, with_shim(c.faults));
    EXPECT_EQ(result.status, c.end.status);
    EXPECT_EQ(result.err, in_dir(c.end.message, dir));
    expect_left(c.end, read_file(dir / "out"), data, older, is_prefix);
    EXPECT_EQ(read_file(dir / "in.rec"), input) << "the input changed";
  }
}

// rec2bin --list under faults: short and interrupted writes give the
// whole list, more than the reader's buffer of lines holds; a write that
// takes nothing and a read error are told with status 1, and what OUTPUT
// holds is whole lines of the list, from its start.
TEST(Faults, AListUnderFaultsIsWholeOrEndsAtALine) {
  // Little-endian 4-byte markers: 800 bytes, 30000 empty records, 800.
  bytes file;
  std::string listing;
  for (std::size_t k = 0, at = 0; k < 30002; ++k) {
    const std::size_t length = k == 0 || k == 30001 ? 800 : 0;
    const unsigned char marker[] = {static_cast<unsigned char>(length & 0xff), static_cast<unsigned char>(length >> 8),
                                    0, 0};
    file.insert(file.end(), marker, marker + 4);
    file.insert(file.end(), length, static_cast<unsigned char>(k));
    file.insert(file.end(), marker, marker + 4);
    listing += std::to_string(k) + "\t" + std::to_string(at) + "\t" + std::to_string(length) + "\t1\n";
    at += 8 + length;
  }
  const std::string sound =
      "@/in.rec: 2 records of 800 bytes and 30000 empty records, with little-endian 4-byte markers, "
      "not bin2rec's layout\n";
  const struct {
    const char* name;
    std::vector<std::string> faults;
    int status;
    std::string message;
    bool whole;  // the whole list, or whole lines from its start
  } cases[] = {
      {"writes of at most 7 bytes", {"FAULT_WRITE_MAX=7"}, 4, sound, true},
      {"every call interrupted once", {"FAULT_EINTR=1"}, 4, sound, true},
      {"a write that takes nothing", {"FAULT_WRITE_ZERO=1"}, 1, failed("out", ENOSPC), false},
      {"a read error halfway", {"FAULT_READ_EIO_AFTER=120000"}, 1, failed("in.rec", EIO), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "in.rec", file);
    write_file(dir / "out", random_bytes(listing.size() + 100, 5));
    const run_result result = run({rec2bin_path(), "--list", dir / "in.rec", dir / "out"}, with_shim(c.faults));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, in_dir(c.message, dir));
    const bytes got = read_file(dir / "out");
    const std::string out(got.begin(), got.end());
    if (c.whole) {
      EXPECT_EQ(out, listing);
    } else {
      EXPECT_LT(out.size(), listing.size());
      EXPECT_EQ(out, listing.substr(0, out.size()));
      EXPECT_TRUE(out.empty() || out.back() == '\n') << "the list ends inside a line";
    }
  }
}

namespace {

// What a run of rec2bin left: its ending, and the bytes that OUTPUT got.
struct rec2bin_run {
  run_result result;
  bytes output;
};

// Runs rec2bin under `faults` on `records`, given by name or fed into a
// FIFO, to a regular OUTPUT over `older` or to a FIFO that the test drains
// as it fills (holding it open for reading and writing, so that the run is
// never refused a reader).
rec2bin_run rec2bin_between(const temp_dir& dir, const bytes& records, bool fifo_input, bool fifo_output,
                            const std::vector<std::string>& faults, const bytes& older) {
  std::signal(SIGPIPE, SIG_IGN);  // a feeder whose reader stopped early
  const std::string in = dir / "in.rec", out = dir / "out";
  if (fifo_input ? ::mkfifo(in.c_str(), 0600) != 0 : (write_file(in, records), false))
    throw std::runtime_error("mkfifo failed");
  std::thread feeder;
  std::atomic<bool> fed{false};
  if (fifo_input)
    feeder = std::thread([&] {
      feed_unevenly(::open(in.c_str(), O_WRONLY), records, 5, 300000);
      fed = true;
    });
  rec2bin_run got;
  if (!fifo_output) {
    write_file(out, older);
    got.result = run({rec2bin_path(), in, out}, with_shim(faults));
    got.output = read_file(out);
  } else {
    if (::mkfifo(out.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    const int drain = ::open(out.c_str(), O_RDWR);
    std::atomic<bool> ended{false};
    std::thread reader([&] {
      unsigned char buffer[65536];
      for (;;) {
        pollfd ready = {drain, POLLIN, 0};
        const int n = ::poll(&ready, 1, 20);
        if (n > 0) {
          const ssize_t taken = ::read(drain, buffer, sizeof buffer);
          if (taken > 0) got.output.insert(got.output.end(), buffer, buffer + taken);
        } else if (ended) {
          return;  // the run is over and the FIFO is empty
        }
      }
    });
    got.result = run({rec2bin_path(), in, out}, with_shim(faults));
    ended = true;
    reader.join();
    ::close(drain);
  }
  if (fifo_input) {
    // Frees a feeder still waiting for a reader, or writing to one gone: a
    // reader of its own, drained until the feeder is done, so that a full
    // FIFO never holds it.
    const int unblock = ::open(in.c_str(), O_RDONLY | O_NONBLOCK);
    unsigned char sink[65536];
    while (!fed) {
      pollfd ready = {unblock, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0 && ::read(unblock, sink, sizeof sink) == 0) std::this_thread::yield();
    }
    feeder.join();
    ::close(unblock);
  }
  return got;
}

}  // namespace

// rec2bin on files of other layouts, with records longer than its buffer
// (1.3 MB) among short ones, read by name and from a FIFO, to a regular
// OUTPUT and to a FIFO, under faults: the status and line that the
// reference reader gives, and the exact data; a read error inside a long
// record leaves a regular OUTPUT with the whole records before it; a
// pipe OUTPUT may hold a faulty long record's data that streamed out.
TEST(Faults, Rec2binInOtherLayoutsAndLongRecordsFromAndToPipes) {
  const std::size_t buffer = batch_records * one_record;
  const record_layout be4 = {4, true, false}, le4 = {4, false, false}, le8 = {8, false, false};
  std::vector<bytes> short_records(2000), long_between(3), long_in_parts(2);
  for (std::size_t k = 0; k < short_records.size(); ++k)
    short_records[k] = random_bytes(800, 100 + static_cast<unsigned>(k));
  long_between = {random_bytes(800, 61), random_bytes(3000000, 62), random_bytes(800, 63)};
  long_in_parts = {random_bytes(3000000, 64), random_bytes(800, 65)};
  bytes damaged_long = records_in(le8, long_between);
  damaged_long[8 + 800 + 8 + 8 + 3000000 + 3] ^= 1;  // the long record's closing marker
  const struct {
    const char* name;
    bytes file;
    std::size_t inside_long;  // a byte inside the long record, for a read error
  } files[] = {
      {"2000 records of 800 bytes with big-endian 4-byte markers", records_in(be4, short_records), 800000},
      {"records of 800, 3000000 and 800 bytes with little-endian 8-byte markers", records_in(le8, long_between),
       1500000},
      {"a record of 3000000 bytes in parts of 1000000, then 800, little-endian 4-byte",
       records_in(le4, long_in_parts, 1000000), 1500000},
      {"the long record's closing marker changed", damaged_long, 1500000},
  };
  const std::size_t full_at = 1023 * 800;  // the 1024th record of 800 bytes
  const struct {
    const char* name;
    std::vector<std::string> faults;
  } faults[] = {
      {"no fault", {}},
      {"writes of at most 4096 bytes", {"FAULT_WRITE_MAX=4096"}},
      {"every call interrupted once", {"FAULT_EINTR=1"}},
      {"a write that takes nothing", {"FAULT_WRITE_ZERO=1"}},
      {"a write that takes nothing after 1023 records of 800 bytes",
       {"FAULT_WRITE_ZERO_AFTER=" + std::to_string(full_at)}},
      {"a read error inside the long record", {}},
      {"closing the output fails", {"FAULT_CLOSE_EIO=1"}},
  };
  const bytes older = random_bytes(5 << 20, 66);
  for (const auto& f : files) {
    const reading want = expected_reading(f.file, buffer);
    const int status = want.end == reading::ending::damaged ? 2 : want.end == reading::ending::other_layout ? 4 : 0;
    for (const auto& fault : faults) {
      std::vector<std::string> settings = fault.faults;
      const bool read_error = std::string(fault.name).find("read error") != std::string::npos;
      if (read_error) settings.push_back("FAULT_READ_EIO_AFTER=" + std::to_string(f.inside_long));
      for (const bool fifo_input : {false, true}) {
        for (const bool fifo_output : {false, true}) {
          SCOPED_TRACE(std::string(f.name) + ", " + fault.name + (fifo_input ? ", from a FIFO" : ", by name") +
                       (fifo_output ? ", to a FIFO" : ", to a file") + "; " + describe(want));
          temp_dir dir;
          const rec2bin_run got = rec2bin_between(dir, f.file, fifo_input, fifo_output, settings, older);
          const std::string line = dir / "in.rec: " + want.words + "\n";
          // From a FIFO a faulty long record streams out before its closing
          // marker is seen: a pipe OUTPUT may keep its data, and the writes
          // reach into it, of which all but a buffer's worth go out.
          const std::size_t streamed = fifo_input ? want.streamed_fault.size() : 0;
          bytes reach = want.data;
          if (fifo_input && (fifo_output || got.result.status == 1))
            reach.insert(reach.end(), want.streamed_fault.begin(), want.streamed_fault.end());
          EXPECT_TRUE(is_prefix(got.output, reach)) << "not a prefix of the data: " << got.output.size() << " bytes";
          std::size_t before_error = 0;  // the data of the records read whole before the read error
          for (const auto& record : want.records)
            if (record.first <= f.inside_long) before_error = record.second;
          const bool full_later = fault.faults.size() == 1 && fault.faults[0].rfind("FAULT_WRITE_ZERO_AFTER", 0) == 0;
          const bool reaches_full = want.data.size() > full_at || want.data.size() + streamed > full_at + buffer;
          const bool may_reach_full = want.data.size() + streamed > full_at && got.result.status == 1;
          if (fault.name == std::string("a write that takes nothing") ||
              (full_later && (reaches_full || may_reach_full))) {
            EXPECT_EQ(got.result.status, 1);
            EXPECT_EQ(got.result.err, dir / "out: " + std::strerror(ENOSPC) + "\n");
            EXPECT_EQ(got.output.size(), fault.faults[0] == "FAULT_WRITE_ZERO=1" ? 0 : full_at);
          } else if (read_error && want.fault_seen_at > f.inside_long &&
                     (fifo_input || want.end != reading::ending::damaged)) {
            // By name, a long record's closing marker is read at its
            // offset before its data: the damage comes first there.
            EXPECT_EQ(got.result.status, 1);
            EXPECT_EQ(got.result.err, dir / "in.rec: " + std::strerror(EIO) + "\n");
            // A regular OUTPUT holds whole records, none past the error;
            // a pipe OUTPUT, a prefix of the data.
            const bool whole = std::any_of(want.records.begin(), want.records.end(),
                                           [&](const auto& record) { return record.second == got.output.size(); });
            if (!fifo_output) {
              EXPECT_LE(got.output.size(), before_error);
              EXPECT_TRUE(got.output.empty() || whole) << "OUTPUT not cut back to whole records";
            }
          } else {
            const bool closing_fails = fault.name == std::string("closing the output fails");
            EXPECT_EQ(got.result.status, status);
            EXPECT_EQ(got.result.err, line + (closing_fails ? dir / "out: " + std::strerror(EIO) + "\n" : ""));
            if (fifo_output) {
              EXPECT_GE(got.output.size(), want.data.size());
            } else {
              EXPECT_EQ(got.output, want.data);
            }
          }
        }
      }
    }
  }
}

// rec2bin on records of other layouts under faults, from a file and from a
// FIFO: a read error inside a record longer than the buffer leaves the
// whole records before it; a write that takes nothing is told; a read error
// before the layout is known ends the run at once.
TEST(Faults, Rec2binInOtherLayoutsUnderFaults) {
  std::signal(SIGPIPE, SIG_IGN);
  const record_layout little = {4, false, false}, big = {4, true, false};
  const std::vector<bytes> with_long = {random_bytes(800, 41), random_bytes(3000000, 42), random_bytes(800, 43)};
  std::vector<bytes> short_ones;
  for (unsigned i = 0; i < 2000; ++i) short_ones.push_back(random_bytes(800, 100 + i));
  bytes all_short;
  for (const bytes& r : short_ones) all_short.insert(all_short.end(), r.begin(), r.end());
  // Big-endian markers of 800: little-endian ones would hold 537 MB, so
  // that the bytes leave the layout open until the buffer is full.
  const std::vector<bytes> open_long = {random_bytes(800, 44), random_bytes(800, 45)};
  const struct {
    const char* name;
    bytes file;
    bool from_fifo;
    std::vector<std::string> faults;
    int status;
    const char* failing;  // the file that the message names
    int error;
    bytes output;
    long most_reads;  // each brought bytes, or failed
  } cases[] = {
      {"a read error inside a long record, from a file",
       records_in(little, with_long),
       false,
       {"FAULT_READ_EIO_AFTER=1500000"},
       1,
       "in.rec",
       EIO,
       with_long[0],
       3},
      {"a read error inside a long record, from a FIFO",
       records_in(little, with_long),
       true,
       {"FAULT_READ_EIO_AFTER=1500000"},
       1,
       "fifo",
       EIO,
       with_long[0],
       1 + 1500000 / 4096},
      {"a write that takes nothing, 2000 records of 800 bytes",
       records_in(little, short_ones),
       false,
       {"FAULT_WRITE_ZERO=1"},
       1,
       "out",
       ENOSPC,
       {},
       1},
      // The FIFO's first read brings the first 1000 bytes, in one piece as
      // they were written; the next one fails.
      {"a read error before the layout is known, from a FIFO",
       records_in(big, open_long),
       true,
       {"FAULT_READ_EIO_AFTER=1000"},
       1,
       "fifo",
       EIO,
       {},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "in.rec", c.file);
    write_file(dir / "out", random_bytes(c.file.size() + 10000, 7));
    std::thread feeder;
    std::string input = dir / "in.rec";
    if (c.from_fifo) {
      input = dir / "fifo";
      ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
      feeder = std::thread([&] {
        const int fd = ::open(input.c_str(), O_WRONLY);
        for (std::size_t at = 0; at < c.file.size();) {
          const ssize_t put = ::write(fd, c.file.data() + at, c.file.size() - at);
          if (put <= 0) break;
          at += static_cast<std::size_t>(put);
        }
        ::close(fd);
      });
    }
    std::vector<std::string> faults = c.faults;
    faults.push_back("FAULT_COUNT_CALLS=" + dir / "calls");
    // Under a limit of CPU time, so that a run that spins on a failing read
    // ends in seconds.
    const run_result result =
        run({"sh", "-c", "ulimit -t 10; exec \"$0\" \"$@\"", rec2bin_path(), input, dir / "out"}, with_shim(faults));
    if (feeder.joinable()) feeder.join();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, in_dir(failed(c.failing, c.error), dir));
    EXPECT_EQ(read_file(dir / "out"), c.output);
    // A run that read on after the error would count more, or never end.
    const bytes calls = read_file(dir / "calls");
    const long reads = std::atol(std::string(calls.begin(), calls.end()).substr(6).c_str());
    EXPECT_LE(reads, c.most_reads) << std::string(calls.begin(), calls.end());
  }
}

// rec2bin's reads at an offset, of a regular file's markers ahead, failing,
// and read errors followed by a write or a cut back that fails (an empty
// OUTPUT needs no emptying first, so that the cut back is the first call
// to fail): the read error came first and is what the run reports, with
// the sound records before it out where the writes take them.
TEST(Faults, Rec2binTellsAReadErrorAtAnOffsetOrBeforeAFailedCutBack) {
  const std::vector<bytes> records = {random_bytes(800, 46), random_bytes(800, 47), random_bytes(3000000, 48),
                                      random_bytes(800, 49)};
  const bytes first_two = [&] {
    bytes out = records[0];
    out.insert(out.end(), records[1].begin(), records[1].end());
    return out;
  }();
  const struct {
    const char* name;
    std::vector<std::string> faults;
    bool output_known;  // OUTPUT ends as `output`
    bytes output;
  } cases[] = {
      {"the first read ahead, for the layout, fails", {"FAULT_PREAD_EIO_AFTER=0"}, true, {}},
      // The layout is told from the first read ahead, of 64 KiB.
      {"the read of a long record's closing marker fails", {"FAULT_PREAD_EIO_AFTER=65536"}, true, first_two},
      {"a read error inside a long record, then the cut back fails",
       {"FAULT_READ_EIO_AFTER=2000000", "FAULT_FTRUNCATE_EIO=1"},
       false,
       {}},
      {"the read of a long record's closing marker fails, then the write of the records before it",
       {"FAULT_PREAD_EIO_AFTER=65536", "FAULT_WRITE_ZERO=1"},
       true,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "in.rec", records_in({4, false, false}, records));
    write_file(dir / "out", bytes());
    const run_result result = run({rec2bin_path(), dir / "in.rec", dir / "out"}, with_shim(c.faults));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, in_dir(failed("in.rec", EIO), dir));
    if (c.output_known) {
      EXPECT_EQ(read_file(dir / "out"), c.output);
    }
  }
}
