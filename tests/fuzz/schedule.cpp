#include "schedule.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "convert.hpp"
#include "extract.hpp"
#include "platform.hpp"
#include "reference.hpp"

namespace {

constexpr std::size_t no_fault = static_cast<std::size_t>(-1);

constexpr std::size_t read_buffer = rec2bin_read_buffer;

enum class fault { none, read_error, write_error, write_takes_nothing };

// How much each read or write serves; the random ones come first, for a
// choice among them.
enum class pieces {
  whole,               // the whole request
  any_size,            // any part of it
  small,               // a small piece
  short_then_whole,    // a short piece and the whole request by turns
  records_after_part,  // reads: whole records after a partial one
  fixed_sizes,         // reads: the sizes in read_sizes, the last one repeating
};
constexpr unsigned random_piece_styles = 5;

// The scripted files: the input to read, the output written so far, and
// where each fails.
struct script {
  choices* choose;
  bool reading_records;  // rec2bin's run, or bin2rec's
  bytes input;
  bytes expected;         // bin2rec: the reference record file for the input
  output_layout layout;   // bin2rec: the layout it writes
  reading expected_back;  // rec2bin: what the reference reader makes of it
  std::size_t read_at;
  std::size_t read_fails_at;  // input offset of a read error
  bytes output;
  std::size_t write_fails_at;  // output offset of a failing write
  int write_error;             // what it does there: errno, or 0 to take nothing
  bool took_nothing;           // a write took nothing already
  unsigned interrupt_one_in;   // 0 for never
  bool scattered;              // reads fill many spans at once, or one at a time
  bool regular_input;          // the input's markers can be read at their offset, as in a file
  bool pipe_output;            // OUTPUT cannot be cut back
  pieces piece_style;          // how much each call serves
  const std::vector<std::size_t>* read_sizes;
  unsigned reads, writes;  // calls served so far, each kind counted apart
  bool read_failed;        // a read failed with EIO already
  const char* streaming_problem;
  // A record file too large to hold, made as it is read in place of
  // `input`, whose written data is counted, not kept (extract_made_file).
  std::uint64_t made_records;  // 0: none; else its count of data records
  std::uint64_t made_faulty;   // the record whose closing marker differs; made_records: a byte after the end record
  std::uint64_t written;
  // A file of zeros but for its markers, too large to hold, in place of
  // `input` where `sparse_size` is not 0 (extract_sparse_file).
  std::uint64_t sparse_size;
  std::vector<std::pair<std::uint64_t, bytes>> sparse_markers;
} the;

// The size of the input: `input`'s, or the made file's.
std::uint64_t input_size() {
  if (the.sparse_size != 0) return the.sparse_size;
  if (the.made_records == 0) return the.input.size();
  return the.made_records * 10248 + 8 + (the.made_faulty == the.made_records ? 1 : 0);
}

// Puts `length` bytes of the input, from `at`, at `to`.
void copy_input(unsigned char* to, std::uint64_t at, std::size_t length) {
  if (the.sparse_size != 0) {
    std::memset(to, 0, length);
    for (const auto& marker : the.sparse_markers)
      for (std::uint64_t i = 0; i < marker.second.size(); ++i)
        if (marker.first + i >= at && marker.first + i < at + length) to[marker.first + i - at] = marker.second[i];
    return;
  }
  if (the.made_records == 0) {
    std::memcpy(to, the.input.data() + at, length);
    return;
  }
  // Zeros, then each marker byte that falls in the range: the leading
  // 00 28 00 00 and the closing one, 00 28 00 01 in the faulty record.
  std::memset(to, 0, length);
  const auto put = [&](std::uint64_t from, const unsigned char* marker) {
    for (std::uint64_t i = 0; i < 4; ++i)
      if (from + i >= at && from + i < at + length) to[from + i - at] = marker[i];
  };
  static const unsigned char leading[4] = {0x00, 0x28, 0x00, 0x00}, changed[4] = {0x00, 0x28, 0x00, 0x01};
  const std::uint64_t last = std::min((at + length - 1) / 10248, the.made_records - 1);
  for (std::uint64_t record = at / 10248; record <= last; ++record) {
    put(record * 10248, leading);
    put(record * 10248 + 10244, record == the.made_faulty ? changed : leading);
  }
  if (at + length == input_size() && the.made_faulty == the.made_records) to[length - 1] = 'x';
}

// The size of one record of the input: raw for bin2rec, framed for rec2bin.
std::size_t input_record() { return the.reading_records ? 10248 : static_cast<std::size_t>(the.layout.record_length); }

// What bin2rec must have written once it has read `data` bytes: every
// record they complete, and of a record longer than the batch, which
// streams, its leading marker and the data read so far.
std::size_t written_after(std::size_t data) {
  const std::size_t length = static_cast<std::size_t>(the.layout.record_length), width = the.layout.width;
  std::size_t out = data / length * (length + 2 * width);
  const bool streams = length + 2 * width > batch_records * 10248;
  if (streams && data % length > 0) out += width + data % length;
  return out;
}

// How much of a request of `asked` bytes a read (or a write) serves: at
// least 1 of a request that is not empty.
std::size_t served(std::size_t asked, bool reading) {
  if (asked == 0) return 0;
  const unsigned bound = static_cast<unsigned>(std::min<std::size_t>(asked, 1u << 30));
  const unsigned turn = reading ? ++the.reads : ++the.writes;
  switch (the.piece_style) {
    case pieces::whole:
      return asked;
    case pieces::any_size:
      return asked - the.choose->next(bound);
    case pieces::small: {
      // Counted down from the largest piece, so that an exhausted source
      // reads and writes 300 bytes at a time, not 1.
      const unsigned most = std::min(bound, 300u);
      return most - the.choose->next(most);
    }
    case pieces::short_then_whole:
      // A whole request right after a short one: the read that must stop
      // exactly where the buffer does.
      return turn % 2 == 0 ? asked : 1 + the.choose->next(std::min(bound, 10239u));
    case pieces::records_after_part:
      // Whole records after a partial one, as tar's 10240-byte blocks come
      // after a header of another size: the part of a record held stays
      // the same size, and has to move to the front all the same.
      if (!reading) return asked;
      if (the.read_at % input_record() == 0 || asked < input_record())
        return 1 + the.choose->next(std::min(bound, 10239u));
      return input_record() * (1 + std::size_t{the.choose->next(static_cast<unsigned>(asked / input_record()))});
    case pieces::fixed_sizes: {
      if (!reading) return asked;
      const std::vector<std::size_t>& sizes = *the.read_sizes;
      return std::min(asked, sizes[std::min<std::size_t>(turn - 1, sizes.size() - 1)]);
    }
  }
  return asked;
}

// The last of the k choices interrupts: 0, which an exhausted source gives,
// must not, or every call would be interrupted for ever.
bool interrupted() {
  const unsigned k = the.interrupt_one_in;
  if (k == 0 || the.choose->next(k) != k - 1) return false;
  errno = EINTR;
  return true;
}

// Every record that the reads so far completed must be out before the
// next read, which may wait for a slow source. The output only grows, so
// the check of its bytes against the reference at the end covers these.
void check_streaming() {
  if (the.reading_records) {
    // rec2bin: every record read whole is out, once the bytes read so far
    // tell the file's layout, and nothing comes out before its part is
    // checked, but a part longer than the buffer, whose data goes out as it
    // comes, and from a pipe the layout streamed before it is decided.
    const reading& want = the.expected_back;
    if (the.streaming_problem) return;
    std::size_t whole = 0, checked = 0, part_start = 0;
    bool in_long_part = true;  // past the sound parts: the faulty one, where it is long
    for (const auto& record : want.records)
      if (record.first <= the.read_at) whole = record.second;
    for (const auto& part : want.parts) {
      if (part.first <= the.read_at) {
        checked = part.second;
        part_start = part.first;
        continue;
      }
      in_long_part = part.first - part_start > read_buffer;
      if (in_long_part) checked = part.second;
      break;
    }
    if (in_long_part && checked == (want.parts.empty() ? 0 : want.parts.back().second))
      checked += want.streamed_fault.size();
    if (the.read_at >= want.layout_known_at && the.output.size() < whole)
      the.streaming_problem = "a complete record waited for the next read";
    const bool trusted = !the.regular_input && want.pipe_undecided;
    if (the.output.size() > checked && !trusted) the.streaming_problem = "a record went out before it was checked";
    return;
  }
  const std::size_t out = written_after(the.read_at);
  if (the.streaming_problem || the.output.size() == out) return;
  the.streaming_problem = the.output.size() < out ? "a complete record waited for the next read"
                                                  : "a record went out before it was complete";
}

// A read error ends the run: reading on would fail for ever, so a read
// after it ends the input instead, and is a fault.
long failing_read() {
  if (the.read_failed) {
    if (!the.streaming_problem) the.streaming_problem = "a read was tried again after a read error";
    return 0;
  }
  the.read_failed = true;
  errno = EIO;
  return -1;
}

}  // namespace

