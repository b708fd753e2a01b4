// The command end to end: arguments, messages, exit statuses and what is
// left on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include "support.hpp"

namespace {

// "@" in a case's text stands for its temporary directory.
std::string in_dir(std::string text, const temp_dir& dir) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path());
  return text;
}

std::string text_of(int error) { return std::strerror(error); }

// Root ignores file permissions, so permission cases drop to nobody, and
// run a copy of the command that nobody can reach wherever the build is.
std::vector<std::string> as_unprivileged(std::vector<std::string> argv, const temp_dir& dir) {
  if (::geteuid() != 0) return argv;
  write_file(dir / "bin2rec", read_file(argv[0]));
  ::chmod((dir / "bin2rec").c_str(), 0755);
  argv[0] = dir / "bin2rec";
  argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return argv;
}

enum class left { absent, unchanged, empty };

struct failure_case {
  const char* name;
  std::function<void(const temp_dir&)> setup;
  std::vector<std::string> args;
  bool unprivileged;
  std::string message;  // the whole of standard error
  std::string watched;  // a path whose state is checked afterwards
  left state;
};

TEST(Command, FailuresAreReportedAndLeaveNoRecordFile) {
  const auto nothing = [](const temp_dir&) {};
  const auto old_output = [](const temp_dir& dir) { write_file(dir / "out", random_bytes(50, 1)); };
  const std::string usage = "usage: bin2rec INPUT OUTPUT\n";
  // One case to a few lines reads better than one field to a line.
  // clang-format off
  const failure_case cases[] = {
      {"missing input", nothing, {"@/missing", "@/out"}, false,
       "@/missing: " + text_of(ENOENT) + "\n", "@/out", left::absent},
      {"output in a missing directory", nothing, {"@/in", "@/no/out"}, false,
       "@/no/out: " + text_of(ENOENT) + "\n", "@/no", left::absent},
      {"output is a directory", [](const temp_dir& dir) { ::mkdir((dir / "out").c_str(), 0777); },
       {"@/in", "@/out"}, false, "@/out: " + text_of(EISDIR) + "\n", "@/out/x", left::absent},
      {"read-only output", [](const temp_dir& dir) {
         write_file(dir / "out", random_bytes(50, 1));
         ::chmod((dir / "out").c_str(), 0444);
       },
       {"@/in", "@/out"}, true, "@/out: " + text_of(EACCES) + "\n", "@/out", left::unchanged},
      {"unreadable input", [](const temp_dir& dir) { ::chmod((dir / "in").c_str(), 0); },
       {"@/in", "@/out"}, true, "@/in: " + text_of(EACCES) + "\n", "@/out", left::absent},
      {"input is a directory", nothing, {"@", "@/out"}, false,
       "@: " + text_of(EISDIR) + "\n", "@/out", left::empty},
      {"output is full", nothing, {"@/in", "/dev/full"}, false,
       "/dev/full: " + text_of(ENOSPC) + "\n", "@/in", left::unchanged},
      {"same file", nothing, {"@/in", "@/in"}, false, "@/in: same file as @/in\n", "@/in", left::unchanged},
      {"same file through ./", nothing, {"@/in", "@/./in"}, false,
       "@/./in: same file as @/in\n", "@/in", left::unchanged},
      {"same file through a hard link", [](const temp_dir& dir) { ::link((dir / "in").c_str(), (dir / "out").c_str()); },
       {"@/in", "@/out"}, false, "@/out: same file as @/in\n", "@/in", left::unchanged},
      {"same file through a symbolic link", [](const temp_dir& dir) { ::symlink("in", (dir / "out").c_str()); },
       {"@/out", "@/in"}, false, "@/in: same file as @/out\n", "@/in", left::unchanged},
      {"no arguments", nothing, {}, false, usage, "@/in", left::unchanged},
      {"one argument", nothing, {"@/in"}, false, usage, "@/in", left::unchanged},
      {"three arguments", old_output, {"@/in", "@/out", "@/third"}, false, usage, "@/out", left::unchanged},
      {"three arguments create nothing", nothing, {"@/in", "@/out", "@/third"}, false, usage, "@/third", left::absent},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const bytes input = random_bytes(30000, 2);
    write_file(dir / "in", input);
    c.setup(dir);
    const std::string watched = in_dir(c.watched, dir);
    const bytes before = exists(watched) && c.state == left::unchanged ? read_file(watched) : bytes();

    std::vector<std::string> argv{command_path()};
    for (const auto& a : c.args) argv.push_back(in_dir(a, dir));
    const run_result result = run(c.unprivileged ? as_unprivileged(argv, dir) : argv);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, in_dir(c.message, dir));
    EXPECT_EQ(result.out, "");
    switch (c.state) {
      case left::absent:
        EXPECT_FALSE(exists(watched));
        break;
      case left::unchanged:
        EXPECT_EQ(read_file(watched), before);
        break;
      case left::empty:
        EXPECT_TRUE(read_file(watched).empty());
        break;
    }
    ::chmod((dir / "in").c_str(), 0644);
    EXPECT_EQ(read_file(dir / "in"), input) << "the input changed";
  }
}

TEST(Command, ConvertsOverAnyOldOutputAndTakesAnyPath) {
  struct {
    const char* name;
    const char* input;
    const char* output;
    std::size_t old_output;  // bytes in the output before the run, 0 for none
  } const cases[] = {
      {"new output", "in", "out", 0},
      {"longer old output is cut", "in", "out", 100000},
      {"shorter old output grows", "in", "out", 100},
      {"leading dashes are paths", "-in", "--out", 0},
      {"spaces in paths", "my in", "my out", 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const bytes input = random_bytes(25000, 4);
    write_file(dir / c.input, input);
    if (c.old_output > 0) write_file(dir / c.output, random_bytes(c.old_output, 5));
    const run_result result = run({command_path(), dir / c.input, dir / c.output});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir / c.output), expected_record_file(input));
    EXPECT_EQ(read_file(dir / c.input), input);
  }
}

TEST(Command, CreatesTheOutputReadableAndWritableUnderTheUmask) {
  temp_dir dir;
  write_file(dir / "in", bytes{1, 2, 3});
  const run_result result =
      run({"sh", "-c", "umask 027 && exec \"$0\" \"$1\" \"$2\"", command_path(), dir / "in", dir / "out"});
  ASSERT_EQ(result.status, 0);
  struct stat st;
  ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Command, StopsWhenTheReaderOfAFifoOutputLeaves) {
  temp_dir dir;
  write_file(dir / "in", random_bytes(4 << 20, 6));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::thread reader([&] {
    const int fd = ::open((dir / "fifo").c_str(), O_RDONLY);
    unsigned char buffer[100];
    EXPECT_GT(::read(fd, buffer, sizeof buffer), 0);
    ::close(fd);
  });
  // `timeout` tells a hang (124) from the end by SIGPIPE that a pipeline expects.
  const run_result result = run({"timeout", "20", command_path(), dir / "in", dir / "fifo"});
  reader.join();
  EXPECT_EQ(result.status, 128 + SIGPIPE);
}

}  // namespace
