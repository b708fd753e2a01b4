// libFuzzer entry: the fuzzer's bytes make the schedule's choices.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "schedule.hpp"

namespace {

class byte_choices : public choices {
 public:
  byte_choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // As few bytes as the bound needs, so that the first choices sit in the
  // first bytes of the input.
  unsigned next(unsigned bound) override {
    if (bound == 0) return 0;
    unsigned value = 0;
    for (unsigned long long reach = 1; reach < bound && size_ > 0; reach <<= 8, ++data_, --size_)
      value = value << 8 | *data_;
    return value % bound;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  byte_choices choose(data, size);
  const std::string problem = choose.next(2) == 0 ? check_schedule(choose) : check_extract_schedule(choose);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