namespace platform {

error last_error() { return {errno, 0}; }

bool discards(int) { return false; }

const char line_end[] = "\n";

bool regular_size(int fd, std::uint64_t& size) {
  if (fd != 3 || !the.regular_input) return false;
  size = input_size();
  return true;
}

long read_at(int, std::uint64_t offset, unsigned char* to, std::size_t length) {
  if (interrupted()) return -1;
  // A read error where the file cannot be read, from its place on; once
  // one failed, a read again is a fault, as below.
  if (the.read_fails_at != no_fault && offset + length > the.read_fails_at) return failing_read();
  const std::uint64_t left = offset < input_size() ? input_size() - offset : 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
  copy_input(to, offset, n);
  return static_cast<long>(n);
}

bool cut_back(int, std::uint64_t length) {
  if (the.pipe_output) return true;
  if (length < the.output.size()) the.output.resize(static_cast<std::size_t>(length));
  if (length < the.written) the.written = length;
  return true;
}

long read_into(int, const span* spans, std::size_t count) {
  check_streaming();
  if (interrupted()) return -1;
  if (!the.scattered) count = 1;
  if (the.read_at == the.read_fails_at) return failing_read();
  std::size_t asked = 0;
  for (std::size_t i = 0; i < count; ++i) asked += spans[i].length;
  // The batch's room after the part of a record already held: a read that
  // asks for more would write past the buffer, so it is refused.
  // bin2rec's reads in other layouts take at most the batch.
  const std::size_t room = the.reading_records ? read_buffer
                           : the.layout.record_length != 10240
                               ? batch_records * 10248
                               : batch_records * input_record() - the.read_at % input_record();
  if (asked > room) {
    if (!the.streaming_problem) the.streaming_problem = "a read asks for more than the batch has room for";
    errno = EFAULT;
    return -1;
  }
  const std::size_t limit = std::min<std::uint64_t>(input_size(), the.read_fails_at);
  std::size_t left = std::min(served(asked, true), limit - the.read_at);
  const std::size_t got = left;
  for (std::size_t i = 0; i < count && left > 0; ++i) {
    const std::size_t n = std::min(left, spans[i].length);
    copy_input(spans[i].base, the.read_at, n);
    the.read_at += n;
    left -= n;
  }
  return static_cast<long>(got);
}

long write_from(int, const span* spans, std::size_t count) {
  if (interrupted()) return -1;
  if (!the.scattered) count = 1;
  if (the.output.size() == the.write_fails_at) {
    if (the.write_error == 0) {
      if (!the.took_nothing) {
        the.took_nothing = true;
        return 0;
      }
      // Taking nothing again would go on for ever: the write fails instead.
      if (!the.streaming_problem) the.streaming_problem = "a write was tried again after one that took nothing";
      errno = EIO;
      return -1;
    }
    errno = the.write_error;
    return -1;
  }
  std::size_t given = 0;
  for (std::size_t i = 0; i < count; ++i) given += spans[i].length;
  // Each span is taken whole before the next, as writev does.
  std::size_t left = std::min(served(given, false), the.write_fails_at - the.output.size());
  const std::size_t put = left;
  for (std::size_t i = 0; i < count && left > 0; ++i) {
    const std::size_t n = std::min(left, spans[i].length);
    if (the.made_records == 0 && the.sparse_size == 0)
      the.output.insert(the.output.end(), spans[i].base, spans[i].base + n);
    the.written += n;
    left -= n;
  }
  return static_cast<long>(put);
}

}  // namespace platform

