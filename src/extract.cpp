// rec2bin's conversion: which layout the file has, its records checked
// marker by marker, their data written out, and what was found in words.
#include "extract.hpp"

#include <cstdint>
#include <cstring>

#include "platform.hpp"
#include "record_file.hpp"
#include "text.hpp"

using namespace record_file;

namespace {

// Records as they come in: a batch of bin2rec's, of which a read may leave
// the last one incomplete. Page-aligned, as reads are fastest into whole
// pages; static, as it is too large for some stacks.
alignas(4096) unsigned char framed[batch_records * data_record_size];
constexpr std::size_t room = sizeof framed;

// The input as far as it has been read.
struct input_file {
  int fd;
  bool regular;           // its markers further on can be read at their offset
  std::uint64_t size;     // a regular file's
  std::uint64_t base;     // the offset in the file of framed[0]
  std::size_t held;       // bytes at framed
  bool ended;             // a read has met the end of the file
};

input_file in;

// One read after the bytes held, of as much as the buffer has room for, or
// of `most` bytes.
long read_more(std::uint64_t most = room) {
  const std::size_t free = room - in.held;
  const platform::span span = {framed + in.held, most < free ? static_cast<std::size_t>(most) : free};
  const long got = read_retrying(in.fd, &span, 1);
  if (got == 0) in.ended = true;
  if (got > 0) in.held += static_cast<std::size_t>(got);
  return got;
}

// ---- What was found, as a value, and in words ----

enum class fault_kind {
  leading_marker,      // bin2rec's layout: a count other than record_length and 0
  closing_marker,      // not what the leading marker says
  end_closing_marker,  // bin2rec's layout: the end record's closing marker not zero
  cut_in_marker,       // the file ends inside a leading marker
  cut_in_record,       // inside a record, or a part of one
  cut_in_end_record,
  cut_after_part,  // after a part whose leading marker says that more follow
  after_end_record,
  no_end_record,  // bin2rec's layout: whole records, then the end of the file
  undecided,      // a pipe's first record fits a layout that was not taken
};

struct fault {
  fault_kind kind;
  layout in;
  std::uint64_t record, offset;  // the record, and where it starts
  std::uint64_t part, part_offset;  // for a record in parts: which (from 1), and where it starts
  unsigned char found[widest_marker];   // the marker as it stands
  unsigned char wanted[widest_marker];  // what it should be, for a closing marker
  std::uint64_t held, size;  // for a cut: how many bytes came, of how many; after a part, its number
  layout rival;              // undecided: the layout that the bytes fit too
};

// The records of a sound file in another layout.
struct census {
  layout in;
  std::uint64_t records, empty;  // with data, and without
  std::uint64_t length;          // of the first with data
  bool several;                  // of several lengths
};

// The words of the last finding, which the result points to.
char words[512];

text& operator<<(text& out, layout it) {
  return out << (it.order == byte_order::big ? "big-endian " : "little-endian ") << std::uint64_t{it.width}
             << "-byte markers";
}

text& counted(text& out, std::uint64_t count, const char* one, const char* many) {
  return out << count << (count == 1 ? one : many);
}

const char* in_words(const fault& f) {
  text out(words, sizeof words);
  out << "record " << f.record << " at byte " << f.offset;
  if (f.part > 0) out << ", part " << f.part << " at byte " << f.part_offset;
  out << ": ";
  const char* piece = f.part > 0 ? "part" : "record";
  switch (f.kind) {
    case fault_kind::leading_marker:
      counted(out << "the leading marker is " << in_hex{f.found, marker_length} << ", a record of ",
              count_of(f.found), " byte", " bytes")
          << ", not " << std::uint64_t{record_length};
      break;
    case fault_kind::closing_marker:
      out << "the closing marker is " << in_hex{f.found, f.in.width} << ", not " << in_hex{f.wanted, f.in.width};
      break;
    case fault_kind::end_closing_marker:
      out << "the end record's closing marker is " << in_hex{f.found, marker_length} << ", not "
          << in_hex{end_marker, marker_length};
      break;
    case fault_kind::cut_in_marker:
      out << "the file ends inside the leading marker, after " << f.held << " of its " << f.size << " bytes";
      break;
    case fault_kind::cut_in_record:
      out << "the file ends inside the " << piece << ", after " << f.held << " of its " << f.size << " bytes";
      break;
    case fault_kind::cut_in_end_record:
      out << "the file ends inside the end record, after " << f.held << " of its " << f.size << " bytes";
      break;
    case fault_kind::cut_after_part:
      out << "the file ends after part " << f.held << ", whose leading marker says that more parts follow";
      break;
    case fault_kind::after_end_record:
      out << "bytes after the end record";
      break;
    case fault_kind::no_end_record:
      out << "the file ends with no end record";
      break;
    case fault_kind::undecided:
      out << "from a pipe, a first record longer than rec2bin's buffer was read with " << f.in
          << ", and its bytes fit " << f.rival << ": give rec2bin the file by name";
      return words;
  }
  if (!f.in.own) out << ", in a file with " << f.in;
  return words;
}

const char* in_words(const census& c) {
  text out(words, sizeof words);
  counted(out, c.records, " record", " records");
  if (c.several)
    out << " of several lengths";
  else
    counted(out << " of ", c.length, " byte", " bytes");
  if (c.empty > 0) counted(out << " and ", c.empty, " empty record", " empty records");
  out << ", with " << c.in << ", not bin2rec's layout";
  return words;
}

conversion_result damaged(const fault& f) {
  const failure kind = f.kind == fault_kind::no_end_record ? failure::no_end_record
                       : f.kind == fault_kind::undecided   ? failure::undecided
                                                           : failure::damaged;
  return {kind, {0, 0}, in_words(f)};
}

conversion_result reading_failed() { return {failure::reading, platform::last_error(), nullptr}; }

// ---- Which layout the file has ----

enum class look { found, ends_here, cut, need_more, unknown, failed };

// The `width` bytes at `offset` of the file: from those read so far, or on a
// regular file with a full buffer, read at their offset. `ends_here` where
// the file ends at `offset`, `cut` where it ends before `offset + width`.
look bytes_at(std::uint64_t offset, std::size_t width, unsigned char* to) {
  if (offset + width <= in.held) {
    std::memcpy(to, framed + offset, width);
    return look::found;
  }
  std::uint64_t end = in.held;
  if (!in.ended) {
    if (in.held < room) return look::need_more;
    if (!in.regular) return look::unknown;
    end = in.size;
  }
  if (offset >= end) return offset == end ? look::ends_here : look::cut;
  if (offset + width > end) return look::cut;
  const long got = read_at_retrying(in.fd, offset, to, width);
  if (got < 0) return look::failed;
  return static_cast<std::size_t>(got) == width ? look::found : look::cut;
}

enum class proof { fits, fails, need_more, unknown, failed };

// What a look that found no marker says of a layout: where the file ends,
// that layout does not fit.
proof without_marker(look l) {
  switch (l) {
    case look::need_more:
      return proof::need_more;
    case look::unknown:
      return proof::unknown;
    case look::failed:
      return proof::failed;
    default:
      return proof::fails;
  }
}

// bin2rec's layout fits an empty file, one that begins with the end record,
// and one whose first record is sound and followed by a sound one, by the
// end record or by the end of the file.
proof own_proof() {
  unsigned char m[marker_length];
  look l = bytes_at(0, marker_length, m);
  if (l == look::ends_here) return proof::fits;
  if (l != look::found) return without_marker(l);
  const unsigned char* wanted = same_marker(m, end_marker) ? end_marker : record_marker;
  if (!same_marker(m, wanted)) return proof::fails;
  const std::uint64_t closing = wanted == end_marker ? marker_length : closing_marker_offset;
  if ((l = bytes_at(closing, marker_length, m)) != look::found) return without_marker(l);
  if (!same_marker(m, wanted)) return proof::fails;
  if (wanted == end_marker) return proof::fits;
  l = bytes_at(data_record_size, marker_length, m);
  if (l == look::ends_here) return proof::fits;
  if (l != look::found) return without_marker(l);
  wanted = same_marker(m, end_marker) ? end_marker : record_marker;
  if (!same_marker(m, wanted)) return proof::fails;
  const std::uint64_t next_closing = data_record_size + (wanted == end_marker ? marker_length : closing_marker_offset);
  if ((l = bytes_at(next_closing, marker_length, m)) != look::found) return without_marker(l);
  return same_marker(m, wanted) ? proof::fits : proof::fails;
}

// Another layout fits where the first two parts are sound in it (each
// closing marker what its leading one says, at the distance it says), or
// where the file ends right after a first record of one part.
// `first_length` gets what the first leading marker says.
proof layout_proof(layout it, std::uint64_t& first_length) {
  unsigned char m[widest_marker];
  const std::uint64_t w = it.width;
  look l = bytes_at(0, w, m);
  if (l != look::found) return without_marker(l);
  const marker first = marker_at(m, it);
  first_length = first.length;
  if ((l = bytes_at(w + first.length, w, m)) != look::found) return without_marker(l);
  if (!closes(m, it, first.length, false)) return proof::fails;
  const std::uint64_t second_at = 2 * w + first.length;
  l = bytes_at(second_at, w, m);
  if (l == look::ends_here) return first.negative ? proof::fails : proof::fits;
  if (l != look::found) return without_marker(l);
  const marker second = marker_at(m, it);
  // No file reaches that far; the sum would not fit in 64 bits.
  if (second.length > ~std::uint64_t{0} - second_at - 2 * w) return proof::fails;
  if ((l = bytes_at(second_at + w + second.length, w, m)) != look::found) return without_marker(l);
  return closes(m, it, second.length, first.negative) ? proof::fits : proof::fails;
}

// The layouts that a pipe's first record may be read in, where it is
// longer than the buffer and no layout can be proven before its data goes
// out: those of one marker width, whose data starts at the same byte,
// shortest first record first. Each one's closing marker is checked where
// it says as the data streams by, and the first that fits is taken. A
// layout of the other width (`rival`) that the bytes allow too cannot be
// streamed beside them, as its data starts elsewhere: where the trusted
// ones fail and it closes, the run stops with a refusal that says so.
struct trusted_layouts {
  layout in[2];
  std::size_t count;
  layout rival;
  bool has_rival;
};

struct choice {
  layout in;
  // False for a layout taken on trust; its proof then comes as the records
  // are read, and `others` may still take its place.
  bool proven;
  trusted_layouts others;
};

// Reads until the bytes tell the layout: bin2rec's where they prove it,
// otherwise the first other layout that they prove, otherwise bin2rec's,
// whose damage message says what is wrong. On a pipe where no layout can be
// proven, the 4-byte layouts that the bytes allow are taken on trust, or
// failing them the 8-byte ones, unless the file begins with bin2rec's
// marker. False on a read error.
bool choose_layout(choice& chosen) {
  for (;;) {
    proof own = own_proof();
    if (own == proof::failed) return false;
    if (own == proof::fits) {
      chosen = {own_layout, true, {}};
      return true;
    }
    bool waiting = own == proof::need_more;
    const layout* proven = nullptr;
    trusted_layouts trusted = {};
    std::uint64_t lengths[2] = {};
    for (const layout& it : other_layouts) {
      if (waiting || proven) break;
      std::uint64_t first_length = 0;
      switch (layout_proof(it, first_length)) {
        case proof::failed:
          return false;
        case proof::need_more:
          waiting = true;
          break;
        case proof::fits:
          proven = &it;
          break;
        case proof::unknown:
          if (trusted.count > 0 && trusted.in[0].width != it.width) {
            if (!trusted.has_rival) trusted.rival = it;
            trusted.has_rival = true;
          } else if (trusted.count < 2) {
            // Kept shortest first.
            std::size_t k = trusted.count++;
            for (; k > 0 && lengths[k - 1] > first_length; --k) {
              trusted.in[k] = trusted.in[k - 1];
              lengths[k] = lengths[k - 1];
            }
            trusted.in[k] = it;
            lengths[k] = first_length;
          }
          break;
        case proof::fails:
          break;
      }
    }
    if (!waiting) {
      if (proven) {
        chosen = {*proven, true, {}};
      } else if (trusted.count > 0 && !same_marker(framed, record_marker)) {
        // The first is read in; the rest wait as `others`.
        const layout first = trusted.in[0];
        trusted.in[0] = trusted.in[1];
        --trusted.count;
        chosen = {first, false, trusted};
      } else {
        chosen = {own_layout, true, {}};
      }
      return true;
    }
    if (read_more() < 0) return false;
  }
}

// ---- The records ----

// Data waiting to go out, record by record, and what went out before it.
struct pending_data {
  int output;
  bool keeps;  // false for the null device: nothing is written
  platform::span spans[platform::max_spans];
  std::size_t count;
  std::uint64_t bytes;    // in the spans
  std::uint64_t written;  // before them
};

// Where the reading stands.
struct walk {
  layout in;
  bool proven;                   // see choice
  std::uint64_t record;          // the number of the record being read
  std::uint64_t record_start;    // its offset in the file
  std::uint64_t parts;           // of it read whole so far
  std::uint64_t part_start;      // the offset of the part being read
  std::uint64_t parts_read;      // in the whole file
  std::uint64_t length;          // of the record's parts read so far
  std::uint64_t record_written;  // data bytes out or pending before the record's
  std::size_t record_spans;      // pending spans before the record's
  census found;
  trusted_layouts others;        // see choice
};

pending_data out;
walk w;
platform::error write_error;
std::size_t at;  // where in framed the next part starts

// The first bytes of a file whose layout was taken on trust: where it turns
// out not to fit, the damage is told in bin2rec's terms, from the first
// record's leading marker or the end record's two.
unsigned char opening[end_record_size];

conversion_result no_failure() { return {failure::none, {0, 0}, nullptr}; }
conversion_result writing_failed() { return {failure::writing, write_error, nullptr}; }

bool flush() {
  const bool ok = !out.keeps || out.count == 0 || write_all(out.output, out.spans, out.count, write_error);
  out.written += out.bytes;
  out.count = 0;
  out.bytes = 0;
  w.record_spans = 0;
  return ok;
}

bool put_data(unsigned char* data, std::uint64_t length) {
  if (length == 0) return true;
  if (out.count == platform::max_spans && !flush()) return false;
  out.spans[out.count++] = {data, static_cast<std::size_t>(length)};
  out.bytes += length;
  return true;
}

// A part, whose leading marker is `lead`, has been checked whole and its
// data is out or pending.
void part_done(marker lead) {
  ++w.parts_read;
  w.length += lead.length;
  if (lead.negative) {
    ++w.parts;
  } else {
    census& c = w.found;
    if (w.length == 0) {
      ++c.empty;
    } else {
      if (c.records == 0) c.length = w.length;
      c.several = c.several || c.length != w.length;
      ++c.records;
    }
    ++w.record;
    w.parts = 0;
    w.length = 0;
  }
  // Two sound parts prove a layout that was taken on trust.
  if (w.parts_read >= 2) w.proven = true;
}

// A fault of `kind` in the part whose leading marker is `lead`; a record
// in parts names the part.
fault in_part(fault_kind kind, marker lead) {
  fault f{};
  f.kind = kind;
  if (w.parts > 0 || lead.negative) {
    f.part = w.parts + 1;
    f.part_offset = w.part_start;
  }
  return f;
}

fault closing_fault(const unsigned char* found, marker lead) {
  fault f = in_part(fault_kind::closing_marker, lead);
  std::memcpy(f.found, found, w.in.width);
  put_marker(f.wanted, w.in, lead.length, w.parts > 0);
  return f;
}

fault cut_in(fault_kind kind, marker lead, std::uint64_t held, std::uint64_t size) {
  fault f = in_part(kind, lead);
  f.held = held;
  f.size = size;
  return f;
}

fault cut_in_part(marker lead, std::uint64_t held) {
  return cut_in(fault_kind::cut_in_record, lead, held, 2 * w.in.width + lead.length);
}

// Cuts a regular OUTPUT back to where the record being read began, where
// some of it went out; false, with the error noted, where that fails.
bool cut_back_to_record() {
  if (!out.keeps || out.written <= w.record_written) return true;
  if (!platform::cut_back(out.output, w.record_written)) {
    write_error = platform::last_error();
    return false;
  }
  out.written = w.record_written;
  return true;
}

// Stops at a fault in the record being read: the data of the sound records
// before it goes out, and none of its own; what went out of it already is
// cut off where OUTPUT is a regular file.
conversion_result stop(fault f) {
  f.in = w.in;
  f.record = w.record;
  f.offset = w.record_start;
  if (!w.proven && f.kind != fault_kind::undecided) {
    // A layout taken on trust that the file does not fit: nothing of it
    // stays, and the damage is told in bin2rec's terms.
    const bool end = same_marker(opening, end_marker);
    f = fault{};
    f.kind = end ? fault_kind::end_closing_marker : fault_kind::leading_marker;
    f.in = own_layout;
    std::memcpy(f.found, opening + (end ? marker_length : 0), marker_length);
    w.record_written = 0;
    w.record_spans = 0;
  }
  const bool before = w.record_written >= out.written;
  out.count = before ? w.record_spans : 0;
  out.bytes = before ? w.record_written - out.written : 0;
  if (!flush() || !cut_back_to_record()) return writing_failed();
  return damaged(f);
}

// A read error inside a record: what went out of it is cut off, as at a
// fault, so that OUTPUT holds whole records. The read error, which came
// first, is what the run reports.
conversion_result reading_failed_in_record() {
  const conversion_result failed = reading_failed();
  cut_back_to_record();
  return failed;
}

// Moves what is left of the buffer, from `at`, to its front.
void compact() {
  std::memmove(framed, framed + at, in.held - at);
  in.base += at;
  in.held -= at;
  at = 0;
}

// An end record ends `at` bytes into the buffer: nothing may follow it, in
// this read or the next.
conversion_result after_end_record() {
  if (!flush()) return writing_failed();
  if (at == in.held && !in.ended) {
    in.held = 0;
    at = 0;
    const long got = read_more(1);
    if (got < 0) return reading_failed();
  }
  if (in.held == at) return no_failure();
  fault f{};
  f.kind = fault_kind::after_end_record;
  f.in = w.in;
  f.record = w.record + 1;
  f.offset = w.record_start + end_record_size;
  return damaged(f);
}

// Streams data from `at` through the buffer, read after read, until
// `done` counts `count` bytes, or the file ends first, or a call fails.
enum class streamed { all, cut, read_error, write_error };
streamed stream_data(std::uint64_t count, std::uint64_t& done) {
  for (;;) {
    const std::uint64_t here = in.held - at < count - done ? in.held - at : count - done;
    if (!put_data(framed + at, here) || !flush()) return streamed::write_error;
    at += static_cast<std::size_t>(here);
    done += here;
    compact();
    if (done == count) return streamed::all;
    if (in.ended) return streamed::cut;
    if (read_more(count - done) < 0) return streamed::read_error;
  }
}

// A layout taken on trust for a pipe's first record did not close it, at
// framed[0]: where the rival layout's closing marker stands a few bytes on,
// the file is of that layout, whose data could not be streamed.
enum class rival_found { no, closes, read_error };
rival_found rival_closes() {
  if (!w.others.has_rival) return rival_found::no;
  const layout rival = w.others.rival;
  const std::uint64_t length = marker_at(opening, rival).length;
  const std::uint64_t closing = rival.width + length;
  if (closing < in.base || closing - in.base + rival.width > room) return rival_found::no;
  const std::size_t end = static_cast<std::size_t>(closing - in.base) + rival.width;
  while (in.held < end && !in.ended)
    if (read_more(end - in.held) < 0) return rival_found::read_error;
  const bool closed = in.held >= end && closes(framed + end - rival.width, rival, length, false);
  return closed ? rival_found::closes : rival_found::no;
}

// A part longer than the buffer, whose data streams through it. In a
// regular file its closing marker is read first, so that nothing of a
// faulty part goes out; from a pipe its data goes out as it comes.
conversion_result long_part(marker lead) {
  const std::size_t width = w.in.width;
  if (in.regular) {
    const std::uint64_t closing_at = w.part_start + width + lead.length;
    unsigned char closing[widest_marker];
    long got = 0;
    if (closing_at + width <= in.size && (got = read_at_retrying(in.fd, closing_at, closing, width)) < 0)
      return reading_failed_in_record();
    if (static_cast<std::size_t>(got) < width) return stop(cut_in_part(lead, in.size - w.part_start));
    if (!closes(closing, w.in, lead.length, w.parts > 0)) return stop(closing_fault(closing, lead));
  }
  if (!flush()) return writing_failed();
  at += width;
  std::uint64_t done = 0;
  for (;;) {
    switch (stream_data(lead.length, done)) {
      case streamed::all:
        break;
      case streamed::cut:
        return stop(cut_in_part(lead, width + done));
      case streamed::read_error:
        return reading_failed_in_record();
      case streamed::write_error:
        return writing_failed();
    }
    while (in.held < width && !in.ended)
      if (read_more(width - in.held) < 0) return reading_failed_in_record();
    if (in.held < width) return stop(cut_in_part(lead, width + lead.length + in.held));
    if (closes(framed, w.in, lead.length, w.parts > 0)) break;
    if (!w.proven) {
      switch (rival_closes()) {
        case rival_found::closes: {
          fault f{};
          f.kind = fault_kind::undecided;
          f.rival = w.others.rival;
          return stop(f);
        }
        case rival_found::read_error:
          return reading_failed_in_record();
        case rival_found::no:
          break;
      }
    }
    if (w.others.count == 0) return stop(closing_fault(framed, lead));
    // A layout taken on trust that does not close here: the next one's
    // record is longer, and these bytes are its data.
    w.in = w.found.in = w.others.in[0];
    w.others.count = 0;
    lead = marker_at(opening, w.in);
  }
  w.others.count = 0;
  part_done(lead);
  at = width;
  return no_failure();
}

// The file ended after the bytes held: after whole records, or inside one.
conversion_result at_end() {
  const std::size_t held = in.held;
  const std::size_t width = w.in.width;
  if (w.in.own) {
    const marker none = {0, false};
    if (held == 0) return stop(in_part(fault_kind::no_end_record, none));
    if (held < marker_length) return stop(cut_in(fault_kind::cut_in_marker, none, held, marker_length));
    if (same_marker(framed, end_marker))
      return stop(cut_in(fault_kind::cut_in_end_record, none, held, end_record_size));
    return stop(cut_in(fault_kind::cut_in_record, none, held, data_record_size));
  }
  if (held == 0 && w.parts == 0) {
    w.proven = true;
    return {failure::other_layout, {0, 0}, in_words(w.found)};
  }
  if (held == 0) {
    fault f{};
    f.kind = fault_kind::cut_after_part;
    f.held = w.parts;
    return stop(f);
  }
  if (held < width) return stop(cut_in(fault_kind::cut_in_marker, {0, false}, held, width));
  return stop(cut_in_part(marker_at(framed, w.in), held));
}

// Checks the parts at the start of the buffer, reads on, and so on to the
// end of the file or the first fault.
conversion_result check_records() {
  const std::size_t width = w.in.width;
  for (;;) {
    for (;;) {
      w.part_start = in.base + at;
      if (w.parts == 0) {
        w.record_start = w.part_start;
        w.record_written = out.written + out.bytes;
        w.record_spans = out.count;
      }
      const std::size_t left = in.held - at;
      if (left < width) break;
      unsigned char* const part = framed + at;
      if (w.in.own && !same_marker(part, record_marker)) {
        if (!same_marker(part, end_marker)) {
          fault f = in_part(fault_kind::leading_marker, {0, false});
          std::memcpy(f.found, part, marker_length);
          return stop(f);
        }
        if (left < end_record_size) break;
        if (!same_marker(part + marker_length, end_marker)) {
          fault f = in_part(fault_kind::end_closing_marker, {0, false});
          std::memcpy(f.found, part + marker_length, marker_length);
          return stop(f);
        }
        at += end_record_size;
        return after_end_record();
      }
      const marker lead = marker_at(part, w.in);
      if (lead.length > room - 2 * width) {
        const conversion_result r = long_part(lead);
        if (r.failed != failure::none) return r;
        continue;
      }
      const std::size_t size = 2 * width + static_cast<std::size_t>(lead.length);
      if (left < size) break;
      const unsigned char* closing = part + width + lead.length;
      // A record's only part, or its first, closes with its leading marker
      // when that says no more follow: the common case needs no decoding.
      const marker closed = marker_at(closing, w.in);
      const bool same = !lead.negative && w.parts == 0 && closed.length == lead.length && !closed.negative;
      if (!same && !closes(closing, w.in, lead.length, w.parts > 0)) return stop(closing_fault(closing, lead));
      if (!put_data(part + width, lead.length)) return writing_failed();
      part_done(lead);
      at += size;
    }
    if (!flush()) return writing_failed();
    compact();
    if (in.ended) return at_end();
    if (read_more() < 0) return reading_failed_in_record();
  }
}

}  // namespace

conversion_result extract(int input, int output) {
  in = input_file{};
  in.fd = input;
  in.regular = platform::regular_size(input, in.size);
  out = pending_data{};
  out.output = output;
  // Data for the null device is checked, not written.
  out.keeps = !platform::discards(output);
  at = 0;
  choice chosen;
  if (!choose_layout(chosen)) return reading_failed();
  w = walk{};
  w.in = chosen.in;
  w.proven = chosen.proven;
  w.found.in = chosen.in;
  w.others = chosen.others;
  if (!chosen.proven) std::memcpy(opening, framed, sizeof opening);
  return check_records();
}
