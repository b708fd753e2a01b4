// Helpers shared by the tests: the expected bytes, files and processes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "reference.hpp"

void write_file(const std::string& path, const bytes& contents);

// Writes `input` to `fd` in pieces of 1 to `largest` bytes, sizes drawn
// from `seed`, then closes it; stops early where the reader has gone.
void feed_unevenly(int fd, const bytes& input, unsigned seed, std::size_t largest);

// Gives `write` the write end of a pipe, which it must not close, and
// returns all that came out of the read end.
bytes through_a_pipe(const std::function<void(int write_end)>& write);
bytes read_file(const std::string& path);
bool exists(const std::string& path);

// A fresh directory, removed with its contents at the end of the scope.
// Open to every user, so that runs as an unprivileged user can use it.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// `text` with each "@" in it, which a case's table writes for its
// temporary directory, replaced by `dir`'s path.
std::string in_dir(std::string text, const temp_dir& dir);

struct run_result {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// A program started in the background; its output goes to scratch files in
// TMPDIR (or /tmp).
struct process {
  int pid;
  std::string out_path, err_path;
};

// Starts a program with the given arguments (argv[0] first), with
// "NAME=value" settings added to its environment. A program that hangs is
// ended by SIGALRM after two minutes, so a hang fails its test rather than
// stalling the suite.
process start(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// Waits for a started program to end.
run_result finish(const process& started);

// Waits for a started program to end, as finish does, for a run that must
// refuse a lock held elsewhere, not wait on it: one that waits (its request
// blocked in /proc/locks) is ended by SIGKILL at once, and its standard
// error gets a line that says so.
run_result finish_without_waiting_for_a_lock(const process& started);

// Starts a program and waits for it.
run_result run(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// Where the commands under test are: bin2rec, and rec2bin.
std::string bin2rec_path();
std::string rec2bin_path();
