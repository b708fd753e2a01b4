#include "schedule.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert.hpp"
#include "platform.hpp"
#include "reference.hpp"

namespace {

constexpr std::size_t no_fault = static_cast<std::size_t>(-1);

// The scripted files: the input to read, the output written so far, and
// where each fails.
struct script {
  choices* choose;
  bytes input;
  std::size_t read_at;
  std::size_t read_fails_at;  // input offset of a read error
  bytes output;
  std::size_t write_fails_at;  // output offset of a write error
  unsigned piece_style;        // 0: whole requests, 1: any size, 2: small pieces
  bool scattered;              // reads fill many spans at once, or one at a time
} the;

// How much of a request of `asked` bytes a call serves: at least 1.
std::size_t served(std::size_t asked) {
  const unsigned bound = static_cast<unsigned>(std::min<std::size_t>(asked, 1u << 30));
  switch (the.piece_style) {
    case 0:
      return asked;
    case 1:
      return asked - the.choose->next(bound);
    default:
      return 1 + the.choose->next(std::min(bound, 300u));
  }
}

bool interrupted() {
  if (the.choose->next(8) != 7) return false;
  errno = EINTR;
  return true;
}

}  // namespace

namespace platform {

bool reads_scattered() { return the.scattered; }

long read_into(int, const span* spans, std::size_t count) {
  if (interrupted()) return -1;
  if (!the.scattered) count = 1;
  if (the.read_at == the.read_fails_at) {
    errno = EIO;
    return -1;
  }
  std::size_t asked = 0;
  for (std::size_t i = 0; i < count; ++i) asked += spans[i].length;
  const std::size_t limit = std::min(the.input.size(), the.read_fails_at);
  std::size_t left = std::min(served(asked), limit - the.read_at);
  const std::size_t got = left;
  for (std::size_t i = 0; left > 0; ++i) {
    const std::size_t n = std::min(left, spans[i].length);
    std::memcpy(spans[i].base, the.input.data() + the.read_at, n);
    the.read_at += n;
    left -= n;
  }
  return static_cast<long>(got);
}

long write_some(int, const unsigned char* data, std::size_t length) {
  if (interrupted()) return -1;
  if (the.output.size() == the.write_fails_at) {
    errno = ENOSPC;
    return -1;
  }
  const std::size_t n = std::min(served(length), the.write_fails_at - the.output.size());
  the.output.insert(the.output.end(), data, data + n);
  return static_cast<long>(n);
}

}  // namespace platform

std::string check_schedule(choices& choose) {
  const std::size_t edges[] = {0, 10240, batch_data, 2 * batch_data};
  the = script{};
  the.choose = &choose;
  // Mostly sizes near record and batch edges, which is where mistakes hide.
  std::size_t size = 0;
  if (choose.next(2) == 0) {
    const std::size_t edge = edges[choose.next(4)];
    size = edge + choose.next(7);  // within 3 bytes of the edge
    size = size >= 3 ? size - 3 : size;
  } else {
    size = choose.next(3 * batch_data);
  }
  the.input = random_bytes(size, choose.next(1000));
  the.piece_style = choose.next(3);
  the.scattered = choose.next(2) == 0;
  const bytes expected = expected_record_file(the.input);
  the.read_fails_at = no_fault;
  the.write_fails_at = no_fault;
  switch (choose.next(4)) {
    case 1:
      if (size > 0) the.read_fails_at = choose.next(static_cast<unsigned>(size));
      break;
    case 2:
      the.write_fails_at = choose.next(static_cast<unsigned>(expected.size()));
      break;
    default:
      break;
  }

  const conversion_result result = convert(3, 4);
  const std::string where = "input of " + std::to_string(size) + " bytes: ";
  const bool prefix =
      the.output.size() <= expected.size() && std::equal(the.output.begin(), the.output.end(), expected.begin());
  if (!prefix) return where + "output differs from the reference";
  if (the.read_fails_at != no_fault) {
    if (result.failed != failure::reading || result.error != EIO) return where + "read error not reported";
    // Only records read in full before the error may have gone out.
    if (the.output.size() > the.read_fails_at / 10240 * 10248) return where + "records written past a read error";
  } else if (the.write_fails_at != no_fault) {
    if (result.failed != failure::writing || result.error != ENOSPC) return where + "write error not reported";
    if (the.output.size() != the.write_fails_at) return where + "output does not stop at the write error";
  } else {
    if (result.failed != failure::none) return where + "a conversion without faults failed";
    if (the.output.size() != expected.size()) return where + "output is short";
  }
  return "";
}