namespace {

// `size` pseudo-random bytes, from the `start`th byte of one pool made at
// the first call: fresh bytes for every run would take most of its time.
bytes pool_bytes(std::size_t size, unsigned start) {
  static const bytes pool = random_bytes(3 * batch_data + 1000, 7);
  const auto from = pool.begin() + start;
  return bytes(from, from + static_cast<std::ptrdiff_t>(size));
}

// A source that always makes the plainest choice.
class plainest_choices : public choices {
 public:
  unsigned next(unsigned) override { return 0; }
};

// Converts the scripted input and checks the outcome against the faults
// that the script set.
std::string convert_and_check() {
  const bytes& expected = the.expected;
  const std::size_t size = the.input.size();
  // Room for all of it at once: growing by steps would copy it again and again.
  the.output.reserve(expected.size());
  const conversion_result result = convert(3, 4, the.layout);
  const std::string where = "input of " + std::to_string(size) + " bytes: ";
  const bool prefix =
      the.output.size() <= expected.size() && std::equal(the.output.begin(), the.output.end(), expected.begin());
  if (!prefix) return where + "output differs from the reference";
  if (the.streaming_problem) return where + the.streaming_problem;
  if (the.read_fails_at != no_fault) {
    if (result.failed != failure::reading || result.error.number != EIO) return where + "read error not reported";
    // Every record read in full before the error, and nothing more.
    if (the.output.size() != written_after(the.read_fails_at)) return where + "not the records read before the error";
  } else if (the.write_fails_at != no_fault) {
    // A write that takes nothing is a full device.
    const int error = the.write_error == 0 ? ENOSPC : the.write_error;
    if (result.failed != failure::writing || result.error.number != error) return where + "write error not reported";
    if (the.output.size() != the.write_fails_at) return where + "output does not stop at the write error";
  } else {
    if (result.failed != failure::none) return where + "a conversion without faults failed";
    if (the.output.size() != expected.size()) return where + "output is short";
  }
  return "";
}

std::string extract_words;

// Reads the scripted record file back and checks the outcome against the
// reference reader's and the faults that the script set. `got` gets the
// outcome, for a comparison of two runs.
std::string extract_and_check(conversion_result& got) {
  const reading& want = the.expected_back;
  the.output.reserve(want.data.size() + want.streamed_fault.size());
  const conversion_result result = got = extract(3, 4);
  const std::string said = result.damage ? result.damage : "";
  extract_words = said;
  // The reference's reading first, so that a failure tells what was due.
  const std::string where = describe(want) + "; a record file of " + std::to_string(the.input.size()) + " bytes read " +
                            (the.regular_input ? "by name" : "from a pipe") + (the.pipe_output ? " to a pipe" : "") +
                            ": ";
  // What OUTPUT may hold: the data of the sound records, and where it cannot
  // be cut back, the part of a faulty record longer than the buffer that
  // streamed out.
  bytes allowed = want.data;
  if (the.pipe_output || result.failed == failure::writing)
    allowed.insert(allowed.end(), want.streamed_fault.begin(), want.streamed_fault.end());
  const auto prefix_of = [&](const bytes& whole) {
    return the.output.size() <= whole.size() && std::equal(the.output.begin(), the.output.end(), whole.begin());
  };
  // What streamed in a layout taken on trust stays in a pipe OUTPUT, and in
  // any OUTPUT after a read or write error; a file whose data is empty
  // ends with nothing else there.
  const bool error = result.failed == failure::reading || result.failed == failure::writing;
  const bool trusted = !the.regular_input && (the.pipe_output || error) && (want.data.empty() || error);
  const bool prefix = prefix_of(allowed) || (trusted && std::any_of(want.trusted_data.begin(), want.trusted_data.end(), prefix_of));
  if (result.failed == failure::undecided) {
    if (the.regular_input || !want.pipe_may_refuse) return where + "refused where the rules allow no refusal: " + said;
    if (said.find("give rec2bin the file by name") == std::string::npos)
      return where + "a refusal in other words: " + said;
    if (!the.pipe_output && !the.output.empty()) return where + "a refusal left OUTPUT not empty";
    return "";
  }
  if (!prefix)
    return where + "output differs from the reference: " + std::to_string(the.output.size()) + " bytes, \"" + said +
           "\"";
  if (the.streaming_problem) return where + the.streaming_problem;
  // The data of the sound records read whole before `offset`, where the
  // layout is known by then.
  const auto records_before = [&](std::size_t offset) {
    std::size_t data = 0;
    for (const auto& record : want.records)
      if (record.first <= offset) data = record.second;
    return data;
  };
  const auto whole_records = [&](std::size_t size) {
    if (size == 0) return true;
    for (const auto& record : want.records)
      if (record.second == size) return true;
    return false;
  };
  const std::size_t fails = the.read_fails_at;
  const bool read_error = result.failed == failure::reading;
  const std::size_t seen_at = the.regular_input ? want.fault_seen_by_name_at : want.fault_seen_at;
  if (fails != no_fault && (fails < seen_at || read_error)) {
    // Before the bytes that tell the outcome, the read error is due; after
    // the layout and the outcome are known, it is not.
    if (!read_error || result.error.number != EIO)
      return where + "read error at byte " + std::to_string(fails) + " not reported";
    // A pipe's reads are used as they come; a regular file's may be made
    // whole to a page first, and meet the error before the outcome.
    if (!the.regular_input && fails >= std::max(want.fault_seen_at, want.layout_known_at))
      return where + "a read error reported after the outcome was known";
    if (!the.pipe_output && !whole_records(the.output.size()))
      return where + "a read error left OUTPUT inside a record: " + std::to_string(the.output.size()) + " bytes";
    if (!the.pipe_output && the.output.size() > records_before(fails))
      return where + "data out of records not read before the error";
    // From a pipe, whose reads come in order, every record read before the
    // error is out.
    if (!the.regular_input && fails >= want.layout_known_at && the.output.size() < records_before(fails))
      return where + "not the records read before the error";
    return "";
  }
  if (the.write_fails_at != no_fault && the.write_fails_at < allowed.size() &&
      (the.write_fails_at < want.data.size() || result.failed == failure::writing)) {
    const int error = the.write_error == 0 ? ENOSPC : the.write_error;
    if (result.failed != failure::writing || result.error.number != error) return where + "write error not reported";
    if (the.output.size() != the.write_fails_at) return where + "output does not stop at the write error";
    return "";
  }
  const failure stop = want.end == reading::ending::no_end_record  ? failure::no_end_record
                       : want.end == reading::ending::other_layout ? failure::other_layout
                       : want.end == reading::ending::damaged      ? failure::damaged
                                                                   : failure::none;
  if (result.failed != stop) return where + "another outcome: " + (said.empty() ? "no message" : said);
  if (said != want.words) return where + "said \"" + said + "\"";
  if (the.output.size() < want.data.size()) return where + "output is short";
  if (!the.pipe_output && the.output.size() != want.data.size()) return where + "output holds more than the data";
  return "";
}

std::string extract_and_check() {
  conversion_result ignored;
  return extract_and_check(ignored);
}

// `problem`, once the script's buffers are freed: memory kept from one run
// to the next would look like a leak to libFuzzer, which would then run
// each input again under the leak checker.
std::string released(std::string problem) {
  the = script{};
  return problem;
}

// Sets where a read or a write fails, for a fault of `kind` at `place`.
void place_fault(fault kind, std::size_t place, std::size_t output_size) {
  the.read_fails_at = no_fault;
  the.write_fails_at = no_fault;
  switch (kind) {
    case fault::read_error:
      if (!the.input.empty()) the.read_fails_at = place % the.input.size();
      break;
    case fault::write_error:
    case fault::write_takes_nothing:
      if (output_size > 0) the.write_fails_at = place % output_size;
      the.write_error = kind == fault::write_error ? EIO : 0;
      break;
    case fault::none:
      break;
  }
}

// A fresh script that makes the plainest choices and has no fault, for
// rec2bin (`reading_records`) or bin2rec.
void start_plain_script(bool reading_records, bool scattered) {
  static plainest_choices plainest;
  the = script{};
  the.choose = &plainest;
  the.reading_records = reading_records;
  the.layout = default_layout;
  the.scattered = scattered;
  place_fault(fault::none, 0, 0);
}

}  // namespace

