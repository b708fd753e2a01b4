// Helpers shared by the tests: the expected bytes, files and processes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

using bytes = std::vector<unsigned char>;

// What a record file for `input` must hold, built the plain way: one
// record per 10240 input bytes, the last padded with zeros, then the end
// record. Written without the code under test.
bytes expected_record_file(const bytes& input);

// Deterministic pseudo-random contents.
bytes random_bytes(std::size_t size, unsigned seed);

void write_file(const std::string& path, const bytes& contents);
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

struct run_result {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs a program with the given arguments (argv[0] first) and waits for it.
run_result run(const std::vector<std::string>& argv);

// Where the command under test is.
std::string command_path();
