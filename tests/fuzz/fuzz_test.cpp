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

}  // namespace
