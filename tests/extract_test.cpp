// rec2bin: record files read back, on descriptors and end to end, sound
// and damaged, against files built by the reference builder.
#include "extract.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <random>
#include <thread>

#include "support.hpp"

namespace {

constexpr std::size_t framed = 10248;  // one data record, markers included
constexpr std::size_t batch = 128;     // records per read on a regular file

// A record file for `records` whole records of random data, and its data.
struct sample {
  bytes data;
  bytes file;
};

sample sample_of(std::size_t records, unsigned seed) {
  const bytes data = random_bytes(records * 10240, seed);
  return {data, expected_record_file(data)};
}

bytes first_bytes(const bytes& data, std::size_t count) { return bytes(data.begin(), data.begin() + count); }

struct extracted {
  conversion_result result;
  bytes output;
};

// Reads `file` back through a FIFO fed in uneven pieces.
extracted extract_from_fifo(const bytes& file, unsigned seed) {
  std::signal(SIGPIPE, SIG_IGN);  // a run that stops early must not kill the test
  temp_dir dir;
  EXPECT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::thread writer([&] { feed_unevenly(::open((dir / "fifo").c_str(), O_WRONLY), file, seed, 12000); });
  const int in = ::open((dir / "fifo").c_str(), O_RDONLY);
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
  const conversion_result result = extract(in, out);
  // Drain what a damaged file left unread, so that the writer ends.
  unsigned char rest[4096];
  while (::read(in, rest, sizeof rest) > 0) {
  }
  ::close(in);
  writer.join();
  ::close(out);
  return {result, read_file(dir / "out")};
}

TEST(Extract, AFifoFedInUnevenPiecesGivesTheDataOfASoundFile) {
  for (const std::size_t records : {std::size_t{0}, std::size_t{1}, std::size_t{3}, batch, batch + 1, 2 * batch + 5}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    const sample s = sample_of(records, static_cast<unsigned>(records));
    const extracted got = extract_from_fifo(s.file, 3);
    EXPECT_EQ(got.result.failed, failure::none);
    EXPECT_EQ(got.output, s.data);
  }
}

TEST(Extract, AFifoFedInUnevenPiecesStopsAtTheDamage) {
  // Damage past the first batch, where the record before it came in pieces.
  sample s = sample_of(batch + 10, 5);
  const std::size_t record = batch + 4;
  s.file[record * framed + 10244 + 2] = 0x01;
  const extracted got = extract_from_fifo(s.file, 9);
  ASSERT_EQ(got.result.failed, failure::damaged);
  EXPECT_STREQ(got.result.damage, "record 132 at byte 1352736: the closing marker is 00 28 01 00, not 00 28 00 00");
  EXPECT_EQ(got.output, first_bytes(s.data, record * 10240));
}

TEST(Extract, APipeOutputGetsTheWholeData) {
  const sample s = sample_of(batch + 7, 8);
  temp_dir dir;
  write_file(dir / "in", s.file);
  conversion_result result;
  const bytes received = through_a_pipe([&](int write_end) {
    const int in = ::open((dir / "in").c_str(), O_RDONLY);
    result = extract(in, write_end);
    ::close(in);
  });
  EXPECT_EQ(result.failed, failure::none);
  EXPECT_EQ(received, s.data);
}

void set_byte(bytes& file, std::size_t at, unsigned char value) { file.at(at) = value; }

struct damage_case {
  const char* name;
  std::function<void(bytes&)> damage;  // applied to a sound file of 3 records
  std::size_t sound;                   // records whose data must come out
  const char* message;                 // after "PATH: "
};

// Each fault at its edges. The sound file is 3 records (30744 bytes) and the
// end record (8 bytes).
TEST(Rec2bin, DamageStopsAtTheFirstFaultWithItsPlaceAndKeepsTheSoundRecords) {
  const sample three = sample_of(3, 21);
  const std::size_t end = 3 * framed;
  // clang-format off
  const damage_case cases[] = {
      {"leading marker, first byte", [](bytes& f) { set_byte(f, 0, 0x01); }, 0,
       "record 0 at byte 0: the leading marker is 01 28 00 00, a record of 10241 bytes, not 10240"},
      {"leading marker, last byte", [](bytes& f) { set_byte(f, framed + 3, 0x01); }, 1,
       "record 1 at byte 10248: the leading marker is 00 28 00 01, a record of 16787456 bytes, not 10240"},
      {"another program's records of 400 bytes", [](bytes& f) {
         const unsigned char marker[] = {0x90, 0x01, 0x00, 0x00};
         f.assign(marker, marker + 4); f.resize(404, 7); f.insert(f.end(), marker, marker + 4);
       }, 0, "record 0 at byte 0: the leading marker is 90 01 00 00, a record of 400 bytes, not 10240"},
      {"a record of 1 byte", [](bytes& f) {
         const unsigned char marker[] = {0x01, 0x00, 0x00, 0x00};
         f.assign(marker, marker + 4); f.push_back('x'); f.insert(f.end(), marker, marker + 4);
       }, 0, "record 0 at byte 0: the leading marker is 01 00 00 00, a record of 1 byte, not 10240"},
      {"closing marker, first byte", [](bytes& f) { set_byte(f, 2 * framed + 10244, 0x01); }, 2,
       "record 2 at byte 20496: the closing marker is 01 28 00 00, not 00 28 00 00"},
      {"closing marker, last byte", [](bytes& f) { set_byte(f, 10247, 0x01); }, 0,
       "record 0 at byte 0: the closing marker is 00 28 00 01, not 00 28 00 00"},
      {"an empty file", [](bytes& f) { f.clear(); }, 0, "record 0 at byte 0: the file ends with no end record"},
      {"a foreign leading marker where the bytes end", [](bytes& f) { f.resize(framed + 4); set_byte(f, framed + 3, 0x01); },
       1, "record 1 at byte 10248: the leading marker is 00 28 00 01, a record of 16787456 bytes, not 10240"},
      {"cut inside a leading marker", [](bytes& f) { f.resize(framed + 1); }, 1,
       "record 1 at byte 10248: the file ends inside the leading marker, after 1 of its 4 bytes"},
      {"cut right after a leading marker", [](bytes& f) { f.resize(2 * framed + 4); }, 2,
       "record 2 at byte 20496: the file ends inside the record, after 4 of its 10248 bytes"},
      {"cut inside a closing marker", [](bytes& f) { f.resize(2 * framed + 10247); }, 2,
       "record 2 at byte 20496: the file ends inside the record, after 10247 of its 10248 bytes"},
      {"cut on a record boundary", [](bytes& f) { f.resize(3 * framed); }, 3,
       "record 3 at byte 30744: the file ends with no end record"},
      {"cut inside the end record's leading marker", [=](bytes& f) { f.resize(end + 3); }, 3,
       "record 3 at byte 30744: the file ends inside the leading marker, after 3 of its 4 bytes"},
      {"cut inside the end record", [=](bytes& f) { f.resize(end + 4); }, 3,
       "record 3 at byte 30744: the file ends inside the end record, after 4 of its 8 bytes"},
      {"cut one byte short", [=](bytes& f) { f.resize(end + 7); }, 3,
       "record 3 at byte 30744: the file ends inside the end record, after 7 of its 8 bytes"},
      {"end record's closing marker", [=](bytes& f) { set_byte(f, end + 7, 0x01); }, 3,
       "record 3 at byte 30744: the end record's closing marker is 00 00 00 01, not 00 00 00 00"},
      {"one byte after the end record", [](bytes& f) { f.push_back(0); }, 3,
       "record 4 at byte 30752: bytes after the end record"},
      {"two record files joined", [](bytes& f) { const bytes copy = f; f.insert(f.end(), copy.begin(), copy.end()); }, 3,
       "record 4 at byte 30752: bytes after the end record"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    bytes file = three.file;
    c.damage(file);
    write_file(dir / "in.rec", file);
    // An older, longer output must not show through behind the sound records.
    write_file(dir / "out", random_bytes(5 * 10240, 3));

    const run_result result = run({rec2bin_path(), dir / "in.rec", dir / "out"});

    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, dir / "in.rec" + ": " + c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir / "out"), first_bytes(three.data, c.sound * 10240));
  }
}

TEST(Rec2bin, ReadsBackWhatBin2recWrote) {
  const std::size_t sizes[] = {0, 1, 10240, 10241, 25000, batch * 10240 - 1, batch * 10240, 2 * batch * 10240 + 1};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("input of " + std::to_string(size) + " bytes");
    temp_dir dir;
    const bytes input = random_bytes(size, static_cast<unsigned>(size));
    write_file(dir / "in", input);
    ASSERT_EQ(run({command_path(), dir / "in", dir / "in.rec"}).status, 0);
    // An older output, longer than any here, is replaced whole.
    write_file(dir / "out", random_bytes(3 * batch * 10240, 1));
    const run_result result = run({rec2bin_path(), dir / "in.rec", dir / "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "out"), padded_data(input));
  }
}

}  // namespace
