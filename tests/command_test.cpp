// The command end to end: arguments, messages, exit statuses and what is
// left on disk.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#include "support.hpp"

namespace {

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

// The names in a directory, to see that a failure created nothing.
std::set<std::string> names_in(const std::string& path) {
  std::set<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) throw std::runtime_error("cannot list " + path);
  while (const dirent* entry = ::readdir(dir)) names.insert(entry->d_name);
  ::closedir(dir);
  return names;
}

// Who runs the command in a case: the test's user, or one without its rights.
enum class runner { self, unprivileged };
// What stands at @/out before a run: nothing, or an older file that must
// stay as it was.
enum class before { nothing, older_file };

struct failure_case {
  const char* name;
  std::function<void(const temp_dir&)> setup;
  std::vector<std::string> args;
  runner run_by;
  std::string message;  // the whole of standard error
  before at_output;
};

// Both commands, which share every step before and after the conversion;
// rec2bin reads a record file.
struct tool {
  std::string path;
  std::string usage;
  bytes (*input_from)(const bytes& data);
};

bytes as_is(const bytes& data) { return data; }

std::vector<tool> both_commands() {
  return {
      {bin2rec_path(), "usage: bin2rec [OPTION]... INPUT OUTPUT\nbin2rec --help for help\n", as_is},
      {rec2bin_path(), "usage: rec2bin [OPTION]... RECORDS OUTPUT\nrec2bin --help for help\n", expected_record_file}};
}

// Each case of a table, run with each command.
template <typename cases_type>
auto each_with_both_commands(const cases_type& cases) {
  using case_type = std::decay_t<decltype(cases[0])>;
  std::vector<std::pair<tool, case_type>> runs;
  for (const tool& command : both_commands())
    for (const auto& c : cases) runs.emplace_back(command, c);
  return runs;
}

TEST(Command, FailuresAreReportedAndTouchNothing) {
  for (const tool& command : both_commands()) {
    SCOPED_TRACE(command.path);
    const auto nothing = [](const temp_dir&) {};
    const std::string usage = command.usage;
    // One case to a few lines reads better than one field to a line.
    // clang-format off
  const failure_case cases[] = {
      {"missing input", nothing, {"@/missing", "@/out"}, runner::self, "@/missing: " + text_of(ENOENT) + "\n", before::nothing},
      {"missing input, older output", nothing, {"@/missing", "@/out"}, runner::self,
       "@/missing: " + text_of(ENOENT) + "\n", before::older_file},
      {"output in a missing directory", nothing, {"@/in", "@/no/out"}, runner::self, "@/no/out: " + text_of(ENOENT) + "\n",
       before::nothing},
      {"output is a directory", [](const temp_dir& dir) { ::mkdir((dir / "out").c_str(), 0777); },
       {"@/in", "@/out"}, runner::self, "@/out: " + text_of(EISDIR) + "\n", before::nothing},
      {"read-only output", [](const temp_dir& dir) { ::chmod((dir / "out").c_str(), 0444); },
       {"@/in", "@/out"}, runner::unprivileged, "@/out: " + text_of(EACCES) + "\n", before::older_file},
      {"unreadable input", [](const temp_dir& dir) { ::chmod((dir / "in").c_str(), 0); },
       {"@/in", "@/out"}, runner::unprivileged, "@/in: " + text_of(EACCES) + "\n", before::older_file},
      {"input is a directory", nothing, {"@", "@/out"}, runner::self, "@: " + text_of(EISDIR) + "\n", before::nothing},
      {"input is a directory, older output", nothing, {"@", "@/out"}, runner::self, "@: " + text_of(EISDIR) + "\n", before::older_file},
      {"output is full", nothing, {"@/in", "/dev/full"}, runner::self, "/dev/full: " + text_of(ENOSPC) + "\n", before::nothing},
      {"same file", nothing, {"@/in", "@/in"}, runner::self, "@/in: same file as @/in\n", before::nothing},
      {"same file through ./", nothing, {"@/in", "@/./in"}, runner::self, "@/./in: same file as @/in\n", before::nothing},
      {"same file through a hard link", [](const temp_dir& dir) { ASSERT_EQ(::link((dir / "in").c_str(), (dir / "ln").c_str()), 0); },
       {"@/in", "@/ln"}, runner::self, "@/ln: same file as @/in\n", before::nothing},
      {"same file through a symbolic link", [](const temp_dir& dir) { ASSERT_EQ(::symlink("in", (dir / "ln").c_str()), 0); },
       {"@/ln", "@/in"}, runner::self, "@/in: same file as @/ln\n", before::nothing},
      {"no arguments", nothing, {}, runner::self, usage, before::older_file},
      {"one argument", nothing, {"@/in"}, runner::self, usage, before::older_file},
      {"three arguments", nothing, {"@/in", "@/out", "@/third"}, runner::self, usage, before::older_file},
  };
    // clang-format on
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      temp_dir dir;
      const bytes input = command.input_from(random_bytes(30000, 2));
      write_file(dir / "in", input);
      const bytes older = random_bytes(50, 1);
      if (c.at_output == before::older_file) write_file(dir / "out", older);
      c.setup(dir);
      std::vector<std::string> argv{command.path};
      for (const auto& a : c.args) argv.push_back(in_dir(a, dir));
      if (c.run_by == runner::unprivileged) argv = as_unprivileged(argv, dir);
      const std::set<std::string> names = names_in(dir.path());

      const run_result result = run(argv);

      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, in_dir(c.message, dir));
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(names_in(dir.path()), names) << "a file was created or removed";
      if (c.at_output == before::older_file) {
        EXPECT_EQ(read_file(dir / "out"), older) << "the older output changed";
      }
      ::chmod((dir / "in").c_str(), 0644);
      EXPECT_EQ(read_file(dir / "in"), input) << "the input changed";
    }
  }
}

