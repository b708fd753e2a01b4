/*
 * Runs the programs under test and collects what they leave, beside helpers for files, pipes and
 * scratch folders. start spawns a program with its output sent to two scratch files and returns
 * their paths with the pid. The finishing functions reap that pid, then read and unlink the files,
 * so a started process must be finished once and not again. Set-up failures throw
 * std::runtime_error, while a program's own failure comes back in run_result.
 */
#include "support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

void write_file(const std::string& path, const bytes& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

bytes read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// `largest` must be at least 1, as the distribution needs its low end no higher than its high end.
// The last piece is cut to what is left: with 10 bytes to go, a draw of 64 writes 10.
void feed_unevenly(int fd, const bytes& input, unsigned seed, std::size_t largest) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<std::size_t> piece(1, largest);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t n = std::min(piece(generator), input.size() - at);
    const ssize_t put = ::write(fd, input.data() + at, n);
    if (put <= 0) break;
    // A write may take fewer than `n` bytes, so the position moves by what was taken and the next
    // piece starts there.
    at += static_cast<std::size_t>(put);
  }
  ::close(fd);
}

// The read end is drained on a thread of its own while `write` runs, since a pipe holds a limited
// amount and a writer that fills it would block for good.
bytes through_a_pipe(const std::function<void(int write_end)>& write) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  bytes received;
  std::thread reader([&] {
    unsigned char buffer[4096];
    ssize_t got;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) received.insert(received.end(), buffer, buffer + got);
    ::close(ends[0]);
  });
  write(ends[1]);
  ::close(ends[1]);
  // The read loop ends at end of file, which comes only once the write end is closed, so joining
  // before that close would hang. The join also puts the thread's last insert before the return of
  // `received`.
  reader.join();
  return received;
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

namespace fs = std::filesystem;

std::string temporary_folder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return base && *base ? base : "/tmp";
}

// Removes a tree, each folder first opened up to its owner, so that what a
// test made unreadable or read-only goes too. Returns false when some of
// it stays.
bool remove_tree(const fs::path& path) {
  std::error_code error;
  bool removed = true;
  // symlink_status looks at the link itself, so a link to a folder is removed as a link and what
  // it points to is left alone.
  if (fs::symlink_status(path, error).type() == fs::file_type::directory) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    // The names are gathered first, so that nothing is removed from a folder while it is being
    // iterated.
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      children.push_back(it->path());
    // The call stands before `&&`, so one child that stays does not keep its siblings from being
    // removed.
    for (const auto& child : children) removed = remove_tree(child) && removed;
  }
  return fs::remove(path, error) && removed;
}

std::string slurp_and_remove(const std::string& path) {
  const bytes contents = read_file(path);
  ::unlink(path.c_str());
  return std::string(contents.begin(), contents.end());
}

// This process's environment with the "NAME=value" settings in place of
// any of the same names.
std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
  std::vector<std::string> result;
  // The name keeps its "=", so a setting "A=1" replaces "A=2" but not "AB=2".
  const auto name_of = [](const std::string& setting) { return setting.substr(0, setting.find('=') + 1); };
  for (char** entry = environ; *entry; ++entry) {
    const std::string current = *entry;
    const bool replaced = std::any_of(settings.begin(), settings.end(),
                                      [&](const std::string& setting) { return name_of(setting) == name_of(current); });
    if (!replaced) result.push_back(current);
  }
  result.insert(result.end(), settings.begin(), settings.end());
  return result;
}

// The pointers refer into `strings`, which must outlive them unchanged; the closing null is how
// argv and the environment end.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

temp_dir::temp_dir() {
  std::string pattern = temporary_folder() + "/bin2rec-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in `pattern` and gives the folder mode 0700, hence
  // the chmod after it, which the umask does not narrow.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  ::chmod(pattern.c_str(), 0777);
  path_ = pattern;
}

temp_dir::~temp_dir() {
  if (!remove_tree(path_)) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
}

std::string in_dir(std::string text, const temp_dir& dir) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path());
  return text;
}

process start(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::string out_path = temporary_folder() + "/bin2rec-out-XXXXXX";
  std::string err_path = temporary_folder() + "/bin2rec-err-XXXXXX";
  // Close-on-exec, so that only the copies on 1 and 2 reach the program.
  const int out = ::mkostemp(out_path.data(), O_CLOEXEC);
  const int err = ::mkostemp(err_path.data(), O_CLOEXEC);
  if (out < 0 || err < 0) throw std::runtime_error("mkostemp failed");

  posix_spawn_file_actions_t files;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&files, out, 1);
  ::posix_spawn_file_actions_adddup2(&files, err, 2);
  // As from an interactive shell, whatever the test process ignores or blocks.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  // Ignored signals and the signal mask survive exec, so without this a SIGALRM blocked in the
  // test process would also disable the two-minute limit.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGALRM}) sigaddset(&defaults, signal);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // Through alarm_exec, whose alarm the program keeps: a program that
  // hangs is ended by SIGALRM after two minutes.
  std::vector<std::string> args{ALARM_EXEC, "120"};
  args.insert(args.end(), argv.begin(), argv.end());
  std::vector<std::string> settings = environment_with(environment);
  std::vector<char*> arg_pointers = pointers_to(args);
  std::vector<char*> setting_pointers = pointers_to(settings);
  std::fflush(nullptr);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, ALARM_EXEC, &files, &attributes, arg_pointers.data(), setting_pointers.data());
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&files);
  ::close(out);
  ::close(err);
  // posix_spawn returns its error number rather than setting errno. It is checked only after the
  // cleanup, so the descriptors are closed on failure too.
  if (error != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(error));
  return {pid, out_path, err_path};
}

namespace {

run_result ended(const process& started, int status) {
  run_result result;
  // A program ended by SIGKILL (9) gives 137, as a shell reports it.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp_and_remove(started.out_path);
  result.err = slurp_and_remove(started.err_path);
  return result;
}

// True while `pid` waits for a lock: /proc/locks lists each blocked request
// as "N: -> FLOCK ADVISORY WRITE PID ...".
bool waits_for_lock(int pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, access, holder;
    // A held lock has no arrow, so its second word is the kind, such as "FLOCK", and it does not
    // match. Where /proc/locks cannot be opened, the loop reads nothing and the answer is false.
    if (words >> number >> arrow >> kind >> advisory >> access >> holder && arrow == "->" &&
        holder == std::to_string(pid))
      return true;
  }
  return false;
}

}  // namespace

run_result finish(const process& started) {
  int status = 0;
  ::waitpid(started.pid, &status, 0);
  return ended(started, status);
}

run_result finish_without_waiting_for_a_lock(const process& started) {
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the program runs. The exit is looked for before the lock, so a
    // program that has already ended is reported with its own status.
    if (::waitpid(started.pid, &status, WNOHANG) == started.pid) return ended(started, status);
    if (waits_for_lock(started.pid)) {
      ::kill(started.pid, SIGKILL);
      // The killed program still has to be reaped, and its output so far is kept.
      run_result result = finish(started);
      result.err += "(killed: it waited for a lock that another process holds)\n";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

run_result run(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  return finish(start(argv, environment));
}

// BIN2REC in the environment takes the place of the path built in.
std::string bin2rec_path() {
  const char* path = std::getenv("BIN2REC");
  return path ? path : BIN2REC_COMMAND;
}

std::string rec2bin_path() {
  const char* path = std::getenv("REC2BIN");
  return path ? path : REC2BIN_COMMAND;
}
