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

// A 4-byte marker, 10240 bytes of data and a second 4-byte marker. Record k therefore starts at k
// * 10248, its data at offset 4 and its closing marker at offset 10244; the offsets and messages
// below are built on this.
constexpr std::size_t framed = 10248;  // one data record, markers included
// The tests place record counts and faults around this number to reach the edges between two
// reads. Record 127 is the last of the first batch and record 128 opens the second.
constexpr std::size_t batch = 128;     // records per read on a regular file

// A record file for `records` whole records of random data, and its data.
struct sample {
  bytes data;
  bytes file;
};

// The data is a whole number of records, so it must come back byte for byte, with no padding to
// allow for.
sample sample_of(std::size_t records, unsigned seed) {
  const bytes data = random_bytes(records * 10240, seed);
  return {data, expected_record_file(data)};
}

// `count` must not exceed the size of `data`, since the end iterator is not checked.
bytes first_bytes(const bytes& data, std::size_t count) { return bytes(data.begin(), data.begin() + count); }

// What one run of extract() left: its verdict, and the bytes found in the output file whether or
// not it failed.
struct extracted {
  conversion_result result;
  bytes output;
};

// Reads `file` back through a FIFO fed in uneven pieces.
extracted extract_from_fifo(const bytes& file, unsigned seed) {
  std::signal(SIGPIPE, SIG_IGN);  // a run that stops early must not kill the test
  temp_dir dir;
  EXPECT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own thread;
  // opening both ends here one after the other would hang.
  std::thread writer([&] { feed_unevenly(::open((dir / "fifo").c_str(), O_WRONLY), file, seed, 12000); });
  const int in = ::open((dir / "fifo").c_str(), O_RDONLY);
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
  const conversion_result result = extract(in, out);
  // Drain what a damaged file left unread, so that the writer ends.
  unsigned char rest[4096];
  while (::read(in, rest, sizeof rest) > 0) {
  }
  ::close(in);
  // The reading end is closed by now, so a writer with bytes left gets EPIPE instead of blocking,
  // and the join can finish.
  writer.join();
  ::close(out);
  return {result, read_file(dir / "out")};
}

TEST(Extract, AFifoFedInUnevenPiecesGivesTheDataOfASoundFile) {
  // No data at all, one record, a few, exactly one batch, one record more than a batch, and two
  // batches with a part of a third (261 records).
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
  // Record 132, the fifth of the second batch. It starts at 132 * 10248 = 1352736, the byte that
  // the message has to name.
  const std::size_t record = batch + 4;
  // 10244 skips the leading marker and the data, and + 2 picks the third byte of the closing
  // marker, so 00 28 00 00 becomes 00 28 01 00.
  s.file[record * framed + 10244 + 2] = 0x01;
  const extracted got = extract_from_fifo(s.file, 9);
  ASSERT_EQ(got.result.failed, failure::damaged);
  EXPECT_STREQ(got.result.damage, "record 132 at byte 1352736: the closing marker is 00 28 01 00, not 00 28 00 00");
  // The 132 records before the fault come out whole, and nothing of the faulty one, although its
  // data arrived before the bad closing marker.
  EXPECT_EQ(got.output, first_bytes(s.data, record * 10240));
}

TEST(Extract, APipeOutputGetsTheWholeData) {
  const sample s = sample_of(batch + 7, 8);
  temp_dir dir;
  write_file(dir / "in", s.file);
  conversion_result result;
  // The 135 records are far more than a pipe usually holds at once, so the data has to be written
  // while the other end is being read. The result leaves the lambda by reference, because the call
  // itself returns the received bytes.
  const bytes received = through_a_pipe([&](int write_end) {
    const int in = ::open((dir / "in").c_str(), O_RDONLY);
    result = extract(in, write_end);
    ::close(in);
  });
  EXPECT_EQ(result.failed, failure::none);
  EXPECT_EQ(received, s.data);
}

// at() throws for an offset outside the file, so a case with a wrong offset fails loudly instead
// of writing past the end.
void set_byte(bytes& file, std::size_t at, unsigned char value) { file.at(at) = value; }

// One way to damage the sound file and all that rec2bin must then show. In the cases below, status
// 3 goes with a file that stops on a record boundary without an end record, and status 2 with
// every other fault.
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
  // No end record is added, so the result holds only framed data: 10248 bytes a record with 4-byte
  // markers, 10256 with 8-byte ones. The constant fill makes predictable what a reader finds when
  // it takes data for a marker.
  bytes file;
  for (std::size_t k = 0; k < records; ++k) {
    file.insert(file.end(), marker.begin(), marker.end());
    file.insert(file.end(), 10240, fill);
    file.insert(file.end(), marker.begin(), marker.end());
  }
  return file;
}

// 10240 is 0x2800. Read as little-endian, these bytes give 0x00280000 = 2621440, the length in the
// expected messages.
const bytes big_endian = {0x00, 0x00, 0x28, 0x00};
// The first four bytes pass as a sound leading marker and the other four as data. The closing
// marker is then looked for at offset 10244, which is still inside the fill, hence 5a 5a 5a 5a in
// the messages.
const bytes wide = {0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The first four bytes are zero and look like the start of an end record. The next four, 00 00 28
// 00, are then reported as that end record's bad closing marker.
const bytes wide_big_endian = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00};

