// rec2bin: record files read back, on descriptors and end to end, sound
// and damaged, against files built by the reference builder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <thread>

#include "extract.hpp"
#include "support.hpp"

namespace {

constexpr std::size_t framed = 10248;         // one data record, markers included
constexpr std::size_t batch = batch_records;  // records per read on a regular file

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

TEST(Rec2bin, AFifoFedInUnevenPiecesGivesTheDataOfASoundFile) {
  for (const std::size_t records : {std::size_t{0}, std::size_t{1}, std::size_t{3}, batch, batch + 1, 2 * batch + 5}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    const sample s = sample_of(records, static_cast<unsigned>(records));
    const extracted got = extract_from_fifo(s.file, 3);
    EXPECT_EQ(got.result.failed, failure::none);
    EXPECT_EQ(got.output, s.data);
  }
}

TEST(Rec2bin, AFifoFedInUnevenPiecesStopsAtTheDamage) {
  // Damage past the first batch, where the record before it came in pieces.
  sample s = sample_of(batch + 10, 5);
  const std::size_t record = batch + 4;
  s.file[record * framed + 10244 + 2] = 0x01;
  const extracted got = extract_from_fifo(s.file, 9);
  ASSERT_EQ(got.result.failed, failure::damaged);
  EXPECT_STREQ(got.result.damage, "record 132 at byte 1352736: the closing marker is 00 28 01 00, not 00 28 00 00");
  EXPECT_EQ(got.output, first_bytes(s.data, record * 10240));
}

// What the conversion of the file at `path` writes into a pipe.
bytes extracted_into_a_pipe(const std::string& path, conversion_result& result) {
  return through_a_pipe([&](int write_end) {
    const int in = ::open(path.c_str(), O_RDONLY);
    result = extract(in, write_end);
    ::close(in);
  });
}

TEST(Rec2bin, APipeOutputGetsTheWholeData) {
  const sample s = sample_of(batch + 7, 8);
  temp_dir dir;
  write_file(dir / "in", s.file);
  conversion_result result;
  const bytes received = extracted_into_a_pipe(dir / "in", result);
  EXPECT_EQ(result.failed, failure::none);
  EXPECT_EQ(received, s.data);
}

// A byte after the end record that comes in a later read than the end
// record: the first read takes the whole file, the byte after it is
// written once the pipe is empty.
TEST(Rec2bin, AByteAfterTheEndRecordInALaterReadIsDamage) {
  const sample one = sample_of(1, 12);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], one.file.data(), one.file.size()), static_cast<ssize_t>(one.file.size()));
  temp_dir dir;
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
  conversion_result result;
  std::thread reader([&] { result = extract(ends[0], out); });
  int unread = 1;
  while (::ioctl(ends[1], FIONREAD, &unread) == 0 && unread > 0) std::this_thread::yield();
  EXPECT_EQ(unread, 0);
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  ::close(out);
  EXPECT_EQ(result.failed, failure::damaged);
  EXPECT_STREQ(result.damage, "record 2 at byte 10256: bytes after the end record");
  EXPECT_EQ(read_file(dir / "out"), one.data);
}

// A pipe OUTPUT cannot be cut back: the parts of a record before its
// damage never reach it, whether the damage is in the buffer with them or
// the file ends before the record is whole.
TEST(Rec2bin, APipeOutputGetsNoneOfADamagedRecord) {
  const bytes first = random_bytes(800, 13);
  const std::size_t first_framed = 808;
  bytes changed = records_in({4, false, false}, {first, random_bytes(25000, 14)}, 10000);
  changed[first_framed + 2 * 10008 + 4 + 5000] ^= 1;  // the third part's closing marker
  bytes cut = records_in({4, false, false}, {first});
  const bytes in_parts = records_in({4, false, false}, {random_bytes(300, 15)}, 100);
  cut.insert(cut.end(), in_parts.begin(), in_parts.begin() + 2 * 108);  // cut after its second part
  for (const bytes& file : {changed, cut}) {
    SCOPED_TRACE(std::to_string(file.size()) + " bytes");
    temp_dir dir;
    write_file(dir / "in", file);
    conversion_result result;
    const bytes received = extracted_into_a_pipe(dir / "in", result);
    EXPECT_EQ(result.failed, failure::damaged);
    EXPECT_EQ(received, first);
  }
}

void set_byte(bytes& file, std::size_t at, unsigned char value) { file.at(at) = value; }

struct damage_case {
  const char* name;
  std::function<void(bytes&)> damage;  // applied to a sound file of 3 records
  std::size_t sound;                   // records whose data must come out
  int status;
  const char* message;  // after "PATH: "
};

// Records of 10240 bytes of `data` each, in another layout: `marker` (4 or
// 8 bytes) before and after each record's data.
bytes other_layout(const bytes& marker, std::size_t records, unsigned char fill) {
  bytes file;
  for (std::size_t k = 0; k < records; ++k) {
    file.insert(file.end(), marker.begin(), marker.end());
    file.insert(file.end(), 10240, fill);
    file.insert(file.end(), marker.begin(), marker.end());
  }
  return file;
}

const bytes big_endian = {0x00, 0x00, 0x28, 0x00};
const bytes wide = {0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const bytes wide_big_endian = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00};

// The sound records of `f` without its end record, then `tail`.
void end_record_replaced(bytes& f, const bytes& tail) {
  f.resize(f.size() - 8);
  f.insert(f.end(), tail.begin(), tail.end());
}