// A name's bytes as a message shows them: controls, text-direction and
// invisible characters and bytes of no character as \xHH, a backslash
// doubled, everything else as it is.
TEST(Command, MessagesShowEveryNameOnOneLineWithNoControlCharacter) {
  const struct {
    const char* name;
    std::string path;   // the last part of the path, as its bytes
    std::string shown;  // as the message shows it
  } names[] = {
      {"a newline forging a second message", "a\nb.rec: record 0 at byte 0: fake",
       "a\\x0ab.rec: record 0 at byte 0: fake"},
      {"an ESC sequence setting the title", "\033]0;title\007.rec", "\\x1b]0;title\\x07.rec"},
      {"ESC sequences erasing a line and hiding the rest", "z\033[1A\033[2K\r\033[8m.rec",
       "z\\x1b[1A\\x1b[2K\\x0d\\x1b[8m.rec"},
      {"C0 controls at both ends and DEL", "\x01" "a\tb\x1f\x7f", "\\x01" "a\\x09b\\x1f\\x7f"},
      {"C1 controls in UTF-8", "\xc2\x80\xc2\x9b" "2J\xc2\x9f", "\\xc2\\x80\\xc2\\x9b" "2J\\xc2\\x9f"},
      {"stray bytes 0x80-0x9F", "\x80\x9b" "2J\x9f.rec", "\\x80\\x9b" "2J\\x9f.rec"},
      {"text-direction controls", "\xe2\x80\xaa\xe2\x80\xae" "cod.exe\xe2\x81\xa6\xe2\x81\xa9",
       "\\xe2\\x80\\xaa\\xe2\\x80\\xae" "cod.exe\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
      {"neighbours of the text-direction controls stand", "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xb0",
       "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xb0"},
      {"a soft hyphen and a Hangul filler, which show as nothing", "da\xc2\xad" "t\xe3\x85\xa4" "a.rec",
       "da\\xc2\\xad" "t\\xe3\\x85\\xa4" "a.rec"},
      {"a Persian name's non-joiner and an emoji's joiner stand",
       "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x85-\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
       "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x85-\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb"},
      {"a line separator and a zero-width space", "a\xe2\x80\xa8" "b\xe2\x80\x8b.rec",
       "a\\xe2\\x80\\xa8" "b\\xe2\\x80\\x8b.rec"},
      {"an unpaired surrogate, no character in UTF-8", "\xed\xa0\x80.rec", "\\xed\\xa0\\x80.rec"},
      {"CJK, accents and a no-break space stand", "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf caf\xc3\xa9\xc2\xa0.rec",
       "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf caf\xc3\xa9\xc2\xa0.rec"},
      {"backslashes doubled, so that a literal \\x0a is no line break", "C:\\data\\x0a.rec",
       "C:\\\\data\\\\x0a.rec"},
      {"bytes of no character, each escaped", "\xff\xc2\x41\x85\xc3\n\xf4\x90\x80\x80",
       "\\xff\\xc2\x41\\x85\\xc3\\x0a\\xf4\\x90\\x80\\x80"},
  };
  // In a UTF-8 locale, whatever LANG says.
  const std::vector<std::string> utf8{"LC_ALL=C.UTF-8"};
  for (const tool& command : both_commands()) {
    for (const auto& n : names) {
      SCOPED_TRACE(command.path + ": " + n.name);
      temp_dir dir;
      // A missing input, and a record file with no end record: its message
      // comes from the conversion.
      run_result result = run({command.path, dir / n.path, dir / "out"}, utf8);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, dir / n.shown + ": " + text_of(ENOENT) + "\n");
      write_file(dir / n.path, command.input_from(random_bytes(100, 3)));
      result = run({command.path, dir / n.path, dir / n.path}, utf8);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, dir / n.shown + ": same file as " + dir / n.shown + "\n");
    }
    SCOPED_TRACE(command.path + ": an empty name");
    const run_result result = run({command.path, "", "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "'': " + text_of(ENOENT) + "\n");
  }
  temp_dir dir;
  const std::string name = "z\033[2K\r.rec";
  bytes no_end_record = expected_record_file(random_bytes(10240, 5));
  no_end_record.resize(10248);
  write_file(dir / name, no_end_record);
  const run_result result = run({rec2bin_path(), dir / name, dir / "out"}, utf8);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, dir / "z\\x1b[2K\\x0d.rec: record 1 at byte 10248: the file ends with no end record\n");
}

