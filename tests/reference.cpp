#include "reference.hpp"

#include <random>

bytes expected_record_file(const bytes& input) {
  const std::size_t length = 10240;
  const unsigned char marker[4] = {0x00, 0x28, 0x00, 0x00};
  bytes out;
  for (std::size_t start = 0; start < input.size(); start += length) {
    out.insert(out.end(), marker, marker + 4);
    for (std::size_t i = start; i < start + length; ++i) out.push_back(i < input.size() ? input[i] : 0);
    out.insert(out.end(), marker, marker + 4);
  }
  out.insert(out.end(), 8, 0);
  return out;
}

bytes padded_data(const bytes& input) {
  bytes out = input;
  out.resize((input.size() + 10239) / 10240 * 10240, 0);
  return out;
}

bytes random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  bytes out(size);
  for (auto& b : out) b = static_cast<unsigned char>(generator());
  return out;
}