// Each fault at its edges. The sound file is 3 records (30744 bytes) and the
// end record (8 bytes).
TEST(Rec2bin, DamageStopsAtTheFirstFaultWithItsPlaceAndKeepsTheSoundRecords) {
  const sample three = sample_of(3, 21);
  const std::size_t end = 3 * framed;
  // clang-format off
  const damage_case cases[] = {
      {"leading marker, first byte", [](bytes& f) { set_byte(f, 0, 0x01); }, 0, 2,
       "record 0 at byte 0: the leading marker is 01 28 00 00, a record of 10241 bytes, not 10240"},
      {"leading marker, last byte", [](bytes& f) { set_byte(f, framed + 3, 0x01); }, 1, 2,
       "record 1 at byte 10248: the leading marker is 00 28 00 01, a record of 16787456 bytes, not 10240"},
      {"closing marker, first byte", [](bytes& f) { set_byte(f, 2 * framed + 10244, 0x01); }, 2, 2,
       "record 2 at byte 20496: the closing marker is 01 28 00 00, not 00 28 00 00"},
      {"closing marker, last byte", [](bytes& f) { set_byte(f, 10247, 0x01); }, 0, 2,
       "record 0 at byte 0: the closing marker is 00 28 00 01, not 00 28 00 00"},
      {"an empty file", [](bytes& f) { f.clear(); }, 0, 3, "record 0 at byte 0: the file ends with no end record"},
      {"a foreign leading marker where the bytes end", [](bytes& f) { f.resize(framed + 4); set_byte(f, framed + 3, 0x01); },
       1, 2, "record 1 at byte 10248: the leading marker is 00 28 00 01, a record of 16787456 bytes, not 10240"},
      {"cut inside a leading marker", [](bytes& f) { f.resize(framed + 1); }, 1, 2,
       "record 1 at byte 10248: the file ends inside the leading marker, after 1 of its 4 bytes"},
      {"cut right after a leading marker", [](bytes& f) { f.resize(2 * framed + 4); }, 2, 2,
       "record 2 at byte 20496: the file ends inside the record, after 4 of its 10248 bytes"},
      {"cut inside a closing marker", [](bytes& f) { f.resize(2 * framed + 10247); }, 2, 2,
       "record 2 at byte 20496: the file ends inside the record, after 10247 of its 10248 bytes"},
      {"one record and no end record", [](bytes& f) { f.resize(framed); }, 1, 3,
       "record 1 at byte 10248: the file ends with no end record"},
      {"cut on a record boundary", [](bytes& f) { f.resize(3 * framed); }, 3, 3,
       "record 3 at byte 30744: the file ends with no end record"},
      {"cut inside the end record's leading marker", [=](bytes& f) { f.resize(end + 3); }, 3, 2,
       "record 3 at byte 30744: the file ends inside the leading marker, after 3 of its 4 bytes"},
      {"cut inside the end record", [=](bytes& f) { f.resize(end + 4); }, 3, 2,
       "record 3 at byte 30744: the file ends inside the end record, after 4 of its 8 bytes"},
      {"cut one byte short", [=](bytes& f) { f.resize(end + 7); }, 3, 2,
       "record 3 at byte 30744: the file ends inside the end record, after 7 of its 8 bytes"},
      {"end record's closing marker", [=](bytes& f) { set_byte(f, end + 7, 0x01); }, 3, 2,
       "record 3 at byte 30744: the end record's closing marker is 00 00 00 01, not 00 00 00 00"},
      {"one byte after the end record", [](bytes& f) { f.push_back(0); }, 3, 2,
       "record 4 at byte 30752: bytes after the end record"},
      {"two record files joined", [](bytes& f) { const bytes copy = f; f.insert(f.end(), copy.begin(), copy.end()); }, 3, 2,
       "record 4 at byte 30752: bytes after the end record"},
      {"big-endian markers after sound records", [](bytes& f) { end_record_replaced(f, other_layout(big_endian, 1, 0x5a)); },
       3, 2, "record 3 at byte 30744: the leading marker is 00 00 28 00, a record of 2621440 bytes, not 10240"},
      {"8-byte markers after sound records", [](bytes& f) { end_record_replaced(f, other_layout(wide, 3, 0x5a)); }, 3, 2,
       "record 3 at byte 30744: the closing marker is 5a 5a 5a 5a, not 00 28 00 00"},
      {"8-byte big-endian markers after sound records",
       [](bytes& f) { end_record_replaced(f, other_layout(wide_big_endian, 1, 0x5a)); }, 3, 2,
       "record 3 at byte 30744: the end record's closing marker is 00 00 28 00, not 00 00 00 00"},
      {"a zeroed record", [](bytes& f) { std::fill_n(f.begin() + static_cast<long>(framed), framed, 0); }, 1, 2,
       "record 2 at byte 10256: bytes after the end record"},
      {"zeros after the end record", [](bytes& f) { f.insert(f.end(), 100, 0); }, 3, 2,
       "record 4 at byte 30752: bytes after the end record"},
      // Look-alikes of other layouts that the bytes do not prove.
      {"big-endian markers, the closing one cut", [](bytes& f) { f = other_layout(big_endian, 1, 0x5a); f.pop_back(); },
       0, 2, "record 0 at byte 0: the leading marker is 00 00 28 00, a record of 2621440 bytes, not 10240"},
      {"a big-endian leading marker alone", [](bytes& f) { f = other_layout(big_endian, 1, 0x5a); f.back() = 1; }, 0, 2,
       "record 0 at byte 0: the leading marker is 00 00 28 00, a record of 2621440 bytes, not 10240"},
      {"8-byte markers, the closing one cut", [](bytes& f) { f = other_layout(wide, 1, 0x5a); f.pop_back(); }, 0, 2,
       "record 0 at byte 0: the closing marker is 5a 5a 5a 5a, not 00 28 00 00"},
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

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, dir / "in.rec" + ": " + c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir / "out"), first_bytes(three.data, c.sound * 10240));
  }
}

const record_layout le4 = {4, false, false}, be4 = {4, true, false}, le8 = {8, false, false}, be8 = {8, true, false};

// Records of these lengths, of random bytes.
std::vector<bytes> records_of(const std::vector<std::size_t>& lengths, unsigned seed) {
  std::vector<bytes> out;
  for (const std::size_t length : lengths) out.push_back(random_bytes(length, seed++));
  return out;
}

