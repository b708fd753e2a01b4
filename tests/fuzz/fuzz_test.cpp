// The conversions on the scripted platform: the fixed-seed run of the
// read-schedule fuzzer (BIN2REC_FUZZ_RUNS sets how many schedules it
// tries), reads of chosen sizes, and offsets past 4 GiB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "schedule.hpp"

namespace {

class seeded_choices : public choices {
 public:
  explicit seeded_choices(unsigned seed) : generator_(seed) {}
  unsigned next(unsigned bound) override {
    return bound == 0 ? 0 : std::uniform_int_distribution<unsigned>(0, bound - 1)(generator_);
  }

 private:
  std::mt19937 generator_;
};

unsigned runs() {
  const char* setting = std::getenv("BIN2REC_FUZZ_RUNS");
  return setting ? static_cast<unsigned>(std::atol(setting)) : 250;
}

TEST(ReadScheduleFuzzer, RandomSchedulesMatchTheReference) {
  for (unsigned seed = 0; seed < runs(); ++seed) {
    seeded_choices choose(seed);
    const std::string problem = check_schedule(choose);
    ASSERT_EQ(problem, "") << "seed " << seed;
  }
}

TEST(ReadScheduleFuzzer, RecordFilesReadBackMatchTheReferenceReader) {
  // The fixed seeds reach every layout and every kind of finding.
  std::map<std::string, unsigned> reached = {
      {"not bin2rec's layout", 0},          {"with little-endian 4-byte markers", 0},
      {"with big-endian 4-byte markers", 0}, {"with little-endian 8-byte markers", 0},
      {"with big-endian 8-byte markers", 0}, {"the closing marker is", 0},
      {"the leading marker is", 0},          {"the end record's closing marker", 0},
      {"inside the leading marker", 0},      {"inside the record", 0},
      {"inside the part", 0},                {"inside the end record", 0},
      {", part ", 0},                        {"more parts follow", 0},
      {"bytes after the end record", 0},     {"no end record", 0},
      {"empty record", 0},                   {"of several lengths", 0},
  };
  for (unsigned seed = 0; seed < runs(); ++seed) {
    seeded_choices choose(seed);
    const std::string problem = check_extract_schedule(choose);
    ASSERT_EQ(problem, "") << "seed " << seed;
    for (auto& words : reached)
      if (last_extract_words().find(words.first) != std::string::npos) ++words.second;
  }
  for (const auto& words : reached) EXPECT_GT(words.second, 0u) << "no run said \"" << words.first << '"';
}

// A record's first part, then whole records at a time, as in
// `{ head -c 5000 x; tar cf - dir; } | bin2rec /dev/stdin out`, where tar
// writes 10240-byte blocks: the part held after each read is 5000 bytes
// every time, in a new place.
TEST(ReadsOfFixedSizes, WholeRecordsAfterAPartialOneGiveTheRecordFile) {
  const std::size_t records_per_batch = 128;
  for (const bool scattered : {true, false}) {
    for (const std::size_t records : {std::size_t{1}, std::size_t{2}, records_per_batch - 1}) {
      SCOPED_TRACE(std::to_string(records) + " records a read, " + (scattered ? "scattered" : "in one piece"));
      const std::size_t size = 5000 + 300 * 10240 + 777;
      EXPECT_EQ(check_read_sizes(size, {5000, records * 10240}, scattered), "");
    }
  }
}

// rec2bin's reads that end on a record's boundary, whole records after a
// partial one, and an end record that a read ends with, the end of the file
// or more bytes coming only in the next read.
TEST(ReadsOfFixedSizes, RecordFilesReadInAnyPiecesGiveTheirData) {
  const bytes sound = expected_record_file(random_bytes(300 * 10240, 23));
  bytes with_tail = expected_record_file(random_bytes(3 * 10240, 24));
  const std::size_t end_of_records = with_tail.size();
  with_tail.insert(with_tail.end(), {1, 2, 3, 4, 5});
  const struct {
    const char* name;
    const bytes& file;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"a record at a time", sound, {10248}},
      {"three records at a time", sound, {3 * 10248}},
      {"part of a record, then whole ones", sound, {5000, 10248}},
      {"part of a record, then a batch less one", sound, {5000, 127 * 10248}},
      {"a marker's part, then the rest in one", sound, {2, 10248 * 400}},
      {"the end record, then bytes after it", with_tail, {end_of_records, 5}},
      {"the end record's half, then the rest", with_tail, {end_of_records - 4, 9}},
  };
  for (const bool scattered : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (scattered ? ", gathered writes" : ", one write at a time"));
      EXPECT_EQ(check_extract_read_sizes(c.file, c.sizes, scattered), "");
    }
  }
}

