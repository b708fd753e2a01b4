// The POSIX entry point. The shell has expanded any patterns already: what
// arrives is what was typed.
#include <cstring>

#include "command.hpp"
#include "text.hpp"

namespace {

// The program's folder, a page's path in it or under the prefix, and the
// two lines that --help composes of them.
constexpr std::size_t path_room = 4096;
char folder[path_room];
char page[path_room + 64];
char read_with[escaped_byte_room * sizeof page + 16];
char without_man[escaped_byte_room * sizeof page + 16];

bool readable(const char* path) {
  const int fd = platform::open_input(path, false);
  if (fd < 0) return false;
  platform::close(fd);
  return true;
}

// Names the page of `name` in the installed tree that `folder` is in:
// BIN2REC_PAGES_FROM_PROGRAMS leads from the programs' folder to the pages'.
void installed_page(const char* name) {
  const char* down = BIN2REC_PAGES_FROM_PROGRAMS;
  for (; std::strncmp(down, "../", 3) == 0; down += 3) {
    char* const last = std::strrchr(folder, '/');
    if (!last) break;
    *last = '\0';
  }
  text(page, sizeof page) << folder << "/" << down << "/" << name << ".1.gz";
}

// Where the manual is: run from its build folder, the page beside the
// program, which man -l and mandoc read by its path; installed, the page
// under the prefix that the program is in (a package's, a tarball's, that of
// cmake --install), or under the build's own prefix where the program's
// folder holds none. A minimal Debian has no man, even with mandoc
// installed: the second line says how to read the page without it.
manual_place manual_of(const command& run) {
  const as_path shown_page = {page, platform::message_encoding()};
  bool found = platform::program_folder(folder, sizeof folder);
  if (found) {
    text(page, sizeof page) << folder << "/" << run.name << ".1";
    if (readable(page)) {
      text(read_with, sizeof read_with) << "man -l " << shown_page;
      text(without_man, sizeof without_man) << "mandoc " << shown_page << " | less";
      return {read_with, without_man};
    }
    installed_page(run.name);
    found = readable(page);
  }
  if (!found) text(page, sizeof page) << BIN2REC_INSTALLED_PAGES "/" << run.name << ".1.gz";
  text(read_with, sizeof read_with) << "man " << run.name;
  text(without_man, sizeof without_man) << "mandoc " << shown_page << " | less, or man -l " << shown_page
                                        << " after installing man-db";
  return {read_with, without_man};
}

exit_status start(int argc, char** argv) {
  if (!platform::open_standard_descriptors()) {
    report(platform::null_device, platform::last_error());
    return exit_status::trouble;
  }
  if (argc == 2) return only_argument(this_command, argv[1], manual_of(this_command));
  settings chosen;
  const int first = operands_start(
      this_command, argc, [argv](int i) { return argv[i]; }, chosen);
  if (first == wrong_count) return usage(this_command);
  if (first == 0) return exit_status::trouble;
  return run_command(this_command, argv[first], argv[first + 1], chosen);
}

}  // namespace

int main(int argc, char** argv) { return static_cast<int>(start(argc, argv)); }