// Where the locale's character set is not UTF-8, or the locale cannot be
// loaded, a terminal may take any byte past ASCII for a control: 9B is CSI
// and 85 NEL in 8 bits, inside U+201B (E2 80 9B) and U+0105 (C4 85). Every
// such byte is escaped; in a UTF-8 locale those characters stand.
TEST(Command, InALocaleOfOneByteACharacterEveryBytePastAsciiIsEscaped) {
  // How a locale's messages show a name: past ASCII byte by byte, or as
  // the UTF-8 characters it holds.
  enum class shown_in { bytes, utf8 };
  const std::string csi = "\xe2\x80\x9b", csi_shown = "\\xe2\\x80\\x9b";
  const struct {
    const char* name;
    std::string path, shown, in_utf8;
  } names[] = {
      {"CSI sequences erasing the line and hiding the rest", "x" + csi + "1G" + csi + "2Kfake" + csi + "8m",
       "x" + csi_shown + "1G" + csi_shown + "2Kfake" + csi_shown + "8m",
       "x" + csi + "1G" + csi + "2Kfake" + csi + "8m"},
      {"NEL splitting the line", "a\xc4\x85NEXT", "a\\xc4\\x85NEXT", "a\xc4\x85NEXT"},
      {"Latin-1 bytes and a CJK name", "caf\xe9-\xe6\x97\xa5", "caf\\xe9-\\xe6\\x97\\xa5",
       "caf\\xe9-\xe6\x97\xa5"},
  };
  const struct {
    const char* what;
    std::vector<std::string> environment;
    shown_in names;
  } locales[] = {
      {"LC_ALL=C", {"LC_ALL=C"}, shown_in::bytes},
      {"LC_ALL=POSIX", {"LC_ALL=POSIX"}, shown_in::bytes},
      {"LC_CTYPE=C under LANG=C.UTF-8", {"LC_ALL=", "LANG=C.UTF-8", "LC_CTYPE=C"}, shown_in::bytes},
      {"a locale that cannot be loaded", {"LC_ALL=xx_XX.UTF-8"}, shown_in::bytes},
      {"LANG=C.UTF-8", {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"}, shown_in::utf8},
      {"LC_CTYPE=C.UTF-8 under LANG=C", {"LC_ALL=", "LANG=C", "LC_CTYPE=C.UTF-8"}, shown_in::utf8},
  };
  for (const auto& l : locales) {
    for (const auto& n : names) {
      SCOPED_TRACE(std::string(l.what) + ": " + n.name);
      temp_dir dir;
      const run_result result = run({rec2bin_path(), dir / n.path, dir / "out"}, l.environment);
      EXPECT_EQ(result.status, 1);
      // In UTF-8 the Latin-1 byte, which begins no character, is escaped too.
      EXPECT_EQ(result.err, dir / (l.names == shown_in::utf8 ? n.in_utf8 : n.shown) + ": " + text_of(ENOENT) + "\n");
    }
  }
}

// The folder that holds `path`, as the system names it, links resolved.
std::string canonical_folder_of(const std::string& path) {
  char* const resolved = ::realpath(path.c_str(), nullptr);
  std::string folder = resolved ? resolved : "";
  std::free(resolved);
  return folder.substr(0, folder.rfind('/'));
}

// The last two lines of --help name the page where it is: beside the
// program run from its build folder (beside the file, not the link it was
// called by), in the installed tree that the program is in, and under the
// build's prefix where the program's folder holds no page.
TEST(Command, HelpNamesTheManualPageWhereItIs) {
  for (const std::string name : {"bin2rec", "rec2bin"}) {
    SCOPED_TRACE(name);
    const std::string built = name == "bin2rec" ? bin2rec_path() : rec2bin_path();
    const auto manual_lines = [](const std::string& program) {
      const std::string out = run({program, "--help"}).out;
      std::size_t at = out.rfind("Its manual: ");
      return at == std::string::npos ? out : out.substr(at);
    };
    temp_dir dir;
    ASSERT_EQ(::symlink(built.c_str(), (dir / "linked").c_str()), 0);
    const std::string beside = canonical_folder_of(built) + "/" + name + ".1";
    EXPECT_EQ(manual_lines(dir / "linked"),
              "Its manual: man -l " + beside + "\nWithout man: mandoc " + beside + " | less\n");

    ::mkdir((dir / "tree").c_str(), 0755);
    ::mkdir((dir / "tree/bin").c_str(), 0755);
    for (const char* folder : {"tree/share", "tree/share/man", "tree/share/man/man1"})
      ::mkdir((dir / folder).c_str(), 0755);
    write_file((dir / "tree/bin/" + name), read_file(built));
    ::chmod(((dir / "tree/bin/" + name)).c_str(), 0755);
    write_file((dir / "tree/share/man/man1/" + name + ".1.gz"), bytes{0x1f, 0x8b});
    const std::string installed = canonical_folder_of((dir / "tree/share/man/man1/" + name + ".1.gz")) + "/" + name + ".1.gz";
    EXPECT_EQ(manual_lines((dir / "tree/bin/" + name)),
              "Its manual: man " + name + "\nWithout man: mandoc " + installed + " | less, or man -l " + installed +
                  " after installing man-db\n");

    ::remove(((dir / "tree/share/man/man1/" + name + ".1.gz")).c_str());
    const std::string prefix_page = std::string(BIN2REC_INSTALLED_PAGES) + "/" + name + ".1.gz";
    EXPECT_EQ(manual_lines((dir / "tree/bin/" + name)),
              "Its manual: man " + name + "\nWithout man: mandoc " + prefix_page + " | less, or man -l " +
                  prefix_page + " after installing man-db\n");

    // A tree whose folder's name holds a backslash and a newline: every
    // path in the lines shows them escaped, installed and beside the
    // program.
    const std::string odd = "odd\\tree\nhere", odd_shown = "odd\\\\tree\\x0ahere";
    for (const char* folder : {"", "/bin", "/share", "/share/man", "/share/man/man1"})
      ::mkdir((dir / (odd + folder)).c_str(), 0755);
    const std::string program = dir / (odd + "/bin/" + name);
    write_file(program, read_file(built));
    ::chmod(program.c_str(), 0755);
    write_file(dir / (odd + "/share/man/man1/" + name + ".1.gz"), bytes{0x1f, 0x8b});
    const std::string root = canonical_folder_of(dir / "tree/bin/" + name);
    const std::string shown_root = root.substr(0, root.size() - std::string("tree/bin").size()) + odd_shown;
    const std::string shown_installed = shown_root + "/share/man/man1/" + name + ".1.gz";
    EXPECT_EQ(manual_lines(program), "Its manual: man " + name + "\nWithout man: mandoc " + shown_installed +
                                         " | less, or man -l " + shown_installed + " after installing man-db\n");
    write_file(program + ".1", bytes{'.'});
    const std::string shown_beside = shown_root + "/bin/" + name + ".1";
    EXPECT_EQ(manual_lines(program),
              "Its manual: man -l " + shown_beside + "\nWithout man: mandoc " + shown_beside + " | less\n");
  }
}

// --help and --version alone are answered on standard output; beside
// another argument each is a path, as every argument that starts with a
// dash is.
TEST(Command, HelpAndVersionAreAnsweredOnStandardOutput) {
  const bytes license = read_file(LICENSE_FILE);
  const std::string text(license.begin(), license.end());
  const std::size_t at = text.find("Copyright ");
  ASSERT_NE(at, std::string::npos);
  const std::string copyright = text.substr(at, text.find('\n', at) - at);
  // What --help says, line by line: bin2rec lists only the statuses it can
  // end with.
  const std::string trouble = "  1    a wrong argument count, or a file that cannot be used, read or written\n";
  const std::string close_failed = " 255   only the close of OUTPUT failed\n";
  const struct {
    std::string path, name, help;
  } commands[] = {
      {bin2rec_path(), "bin2rec",
       "usage: bin2rec [OPTION]... INPUT OUTPUT\n"
       "Writes the bytes of INPUT to OUTPUT as a record file: records of 10240 bytes\n"
       "(the last padded with zeros), each between two 4-byte little-endian length\n"
       "markers, then an empty end record, the layout in which a Fortran program\n"
       "reads a sequential unformatted file. The options write the layout of a\n"
       "program built otherwise (gfortran's -fconvert=big-endian, -frecord-marker=8,\n"
       "another record length); only bin2rec's own layout has the end record.\n"
       "\n"
       "Options, in a call of more than two arguments, before INPUT and OUTPUT:\n"
       "  --big-endian          big-endian markers (gfortran's -fconvert=big-endian)\n"
       "  --record-marker=4|8   markers of 4 bytes (the default) or 8 (-frecord-marker=8)\n"
       "  --record-length=N     records of N bytes, 1 to 2^63-1 (10240 by default)\n"
       "  --no-end-record       no end record after the records of bin2rec's own layout\n"
       "  --                    ends the options, before operands that begin with a dash\n"
       "\n"
       "Exit status:\n"
       "  0    OUTPUT holds all of INPUT as records\n" +
           trouble + close_failed +
           "\n"},
      {rec2bin_path(), "rec2bin",
       "usage: rec2bin [OPTION]... RECORDS OUTPUT\n"
       "Checks the record file RECORDS, a sequential unformatted file of records\n"
       "each between two length markers: bin2rec's layout (4-byte little-endian\n"
       "markers, 10240-byte records, an empty end record) or any other (4- or 8-byte\n"
       "markers, either byte order, records of any length), and writes the data of\n"
       "its records to OUTPUT. With --list, OUTPUT gets a line per record instead:\n"
       "its number from 0, the offset of its leading marker, its data length and its\n"
       "number of parts, between tabs.\n"
       "\n"
       "Options, in a call of more than two arguments, before RECORDS and OUTPUT:\n"
       "  --list                a line per record in OUTPUT in place of the data\n"
       "  --                    ends the options, before operands that begin with a dash\n"
       "\n"
       "Exit status:\n"
       "  0    RECORDS is sound, and all of its data, or its list, is in OUTPUT\n" +
           trouble +
           "  2    RECORDS is damaged\n"
           "  3    RECORDS holds sound records, all written, but no end record\n"
           "  4    RECORDS is a sound file of another layout, all of its data written\n" +
           close_failed +
           "\n"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    const std::string usage = c.help.substr(0, c.help.find('\n'));
    run_result result = run({c.path, "--help"});
    EXPECT_EQ(result.status, 0);
    // Run from the build folder, the page beside the program.
    const std::string beside = canonical_folder_of(c.path) + "/" + c.name + ".1";
    EXPECT_EQ(result.out, c.help + "Its manual: man -l " + beside + "\nWithout man: mandoc " + beside + " | less\n");
    EXPECT_EQ(result.err, "");
    result = run({c.path, "--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.name + " " + BIN2REC_VERSION + "\n" + copyright + "\nMIT License\n");
    EXPECT_EQ(result.err, "");
    for (const char* other : {"-h", "--HELP", "--help=x"}) {
      result = run({c.path, other});
      EXPECT_EQ(result.status, 1) << other;
      EXPECT_EQ(result.err, usage + "\n" + c.name + " --help for help\n") << other;
      EXPECT_EQ(result.out, "") << other;
    }
    temp_dir dir;
    result = run({c.path, "--help", dir / "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "--help: " + text_of(ENOENT) + "\n");
    EXPECT_FALSE(exists(dir / "out"));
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
      {"longer old output is replaced", "in", "out", 100000},
      {"shorter old output grows", "in", "out", 100},
      {"leading dashes are paths", "-in", "--out", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const bytes input = random_bytes(25000, 4);
    write_file(dir / c.input, input);
    if (c.old_output > 0) write_file(dir / c.output, random_bytes(c.old_output, 5));
    const run_result result = run({bin2rec_path(), dir / c.input, dir / c.output});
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
      run({"sh", "-c", "umask 000 && exec \"$0\" \"$1\" \"$2\"", bin2rec_path(), dir / "in", dir / "out"});
  ASSERT_EQ(result.status, 0);
  struct stat st;
  ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
  // Under 000 the file has exactly the permission asked for.
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

// Another process holds a lock on the output all through the run, as the
// flock(1) wrapper that scripts use to keep jobs apart does: here the test.
TEST(Command, AnOutputLockedByAnotherProcessIsLeftAlone) {
  const struct {
    const char* name;
    const char* output;  // "@" stands for the temporary directory
    int status;
    std::string message;
    std::string rec2bin_message;  // where rec2bin, which locks its RECORDS too, says otherwise
  } cases[] = {
      {"a regular output is refused", "@/out", 1, "@/out: locked by another process\n", ""},
      {"a device is written as it comes", "/dev/null", 0, "", ""},
      // Checked before the output's lock, whoever holds one on the input;
      // rec2bin's lock on its RECORDS comes first.
      {"the same file as the input", "@/in", 1, "@/in: same file as @/in\n", "@/in: locked by another process\n"},
  };
  for (const auto& [command, c] : each_with_both_commands(cases)) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(command.path);
    temp_dir dir;
    const bytes input = command.input_from(random_bytes(30000, 2));
    write_file(dir / "in", input);
    const std::string output = in_dir(c.output, dir);
    // The output named keeps its bytes: an older file, or the input itself.
    const bool older_file = output == dir / "out";
    const bytes older = random_bytes(50, 1);
    if (older_file) write_file(output, older);

    // Held here, on a descriptor the command does not inherit: a command
    // that waited for the lock would wait for ever on one it held itself.
    const int holder = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const run_result result = finish_without_waiting_for_a_lock(start({command.path, dir / "in", output}));
    ::close(holder);

    EXPECT_EQ(result.status, c.status);
    const bool rec2bin_differs = command.path == rec2bin_path() && !c.rec2bin_message.empty();
    EXPECT_EQ(result.err, in_dir(rec2bin_differs ? c.rec2bin_message : c.message, dir));
    if (older_file) {
      EXPECT_EQ(read_file(output), older) << "the locked output changed";
    }
    EXPECT_EQ(read_file(dir / "in"), input) << "the input changed";
  }
}

// rec2bin holds a shared lock on a regular RECORDS, which an exclusive one
// (bin2rec's on its OUTPUT, a script's `flock -x`) refuses and another
// reader's shares; bin2rec's lock refuses an OUTPUT that a reader holds.
// The test holds each lock itself.
TEST(Command, ARecordFileIsNeverReadAndWrittenAtOnce) {
  const bytes data = random_bytes(30000, 2);
  // The held file as rec2bin's RECORDS, or as bin2rec's OUTPUT.
  enum class held_as { records, output };
  const struct {
    const char* name;
    held_as role;
    int held;          // the lock that the test holds on it
    const char* path;  // the held file's name
    int status;
    std::string message;  // "@" stands for the temporary directory
  } cases[] = {
      {"RECORDS that a writer holds", held_as::records, LOCK_EX, "held.rec", 1, "@/held.rec: locked by another process\n"},
      {"RECORDS that another reader holds", held_as::records, LOCK_SH, "held.rec", 0, ""},
      {"an OUTPUT that a reader holds", held_as::output, LOCK_SH, "held.rec", 1, "@/held.rec: locked by another process\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const bytes held = expected_record_file(random_bytes(25000, 7));
    write_file(dir / c.path, held);
    write_file(dir / "data", data);
    const int holder = ::open((dir / c.path).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, c.held), 0);
    const std::vector<std::string> argv = c.role == held_as::records ? std::vector<std::string>{rec2bin_path(), dir / c.path, dir / "out"}
                                                    : std::vector<std::string>{bin2rec_path(), dir / "data", dir / c.path};
    const std::set<std::string> names = names_in(dir.path());
    const run_result result = finish_without_waiting_for_a_lock(start(argv));
    ::close(holder);

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, in_dir(c.message, dir));
    EXPECT_EQ(read_file(dir / c.path), held) << "the held file changed";
    if (c.status != 0) {
      EXPECT_EQ(names_in(dir.path()), names) << "a refused run created a file";
    } else {
      EXPECT_EQ(read_file(dir / "out"), padded_data(random_bytes(25000, 7)));
    }
  }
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
  const run_result result = run({"timeout", "20", bin2rec_path(), dir / "in", dir / "fifo"});
  reader.join();
  EXPECT_EQ(result.status, 128 + SIGPIPE);
}

// A pipe passed to the child as /dev/fd/N, with the other end kept from it,
// so that it sees the end of the input when the test closes its own.
struct passed_pipe {
  int ends[2];
  explicit passed_pipe(int passed) {
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    ::fcntl(ends[passed], F_SETFD, 0);
  }
  ~passed_pipe() {
    for (const int fd : ends)
      if (fd >= 0) ::close(fd);
  }
  std::string path(int end) const { return "/dev/fd/" + std::to_string(ends[end]); }
};

// Pipes and FIFOs at either end, and /dev/null, give the record file that
// a regular file does.
TEST(Command, PipesFifosAndDevNullAtEitherEndConvertAsFilesDo) {
  temp_dir dir;
  const bytes input = random_bytes(1400000, 10);  // past the first batch of reads
  write_file(dir / "in", input);

  // Bytes that differ through a pipe, so that a misplaced one shows: as cat
  // writes them, and as tar does after a part of a record (a header of
  // 5000 bytes, then 10240-byte blocks).
  const bytes piped = random_bytes(3000000, 11);
  write_file(dir / "piped", piped);
  run_result result =
      run({"sh", "-c", "cat \"$1\" | \"$0\" /dev/stdin \"$2\"", bin2rec_path(), dir / "piped", dir / "from-cat"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir / "from-cat"), expected_record_file(piped));
  result = run({"sh", "-c",
                "{ head -c 5000 \"$1\" && tail -c +5001 \"$1\" | dd bs=10240 status=none; } | \"$0\" /dev/stdin \"$2\"",
                bin2rec_path(), dir / "piped", dir / "from-blocks"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir / "from-blocks"), expected_record_file(piped));

  // A FIFO output read by another process.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  result = run({"sh", "-c", "cat \"$2\" > \"$3\" & \"$0\" \"$1\" \"$2\"; status=$?; wait; exit $status", bin2rec_path(),
                dir / "in", dir / "fifo", dir / "from-fifo"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir / "from-fifo"), expected_record_file(input));

  // Standard output as a pipe, and /dev/null.
  result = run({"sh", "-c", "\"$0\" \"$1\" /dev/stdout | cat > \"$2\"", bin2rec_path(), dir / "in", dir / "from-pipe"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir / "from-pipe"), expected_record_file(input));
  result = run({bin2rec_path(), dir / "in", "/dev/null"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir / "in"), input);
}

TEST(Command, PipesAtEitherEndAreWidenedToAMebibyte) {
  for (const tool& command : both_commands()) {
    SCOPED_TRACE(command.path);
    temp_dir dir;
    const bytes input = command.input_from(bytes{1, 2, 3});
    write_file(dir / "in", input);
    {
      passed_pipe in(0);
      ASSERT_EQ(::write(in.ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
      ::close(in.ends[1]);
      in.ends[1] = -1;
      EXPECT_EQ(run({command.path, in.path(0), dir / "out"}).status, 0);
      EXPECT_EQ(::fcntl(in.ends[0], F_GETPIPE_SZ), 1 << 20) << "the input pipe";
    }
    passed_pipe out(1);
    EXPECT_EQ(run({command.path, dir / "in", out.path(1)}).status, 0);
    EXPECT_EQ(::fcntl(out.ends[0], F_GETPIPE_SZ), 1 << 20) << "the output pipe";
  }
}

// Started with standard descriptors closed, the command must not take one of
// them for a file and write a message into it.
TEST(Command, ClosedStandardDescriptorsNeverReceiveAFile) {
  for (const tool& command : both_commands()) {
    SCOPED_TRACE(command.path);
    temp_dir dir;
    const bytes input = command.input_from(random_bytes(30000, 2));
    write_file(dir / "in", input);
    const bytes older = random_bytes(50, 1);
    write_file(dir / "out", older);
    const std::string closing_0_and_2 = "exec \"$0\" \"$1\" \"$2\" 0<&- 2>&-";

    // Refused as the same file: the message must not land in the input.
    EXPECT_EQ(run({"sh", "-c", closing_0_and_2, command.path, dir / "in", dir / "in"}).status, 1);
    EXPECT_EQ(read_file(dir / "in"), input) << "a message landed in the input";

    // Refused while another process holds the lock: nor in the locked file.
    const int holder = ::open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const run_result locked =
        finish_without_waiting_for_a_lock(start({"sh", "-c", closing_0_and_2, command.path, dir / "in", dir / "out"}));
    ::close(holder);
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(read_file(dir / "out"), older) << "a message landed in the locked output";

    // With all three closed, the run converts exactly.
    const run_result all_closed =
        run({"sh", "-c", "exec \"$0\" \"$1\" \"$2\" 0<&- 1>&- 2>&-", command.path, dir / "in", dir / "out"});
    EXPECT_EQ(all_closed.status, 0);
    const bytes data = random_bytes(30000, 2);
    EXPECT_EQ(read_file(dir / "out"), command.path == bin2rec_path() ? expected_record_file(data) : padded_data(data));
  }
}

// Standard error on a non-blocking pipe that fills before its reader comes:
// a 100,029-byte message arrives whole, with its line end.
TEST(Command, ALongMessageOnAFullNonBlockingPipeArrivesWhole) {
  const std::string name = std::string(100008, 'n');
  const std::string message = name + ": " + text_of(ENAMETOOLONG) + "\n";
  ASSERT_EQ(message.size(), 100029u);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  posix_spawn_file_actions_t files;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_adddup2(&files, ends[1], 2);
  std::vector<std::string> argv{"timeout", "20", rec2bin_path(), name, "out"};
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(::posix_spawnp(&pid, "timeout", &files, nullptr, pointers.data(), environ), 0);
  ::posix_spawn_file_actions_destroy(&files);
  ::close(ends[1]);
  // The pipe full, so that the command meets EAGAIN before any read.
  const int room = ::fcntl(ends[0], F_GETPIPE_SZ);
  for (int waited = 0, held = 0; ::ioctl(ends[0], FIONREAD, &held) == 0 && held < room && waited < 2000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string arrived;
  char piece[4096];
  for (ssize_t got; (got = ::read(ends[0], piece, sizeof piece)) > 0;) arrived.append(piece, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
  EXPECT_TRUE(arrived == message) << arrived.size() << " bytes arrived";
}

// A message that cannot be written is dropped: the run ends at once with
// its status, rather than try for ever.
TEST(Command, StandardErrorOnAFullDeviceEndsTheRunWithItsStatus) {
  for (const tool& command : both_commands()) {
    SCOPED_TRACE(command.path);
    temp_dir dir;
    // `timeout` tells a hang (124) from the run's own status.
    const run_result result = run({"timeout", "10", "sh", "-c", "exec \"$0\" \"$1\" \"$2\" 2>/dev/full", command.path,
                                   dir / "missing", dir / "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(exists(dir / "out"));
  }
}

// Reading and writing one file is refused where it does harm, and lets a
// character device serve both ways, as cat does.
TEST(Command, TheSameFileIsRefusedOnlyWhereItDoesHarm) {
  temp_dir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Held open both ways here, so that the command's opens do not wait.
  const int held = ::open((dir / "fifo").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // A run that took it for two files would wait on it for ever.
  const run_result fifo = run({"timeout", "20", bin2rec_path(), dir / "fifo", dir / "fifo"});
  ::close(held);
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.err, dir / "fifo" + ": same file as " + dir / "fifo" + "\n");

  const run_result null = run({bin2rec_path(), "/dev/null", "/dev/null"});
  EXPECT_EQ(null.status, 0);
  EXPECT_EQ(null.err, "");
}

// A block device as both files, where the writes would run ahead of the
// reads: a loop device, where this system lets the test attach one.
TEST(Command, ABlockDeviceAsBothFilesIsRefused) {
  temp_dir dir;
  write_file(dir / "image", bytes(1 << 20, 0));
  const run_result attached = run({"losetup", "--find", "--show", dir / "image"});
  if (attached.status != 0)
    GTEST_SKIP() << "no loop device could be attached: " << attached.err.substr(0, attached.err.find('\n'));
  const std::string device = attached.out.substr(0, attached.out.find('\n'));
  for (const tool& command : both_commands()) {
    SCOPED_TRACE(command.path);
    const run_result block = run({command.path, device, device});
    EXPECT_EQ(block.status, 1);
    EXPECT_EQ(block.err, device + ": same file as " + device + "\n");
  }
  run({"losetup", "--detach", device});
}

// Without /dev/null, a closed standard descriptor cannot be filled: the run
// stops before it opens anything. /dev is hidden in a mount namespace of the
// run's own, where the system allows one.
TEST(Command, WithoutDevNullAClosedStandardDescriptorStopsTheRun) {
  if (run({"unshare", "--mount", "true"}).status != 0) GTEST_SKIP() << "no mount namespace for the test";
  const std::string message = "/dev/null: " + text_of(ENOENT) + "\n";
  const struct {
    const char* closing;
    std::string err;
  } cases[] = {
      {"0<&-", message},
      {"1>&-", message},
      // The message has nowhere to go: the status and the missing output
      // tell that the run stopped.
      {"2>&-", ""},
  };
  for (const tool& command : both_commands()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(command.path + " " + c.closing);
      temp_dir dir;
      write_file(dir / "in", command.input_from(random_bytes(30000, 2)));
      const run_result result = run({"unshare", "--mount", "sh", "-c",
                                     std::string("mount -t tmpfs none /dev && exec \"$0\" \"$1\" \"$2\" ") + c.closing,
                                     command.path, dir / "in", dir / "out"});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, c.err);
      EXPECT_FALSE(exists(dir / "out")) << "the output was opened";
    }
  }
}

// Runs `argv` in `dir`, so that its paths may be relative and begin with a
// dash.
run_result run_in(const temp_dir& dir, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path()});
  return run(argv);
}

constexpr std::size_t most = 9223372036854775807u;

// Options choose the layout; a call of two arguments is two paths, and so
// is every argument after "--".
TEST(Options, ChooseTheLayoutAndLeaveEveryTwoArgumentCallTwoPaths) {
  const bytes input = random_bytes(25000, 8);
  const bytes own = expected_record_file(input);
  // rec2bin's --list: a line per record of `own`.
  const std::string listing = "0\t0\t10240\t1\n1\t10248\t10240\t1\n2\t20496\t10240\t1\n";
  const bytes listed(listing.begin(), listing.end());
  const bytes padded = padded_data(input);
  // One case to a line or two reads better than one field to a line.
  // clang-format off
  const struct {
    bool rec2bin;  // else bin2rec
    const char* name;
    std::vector<std::string> args;
    const char* input;   // the file that holds `input`, or for rec2bin `own`, in the case's folder
    const char* output;  // the file to compare
    bytes expected;
  } cases[] = {
      {false, "big-endian 800-byte records", {"--big-endian", "--record-length=800", "in", "out"}, "in", "out",
       records_of(input, 4, true, 800, false)},
      {false, "8-byte markers", {"--record-marker=8", "in", "out"}, "in", "out", records_of(input, 8, false, 10240, false)},
      {false, "8-byte big-endian 1-byte records", {"--record-length=1", "--record-marker=8", "--big-endian", "in", "out"},
       "in", "out", records_of(input, 8, true, 1, false)},
      {false, "the default layout spelled out has its end record", {"--record-length=10240", "--record-marker=4", "in", "out"},
       "in", "out", own},
      {false, "--no-end-record", {"--no-end-record", "in", "out"}, "in", "out", records_of(input, 4, false, 10240, false)},
      {false, "--no-end-record in another layout changes nothing", {"--no-end-record", "--big-endian", "in", "out"}, "in",
       "out", records_of(input, 4, true, 10240, false)},
      {false, "two arguments: an input named as an option", {"--big-endian", "-out"}, "--big-endian", "-out", own},
      {false, "two arguments: \"--\" is the input", {"--", "out"}, "--", "out", own},
      {false, "after \"--\", paths that begin with a dash", {"--", "-in", "--out"}, "-in", "--out", own},
      {false, "an option, then \"--\"", {"--record-length=80", "--", "-in", "-out"}, "-in", "-out",
       records_of(input, 4, false, 80, false)},
      {false, "a lone dash is a path", {"--record-marker=4", "-", "out"}, "-", "out", own},
      {true, "--list", {"--list", "in", "out"}, "in", "out", listed},
      {true, "two arguments: a record file named --list", {"--list", "out"}, "--list", "out", padded},
      {true, "--list, then \"--\" and paths that begin with a dash", {"--list", "--", "-in", "-out"}, "-in", "-out",
       listed},
      {true, "after \"--\", a record file named --list", {"--", "--list", "out"}, "--list", "out", padded},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / c.input, c.rec2bin ? own : input);
    std::vector<std::string> argv{c.rec2bin ? rec2bin_path() : bin2rec_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const run_result result = run_in(dir, argv);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / c.output), c.expected);
  }
  // The largest record length is taken: an empty input makes an empty file.
  temp_dir dir;
  write_file(dir / "empty", {});
  const run_result result = run_in(dir, {bin2rec_path(), "--record-length=" + std::to_string(most), "empty", "out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(exists(dir / "out") && read_file(dir / "out").empty());
}

// Every refused call says why on one line, then the usage, and opens
// nothing: no output is created, and an older one keeps its bytes.
TEST(Options, EachRefusalNamesTheArgumentAndTouchesNothing) {
  const std::string usage = "usage: bin2rec [OPTION]... INPUT OUTPUT\nbin2rec --help for help\n";
  const std::string length = ": not a record length from 1 to 9223372036854775807\n";
  // One case to a line or two reads better than one field to a line.
  // clang-format off
  const struct {
    std::vector<std::string> args;
    std::string said;  // the line before the usage
  } cases[] = {
      {{"--little-endian", "in", "out"}, "bin2rec: --little-endian: unknown option\n"},
      {{"-b", "in", "out"}, "bin2rec: -b: unknown option\n"},
      {{"--big", "in", "out"}, "bin2rec: --big: unknown option\n"},
      {{"--help", "in", "out"}, "bin2rec: --help: stands alone, without other arguments\n"},
      {{"--version", "--", "in", "out"}, "bin2rec: --version: stands alone, without other arguments\n"},
      {{"--record-length", "800", "in", "out"}, "bin2rec: --record-length: needs a value, as in --record-length=N\n"},
      {{"--record-marker", "in", "out"}, "bin2rec: --record-marker: needs a value, as in --record-marker=4|8\n"},
      {{"--record-length=", "in", "out"}, "bin2rec: --record-length=" + length},
      {{"--record-length=0", "in", "out"}, "bin2rec: --record-length=0" + length},
      {{"--record-length=8k", "in", "out"}, "bin2rec: --record-length=8k" + length},
      {{"--record-length=-80", "in", "out"}, "bin2rec: --record-length=-80" + length},
      {{"--record-length=+80", "in", "out"}, "bin2rec: --record-length=+80" + length},
      {{"--record-length= 80", "in", "out"}, "bin2rec: --record-length= 80" + length},
      {{"--record-length=9223372036854775808", "in", "out"}, "bin2rec: --record-length=9223372036854775808" + length},
      {{"--record-length=18446744073709551617", "in", "out"}, "bin2rec: --record-length=18446744073709551617" + length},
      {{"--record-marker=2", "in", "out"}, "bin2rec: --record-marker=2: not 4 or 8\n"},
      {{"--record-marker=44", "in", "out"}, "bin2rec: --record-marker=44: not 4 or 8\n"},
      {{"--record-marker=", "in", "out"}, "bin2rec: --record-marker=: not 4 or 8\n"},
      {{"--big-endian=yes", "in", "out"}, "bin2rec: --big-endian=yes: takes no value\n"},
      {{"--no-end-record=", "in", "out"}, "bin2rec: --no-end-record=: takes no value\n"},
      {{"--big-endian", "--big-endian", "in", "out"}, "bin2rec: --big-endian: given twice\n"},
      {{"--record-length=80", "--record-length=800", "in", "out"}, "bin2rec: --record-length=800: given twice\n"},
      {{"in", "out", "--big-endian"}, "bin2rec: --big-endian: an option after INPUT and OUTPUT\n"},
      {{"--big-endian", "in", "--no-end-record", "out"}, "bin2rec: --no-end-record: an option after INPUT and OUTPUT\n"},
      {{"--big-endian", "in", "-out"}, "bin2rec: -out: an option after INPUT and OUTPUT\n"},
      // Refused before the input is opened.
      {{"--big-endian=1", "missing", "out"}, "bin2rec: --big-endian=1: takes no value\n"},
      // A control character in an option is shown escaped, as in a path.
      {{"--big\x1b[2J", "in", "out"}, "bin2rec: --big\\x1b[2J: unknown option\n"},
      // Wrong counts: the usage alone.
      {{"--big-endian", "in", "out", "third"}, ""},
      {{"--", "in", "out", "--big-endian"}, ""},
      {{"--big-endian", "--no-end-record", "in"}, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    temp_dir dir;
    write_file(dir / "in", random_bytes(3000, 1));
    const bytes older = random_bytes(50, 2);
    write_file(dir / "out", older);
    const std::set<std::string> names = names_in(dir.path());
    std::vector<std::string> argv{bin2rec_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const run_result result = run_in(dir, argv);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.said + usage);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(names_in(dir.path()), names);
    EXPECT_EQ(read_file(dir / "out"), older);
  }
  // rec2bin's one option, refused alike; bin2rec's are not its own.
  const std::string rec2bin_usage = "usage: rec2bin [OPTION]... RECORDS OUTPUT\nrec2bin --help for help\n";
  // clang-format off
  const struct {
    std::vector<std::string> args;
    std::string said;
  } rec2bin_cases[] = {
      {{"--big-endian", "in", "out"}, "rec2bin: --big-endian: unknown option\n"},
      {{"--list=yes", "in", "out"}, "rec2bin: --list=yes: takes no value\n"},
      {{"--list", "--list", "in", "out"}, "rec2bin: --list: given twice\n"},
      {{"in", "out", "--list"}, "rec2bin: --list: an option after RECORDS and OUTPUT\n"},
      {{"--list", "missing", "-out"}, "rec2bin: -out: an option after RECORDS and OUTPUT\n"},
      {{"--list", "in", "out", "third"}, ""},
      {{"--list", "in"}, ""},
  };
  // clang-format on
  for (const auto& c : rec2bin_cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE("rec2bin " + shown);
    temp_dir dir;
    write_file(dir / "in", expected_record_file(random_bytes(3000, 1)));
    const bytes older = random_bytes(50, 2);
    write_file(dir / "out", older);
    const std::set<std::string> names = names_in(dir.path());
    std::vector<std::string> argv{rec2bin_path()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Two arguments are two paths: the second is created, and only that.
    const run_result result = run_in(dir, argv);
    if (c.args.size() == 2) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "--list: No such file or directory\n");
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.said + rec2bin_usage);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(names_in(dir.path()), names);
    EXPECT_EQ(read_file(dir / "out"), older);
  }
}

// The checks before the conversion hold in every layout.
TEST(Options, TheSameFileAndALockedOutputAreRefusedInAnyLayout) {
  temp_dir dir;
  const bytes input = random_bytes(3000, 1);
  write_file(dir / "in", input);
  run_result result = run({bin2rec_path(), "--record-marker=8", "--record-length=80", dir / "in", dir / "in"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, dir / "in" + ": same file as " + dir / "in" + "\n");
  EXPECT_EQ(read_file(dir / "in"), input);
  const bytes older = random_bytes(50, 2);
  write_file(dir / "out", older);
  const int holder = ::open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  result = finish_without_waiting_for_a_lock(start({bin2rec_path(), "--big-endian", "--", dir / "in", dir / "out"}));
  ::close(holder);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, dir / "out" + ": locked by another process\n");
  EXPECT_EQ(read_file(dir / "out"), older);
}

}  // namespace