std::string check_schedule(choices& choose) {
  // bin2rec's own layout in half the runs; in the others, a layout of its
  // options, whose records are short and moved into their slots, read into
  // a slot each, or longer than the batch and streamed.
  constexpr auto little = record_file::byte_order::little;
  constexpr auto big = record_file::byte_order::big;
  const output_layout others[] = {
      {4, little, 10240, true},
      {4, big, 80, false},
      {8, little, 800, false},
      {8, big, 10241, false},
      {4, little, 3, false},
      {4, big, batch_records * 10248 - 7, false},
      {8, little, 2 * batch_records * 10248 + 5, false},
  };
  the = script{};
  the.choose = &choose;
  // The choices that change the path through the code come first, where a
  // coverage-guided fuzzer finds them in its shortest inputs.
  the.layout = choose.next(2) == 0 ? default_layout : others[choose.next(7)];
  the.scattered = choose.next(2) == 0;
  const fault kind = static_cast<fault>(choose.next(4));
  const std::size_t place = choose.next(3 * batch_data + 1024);
  const unsigned rates[] = {0, 2, 8, 64};
  the.interrupt_one_in = rates[choose.next(4)];
  // Mostly sizes near record and batch edges, which is where mistakes hide.
  const std::size_t length = static_cast<std::size_t>(the.layout.record_length);
  const std::size_t edges[] = {0, length, batch_data, 2 * batch_data};
  std::size_t size = 0;
  if (choose.next(2) == 0) {
    const std::size_t edge = edges[choose.next(4)];
    size = edge + choose.next(7);  // within 3 bytes of the edge
    size = size >= 3 ? size - 3 : size;
  } else {
    size = choose.next(3 * batch_data);
  }
  the.input = pool_bytes(size, choose.next(1000));
  the.piece_style = static_cast<pieces>(choose.next(random_piece_styles));
  const bool own = the.layout.record_length == 10240 && the.layout.width == 4 && the.layout.order == little;
  the.expected =
      records_of(the.input, the.layout.width, the.layout.order == big, length, own && !the.layout.no_end_record);
  place_fault(kind, place, the.expected.size());
  return released(convert_and_check());
}