bytes joined(const std::vector<bytes>& records) {
  bytes out;
  for (const bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Bytes as the messages show them: "00 28 00 00".
std::string hex_of(const bytes& b) {
  std::string out;
  for (const unsigned char c : b) {
    static const char digits[] = "0123456789abcdef";
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::uint64_t le_value(const bytes& b) {
  std::uint64_t value = 0;
  for (std::size_t i = b.size(); i-- > 0;) value = value << 8 | b[i];
  return value;
}

std::string layout_words(const record_layout& l) {
  return std::string(l.big_endian ? "big-endian " : "little-endian ") + std::to_string(l.width) + "-byte markers";
}

struct layout_case {
  const char* name;
  record_layout layout;
  std::vector<bytes> records;
  std::size_t part_length;             // 0: each record in one part
  std::function<void(bytes&)> change;  // applied to the file, or nothing
  std::size_t sound;                   // records whose data must come out
  int status;
  const char* message;  // after "PATH: "
};

// Sound files of other layouts give all their data and status 4; damage
// in them is named in their terms, with status 2.
TEST(Rec2bin, ReadsEveryLayoutAndNamesIt) {
  const auto starting_with_zeros = [] {
    std::vector<bytes> r = records_of({800, 800}, 1);
    std::fill_n(r[0].begin(), 4, 0);
    return r;
  };
  const auto ending_with_a_marker = [] {
    std::vector<bytes> r = records_of({800, 800}, 2);
    const unsigned char marker[] = {0x20, 0x03, 0x00, 0x00};
    std::copy_n(marker, 4, r[0].end() - 4);
    return r;
  };
  const auto cut = [](std::size_t size) { return [=](bytes& f) { f.resize(size); }; };
  // Puts the bytes of a marker as they stand at `at`.
  const auto set_marker = [](std::size_t at, std::vector<unsigned char> marker) {
    return [=](bytes& f) { std::copy(marker.begin(), marker.end(), f.begin() + static_cast<long>(at)); };
  };
  // clang-format off
  const layout_case cases[] = {
      {"big-endian 4-byte markers, with an empty record", be4, records_of({800, 800, 0, 800}, 3), 0, nullptr, 4, 4,
       "3 records of 800 bytes and 1 empty record, with big-endian 4-byte markers, not bin2rec's layout"},
      {"one record, little-endian 4-byte markers", le4, records_of({800}, 4), 0, nullptr, 1, 4,
       "1 record of 800 bytes, with little-endian 4-byte markers, not bin2rec's layout"},
      {"one record, little-endian 8-byte markers", le8, records_of({800}, 5), 0, nullptr, 1, 4,
       "1 record of 800 bytes, with little-endian 8-byte markers, not bin2rec's layout"},
      {"one record, big-endian 8-byte markers", be8, records_of({800}, 6), 0, nullptr, 1, 4,
       "1 record of 800 bytes, with big-endian 8-byte markers, not bin2rec's layout"},
      {"8-byte markers: a record of 10240 bytes, then an empty one", le8, records_of({10240, 0}, 7), 0, nullptr, 2, 4,
       "1 record of 10240 bytes and 1 empty record, with little-endian 8-byte markers, not bin2rec's layout"},
      {"8-byte markers: records of 10240 bytes, which begin with bin2rec's marker", le8, records_of({10240, 10240}, 8),
       0, nullptr, 2, 4, "2 records of 10240 bytes, with little-endian 8-byte markers, not bin2rec's layout"},
      {"records of several lengths", le4, records_of({10240, 800, 0, 5, 1}, 9), 0, nullptr, 5, 4,
       "4 records of several lengths and 1 empty record, with little-endian 4-byte markers, not bin2rec's layout"},
      {"a record of 1 byte", le4, records_of({1}, 10), 0, nullptr, 1, 4,
       "1 record of 1 byte, with little-endian 4-byte markers, not bin2rec's layout"},
      {"data that begins with four zero bytes", le4, starting_with_zeros(), 0, nullptr, 2, 4,
       "2 records of 800 bytes, with little-endian 4-byte markers, not bin2rec's layout"},
      {"data that ends with the bytes of its marker", le4, ending_with_a_marker(), 0, nullptr, 2, 4,
       "2 records of 800 bytes, with little-endian 4-byte markers, not bin2rec's layout"},
      {"records whose length is a multiple of 8", be8, records_of({16, 16, 16}, 11), 0, nullptr, 3, 4,
       "3 records of 16 bytes, with big-endian 8-byte markers, not bin2rec's layout"},
      {"records written in parts", le4, records_of({25000, 800, 10000}, 12), 10000, nullptr, 3, 4,
       "3 records of several lengths, with little-endian 4-byte markers, not bin2rec's layout"},
      {"big-endian records written in parts", be4, records_of({25000, 25000}, 13), 7000, nullptr, 2, 4,
       "2 records of 25000 bytes, with big-endian 4-byte markers, not bin2rec's layout"},
      {"empty records after the first", le4, records_of({800, 0, 0}, 22), 0, nullptr, 3, 4,
       "1 record of 800 bytes and 2 empty records, with little-endian 4-byte markers, not bin2rec's layout"},
      // Damage, in the layout's terms.
      {"a changed closing marker, 8-byte markers", le8, records_of({800, 800, 800}, 23), 0,
       [](bytes& f) { f[2 * 816 + 8 + 800 + 1] = 0x04; }, 2, 2,
       "record 2 at byte 1632: the closing marker is 20 04 00 00 00 00 00 00, not 20 03 00 00 00 00 00 00,"
       " in a file with little-endian 8-byte markers"},
      {"cut inside an 8-byte leading marker", le8, records_of({800, 800, 800}, 24), 0, cut(2 * 816 + 5), 2, 2,
       "record 2 at byte 1632: the file ends inside the leading marker, after 5 of its 8 bytes,"
       " in a file with little-endian 8-byte markers"},
      {"a record's first part closed otherwise", le4, records_of({800, 800, 25000}, 25), 10000,
       [](bytes& f) { f[1616 + 4 + 10000] ^= 1; }, 2, 2,
       "record 2 at byte 1616, part 1 at byte 1616: the closing marker is 11 27 00 00, not 10 27 00 00,"
       " in a file with little-endian 4-byte markers"},
      {"a record of one part closed with a later part's sign", le4, records_of({800, 800, 800}, 26), 0,
       set_marker(2 * 808 + 4 + 800, {0xe0, 0xfc, 0xff, 0xff}), 2, 2,
       "record 2 at byte 1616: the closing marker is e0 fc ff ff, not 20 03 00 00,"
       " in a file with little-endian 4-byte markers"},
      {"a later part closed without its sign", le4, records_of({800, 800, 25000}, 27), 10000,
       set_marker(21632 + 4 + 5000, {0x88, 0x13, 0x00, 0x00}), 2, 2,
       "record 2 at byte 1616, part 3 at byte 21632: the closing marker is 88 13 00 00, not 78 ec ff ff,"
       " in a file with little-endian 4-byte markers"},
      {"short parts, a middle one closed otherwise", le4, records_of({200, 2000, 200}, 29), 300,
       [](bytes& f) { f[208 + 3 * 308 + 4 + 300] ^= 1; }, 1, 2,
       "record 1 at byte 208, part 4 at byte 1132: the closing marker is d5 fe ff ff, not d4 fe ff ff,"
       " in a file with little-endian 4-byte markers"},
      {"a changed closing marker", be4, records_of({800, 800, 800}, 14), 0, [](bytes& f) { f[2 * 808 + 807] = 0x21; },
       2, 2,
       "record 2 at byte 1616: the closing marker is 00 00 03 21, not 00 00 03 20, in a file with big-endian 4-byte markers"},
      {"cut inside a leading marker", le4, records_of({800, 800, 800}, 15), 0, cut(2 * 808 + 2), 2, 2,
       "record 2 at byte 1616: the file ends inside the leading marker, after 2 of its 4 bytes,"
       " in a file with little-endian 4-byte markers"},
      {"cut right after a leading marker", le4, records_of({800, 800, 800}, 32), 0, cut(2 * 808 + 4), 2, 2,
       "record 2 at byte 1616: the file ends inside the record, after 4 of its 808 bytes,"
       " in a file with little-endian 4-byte markers"},
      {"cut inside a record", le8, records_of({800, 800, 800}, 16), 0, cut(2 * 816 + 100), 2, 2,
       "record 2 at byte 1632: the file ends inside the record, after 100 of its 816 bytes,"
       " in a file with little-endian 8-byte markers"},
      {"cut inside a part", le4, records_of({800, 25000}, 17), 10000, cut(808 + 10008 + 50), 1, 2,
       "record 1 at byte 808, part 2 at byte 10816: the file ends inside the part, after 50 of its 10008 bytes,"
       " in a file with little-endian 4-byte markers"},
      {"a part that says more follow, then the end of the file", le4, records_of({800, 25000}, 18), 10000,
       cut(808 + 2 * 10008), 1, 2,
       "record 1 at byte 808: the file ends after part 2, whose leading marker says that more parts follow,"
       " in a file with little-endian 4-byte markers"},
      {"a later part's closing marker without its sign", le4, records_of({800, 25000}, 19), 10000,
       [](bytes& f) { f[808 + 2 * 10008 - 1] = 0x00; }, 1, 2,
       "record 1 at byte 808, part 2 at byte 10816: the closing marker is f0 d8 ff 00, not f0 d8 ff ff,"
       " in a file with little-endian 4-byte markers"},
      // Files that fit no layout are told in bin2rec's terms.
      {"one part that says more follow, then the end of the file", le4, records_of({800}, 28), 0,
       set_marker(0, {0xe0, 0xfc, 0xff, 0xff}), 0, 2,
       "record 0 at byte 0: the leading marker is e0 fc ff ff, a record of 4294966496 bytes, not 10240"},
      // The first record sound in one layout alone decides it: damage in the
      // second is named there.
      {"records of 800 bytes, the second's closing marker changed", be4, records_of({800, 800}, 20), 0,
       [](bytes& f) { f.back() = 0x21; }, 1, 2,
       "record 1 at byte 808: the closing marker is 00 00 03 21, not 00 00 03 20, in a file with big-endian 4-byte markers"},
      {"8-byte markers, another byte after them", le8, records_of({10240}, 31), 0, [](bytes& f) { f.push_back(0); }, 1,
       2, "record 1 at byte 10256: the file ends inside the leading marker, after 1 of its 8 bytes,"
       " in a file with little-endian 8-byte markers"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bytes file = records_in(c.layout, c.records, c.part_length);
    if (c.change) c.change(file);
    const bytes data = joined(std::vector<bytes>(c.records.begin(), c.records.begin() + static_cast<long>(c.sound)));
    for (const bool through_a_fifo : {false, true}) {
      SCOPED_TRACE(through_a_fifo ? "through a FIFO" : "from a file");
      temp_dir dir;
      write_file(dir / "in.rec", file);
      write_file(dir / "out", random_bytes(60000, 3));
      const run_result result = through_a_fifo ? run({"sh", "-c", "cat \"$1\" | \"$2\" /dev/stdin \"$3\"", "sh",
                                                      dir / "in.rec", rec2bin_path(), dir / "out"})
                                               : run({rec2bin_path(), dir / "in.rec", dir / "out"});
      const std::string path = through_a_fifo ? "/dev/stdin" : dir / "in.rec";
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.err, path + ": " + c.message + "\n");
      EXPECT_EQ(read_file(dir / "out"), data);
    }
  }
}

// A record longer than the buffer streams through it: from a file, its
// closing marker is read first; from a pipe, its data goes out as it comes,
// and a regular OUTPUT is cut back to the record's start at a fault.
TEST(Rec2bin, ARecordLongerThanTheBufferStreamsThroughIt) {
  const std::vector<bytes> records = records_of({800, 800, 3000000, 800}, 30);
  const bytes sound = records_in(be4, records);
  bytes bad_closing = sound;
  bad_closing[1616 + 4 + 3000000 + 3] ^= 1;
  bytes cut_short = sound;
  cut_short.resize(1616 + 2000000);
  bytes cut_in_closing = sound;
  cut_in_closing.resize(1616 + 4 + 3000000 + 2);
  // The first record that long: its layout proven by a read at its end
  // from a file, and taken on trust from a pipe.
  const std::vector<bytes> long_first = records_of({3000000, 800}, 40);
  const bytes sound_long_first = records_in(be4, long_first);
  bytes long_first_bad = sound_long_first;
  long_first_bad[4 + 3000000 + 3] ^= 1;
  bytes long_first_then_bad = sound_long_first;
  long_first_then_bad.back() ^= 1;
  const std::vector<bytes> long_last = records_of({800, 3000000}, 41);
  const bytes sound_long_last = records_in(be4, long_last);
  // Parts longer than the buffer after the first.
  const std::vector<bytes> in_long_parts = records_of({5000000, 800}, 42);
  const bytes sound_in_long_parts = records_in(le4, in_long_parts, 2000000);
  // Records at the buffer's edge: the longest that it holds whole, and one
  // byte more.
  const std::vector<bytes> at_the_edge = records_of({1311736, 800}, 43);
  const std::vector<bytes> past_the_edge = records_of({1311737, 800}, 44);
  const bytes sound_at_the_edge = records_in(le4, at_the_edge), sound_past_the_edge = records_in(le4, past_the_edge);
  bytes wide_big_first_bad = records_in(be8, long_first);
  wide_big_first_bad[8 + 3000000 + 7] ^= 1;
  // bin2rec's own file, past one buffer, record 0 damaged: never taken for
  // another layout on trust.
  const sample own = sample_of(200, 45);
  bytes own_bad = own.file;
  own_bad[10247] = 0x01;
  const struct {
    const char* name;
    const std::vector<bytes>& records;
    const bytes& file;
    std::size_t sound;
    int status;
    const char* message;
  } cases[] = {
      {"sound", records, sound, 4, 4,
       "4 records of several lengths, with big-endian 4-byte markers, not bin2rec's layout"},
      {"its closing marker changed", records, bad_closing, 2, 2,
       "record 2 at byte 1616: the closing marker is 00 2d c6 c1, not 00 2d c6 c0, in a file with big-endian 4-byte "
       "markers"},
      {"cut inside it", records, cut_short, 2, 2,
       "record 2 at byte 1616: the file ends inside the record, after 2000000 of its 3000008 bytes,"
       " in a file with big-endian 4-byte markers"},
      {"cut inside its closing marker", records, cut_in_closing, 2, 2,
       "record 2 at byte 1616: the file ends inside the record, after 3000006 of its 3000008 bytes,"
       " in a file with big-endian 4-byte markers"},
      {"the first record", long_first, sound_long_first, 2, 4,
       "2 records of several lengths, with big-endian 4-byte markers, not bin2rec's layout"},
      {"the first record, its closing marker changed", long_first, long_first_bad, 0, 2,
       "record 0 at byte 0: the leading marker is 00 2d c6 c0, a record of 3234213120 bytes, not 10240"},
      {"the first record, then the second's closing marker changed", long_first, long_first_then_bad, 1, 2,
       "record 1 at byte 3000008: the closing marker is 00 00 03 21, not 00 00 03 20, in a file with big-endian 4-byte "
       "markers"},
      {"the last record", long_last, sound_long_last, 2, 4,
       "2 records of several lengths, with big-endian 4-byte markers, not bin2rec's layout"},
      {"parts longer than the buffer", in_long_parts, sound_in_long_parts, 2, 4,
       "2 records of several lengths, with little-endian 4-byte markers, not bin2rec's layout"},
      {"a record that the buffer holds whole", at_the_edge, sound_at_the_edge, 2, 4,
       "2 records of several lengths, with little-endian 4-byte markers, not bin2rec's layout"},
      {"a record one byte longer", past_the_edge, sound_past_the_edge, 2, 4,
       "2 records of several lengths, with little-endian 4-byte markers, not bin2rec's layout"},
      {"8-byte big-endian markers, the first record's closing marker changed", long_first, wide_big_first_bad, 0, 2,
       "record 0 at byte 0: the end record's closing marker is 00 2d c6 c0, not 00 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bytes data = joined(std::vector<bytes>(c.records.begin(), c.records.begin() + static_cast<long>(c.sound)));
    temp_dir dir;
    write_file(dir / "in.rec", c.file);
    const run_result from_file = run({rec2bin_path(), dir / "in.rec", dir / "out"});
    EXPECT_EQ(from_file.status, c.status);
    EXPECT_EQ(from_file.err, dir / "in.rec" + ": " + c.message + "\n");
    EXPECT_EQ(read_file(dir / "out"), data);
    const extracted fed = extract_from_fifo(c.file, 7);
    EXPECT_EQ(fed.result.damage, std::string(c.message));
    EXPECT_EQ(fed.output, data);
  }
  // bin2rec's file: from a file and from a FIFO, told in its own terms.
  for (const bool through_a_fifo : {false, true}) {
    SCOPED_TRACE(through_a_fifo ? "bin2rec's file, damaged, through a FIFO" : "bin2rec's file, damaged");
    temp_dir dir;
    write_file(dir / "in.rec", own_bad);
    const extracted got = through_a_fifo ? extract_from_fifo(own_bad, 8) : [&] {
      const int in = ::open((dir / "in.rec").c_str(), O_RDONLY);
      const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
      const conversion_result result = extract(in, out);
      ::close(in);
      ::close(out);
      return extracted{result, read_file(dir / "out")};
    }();
    EXPECT_EQ(got.result.failed, failure::damaged);
    EXPECT_STREQ(got.result.damage, "record 0 at byte 0: the closing marker is 00 28 00 01, not 00 28 00 00");
    EXPECT_EQ(got.output, bytes());
  }
}

// From a pipe, a record longer than the buffer is streamed in the layout
// that its bytes allow so far; where the file turns out to have another
// layout, whose data begin elsewhere, the run is refused, status 1, and
// nothing stays in a regular OUTPUT, the records before it included. From a
// file the same bytes are read whole.
TEST(Rec2bin, APipesFirstRecordThatFitsAnotherWidthIsRefused) {
  const struct {
    const char* name;
    std::vector<std::size_t> lengths;
    unsigned seed;
    record_layout layout;
    const char* said;
  } cases[] = {
      {"a first record read with 4-byte markers, of a file with 8-byte ones", {3000000, 800}, 50, le8,
       "/dev/stdin: record 0 at byte 0: from a pipe, a record longer than rec2bin's buffer left the layout "
       "open; it was read with little-endian 4-byte markers, and the file has little-endian 8-byte markers: give "
       "rec2bin the file by name\n"},
      // A first record that reads alike in either byte order (marker
      // 00 01 01 00), then a long one: 3153920 bytes big-endian, 2109440
      // little-endian, streamed little-endian.
      {"a second record read in the other byte order", {65792, 3153920, 800}, 51, be4,
       "/dev/stdin: record 1 at byte 65800: from a pipe, a record longer than rec2bin's buffer left the layout "
       "open; it was read with little-endian 4-byte markers, and the file has big-endian 4-byte markers: give "
       "rec2bin the file by name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<bytes> records = records_of(c.lengths, c.seed);
    const bytes file = records_in(c.layout, records);
    temp_dir dir;
    write_file(dir / "in.rec", file);
    const run_result from_file = run({rec2bin_path(), dir / "in.rec", dir / "out"});
    EXPECT_EQ(from_file.status, 4);
    EXPECT_EQ(read_file(dir / "out"), joined(records));
    const run_result piped =
        run({"sh", "-c", "cat \"$1\" | \"$2\" /dev/stdin \"$3\"", "sh", dir / "in.rec", rec2bin_path(), dir / "out"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, c.said);
    EXPECT_EQ(read_file(dir / "out"), bytes());
  }
}

// What a run on `file` gives, from a regular file and through a pipe.
struct both_ways {
  run_result from_file, piped;
  bytes file_output, piped_output;
  std::string path;  // of the regular file, as its message names it
};

both_ways read_both_ways(const bytes& file) {
  temp_dir dir;
  write_file(dir / "in.rec", file);
  both_ways got;
  got.path = dir / "in.rec";
  // An older, longer output must not show through.
  write_file(dir / "out", random_bytes(file.size() + 20000, 5));
  got.from_file = run({rec2bin_path(), dir / "in.rec", dir / "out"});
  got.file_output = read_file(dir / "out");
  write_file(dir / "out", random_bytes(file.size() + 20000, 6));
  got.piped =
      run({"sh", "-c", "cat \"$1\" | \"$2\" /dev/stdin \"$3\"", "sh", dir / "in.rec", rec2bin_path(), dir / "out"});
  got.piped_output = read_file(dir / "out");
  return got;
}

// Expects `file` to give `status`, `message` (after "PATH: ") and `output`
// from a file and through a pipe alike.
void expect_both_ways(const bytes& file, int status, const std::string& message, const bytes& output) {
  const both_ways got = read_both_ways(file);
  EXPECT_EQ(got.from_file.status, status);
  EXPECT_EQ(got.from_file.err, got.path + ": " + message + "\n");
  EXPECT_EQ(got.file_output, output);
  EXPECT_EQ(got.piped.status, status);
  EXPECT_EQ(got.piped.err, "/dev/stdin: " + message + "\n");
  EXPECT_EQ(got.piped_output, output);
}

bytes part_of(const bytes& file, std::size_t from, std::size_t to) {
  return bytes(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(to));
}

// The layout rule at its edges, and the mistakes that it keeps as the
// safer ones: each case from a file and through a pipe.
TEST(Rec2bin, TheLayoutRuleAndTheMistakesItKeeps) {
  const bytes zeros(400000, 0);
  const bytes own_zeros = expected_record_file(zeros);
  // bin2rec's file of zero data cut inside its second record, as a full
  // disk leaves it (at a 4 KiB boundary) and just past the marker, where
  // 8-byte markers would read one record and empty ones after it.
  const bytes cut_at_page = part_of(own_zeros, 0, 16384), cut_past_marker = part_of(own_zeros, 0, 10256);
  // Markers that read the same in either byte order, 00 01 01 00: the
  // order of the rule names little-endian.
  const std::vector<bytes> even = records_of({65792, 65792}, 60);
  // A record in bin2rec's layout, then one of another length.
  const std::vector<bytes> then_other = records_of({10240, 800}, 61);
  // Safer mistakes: an empty record first; a bin2rec record followed by an
  // empty one; two bin2rec records, then one of another length.
  const std::vector<bytes> empty_first = records_of({0, 800, 800}, 62);
  const std::vector<bytes> then_empty = records_of({10240, 0, 800}, 63);
  const std::vector<bytes> two_then_other = records_of({10240, 10240, 800}, 64);
  // A run of zero bytes after sound records reads as empty records.
  const std::vector<bytes> short_ones = records_of({800, 800}, 65);
  bytes zero_tail = records_in(le4, short_ones);
  zero_tail.insert(zero_tail.end(), 80, 0);
  // 8-byte markers around single 4-byte integers of value 4 read as
  // 4-byte markers around records of 4 zero bytes, then damage.
  const unsigned char four[] = {4, 0, 0, 0};
  const std::vector<bytes> fours(3, bytes(four, four + 4));
  // 8-byte markers around 10240 bytes that end in the 4-byte integer 10240
  // read as bin2rec's first record.
  std::vector<bytes> ending_in_marker = records_of({10240, 10240}, 66);
  const unsigned char own_marker[] = {0x00, 0x28, 0x00, 0x00};
  std::copy_n(own_marker, 4, ending_in_marker[0].end() - 4);
  const bytes wide_ending_in_marker = records_in(le8, ending_in_marker);
  // bin2rec's file, its first closing marker changed, whose data begins
  // with four zero bytes in two records: 8-byte markers around its first
  // record alone, so that their damage is named at record 1.
  bytes look_alike = expected_record_file(random_bytes(3 * 10240, 67));
  for (const std::size_t at : {std::size_t{4}, framed + 4})
    std::fill_n(look_alike.begin() + static_cast<long>(at), 4, 0);
  look_alike[10247] = 0x01;
  // 4-byte markers whose second record's data begins with four zero
  // bytes: 8-byte markers read the first record as sound too. Two records
  // with data prove 4-byte markers, and the damage in the third is theirs.
  std::vector<bytes> look_alike_first = records_of({800, 800, 800}, 68);
  std::fill_n(look_alike_first[0].begin(), 4, 0);
  std::fill_n(look_alike_first[1].begin(), 4, 0);
  bytes third_damaged = records_in(le4, look_alike_first);
  third_damaged[2 * 808 + 4 + 800] ^= 1;
  // The same first record, then one whose data begins with twenty zero
  // bytes and whose closing marker is changed: 8-byte markers read an
  // empty record after the first, which proves nothing, and the first
  // record, sound alone in both widths with other data, decides nothing.
  std::vector<bytes> then_empty_look_alike = records_of({800, 800}, 69);
  std::fill_n(then_empty_look_alike[0].begin(), 4, 0);
  std::fill_n(then_empty_look_alike[1].begin(), 20, 0);
  bytes second_damaged = records_in(le4, then_empty_look_alike);
  second_damaged[808 + 4 + 800] ^= 1;
  // Marker 00 01 00 00 around a first record of 256 bytes little-endian
  // and of 65536 big-endian, each sound alone, then bytes that prove
  // neither: the two give other data, so neither is taken.
  bytes two_first_lengths(4 + 65536 + 4 + 3, 0x5a);
  for (const std::size_t at : {std::size_t{0}, std::size_t{4 + 256}, std::size_t{4 + 65536}}) {
    const unsigned char marker[] = {0x00, 0x01, 0x00, 0x00};
    std::copy_n(marker, 4, two_first_lengths.begin() + static_cast<long>(at));
  }
  // A record in bin2rec's layout, then a 4-byte record longer than the
  // buffer whose closing marker is changed: bin2rec's layout, damaged at
  // record 1, whose first record stays in OUTPUT even where a pipe
  // streamed the second.
  const std::vector<bytes> then_long = records_of({10240, 2000000}, 59);
  bytes then_long_damaged = records_in(le4, then_long);
  then_long_damaged[10248 + 4 + 2000000] ^= 1;
  const struct {
    const char* name;
    bytes file;
    int status;
    std::string message;
    bytes output;
  } cases[] = {
      {"a first record sound alone in both orders, with other data", two_first_lengths, 2,
       "record 0 at byte 0: the leading marker is 00 01 00 00, a record of 256 bytes, not 10240", bytes()},
      {"a bin2rec record, then a long one damaged", then_long_damaged, 2,
       "record 1 at byte 10248: the leading marker is 80 84 1e 00, a record of 2000000 bytes, not 10240", then_long[0]},
      {"an empty record read by another width proves nothing", second_damaged, 2,
       "record 0 at byte 0: the leading marker is 20 03 00 00, a record of 800 bytes, not 10240", bytes()},
      {"two records with data prove a layout that another reads alike at first", third_damaged, 2,
       "record 2 at byte 1616: the closing marker is " + hex_of(part_of(third_damaged, 2420, 2424)) +
           ", not 20 03 00 00, in a file with little-endian 4-byte markers",
       joined({look_alike_first[0], look_alike_first[1]})},
      {"bin2rec's file cut at a page in its second record", cut_at_page, 2,
       "record 1 at byte 10248: the file ends inside the record, after 6136 of its 10248 bytes", bytes(10240, 0)},
      {"bin2rec's file cut just past its second marker", cut_past_marker, 2,
       "record 1 at byte 10248: the file ends inside the record, after 8 of its 10248 bytes", bytes(10240, 0)},
      {"markers alike in either order", records_in(le4, even), 4,
       "2 records of 65792 bytes, with little-endian 4-byte markers, not bin2rec's layout", joined(even)},
      {"a bin2rec record, then one of another length", records_in(le4, then_other), 4,
       "2 records of several lengths, with little-endian 4-byte markers, not bin2rec's layout", joined(then_other)},
      {"an empty record first", records_in(le4, empty_first), 2, "record 1 at byte 8: bytes after the end record",
       bytes()},
      {"a bin2rec record, then an empty one", records_in(le4, then_empty), 2,
       "record 2 at byte 10256: bytes after the end record", then_empty[0]},
      {"two bin2rec records, then one of another length", records_in(le4, two_then_other), 2,
       "record 2 at byte 20496: the leading marker is 20 03 00 00, a record of 800 bytes, not 10240",
       joined({two_then_other[0], two_then_other[1]})},
      {"zero bytes after sound records", zero_tail, 4,
       "2 records of 800 bytes and 10 empty records, with little-endian 4-byte markers, not bin2rec's layout",
       joined(short_ones)},
      {"8-byte markers around the integer 4", records_in(le8, fours), 2,
       "record 2 at byte 24: the closing marker is 04 00 00 00, not 00 00 00 00, in a file with little-endian 4-byte "
       "markers",
       bytes(8, 0)},
      {"8-byte markers around data that end in bin2rec's marker", wide_ending_in_marker, 2,
       "record 1 at byte 10248: the closing marker is " + hex_of(part_of(wide_ending_in_marker, 20492, 20496)) +
           ", not 00 28 00 00",
       part_of(wide_ending_in_marker, 4, 10244)},
      {"bin2rec's file damaged into a look-alike of 8-byte markers", look_alike, 2,
       "record 1 at byte 10256: the file ends inside the record, after 20496 of its " +
           std::to_string(le_value(part_of(look_alike, 10256, 10264)) + 16) +
           " bytes, in a file with little-endian 8-byte markers",
       part_of(look_alike, 8, 10248)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_both_ways(c.file, c.status, c.message, c.output);
  }
}

// Files of each layout cut, or with a marker changed, in their first and
// second records: at record 0 no layout is known, and the fault is told in
// bin2rec's terms with nothing out; at record 1 it is named there, in the
// layout's words, with record 0's data out.
TEST(Rec2bin, DamageInTheFirstTwoRecordsIsNamedWhereItIs) {
  const struct {
    const char* name;
    record_layout layout;
    std::size_t length;  // of each of 3 records
  } layouts[] = {
      {"bin2rec's layout", {4, false, true}, 10240},
      {"little-endian 4-byte markers", le4, 800},
      {"big-endian 4-byte markers", be4, 800},
      {"little-endian 8-byte markers", le8, 800},
      {"big-endian 8-byte markers", be8, 800},
      {"big-endian 4-byte markers, records longer than bin2rec's", be4, 30000},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    const std::vector<bytes> records = records_of({l.length, l.length, l.length}, 70);
    const bytes sound = l.layout.own ? expected_record_file(joined(records)) : records_in(l.layout, records);
    const std::size_t w = l.layout.width, framed_length = l.length + 2 * w;
    const std::string words = l.layout.own ? "" : ", in a file with " + layout_words(l.layout);
    for (const std::size_t record : {std::size_t{0}, std::size_t{1}}) {
      const std::size_t start = record * framed_length;
      const bytes before = record == 0 ? bytes() : records[0];
      const std::string place = "record " + std::to_string(record) + " at byte " + std::to_string(start) + ": ";
      {
        SCOPED_TRACE("cut in record " + std::to_string(record));
        const std::size_t came = 100;
        const bytes cut = part_of(sound, 0, start + came);
        const both_ways got = read_both_ways(cut);
        if (record == 1) {
          const std::string message = place + "the file ends inside the record, after 100 of its " +
                                      std::to_string(framed_length) + " bytes" + words;
          expect_both_ways(cut, 2, message, before);
        } else {
          EXPECT_EQ(got.from_file.status, 2);
          EXPECT_EQ(got.from_file.err.find(got.path + ": record 0 at byte 0: "), 0u) << got.from_file.err;
          EXPECT_EQ(got.from_file.err.find(" in a file with "), std::string::npos) << got.from_file.err;
          EXPECT_EQ(got.file_output, bytes());
          EXPECT_EQ(got.piped.err, "/dev/stdin" + got.from_file.err.substr(got.path.size()));
          EXPECT_EQ(got.piped_output, bytes());
        }
      }
      {
        SCOPED_TRACE("closing marker changed in record " + std::to_string(record));
        bytes changed = sound;
        const std::size_t closing = start + w + l.length;
        changed[closing + w - 1] ^= 0x40;
        const both_ways got = read_both_ways(changed);
        if (record == 1) {
          const std::string message = place + "the closing marker is " +
                                      hex_of(part_of(changed, closing, closing + w)) + ", not " +
                                      hex_of(part_of(sound, closing, closing + w)) + words;
          expect_both_ways(changed, 2, message, before);
        } else {
          EXPECT_EQ(got.from_file.status, 2);
          EXPECT_EQ(got.from_file.err.find(got.path + ": record 0 at byte 0: "), 0u) << got.from_file.err;
          EXPECT_EQ(got.file_output, bytes());
          EXPECT_EQ(got.piped.status, 2);
          EXPECT_EQ(got.piped_output, bytes());
        }
      }
    }
  }
}

// From a pipe, sound files whose records are longer than the buffer give
// what they give from a file, wherever the long record stands.
TEST(Rec2bin, APipeGivesWhatAFileGives) {
  // Big-endian records of 640 x 1024 4-byte reals, whose leading marker
  // is bin2rec's.
  const std::vector<bytes> reals = records_of({2621440, 2621440}, 80);
  // 8-byte markers: a short first record, a long second one.
  const std::vector<bytes> short_long = records_of({800, 2000000, 800}, 81);
  // A first record in bin2rec's layout, then a long one of 4-byte markers.
  const std::vector<bytes> own_then_long = records_of({10240, 2000000, 5}, 82);
  // 8-byte markers: a first record a little shorter than the buffer.
  const std::vector<bytes> nearly_full = records_of({1311700, 800, 3000}, 83);
  // Two 4-byte readings of a long first record, 00 30 20 00: 2109440 bytes
  // little-endian, which fails, and 3153920 big-endian, which holds.
  std::vector<bytes> two_readings = records_of({3153920, 800}, 84);
  // Long records around an empty one, which is read before the second
  // long record proves the layout.
  const std::vector<bytes> long_then_empty = records_of({3000000, 0, 2000000}, 85);
  // A first record in bin2rec's layout, then short ones of 4-byte markers:
  // with a buffer shorter than the first record, bin2rec's layout streams
  // it, and gives way at the second.
  const std::vector<bytes> own_then_short = records_of({10240, 800, 800}, 86);
  const struct {
    const char* name;
    bytes file;
    std::string message;
    bytes output;
  } cases[] = {
      {"big-endian records whose marker is bin2rec's", records_in(be4, reals),
       "2 records of 2621440 bytes, with big-endian 4-byte markers, not bin2rec's layout", joined(reals)},
      {"8-byte markers, a short record then a long one", records_in(le8, short_long),
       "3 records of several lengths, with little-endian 8-byte markers, not bin2rec's layout", joined(short_long)},
      {"a record of bin2rec's length, then a long one", records_in(le4, own_then_long),
       "3 records of several lengths, with little-endian 4-byte markers, not bin2rec's layout", joined(own_then_long)},
      {"8-byte markers, a first record nearly as long as the buffer", records_in(le8, nearly_full),
       "3 records of several lengths, with little-endian 8-byte markers, not bin2rec's layout", joined(nearly_full)},
      {"a long first record read two ways, the shorter failing", records_in(be4, two_readings),
       "2 records of several lengths, with big-endian 4-byte markers, not bin2rec's layout", joined(two_readings)},
      {"long records around an empty one", records_in(le4, long_then_empty),
       "2 records of several lengths and 1 empty record, with little-endian 4-byte markers, not bin2rec's layout",
       joined(long_then_empty)},
      {"a record of bin2rec's length, then short ones", records_in(le4, own_then_short),
       "3 records of several lengths, with little-endian 4-byte markers, not bin2rec's layout", joined(own_then_short)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_both_ways(c.file, 4, c.message, c.output);
  }
}

// A second record whose leading marker is changed to announce 136 bytes:
// from a file, damage at record 1 with record 0's data. With a buffer
// shorter than the next record, a pipe streams the other byte order of the
// same width, whose data begin at the same byte, so it gives the same.
TEST(Rec2bin, APipeGivesTheDamageOfALayoutWhoseDataBeginWhereTheStreamedOnesDo) {
  for (const record_layout& l : {le4, be4, be8}) {
    SCOPED_TRACE(layout_words(l));
    const std::vector<bytes> records = records_of({800, 5000, 800}, 90);
    bytes changed = records_in(l, records);
    const std::size_t w = l.width, second = 800 + 2 * w;
    changed[second + (l.big_endian ? w - 2 : 1)] = 0;  // 5000 = 0x1388 now reads 0x88
    const bytes wanted = part_of(records_in(l, {bytes(136)}), 0, w);
    const std::size_t closing = second + w + 136;
    expect_both_ways(changed, 2,
                     "record 1 at byte " + std::to_string(second) + ": the closing marker is " +
                         hex_of(part_of(changed, closing, closing + w)) + ", not " + hex_of(wanted) +
                         ", in a file with " + layout_words(l),
                     records[0]);
  }
}

// From a pipe, damage after a long record, or in it: the data before the
// fault out, and no byte after it.
TEST(Rec2bin, APipeStopsAtDamageAfterALongRecord) {
  const std::vector<bytes> records = records_of({3000000, 800, 800}, 90);
  const bytes sound = records_in(be4, records);
  for (const std::size_t record : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE("damage at record " + std::to_string(record));
    bytes changed = sound;
    const std::size_t start = 3000008 + (record - 1) * 808, closing = start + 4 + 800;
    changed[closing + 3] ^= 1;
    expect_both_ways(changed, 2,
                     "record " + std::to_string(record) + " at byte " + std::to_string(start) +
                         ": the closing marker is " + hex_of(part_of(changed, closing, closing + 4)) + ", not " +
                         hex_of(part_of(sound, closing, closing + 4)) + ", in a file with big-endian 4-byte markers",
                     joined(std::vector<bytes>(records.begin(), records.begin() + static_cast<long>(record))));
  }
  // The long record's own closing marker changed: a pipe OUTPUT holds the
  // sound record and what streamed of the faulty one, never the bytes
  // after it.
  const std::vector<bytes> middle = records_of({800, 3000000, 800}, 91);
  bytes bad = records_in(le4, middle);
  bad[808 + 4 + 3000000] ^= 1;
  temp_dir dir;
  write_file(dir / "bad.rec", bad);
  const run_result piped = run({"sh", "-c", "cat \"$1\" | \"$2\" /dev/stdin /dev/stdout | cat > \"$3\"", "sh",
                                dir / "bad.rec", rec2bin_path(), dir / "out"});
  EXPECT_EQ(piped.err, "/dev/stdin: record 1 at byte 808: the closing marker is " +
                           hex_of(part_of(bad, 3000812, 3000816)) +
                           ", not c0 c6 2d 00, in a file with little-endian 4-byte markers\n");
  const bytes out = read_file(dir / "out"), data = joined({middle[0], middle[1]});
  EXPECT_GE(out.size(), 800u);
  EXPECT_TRUE(out.size() <= data.size() && std::equal(out.begin(), out.end(), data.begin()))
      << out.size() << " bytes, not a prefix of the first two records' data";
}

// A damaged record longer than the buffer, streamed from a pipe into a FIFO
// OUTPUT, which cannot be cut back: the damage is told, status 2.
TEST(Rec2bin, DamageStreamedIntoAFifoIsTold) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<bytes> records = records_of({800, 3000000, 800}, 92);
  bytes bad = records_in(le4, records);
  bad[808 + 4 + 3000000 + 1] ^= 1;
  temp_dir dir;
  write_file(dir / "bad.rec", bad);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  bytes drained;
  std::thread reader([&] { drained = read_file(dir / "fifo"); });
  const run_result result =
      run({"sh", "-c", "cat \"$1\" | \"$2\" /dev/stdin \"$3\"", "sh", dir / "bad.rec", rec2bin_path(), dir / "fifo"});
  reader.join();
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "/dev/stdin: record 1 at byte 808: the closing marker is " +
                            hex_of(part_of(bad, 3000812, 3000816)) +
                            ", not c0 c6 2d 00, in a file with little-endian 4-byte markers\n");
  EXPECT_GE(drained.size(), 800u);
  EXPECT_TRUE(std::equal(records[0].begin(), records[0].end(), drained.begin()));
}

// A 4-byte record of 1 GiB, from a sparse file: its length is read whole,
// with bit 30 set, in either byte order.
TEST(Rec2bin, ARecordOfAGibibyteIsReadWhole) {
  const std::uint64_t length = std::uint64_t{1} << 30;
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    temp_dir dir;
    const unsigned char marker_le[] = {0, 0, 0, 0x40}, marker_be[] = {0x40, 0, 0, 0};
    const unsigned char* marker = big ? marker_be : marker_le;
    const int fd = ::open((dir / "big.rec").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, marker, 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, marker, 4, static_cast<off_t>(4 + length)), 4);
    ::close(fd);
    const run_result result = run({rec2bin_path(), dir / "big.rec", "/dev/null"});
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err, dir / "big.rec" + ": 1 record of 1073741824 bytes, with " +
                              (big ? "big-endian" : "little-endian") + " 4-byte markers, not bin2rec's layout\n");
  }
}

TEST(Rec2bin, ReadsBackWhatBin2recWrote) {
  const std::size_t sizes[] = {0, 1, 10240, 10241, 25000, batch * 10240 - 1, batch * 10240, 2 * batch * 10240 + 1};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("input of " + std::to_string(size) + " bytes");
    temp_dir dir;
    const bytes input = random_bytes(size, static_cast<unsigned>(size));
    write_file(dir / "in", input);
    ASSERT_EQ(run({bin2rec_path(), dir / "in", dir / "in.rec"}).status, 0);
    // An older output, longer than any here, is replaced whole.
    write_file(dir / "out", random_bytes(3 * batch * 10240, 1));
    const run_result result = run({rec2bin_path(), dir / "in.rec", dir / "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "out"), padded_data(input));
  }
}

// What rec2bin --list must write for `file`, from the reference reader's
// sound records and parts: a line per record, its number, the offset of its
// leading marker, its data length and its parts, between tabs.
std::string listing_of(const bytes& file) {
  const reading r = expected_reading(file, batch * framed);
  std::string out;
  std::size_t start = 0, data = 0, part = 0;
  for (std::size_t k = 0; k < r.records.size(); ++k) {
    const auto [end, data_end] = r.records[k];
    std::size_t parts = 0;
    for (; part < r.parts.size() && r.parts[part].first <= end; ++part) ++parts;
    out += std::to_string(k) + "\t" + std::to_string(start) + "\t" + std::to_string(data_end - data) + "\t" +
           std::to_string(parts) + "\n";
    start = end;
    data = data_end;
  }
  return out;
}

std::string text_of(const bytes& b) { return std::string(b.begin(), b.end()); }

// rec2bin --list checks as a conversion does: from a file and through a
// pipe, its status and its line on standard error are those of the same
// run to /dev/null, and OUTPUT holds a line for each sound record before
// the fault, empty ones and records in parts included, bin2rec's end
// record left out; an older, longer OUTPUT does not show through.
TEST(Rec2bin, ListGivesALinePerSoundRecordAndTheOutcomeOfAConversion) {
  const sample three = sample_of(3, 60);
  const auto changed = [](bytes f, std::size_t at) {
    f.at(at) ^= 1;
    return f;
  };
  const auto cut = [](bytes f, std::size_t size) {
    f.resize(size);
    return f;
  };
  bytes after_end = three.file;
  after_end.push_back(0);
  // More lines than the reader's buffer of lines holds at once.
  std::vector<bytes> empties(20002);
  empties.front() = random_bytes(800, 61);
  empties.back() = random_bytes(800, 62);
  const bytes in_parts = records_in(le4, records_of({25000, 800, 0, 10000}, 62), 10000);
  const bytes big_in_parts = records_in(be4, records_of({25000, 25000}, 63), 7000);
  const bytes long_records = records_in(be8, records_of({800, 800, 3000000, 800}, 64));
  const bytes long_parts = records_in(le4, records_of({5000000, 800}, 65), 2000000);
  const struct {
    const char* name;
    bytes file;
  } cases[] = {
      {"bin2rec's file", three.file},
      {"bin2rec's file of several batches", sample_of(2 * batch + 3, 66).file},
      {"bin2rec's file without its end record", cut(three.file, 3 * framed)},
      {"bin2rec's file, record 2's closing marker changed", changed(three.file, 2 * framed + 10244)},
      {"bin2rec's file, a byte after the end record", after_end},
      {"an empty file", {}},
      {"little-endian 4-byte markers, empty records among them", records_in(le4, records_of({800, 0, 0, 800, 5}, 67))},
      {"big-endian 8-byte markers", records_in(be8, records_of({16, 16, 16}, 68))},
      {"20000 empty records between two of 800 bytes", records_in(le4, empties)},
      {"records in parts", in_parts},
      {"big-endian records in parts", big_in_parts},
      {"big-endian records in parts, a later part's closing marker changed",
       changed(big_in_parts, 25000 + 4 * 8 + 4 + 7000 + 3)},
      {"records in parts, cut inside a part", cut(in_parts, 3 * 10008 + 100)},
      {"records longer than the buffer", long_records},
      {"records longer than the buffer, the long one's closing marker changed",
       changed(long_records, 2 * 816 + 8 + 3000000 + 7)},
      {"parts longer than the buffer", long_parts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string listing = listing_of(c.file);
    temp_dir dir;
    write_file(dir / "in.rec", c.file);
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(piped ? "through a pipe" : "from a file");
      const auto rec2bin = [&](std::vector<std::string> args) {
        if (!piped) {
          args.insert(args.begin(), rec2bin_path());
          return run(args);
        }
        std::vector<std::string> argv = {"sh", "-c",           "f=$1; shift; cat \"$f\" | \"$@\"",
                                         "sh", dir / "in.rec", rec2bin_path()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
      };
      const std::string input = piped ? "/dev/stdin" : dir / "in.rec";
      write_file(dir / "out", random_bytes(listing.size() + 5000, 69));
      const run_result checked = rec2bin({input, "/dev/null"});
      const run_result listed = rec2bin({"--list", input, dir / "out"});
      EXPECT_EQ(listed.status, checked.status);
      EXPECT_EQ(listed.err, checked.err);
      EXPECT_EQ(listed.out, "");
      EXPECT_EQ(text_of(read_file(dir / "out")), listing);
    }
  }
}

// From a pipe, where the run is refused for a layout left open, the list
// is refused as the conversion is: status 1, and nothing of it stays in a
// regular OUTPUT. The file by name is listed.
TEST(Rec2bin, AListFromAPipeIsRefusedWhereAConversionIs) {
  const bytes file = records_in(le8, records_of({3000000, 800}, 70));
  temp_dir dir;
  write_file(dir / "in.rec", file);
  const run_result checked =
      run({"sh", "-c", "cat \"$1\" | \"$2\" /dev/stdin /dev/null", "sh", dir / "in.rec", rec2bin_path()});
  const run_result listed = run(
      {"sh", "-c", "cat \"$1\" | \"$2\" --list /dev/stdin \"$3\"", "sh", dir / "in.rec", rec2bin_path(), dir / "out"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, checked.err);
  EXPECT_EQ(read_file(dir / "out"), bytes());
  const run_result by_name = run({rec2bin_path(), "--list", dir / "in.rec", dir / "out"});
  EXPECT_EQ(by_name.status, 4);
  EXPECT_EQ(text_of(read_file(dir / "out")), "0\t0\t3000000\t1\n1\t3000016\t800\t1\n");
}

// A list that cannot be written is status 1, its OUTPUT named, as for a
// conversion; to /dev/stdout it arrives on standard output.
TEST(Rec2bin, AListGoesWhereverOutputIsAndItsWriteErrorIsTold) {
  temp_dir dir;
  write_file(dir / "in.rec", records_in(le4, records_of({800, 0, 5}, 71)));
  const run_result full = run({rec2bin_path(), "--list", dir / "in.rec", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "/dev/full: No space left on device\n");
  const run_result out = run({rec2bin_path(), "--list", dir / "in.rec", "/dev/stdout"});
  EXPECT_EQ(out.status, 4);
  EXPECT_EQ(out.out, "0\t0\t800\t1\n1\t808\t0\t1\n2\t816\t5\t1\n");
}

}  // namespace
