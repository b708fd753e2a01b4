#include "support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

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

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/bin2rec-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  ::chmod(pattern.c_str(), 0777);
  path_ = pattern;
}

temp_dir::~temp_dir() {
  // Undo permission changes made by a test so that everything can go.
  const std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
}

namespace {

std::string slurp_and_remove(const std::string& path) {
  const bytes contents = read_file(path);
  ::unlink(path.c_str());
  return std::string(contents.begin(), contents.end());
}

}  // namespace

process start(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  char out_path[] = "/tmp/bin2rec-out-XXXXXX";
  char err_path[] = "/tmp/bin2rec-err-XXXXXX";
  const int out = ::mkstemp(out_path);
  const int err = ::mkstemp(err_path);
  if (out < 0 || err < 0) throw std::runtime_error("mkstemp failed");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, 1);
    ::dup2(err, 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    for (const auto& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // As from an interactive shell, whatever the test process ignores.
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE, SIGXFSZ}) std::signal(signal, SIG_DFL);
    ::alarm(120);  // kept across exec
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  return {pid, out_path, err_path};
}

run_result finish(const process& started) {
  int status = 0;
  ::waitpid(started.pid, &status, 0);
  run_result result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp_and_remove(started.out_path);
  result.err = slurp_and_remove(started.err_path);
  return result;
}

run_result run(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  return finish(start(argv, environment));
}

std::string command_path() {
  const char* path = std::getenv("BIN2REC");
  return path ? path : BIN2REC_COMMAND;
}

std::string rec2bin_path() {
  const char* path = std::getenv("REC2BIN");
  return path ? path : REC2BIN_COMMAND;
}