std::string check_read_sizes(std::size_t size, const std::vector<std::size_t>& sizes, bool scattered) {
  start_plain_script(false, scattered);
  the.input = random_bytes(size, 17);
  the.expected = expected_record_file(the.input);
  the.piece_style = pieces::fixed_sizes;
  the.read_sizes = &sizes;
  return released(convert_and_check());
}

// One run of rec2bin on `file`, read by name or from a pipe, under a fault
// of `kind` at `place`; `got` and `output` get its outcome.
std::string run_extract(choices& choose, const bytes& file, const reading& want, bool regular, bool pipe_output,
                        fault kind, std::size_t place, bool scattered, unsigned interrupt_one_in, pieces style,
                        conversion_result& got, bytes& output) {
  the = script{};
  the.choose = &choose;
  the.reading_records = true;
  the.scattered = scattered;
  the.interrupt_one_in = interrupt_one_in;
  the.regular_input = regular;
  the.pipe_output = pipe_output;
  the.input = file;
  the.piece_style = style;
  the.expected_back = want;
  place_fault(kind, place, want.data.size());
  const std::string problem = extract_and_check(got);
  output = std::move(the.output);
  return released(problem);
}

std::string check_extract_schedule(choices& choose) {
  const bool scattered = choose.next(2) == 0;
  const fault kind = static_cast<fault>(choose.next(4));
  const std::size_t place = choose.next(3 * batch_records * 10248 + 1024);
  const unsigned rates[] = {0, 2, 8, 64};
  const unsigned interrupt_one_in = rates[choose.next(4)];
  // Mostly counts of records at the edges of a batch, or with a small
  // buffer, a few records, each longer than it.
  const bool small = read_buffer < 10248;
  const std::size_t edges[] = {0, 1, batch_records - 1, batch_records, batch_records + 1, 2 * batch_records};
  const std::size_t few[] = {0, 1, 2, 3, 4, 5};
  const std::size_t records =
      choose.next(2) == 0 ? (small ? few : edges)[choose.next(6)] : choose.next(small ? 8 : 3 * batch_records);
  // bin2rec's files, mostly; the others in any layout, with records of any
  // length, some empty, some a multiple of 8, some around the buffer's
  // size, some written in parts.
  const unsigned layout_choice = choose.next(8);
  const bool regular = choose.next(2) == 0;
  const bool pipe_output = choose.next(4) == 0;
  bytes file;
  if (layout_choice < 4) {
    file = expected_record_file(pool_bytes(records * 10240, choose.next(1000)));
  } else {
    const record_layout layouts[] = {{4, false, false}, {4, true, false}, {8, false, false}, {8, true, false}};
    const std::size_t b = read_buffer;
    const std::size_t lengths[] = {0, 1, 8, 800, 10240, 10248, 4096 + 3, b - 17, b - 16, b - 15, b - 9, b - 8, b - 7};
    std::vector<bytes> data(1 + choose.next(40));
    const unsigned seed = choose.next(1000);
    for (std::size_t k = 0; k < data.size(); ++k) {
      // Records around the buffer's size among the first few only, where
      // they decide how a pipe is read, as each costs a megabyte.
      const unsigned kinds = small || k < 3 ? 13 : 7;
      const std::size_t length =
          choose.next(2) == 0 ? lengths[choose.next(kinds)] : choose.next(small ? 3 * read_buffer : 30000);
      data[k] = pool_bytes(length, seed + static_cast<unsigned>(k));
    }
    const std::size_t part_length = choose.next(2) == 0 ? 0 : 1 + choose.next(small ? 2 * read_buffer : 12000);
    file = records_in(layouts[layout_choice - 4], data, part_length);
  }
  // Damage, mostly at the markers around a record's start.
  const std::size_t near_edge = choose.next(static_cast<unsigned>(records + 2)) * 10248 + choose.next(17);
  const std::size_t at = choose.next(2) == 0 ? (near_edge >= 8 ? near_edge - 8 : near_edge)
                                             : choose.next(static_cast<unsigned>(file.size()));
  switch (choose.next(8)) {
    case 6: {
      // Cut where a part ends: after a part that says more follow, where
      // the record goes on.
      const std::vector<std::pair<std::size_t, std::size_t>> parts = expected_reading(file, read_buffer).parts;
      if (!parts.empty()) file.resize(parts[choose.next(static_cast<unsigned>(parts.size()))].first);
      break;
    }
    case 7:
      // The last 8 bytes: bin2rec's end record.
      if (file.size() >= 8) {
        const std::size_t last = file.size() - 1 - choose.next(8);
        if (choose.next(2) == 0)
          file[last] = static_cast<unsigned char>(file[last] ^ (1 + choose.next(255)));
        else
          file.resize(last);
      }
      break;
    case 5:
      // Whole records and no end record, as Fortran programs leave files.
      file.resize(std::min(choose.next(static_cast<unsigned>(records + 1)) * std::size_t{10248}, file.size()));
      break;
    case 1:
      if (at < file.size()) file[at] = static_cast<unsigned char>(file[at] ^ (1 + choose.next(255)));
      break;
    case 2:
      file.resize(std::min(at, file.size()));
      break;
    case 3: {
      const bytes tail = random_bytes(1 + choose.next(20000), 5);
      file.insert(file.end(), tail.begin(), tail.end());
      break;
    }
    case 4: {
      const bytes copy = file;
      file.insert(file.end(), copy.begin(), copy.end());
      break;
    }
    default:
      break;
  }
  const pieces style = static_cast<pieces>(choose.next(random_piece_styles));
  const reading want = expected_reading(file, read_buffer);
  conversion_result first{}, second{};
  bytes first_output, second_output;
  std::string problem = run_extract(choose, file, want, regular, pipe_output, kind, place, scattered, interrupt_one_in,
                                    style, first, first_output);
  if (!problem.empty()) return problem;
  const std::string first_words = extract_words;
  // The same bytes the other way, by name or from a pipe, without faults.
  problem = run_extract(choose, file, want, !regular, pipe_output, fault::none, 0, scattered, interrupt_one_in, style,
                        second, second_output);
  if (!problem.empty()) return problem;
  const bool refused = first.failed == failure::undecided || second.failed == failure::undecided;
  // A pipe OUTPUT may keep what streamed of a faulty record.
  if (kind == fault::none && !refused &&
      (first.failed != second.failed || first_words != extract_words ||
       (!pipe_output && first_output != second_output)))
    return describe(want) + ": a pipe and a file disagree: \"" + first_words + "\", " +
           std::to_string(first_output.size()) + " bytes, and \"" + extract_words + "\", " +
           std::to_string(second_output.size()) + " bytes";
  extract_words = first_words;
  return "";
}

