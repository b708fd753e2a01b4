// rec2bin's conversion: the layout decided, then one walk over the parts of
// the file, each checked marker by marker and its data passed on, and one
// way out, where what the walk met becomes the result.
#include "extract.hpp"

#include <cstring>

#include "reader.hpp"

using namespace record_file;
using namespace reader;

namespace {

// How the walk ended.
enum class end_kind {
  going_on,    // a long part is done: the walk goes on
  end_record,  // bin2rec's layout: the end record, and nothing after it
  sound_end,   // another layout: the file ends after a whole record
  damage,
  read_error,
  write_error,
};

struct ending {
  end_kind kind;
  fault fault_met;
  platform::error error;  // of a read
};

ending going_on() { return {end_kind::going_on, {}, {0, 0}}; }
ending ended(end_kind kind) { return {kind, {}, {0, 0}}; }
ending read_failed() { return {end_kind::read_error, {}, platform::last_error()}; }
ending damage(const fault& f) { return {end_kind::damage, f, {0, 0}}; }

// A fault of `kind` in the part being read, whose leading marker is
// `lead`; a record in parts names the part.
fault in_part(const walk& w, fault_kind kind, marker lead) {
  fault f{};
  f.kind = kind;
  f.in_layout = w.in_layout;
  f.record = w.record;
  f.offset = w.record_start;
  if (w.parts > 0 || lead.negative) {
    f.part = w.parts + 1;
    f.part_offset = w.part_start;
  }
  return f;
}

ending marker_fault(const walk& w, fault_kind kind, const unsigned char* found) {
  fault f = in_part(w, kind, {0, false});
  std::memcpy(f.found, found, marker_length);
  return damage(f);
}

ending closing_fault(const walk& w, const unsigned char* found, marker lead) {
  fault f = in_part(w, fault_kind::closing_marker, lead);
  std::memcpy(f.found, found, w.in_layout.width);
  put_marker(f.wanted, w.in_layout, lead.length, w.parts > 0);
  return damage(f);
}

ending cut_in(const walk& w, fault_kind kind, marker lead, std::uint64_t came, std::uint64_t size) {
  fault f = in_part(w, kind, lead);
  f.came = came;
  f.size = size;
  return damage(f);
}

ending cut_in_part(const walk& w, marker lead, std::uint64_t came) {
  return cut_in(w, fault_kind::cut_in_record, lead, came, 2 * w.in_layout.width + lead.length);
}

// A part, whose leading marker is `lead`, has been checked whole and its
// data is out or pending; where it ends a record that is listed, so is the
// record's line. A layout streamed before it was proven is proven when its
// trace says so. False where a write fails.
bool part_done(state& s, marker lead) {
  walk& w = s.w;
  w.length += lead.length;
  if (lead.negative) {
    ++w.parts;
  } else {
    census& c = w.tally;
    if (w.length == 0) {
      ++c.empty;
    } else {
      if (c.records == 0) c.length = w.length;
      c.several = c.several || c.length != w.length;
      ++c.records;
    }
    if (s.out.lists && !put_line(s)) return false;
    if (w.record == 0) w.first_written = s.out.written + s.out.bytes;
    ++w.record;
    w.parts = 0;
    w.length = 0;
  }
  if (!w.proven && trace_of(s.d, w.in_layout).state == verdict::proven) w.proven = true;
  return true;
}

// A layout streamed on trust did not close its first part: a layout of
// the same width, whose data starts at the same byte and whose first part
// is longer, takes these bytes as its data, unless a layout of the other
// width has more sound parts so far, which is then the one that the bytes
// follow and whose data did not go out. True where one is taken.
bool longer_first_part(state& s, const unsigned char* leading, marker& lead) {
  walk& w = s.w;
  if (w.proven || w.part_start != 0) return false;
  const trace* longer = nullptr;
  for (const trace& t : s.d.traces) {
    if (t.in_layout.own || t.in_layout.width != w.in_layout.width || t.state != verdict::open) continue;
    if (marker_at(leading, t.in_layout).length > lead.length) longer = &t;
  }
  if (!longer) return false;
  for (const trace& t : s.d.traces)
    if (!t.in_layout.own && t.in_layout.width != w.in_layout.width && t.state != verdict::unproven &&
        t.data_parts > longer->data_parts)
      return false;
  w.in_layout = w.tally.in_layout = longer->in_layout;
  lead = marker_at(leading, longer->in_layout);
  return true;
}

// A record sound in bin2rec's layout is one with little-endian 4-byte
// markers at the same bytes. Where bin2rec's layout, streamed on trust,
// meets another leading marker at its second record, those markers take
// the walk on from there, unless they too have failed by now: the rule
// reads such a file in them where its first two records prove them.
bool own_gives_way(state& s) {
  walk& w = s.w;
  if (w.proven || !w.in_layout.own || w.record != 1) return false;
  const trace& little_4 = trace_of(s.d, other_layouts[0]);
  if (little_4.state == verdict::unproven) return false;
  w.in_layout = w.tally.in_layout = little_4.in_layout;
  return true;
}

// A part longer than the buffer, whose data streams through it. In a
// regular file its closing marker is read first, so that nothing of a
// faulty part goes out; from a pipe its data goes out as it comes.
ending long_part(state& s, marker lead) {
  input& in = s.in;
  walk& w = s.w;
  const std::size_t width = w.in_layout.width;
  unsigned char leading[widest_marker];
  std::memcpy(leading, buffer + in.at, width);
  if (in.regular) {
    const std::uint64_t closing_at = w.part_start + width + lead.length;
    if (closing_at > in.size || in.size - closing_at < width) return cut_in_part(w, lead, in.size - w.part_start);
    unsigned char closing[widest_marker];
    const long got = read_at_retrying(in.fd, closing_at, closing, width);
    if (got < 0) return read_failed();
    if (static_cast<std::size_t>(got) < width) return cut_in_part(w, lead, closing_at + got - w.part_start);
    if (!closes_part(leading, closing, w.in_layout, lead, w.parts > 0)) return closing_fault(w, closing, lead);
  }
  if (!flush(s)) return ended(end_kind::write_error);
  in.at += width;
  std::uint64_t done = 0;
  for (;;) {
    for (;;) {
      const std::uint64_t here = in.held - in.at < lead.length - done ? in.held - in.at : lead.length - done;
      put_data(s, buffer + in.at, here);
      if (!flush(s)) return ended(end_kind::write_error);
      in.at += static_cast<std::size_t>(here);
      done += here;
      compact(in);
      if (done == lead.length) break;
      if (in.ended) return cut_in_part(w, lead, width + done);
      if (read_more(s) < 0) return read_failed();
    }
    while (in.held < width && !in.ended)
      if (read_more(s) < 0) return read_failed();
    if (in.held < width) return cut_in_part(w, lead, width + lead.length + in.held);
    if (closes_part(leading, buffer, w.in_layout, lead, w.parts > 0)) break;
    if (!longer_first_part(s, leading, lead)) return closing_fault(w, buffer, lead);
  }
  in.at = width;
  return part_done(s, lead) ? going_on() : ended(end_kind::write_error);
}

// An end record ends at `at`: nothing may follow it, in this read or the
// next.
ending after_end_record(state& s) {
  input& in = s.in;
  if (!flush(s)) return ended(end_kind::write_error);
  if (in.at == in.held && !in.ended) {
    in.base += in.held;
    in.held = 0;
    in.at = 0;
    if (read_more(s, 1) < 0) return read_failed();
  }
  if (in.held == in.at) return ended(end_kind::end_record);
  fault f{};
  f.kind = fault_kind::after_end_record;
  f.in_layout = s.w.in_layout;
  f.record = s.w.record + 1;
  f.offset = s.w.record_start + end_record_size;
  return damage(f);
}

// The file ended after the bytes held: after whole records, or inside one.
ending at_end(state& s) {
  const walk& w = s.w;
  const std::size_t held = s.in.held - s.in.at;
  const unsigned char* const rest = buffer + s.in.at;
  const marker none = {0, false};
  if (w.in_layout.own) {
    if (held == 0) return cut_in(w, fault_kind::no_end_record, none, 0, 0);
    if (held < marker_length) return cut_in(w, fault_kind::cut_in_marker, none, held, marker_length);
    if (same_marker(rest, end_marker)) return cut_in(w, fault_kind::cut_in_end_record, none, held, end_record_size);
    return cut_in(w, fault_kind::cut_in_record, none, held, data_record_size);
  }
  if (held == 0 && w.parts == 0) return ended(end_kind::sound_end);
  if (held == 0) {
    // Named at its record: the part that would follow is not there.
    fault f = in_part(w, fault_kind::cut_after_part, none);
    f.part = 0;
    f.last_part = w.parts;
    return damage(f);
  }
  if (held < w.in_layout.width) return cut_in(w, fault_kind::cut_in_marker, none, held, w.in_layout.width);
  return cut_in_part(w, marker_at(rest, w.in_layout), held);
}

// The common case at speed: records of one part, whole in the buffer, one
// after another, in a layout fixed at compile time, so that each marker is
// one load. Stops at the first part that is anything else (in parts,
// longer than the buffer, cut by the end of the buffer, or faulty), which
// the part loop then takes.
template <std::size_t width, byte_order order, bool own>
void single_parts(state& s) {
  input& in = s.in;
  pending& out = s.out;
  census& c = s.w.tally;
  constexpr layout in_layout = {width, order, own};
  std::size_t at = in.at;
  const std::size_t held = in.held;
  std::uint64_t records = 0, empty = 0, data = 0;
  while (held - at >= width) {
    unsigned char* const part = buffer + at;
    const marker lead = marker_at(part, in_layout);
    if (lead.negative || lead.length > room - 2 * width || (own && lead.length != record_length)) break;
    const std::size_t length = static_cast<std::size_t>(lead.length);
    if (held - at < 2 * width + length || !closes_part(part, part + width + length, in_layout, lead, false)) break;
    if (length == 0) {
      ++empty;
    } else {
      if (c.records + records == 0) c.length = length;
      c.several = c.several || c.length != length;
      ++records;
      data += length;
      if (out.keeps) put_data(s, part + width, length);
    }
    at += 2 * width + length;
  }
  if (!out.keeps) out.bytes += data;
  c.records += records;
  c.empty += empty;
  s.w.record += records + empty;
  in.at = at;
}

void single_parts(state& s) {
  const layout it = s.w.in_layout;
  if (it.own)
    single_parts<4, byte_order::little, true>(s);
  else if (it.width == 4 && it.order == byte_order::little)
    single_parts<4, byte_order::little, false>(s);
  else if (it.width == 4)
    single_parts<4, byte_order::big, false>(s);
  else if (it.order == byte_order::little)
    single_parts<8, byte_order::little, false>(s);
  else
    single_parts<8, byte_order::big, false>(s);
}

// The part loop: a part's leading marker, its data (in the buffer, or
// streamed where it is longer), its closing marker, the part done; then
// the next read, to the end of the file or the first fault.
ending walk_parts(state& s) {
  input& in = s.in;
  walk& w = s.w;
  for (;;) {
    for (;;) {
      if (w.parts == 0 && w.proven && !s.out.lists) single_parts(s);
      w.part_start = in.base + in.at;
      if (w.parts == 0) record_starts(s);
      const std::size_t width = w.in_layout.width;
      const std::size_t left = in.held - in.at;
      if (left < width) break;
      unsigned char* const part = buffer + in.at;
      if (w.in_layout.own && !same_marker(part, record_marker)) {
        if (!same_marker(part, end_marker)) {
          if (own_gives_way(s)) continue;
          return marker_fault(w, fault_kind::leading_marker, part);
        }
        if (left < end_record_size) break;
        if (!closes_part(part, part + marker_length, own_layout, {0, false}, false))
          return marker_fault(w, fault_kind::end_closing_marker, part + marker_length);
        in.at += end_record_size;
        return after_end_record(s);
      }
      const marker lead = marker_at(part, w.in_layout);
      if (lead.length > room - 2 * width) {
        const ending e = long_part(s, lead);
        if (e.kind != end_kind::going_on) return e;
        continue;
      }
      const std::size_t size = 2 * width + static_cast<std::size_t>(lead.length);
      if (left < size) break;
      const unsigned char* closing = part + width + lead.length;
      if (!closes_part(part, closing, w.in_layout, lead, w.parts > 0)) return closing_fault(w, closing, lead);
      put_data(s, part + width, lead.length);
      if (!part_done(s, lead)) return ended(end_kind::write_error);
      in.at += size;
    }
    // A record in parts stays pending until it is whole, unless it fills
    // the buffer: then what it has so far goes out, as a long part's does.
    if (w.parts > 0 && !s.out.lists) {
      if (!flush_before_record(s)) return ended(end_kind::write_error);
      compact_keeping(s);
    }
    if (in.held == room || w.parts == 0 || s.out.lists) {
      if (!flush(s)) return ended(end_kind::write_error);
      compact(in);
    }
    if (in.ended) return at_end(s);
    if (read_more(s) < 0) return read_failed();
  }
}

// The walk ended in a layout streamed before the rule could tell it: the
// traces, fed on to the end of the file where they need it, give the
// layout that the file has, and the ending is the one that the same bytes
// give from a regular file. Where that layout's data is not what went out,
// the run is refused. `keep` gets how much of OUTPUT may stay.
void settle(state& s, ending& e, std::uint64_t& keep) {
  input& in = s.in;
  layout chosen;
  while (!decided(s.d, chosen)) {
    in.base += in.held;
    in.held = 0;
    in.at = 0;
    if (read_more(s) < 0) {
      e = read_failed();
      return;
    }
  }
  const layout walked = s.w.in_layout;
  if (chosen.width == walked.width && chosen.order == walked.order && chosen.own == walked.own) return;
  const trace& own = s.d.traces[0];
  const bool own_fault_told = chosen.own && own.state == verdict::unproven;
  // bin2rec's layout with damage at record 0, or at record 1 after a first
  // record that 4-byte little-endian markers read alike.
  if (own_fault_told && (own.own_fault.record == 0 || (walked.width == 4 && walked.order == byte_order::little))) {
    e = damage(own.own_fault);
    keep = own.own_fault.record == 0 ? 0 : s.w.first_written;
    return;
  }
  // A layout whose data begin at the byte where the walked layout's do,
  // and whose first record was sound alone, stops at its own fault, which
  // is the file's, with its first record's data, as from a file.
  const trace& taken = trace_of(s.d, chosen);
  if (!chosen.own && taken.told && chosen.width == walked.width) {
    e = damage(taken.later_fault);
    keep = taken.first_length;
    return;
  }
  fault f{};
  f.kind = fault_kind::undecided;
  f.in_layout = walked;
  f.rival = chosen;
  f.record = s.w.record;
  f.offset = s.w.record_start;
  e = damage(f);
  keep = 0;
}

// The one way out: the sound records' data goes out, none of the faulty
// record's, and what went out of it is cut off a regular OUTPUT. After a
// read error, which came first, that is what the run reports, whatever the
// writes then meet.
conversion_result finish(state& s, ending e) {
  if (e.kind == end_kind::write_error) return {failure::writing, s.out.error, {}};
  roll_back_record(s);
  if (!flush(s) && e.kind != end_kind::read_error) return {failure::writing, s.out.error, nullptr};
  std::uint64_t keep = s.w.record_written;
  if (s.d.watching && e.kind != end_kind::read_error) settle(s, e, keep);
  if (!cut_back(s, keep) && e.kind != end_kind::read_error) return {failure::writing, s.out.error, nullptr};
  switch (e.kind) {
    case end_kind::read_error:
      return {failure::reading, e.error, nullptr};
    case end_kind::sound_end:
      return other_layout(s.w.tally, s.said);
    case end_kind::damage:
      return damaged(e.fault_met, s.said);
    default:
      return {failure::none, {0, 0}, nullptr};
  }
}

}  // namespace

conversion_result extract(int input, int output, bool listing) {
  // One value for the whole run; static, as its spans are too large for
  // some stacks, and as the result's words live in it.
  static state s;
  s = state{};
  s.in.fd = input;
  s.in.regular = platform::regular_size(input, s.in.size);
  s.out.fd = output;
  // Data for the null device is checked, not written.
  s.out.keeps = !platform::discards(output);
  s.out.lists = listing && s.out.keeps;
  start_traces(s.d);
  layout chosen = own_layout;
  bool proven = true;
  if (s.in.regular) {
    if (!trace_regular(s)) return {failure::reading, platform::last_error(), nullptr};
    decided(s.d, chosen);
  } else {
    // From a pipe, the bytes held so far decide, or failing them, once the
    // buffer is full, the layout streamed until they do.
    while (!decided(s.d, chosen)) {
      if (s.in.held == room) {
        chosen = to_stream(s.d);
        proven = false;
        break;
      }
      if (read_more(s) < 0) return {failure::reading, platform::last_error(), nullptr};
    }
  }
  s.d.watching = !proven;
  s.w.in_layout = s.w.tally.in_layout = chosen;
  s.w.proven = proven;
  return finish(s, walk_parts(s));
}
