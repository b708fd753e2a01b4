// The fixed-seed run of the read-schedule fuzzer; BIN2REC_FUZZ_RUNS sets
// how many schedules it tries.
#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(ReadScheduleFuzzer, RandomSchedulesMatchTheReference) {
  const char* setting = std::getenv("BIN2REC_FUZZ_RUNS");
  const unsigned runs = setting ? static_cast<unsigned>(std::atol(setting)) : 250;
  for (unsigned seed = 0; seed < runs; ++seed) {
    seeded_choices choose(seed);
    const std::string problem = check_schedule(choose);
    ASSERT_EQ(problem, "") << "seed " << seed;
  }
}

// A record's first part, then whole records at a time, as in
// `{ head -c 5000 x; tar cf - dir; } | bin2rec /dev/stdin out`, where tar
// writes 10240-byte blocks: the part held after each read is 5000 bytes
// every time, in a new place.
TEST(ReadScheduleFuzzer, WholeRecordsAfterAPartialOne) {
  const std::size_t records_per_batch = 128;
  for (const bool scattered : {true, false}) {
    for (const std::size_t records : {std::size_t{1}, std::size_t{2}, records_per_batch - 1}) {
      SCOPED_TRACE(std::to_string(records) + " records a read, " + (scattered ? "scattered" : "in one piece"));
      const std::size_t size = 5000 + 300 * 10240 + 777;
      EXPECT_EQ(check_read_sizes(size, {5000, records * 10240}, scattered), "");
    }
  }
}

}  // namespace