// The sound records of `f` without its end record, then `tail`.
void end_record_replaced(bytes& f, const bytes& tail) {
  // `f` must end with its 8-byte end record; on a shorter file the subtraction would wrap round.
  f.resize(f.size() - 8);
  f.insert(f.end(), tail.begin(), tail.end());
}

// Each fault at its edges. The sound file is 3 records (30744 bytes) and the
// end record (8 bytes).
TEST(Rec2bin, DamageStopsAtTheFirstFaultWithItsPlaceAndKeepsTheSoundRecords) {
  // Built once and shared; each case damages its own copy, so the cases don't affect one another.
  const sample three = sample_of(3, 21);
  // Offset 30744, where the end record starts: its leading marker is at end to end + 3, its
  // closing marker at end + 4 to end + 7.
  const std::size_t end = 3 * framed;
  // clang-format off
  const damage_case cases[] = {
      {"leading marker, first byte", [](bytes& f) { set_byte(f, 0, 0x01); }, 0, 2,
       "record 0 at byte 0: the leading marker is 01 28 00 00, a record of 10241 bytes, not 10240"},
      {"leading marker, last byte", [](bytes& f) { set_byte(f, framed + 3, 0x01); }, 1, 2,
       "record 1 at byte 10248: the leading marker is 00 28 00 01, a record of 16787456 bytes, not 10240"},
      {"another program's records of 400 bytes", [](bytes& f) {
         // 0x190 is 400. The whole file is only 408 bytes, shorter than one expected record, yet
         // the message must name the foreign length and not a file cut short.
         const unsigned char marker[] = {0x90, 0x01, 0x00, 0x00};
         f.assign(marker, marker + 4); f.resize(404, 7); f.insert(f.end(), marker, marker + 4);
       }, 0, 2, "record 0 at byte 0: the leading marker is 90 01 00 00, a record of 400 bytes, not 10240"},
      {"a record of 1 byte", [](bytes& f) {
         // A 9-byte file, which also checks the singular "1 byte" in the message.
         const unsigned char marker[] = {0x01, 0x00, 0x00, 0x00};
         f.assign(marker, marker + 4); f.push_back('x'); f.insert(f.end(), marker, marker + 4);
       }, 0, 2, "record 0 at byte 0: the leading marker is 01 00 00 00, a record of 1 byte, not 10240"},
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
      // Other layouts, named only where the bytes prove them.
      {"big-endian markers", [](bytes& f) { f = other_layout(big_endian, 2, 0x5a); }, 0, 2,
       "record 0 at byte 0: the leading marker is 00 00 28 00, a record of 2621440 bytes, not 10240;"
       " the bytes fit big-endian record markers"},
      {"big-endian markers after sound records", [](bytes& f) { end_record_replaced(f, other_layout(big_endian, 1, 0x5a)); },
       3, 2, "record 3 at byte 30744: the leading marker is 00 00 28 00, a record of 2621440 bytes, not 10240;"
       " the bytes fit big-endian record markers"},
      {"big-endian markers, the closing one cut", [](bytes& f) { f = other_layout(big_endian, 1, 0x5a); f.pop_back(); },
       0, 2, "record 0 at byte 0: the leading marker is 00 00 28 00, a record of 2621440 bytes, not 10240"},
      {"a big-endian leading marker alone", [](bytes& f) { f = other_layout(big_endian, 1, 0x5a); f.back() = 1; }, 0, 2,
       "record 0 at byte 0: the leading marker is 00 00 28 00, a record of 2621440 bytes, not 10240"},
      {"8-byte markers", [](bytes& f) { f = other_layout(wide, 2, 0x5a); }, 0, 2,
       "record 0 at byte 0: the closing marker is 5a 5a 5a 5a, not 00 28 00 00; the bytes fit 8-byte record markers"},
      {"8-byte markers after sound records", [](bytes& f) { end_record_replaced(f, other_layout(wide, 3, 0x5a)); }, 3, 2,
       "record 3 at byte 30744: the closing marker is 5a 5a 5a 5a, not 00 28 00 00; the bytes fit 8-byte record markers"},
      {"one record of 8-byte markers, the file exactly long enough", [](bytes& f) { f = other_layout(wide, 1, 0x5a); },
       0, 2, "record 0 at byte 0: the closing marker is 5a 5a 5a 5a, not 00 28 00 00; the bytes fit 8-byte record markers"},
      {"8-byte markers, the closing one cut", [](bytes& f) { f = other_layout(wide, 1, 0x5a); f.pop_back(); }, 0, 2,
       "record 0 at byte 0: the closing marker is 5a 5a 5a 5a, not 00 28 00 00"},
      {"8-byte markers, another byte after them", [](bytes& f) { f = other_layout(wide, 1, 0x5a); f.push_back(0); }, 0, 2,
       "record 0 at byte 0: the closing marker is 5a 5a 5a 5a, not 00 28 00 00"},
      {"8-byte big-endian markers", [](bytes& f) { f = other_layout(wide_big_endian, 2, 0x5a); }, 0, 2,
       "record 0 at byte 0: the end record's closing marker is 00 00 28 00, not 00 00 00 00;"
       " the bytes fit 8-byte big-endian record markers"},
      {"8-byte big-endian markers after sound records",
       [](bytes& f) { end_record_replaced(f, other_layout(wide_big_endian, 1, 0x5a)); }, 3, 2,
       "record 3 at byte 30744: the end record's closing marker is 00 00 28 00, not 00 00 00 00;"
       " the bytes fit 8-byte big-endian record markers"},
      // This layout's data beginning with four zero bytes, in two records,
      // looks like an 8-byte marker at both places, but not at the third.
      {"a look-alike of 8-byte markers", [](bytes& f) {
         // With 8-byte markers, a record's closing marker would start at 8 + 10240 = 10248, just
         // where record 1 begins here. Zeroing the first four data bytes of records 0 and 1 makes
         // both places read 00 28 00 00 00 00 00 00. The next marker would have to be at 10256,
         // where random data lies, so the layout must not be named.
         for (const std::size_t at : {std::size_t{4}, framed + 4}) std::fill_n(f.begin() + static_cast<long>(at), 4, 0);
         // Spoils the closing marker of record 0; without a fault there would be nothing to
         // report.
         set_byte(f, 10247, 0x01);
       }, 0, 2, "record 0 at byte 0: the closing marker is 00 28 00 01, not 00 28 00 00"},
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
    // The whole of standard error is compared, so a second message or a missing line end fails
    // too.
    EXPECT_EQ(result.err, dir / "in.rec" + ": " + c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir / "out"), first_bytes(three.data, c.sound * 10240));
  }
}