const std::string& last_extract_words() { return extract_words; }

std::string check_extract_read_sizes(const bytes& file, const std::vector<std::size_t>& sizes, bool scattered) {
  const reading want = expected_reading(file, read_buffer);
  for (const int way : {0, 1, 2, 3}) {
    start_plain_script(true, scattered);
    the.input = file;
    the.regular_input = way % 2 == 1;
    the.pipe_output = way / 2 == 1;
    the.expected_back = want;
    the.piece_style = pieces::fixed_sizes;
    the.read_sizes = &sizes;
    const std::string problem = released(extract_and_check());
    if (!problem.empty()) return problem;
  }
  return "";
}

std::string extract_made_file(std::uint64_t records, std::uint64_t faulty, std::uint64_t& written) {
  start_plain_script(true, true);
  the.made_records = records;
  the.made_faulty = faulty;
  const conversion_result result = extract(3, 4);
  written = the.written;
  const std::string problem = the.streaming_problem               ? the.streaming_problem
                              : result.failed != failure::damaged ? "the damage was not found"
                                                                  : result.damage;
  return released(problem);
}

scripted_reading extract_scripted(const bytes& file, bool regular) {
  start_plain_script(true, true);
  the.input = file;
  the.regular_input = regular;
  const conversion_result result = extract(3, 4);
  scripted_reading out = {result.failed, result.damage ? result.damage : "", std::move(the.output)};
  released("");
  return out;
}

scripted_reading extract_sparse_file(std::uint64_t size, const std::vector<std::pair<std::uint64_t, bytes>>& markers,
                                     bool regular, std::uint64_t& written) {
  start_plain_script(true, true);
  the.sparse_size = size;
  the.sparse_markers = markers;
  the.regular_input = regular;
  const conversion_result result = extract(3, 4);
  scripted_reading out = {result.failed, result.damage ? result.damage : "", {}};
  written = the.written;
  released("");
  return out;
}