// A file of each layout cut at every byte inside its first two records,
// or with a byte of one of their markers changed: damage named at that
// record, in the reference's words, with the data of the records before it
// out, by name and from a pipe.
TEST(CutPoints, EveryLayoutCutOrChangedInItsFirstTwoRecordsIsNamedThere) {
  const record_layout layouts[] = {
      {4, false, true}, {4, false, false}, {4, true, false}, {8, false, false}, {8, true, false}};
  for (const record_layout& l : layouts) {
    std::vector<bytes> data;
    for (const std::size_t length :
         l.own ? std::vector<std::size_t>{10240, 10240, 10240} : std::vector<std::size_t>{800, 5000, 800})
      data.push_back(random_bytes(length, 90 + static_cast<unsigned>(data.size())));
    const bytes whole = records_in(l, data);
    const std::size_t w = l.width;
    const std::size_t ends[] = {0, 2 * w + data[0].size(), 4 * w + data[0].size() + data[1].size()};
    const auto check = [&](const bytes& file, std::size_t record, const std::string& what) {
      const std::string place = "record " + std::to_string(record) + " at byte " + std::to_string(ends[record]) + ": ";
      const reading want = expected_reading(file, rec2bin_read_buffer);
      for (const bool regular : {true, false}) {
        const scripted_reading got = extract_scripted(file, regular);
        // From a pipe that streamed a layout whose data begin elsewhere, the
        // refusal that asks for the file by name, with nothing out.
        const bool refused = !regular && want.pipe_may_refuse && got.failed == failure::undecided &&
                             got.words.find("give rec2bin the file by name") != std::string::npos &&
                             got.output.empty();
        const bool right = refused || (got.failed == failure::damaged && got.words.rfind(place, 0) == 0 &&
                                       got.words == want.words &&
                                       got.output.size() == (record == 0 ? 0 : data[0].size()) &&
                                       std::equal(got.output.begin(), got.output.end(), data[0].begin()));
        if (!right)
          ADD_FAILURE() << (l.own ? std::string("bin2rec's layout")
                                  : std::to_string(w) + (l.big_endian ? "-byte big-endian" : "-byte little-endian"))
                        << ", " << what << (regular ? ", by name" : ", from a pipe") << ": \"" << got.words << "\", "
                        << got.output.size() << " bytes out, not damage at " << place << "(" << want.words << ")";
        if (!right) return false;
      }
      return true;
    };
    for (std::size_t cut = 1; cut < ends[2]; ++cut)
      if (cut != ends[1] && !check(bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                                   cut < ends[1] ? 0 : 1, "cut at byte " + std::to_string(cut)))
        break;
    for (std::size_t record = 0; record < 2; ++record) {
      const std::size_t markers[] = {ends[record], ends[record + 1] - w};
      for (const std::size_t at : markers)
        for (std::size_t i = 0; i < w; ++i) {
          bytes file = whole;
          file[at + i] ^= 0x10;
          check(file, record, "byte " + std::to_string(at + i) + " changed");
        }
    }
  }
}