// The faulty record in the last place of a full batch: the bytes that
// prove another layout come only with the next read.
TEST(Extract, AnotherLayoutIsNamedWhereTheFaultyRecordEndsABatch) {
  // 127 sound records, so the first record of the other layout is record 127, at 127 * 10248 =
  // 1301496. The first batch ends at 1311744, but a record with 8-byte markers takes 10256 bytes
  // and so reaches 8 bytes into the next read.
  const sample sound = sample_of(batch - 1, 12);
  const std::string place = "record 127 at byte 1301496: ";
  const struct {
    // A reference to one of the constants above, which outlive the table.
    const bytes& marker;
    const char* words;
  } layouts[] = {
      {wide, "the closing marker is 5a 5a 5a 5a, not 00 28 00 00; the bytes fit 8-byte record markers"},
      {wide_big_endian, "the end record's closing marker is 00 00 28 00, not 00 00 00 00; the bytes fit 8-byte big-endian "
                        "record markers"},
      {big_endian, "the leading marker is 00 00 28 00, a record of 2621440 bytes, not 10240; the bytes fit big-endian "
                   "record markers"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.words);
    bytes file = sound.file;
    end_record_replaced(file, other_layout(layout.marker, 2, 0x5a));
    temp_dir dir;
    write_file(dir / "in.rec", file);
    const int in = ::open((dir / "in.rec").c_str(), O_RDONLY);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0666);
    const conversion_result result = extract(in, out);
    ::close(in);
    ::close(out);
    ASSERT_EQ(result.failed, failure::damaged);
    EXPECT_EQ(result.damage, place + layout.words);
    EXPECT_EQ(read_file(dir / "out"), sound.data);
    // The same file through a FIFO, which can't be sought: the bytes that prove the layout have to
    // come from reading on, and the verdict must not depend on how the pieces fall.
    const extracted fed = extract_from_fifo(file, 4);
    ASSERT_EQ(fed.result.failed, failure::damaged);
    EXPECT_EQ(fed.result.damage, place + layout.words);
    EXPECT_EQ(fed.output, sound.data);
  }
}

TEST(Rec2bin, ReadsBackWhatBin2recWrote) {
  // Sizes on both sides of a record and of a batch: 10241 spills one byte into a second record,
  // batch * 10240 - 1 leaves the last record of a full batch one byte short, and the last size
  // needs a 257th record.
  const std::size_t sizes[] = {0, 1, 10240, 10241, 25000, batch * 10240 - 1, batch * 10240, 2 * batch * 10240 + 1};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("input of " + std::to_string(size) + " bytes");
    temp_dir dir;
    const bytes input = random_bytes(size, static_cast<unsigned>(size));
    write_file(dir / "in", input);
    // Without a record file the rest would mean nothing, so a failure here ends the test, later
    // sizes included.
    ASSERT_EQ(run({bin2rec_path(), dir / "in", dir / "in.rec"}).status, 0);
    // An older output, longer than any here, is replaced whole.
    write_file(dir / "out", random_bytes(3 * batch * 10240, 1));
    const run_result result = run({rec2bin_path(), dir / "in.rec", dir / "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The output is compared with the padded input, since whole records come back: 25000 bytes
    // take three records and return as 30720.
    EXPECT_EQ(read_file(dir / "out"), padded_data(input));
  }
}

}  // namespace