// Records longer than rec2bin's buffer where a pipe cannot see which
// layout the file has before their data goes out: from a pipe, the status,
// the line and OUTPUT that the file gives by name, in every layout, the
// long record first or later, the file sound or damaged after it.
TEST(PipesAndFiles, RecordsLongerThanTheBufferGiveWhatTheFileGives) {
  const std::size_t buffer = rec2bin_read_buffer;
  const record_layout le4 = {4, false, false}, be4 = {4, true, false}, le8 = {8, false, false};
  const auto records = [](std::initializer_list<std::size_t> lengths) {
    std::vector<bytes> out;
    for (const std::size_t length : lengths)
      out.push_back(random_bytes(length, 70 + static_cast<unsigned>(out.size())));
    return out;
  };
  // A closing marker changed: record `k`'s of `file` in `l`.
  const auto closing_changed = [](bytes file, const record_layout& l, std::size_t k) {
    std::size_t at = 0;
    for (std::size_t record = 0;; ++record) {
      unsigned long long length = 0;
      for (std::size_t i = 0; i < l.width; ++i) length = length << 8 | file[at + (l.big_endian ? i : l.width - 1 - i)];
      if (record == k) {
        file[at + l.width + length] ^= 0x40;
        return file;
      }
      at += 2 * l.width + length;
    }
  };
  // 00 20 00 01: 16785408 bytes little-endian, 2097153 big-endian.
  bytes both_long = records_in(le4, records({16785408, 800}));
  const struct {
    const char* name;
    bytes file;
    reading::ending end;
    std::size_t data;  // bytes of data by name
  } cases[] = {
      {"big-endian records of 2621440 bytes, whose leading marker is bin2rec's",
       records_in(be4, records({2621440, 2621440})), reading::ending::other_layout, 2 * 2621440},
      {"8-byte markers, a short first record and a long second one", records_in(le8, records({800, 3000000})),
       reading::ending::other_layout, 3000800},
      {"records of 10240, 2000000 and 5 bytes", records_in(le4, records({10240, 2000000, 5})),
       reading::ending::other_layout, 2010245},
      {"an 8-byte file whose first record is a little shorter than the buffer",
       records_in(le8, records({buffer - 16 - 100, 800})), reading::ending::other_layout, buffer - 116 + 800},
      {"records of 800, 3000000 and 800 bytes, the long one's closing marker changed",
       closing_changed(records_in(be4, records({800, 3000000, 800})), be4, 1), reading::ending::damaged, 800},
      {"a long first record, then damage at the second record",
       closing_changed(records_in(le4, records({2000000, 800, 800})), le4, 1), reading::ending::damaged, 2000000},
      {"a long first record, then damage at the third record",
       closing_changed(records_in(le4, records({2000000, 800, 800})), le4, 2), reading::ending::damaged, 2000800},
      {"two 4-byte readings of a long first record, the shorter failing", both_long, reading::ending::other_layout,
       16785408 + 800},
      {"two 4-byte readings of a long first record, the shorter closing", records_in(be4, records({2097153, 800})),
       reading::ending::other_layout, 2097153 + 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const reading want = expected_reading(c.file, buffer);
    // The rules, as the reference reads them.
    ASSERT_EQ(static_cast<int>(want.end), static_cast<int>(c.end)) << describe(want);
    ASSERT_EQ(want.data.size(), c.data) << describe(want);
    for (const bool scattered : {true, false})
      for (const std::size_t piece : {std::size_t{65536}, std::size_t{1} << 20})
        EXPECT_EQ(check_extract_read_sizes(c.file, {piece}, scattered), "") << "reads of " << piece;
  }
}

// Markers that read the same in either byte order, 00 01 01 00 (65792
// bytes): the file is sound with both 4-byte layouts, and little-endian
// comes first.
TEST(Layouts, FourByteLittleEndianMarkersComeBeforeBigEndian) {
  const bytes file = records_in({4, false, false}, {random_bytes(65792, 81), random_bytes(65792, 82)});
  const std::string words = "2 records of 65792 bytes, with little-endian 4-byte markers, not bin2rec's layout";
  ASSERT_EQ(expected_reading(file, rec2bin_read_buffer).words, words);
  for (const bool regular : {true, false}) {
    const scripted_reading got = extract_scripted(file, regular);
    EXPECT_EQ(got.failed, failure::other_layout) << (regular ? "by name" : "from a pipe");
    EXPECT_EQ(got.words, words) << (regular ? "by name" : "from a pipe");
  }
}

// The rules' kept mistakes, safer than a status 4 that is not true, and
// the cut files they keep from passing, word for word: by name and from a
// pipe, as the reference reads them too.
TEST(Layouts, LookAlikesAreReadAsTheRulesSay) {
  const record_layout le4 = {4, false, false}, be4 = {4, true, false}, le8 = {8, false, false};
  const auto join = [](bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const auto first = [](const bytes& file, std::size_t count) {
    return bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(count));
  };
  const bytes own_record = first(expected_record_file(bytes(10240, 1)), 10248);
  const std::vector<bytes> three_800(3, bytes(800, 7));
  std::vector<bytes> fours(5, bytes{4, 0, 0, 0});
  bytes ends_in_own_marker(10240, 5);
  ends_in_own_marker[10237] = 0x28;
  ends_in_own_marker[10236] = ends_in_own_marker[10238] = ends_in_own_marker[10239] = 0;
  const struct {
    const char* name;
    bytes file;
    const char* words;
    std::size_t data;
  } cases[] = {
      {"zero data cut at 16384 bytes", first(expected_record_file(bytes(1000000, 0)), 16384),
       "record 1 at byte 10248: the file ends inside the record, after 6136 of its 10248 bytes", 10240},
      {"4-byte records of 800 bytes cut in the second", first(records_in(le4, three_800), 1000),
       "record 1 at byte 808: the file ends inside the record, after 192 of its 808 bytes, in a file with "
       "little-endian 4-byte markers",
       800},
      {"big-endian, cut in the second", first(records_in(be4, three_800), 1000),
       "record 1 at byte 808: the file ends inside the record, after 192 of its 808 bytes, in a file with "
       "big-endian 4-byte markers",
       800},
      {"an empty record first", join(bytes(8, 0), records_in(le4, {bytes(800, 1)})),
       "record 1 at byte 8: bytes after the end record", 0},
      {"a bin2rec record, then an empty one", join(join(own_record, bytes(8, 0)), bytes(12, 1)),
       "record 2 at byte 10256: bytes after the end record", 10240},
      {"two bin2rec records, then one of 800 bytes",
       join(first(expected_record_file(bytes(20480, 1)), 20496), records_in(le4, {bytes(800, 3)})),
       "record 2 at byte 20496: the leading marker is 20 03 00 00, a record of 800 bytes, not 10240", 20480},
      {"8-byte markers around single 4-byte integers of 4", records_in(le8, fours),
       "record 2 at byte 24: the closing marker is 04 00 00 00, not 00 00 00 00, in a file with little-endian 4-byte "
       "markers",
       8},
      {"an 8-byte record of 10240 bytes ending in the 4-byte 10240", records_in(le8, {ends_in_own_marker, bytes(100, 1)}),
       "record 1 at byte 10248: the file ends inside the record, after 124 of its 10248 bytes", 10240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expected_reading(c.file, rec2bin_read_buffer).words, c.words) << "the reference";
    for (const bool regular : {true, false}) {
      const scripted_reading got = extract_scripted(c.file, regular);
      EXPECT_EQ(got.failed, failure::damaged) << (regular ? "by name" : "from a pipe");
      EXPECT_EQ(got.words, c.words) << (regular ? "by name" : "from a pipe");
      EXPECT_EQ(got.output.size(), c.data) << (regular ? "by name" : "from a pipe");
    }
  }
}

// A file that bin2rec was writing, cut at any byte by a full disk, a quota
// or a kill: zero data, or data that begins with zero bytes, fits other
// layouts' markers near the cut, yet the file is damaged in the record that
// the cut falls in, and the records before it come out whole. Every byte
// strictly inside the first three records, by name and from a pipe.
TEST(CutPoints, ABin2recFileCutInsideARecordIsDamagedThere) {
  const std::size_t framed = 10248, records = 4;
  bytes zeros(records * 10240, 0);
  bytes zeros_first = random_bytes(records * 10240, 41), zeros_each = zeros_first;
  std::fill(zeros_first.begin(), zeros_first.begin() + 16, 0);
  for (std::size_t at = 0; at < zeros_each.size(); at += 10240) std::fill_n(zeros_each.begin() + at, 8, 0);
  const struct {
    const char* name;
    const bytes& data;
  } inputs[] = {{"zero data", zeros},
                {"data that begins with 16 zero bytes", zeros_first},
                {"records whose data begin with 8 zero bytes", zeros_each}};
  for (const auto& input : inputs) {
    const bytes whole = expected_record_file(input.data);
    unsigned wrong = 0;
    for (std::size_t cut = 1; cut < 3 * framed && wrong < 10; ++cut) {
      if (cut % framed == 0) continue;
      const bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      const std::size_t record = cut / framed;
      const std::string place =
          "record " + std::to_string(record) + " at byte " + std::to_string(record * framed) + ": ";
      for (const bool regular : {true, false}) {
        const scripted_reading got = extract_scripted(file, regular);
        // The whole line as the reference words it, which names the place.
        const bool right = got.failed == failure::damaged && got.words.rfind(place, 0) == 0 &&
                           got.words == expected_reading(file, rec2bin_read_buffer).words &&
                           got.output.size() == record * 10240 &&
                           std::equal(got.output.begin(), got.output.end(), input.data.begin());
        if (right) continue;
        ++wrong;
        ADD_FAILURE() << input.name << ", cut at byte " << cut << (regular ? ", by name" : ", from a pipe") << ": \""
                      << got.words << "\", " << got.output.size() << " bytes out, not damage at " << place
                      << record * 10240 << " bytes out";
      }
    }
  }
}

// A 4-byte record of 1 GiB or more, whose count needs the bit beside the
// sign: read whole in either byte order, by name and from a pipe, without
// a file of that size, as the scripted platform makes it as it is read.
TEST(Past1GiB, AFourByteRecordOfMoreThan1GiBIsReadWhole) {
  const std::uint64_t length = 0x60000000;  // 1.5 GiB
  const struct {
    const char* name;
    bytes marker;
    const char* words;
  } cases[] = {
      {"little-endian",
       {0x00, 0x00, 0x00, 0x60},
       "1 record of 1610612736 bytes, with little-endian 4-byte markers, not bin2rec's layout"},
      {"big-endian",
       {0x60, 0x00, 0x00, 0x00},
       "1 record of 1610612736 bytes, with big-endian 4-byte markers, not bin2rec's layout"},
  };
  for (const auto& c : cases) {
    for (const bool regular : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (regular ? ", by name" : ", from a pipe"));
      std::uint64_t written = 0;
      const scripted_reading got =
          extract_sparse_file(length + 8, {{0, c.marker}, {4 + length, c.marker}}, regular, written);
      EXPECT_EQ(got.failed, failure::other_layout);
      EXPECT_EQ(got.words, c.words);
      EXPECT_EQ(written, length);
    }
  }
}

// Offsets past 4 GiB in rec2bin's messages, which a count or an offset cut
// to 32 bits would get wrong, without a file of that size: the scripted
// platform makes the record file as it is read.
TEST(Past4GiB, DamageIsNamedAtItsWholeOffset) {
  const std::uint64_t records = (std::uint64_t{1} << 32) / 10248 + 2;  // the last one starts past 4 GiB
  const std::uint64_t last = records - 1;
  const struct {
    const char* name;
    std::uint64_t faulty;
    std::string damage;
    std::uint64_t written;
  } cases[] = {
      {"the last record's closing marker", last,
       "record " + std::to_string(last) + " at byte " + std::to_string(last * 10248) +
           ": the closing marker is 00 28 00 01, not 00 28 00 00",
       last * 10240},
      {"a byte after the end record", records,
       "record " + std::to_string(records + 1) + " at byte " + std::to_string(records * 10248 + 8) +
           ": bytes after the end record",
       records * 10240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t written = 0;
    EXPECT_EQ(extract_made_file(records, c.faulty, written), c.damage);
    EXPECT_EQ(written, c.written);
  }
}

}  // namespace
