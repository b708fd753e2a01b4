// Which layout the bytes prove. Each layout's first parts are checked by a
// trace of their own, fed the bytes as they are read (or, in a regular
// file, read ahead at their offsets), and the rule takes the traces'
// verdicts in order:
// - bin2rec's layout where its first two records are sound, or the first
//   is followed by the end record or the end of the file (an empty file,
//   and one that begins with the end record, too);
// - where only its first record is sound, 4-byte little-endian markers if
//   they prove the file, otherwise bin2rec's layout, whose damage is then
//   at record 1;
// - otherwise the first of the other layouts, in order, that the file
//   proves;
// - otherwise the one other layout in which the first record is sound
//   alone, or the first of several that give the same data; otherwise
//   bin2rec's layout, whose damage is then at record 0.
#include <cstring>

#include "reader.hpp"

using namespace record_file;

namespace reader {

namespace {

bool same_layout(layout a, layout b) { return a.width == b.width && a.order == b.order && a.own == b.own; }

// No file reaches past 64 bits: a length that would is not a part's.
constexpr std::uint64_t farthest = ~std::uint64_t{0};

// bin2rec's layout ends its trace at a fault, which is told as the walk in
// that layout would tell it.
void fail_own(trace& t, fault_kind kind, const unsigned char* found, std::uint64_t came, std::uint64_t size) {
  fault f{};
  f.kind = kind;
  f.in_layout = own_layout;
  f.record = t.data_parts;
  f.offset = t.part_start;
  if (found) std::memcpy(f.found, found, marker_length);
  std::memcpy(f.wanted, record_marker, marker_length);
  f.came = came;
  f.size = size;
  t.own_fault = f;
  t.state = verdict::unproven;
}

void own_step(trace& t, const unsigned char* m) {
  if (!t.at_closing) {
    t.part_start = t.next;
    t.end_record = same_marker(m, end_marker);
    if (!t.end_record && !same_marker(m, record_marker)) return fail_own(t, fault_kind::leading_marker, m, 0, 0);
    t.at_closing = true;
    t.next = t.part_start + (t.end_record ? marker_length : closing_marker_offset);
    return;
  }
  const marker lead = {t.end_record ? 0 : record_length, false};
  const bool closed = closes_part(t.end_record ? end_marker : record_marker, m, own_layout, lead, false);
  if (t.end_record) {
    if (closed) {
      t.state = verdict::proven;
      return;
    }
    return fail_own(t, fault_kind::end_closing_marker, m, 0, 0);
  }
  if (!closed) return fail_own(t, fault_kind::closing_marker, m, 0, 0);
  if (++t.data_parts == 2) {
    t.state = verdict::proven;
    return;
  }
  t.at_closing = false;
  t.next = t.part_start + data_record_size;
}

void own_end(trace& t, std::uint64_t total) {
  if (!t.at_closing) {
    if (total == t.next) {
      t.state = verdict::proven;
      return;
    }
    t.part_start = t.next;
    return fail_own(t, fault_kind::cut_in_marker, nullptr, total - t.next, marker_length);
  }
  if (t.end_record) return fail_own(t, fault_kind::cut_in_end_record, nullptr, total - t.part_start, end_record_size);
  fail_own(t, fault_kind::cut_in_record, nullptr, total - t.part_start, data_record_size);
}

// Another layout's trace stops at a fault of `kind` in the record it is
// at, told as the walk in that layout tells it, where its first record was
// sound alone: that is the fault a file read by the rule in this layout
// stops at.
fault other_fault(const trace& t, fault_kind kind, bool in_parts, std::uint64_t part_offset) {
  fault f{};
  f.kind = kind;
  f.in_layout = t.in_layout;
  f.record = t.record;
  f.offset = t.record_start;
  if (in_parts) {
    f.part = t.parts + 1;
    f.part_offset = part_offset;
  }
  return f;
}

void tell(trace& t, const fault& f) {
  t.state = verdict::unproven;
  if (!t.first_alone) return;
  t.later_fault = f;
  t.told = true;
}

void other_step(trace& t, const unsigned char* m) {
  const std::size_t width = t.in_layout.width;
  if (!t.at_closing) {
    t.part_start = t.next;
    if (t.parts == 0) t.record_start = t.part_start;
    t.lead = marker_at(m, t.in_layout);
    std::memcpy(t.lead_bytes, m, width);
    if (t.part_start == 0) t.first_length = t.lead.length;
    if (t.lead.length > farthest - t.part_start - 2 * width) {
      t.state = verdict::unproven;
      return;
    }
    t.at_closing = true;
    t.next = t.part_start + width + t.lead.length;
    return;
  }
  if (!closes_part(t.lead_bytes, m, t.in_layout, t.lead, t.later_part)) {
    fault f = other_fault(t, fault_kind::closing_marker, t.parts > 0 || t.lead.negative, t.part_start);
    std::memcpy(f.found, m, width);
    put_marker(f.wanted, t.in_layout, t.lead.length, t.later_part);
    return tell(t, f);
  }
  if (t.lead.negative) {
    ++t.parts;
  } else {
    ++t.record;
    t.parts = 0;
  }
  if (t.part_start == 0 && !t.lead.negative) t.first_alone = true;
  if (t.lead.length > 0) ++t.data_parts;
  t.later_part = t.lead.negative;
  t.at_closing = false;
  t.next += width;
  if (t.first_end == 0 && !t.lead.negative) t.first_end = t.next;
  if (t.data_parts == 2) t.state = verdict::proven;
}

// The file ends at `total`, before the marker waited for is whole: right
// after a first record proves the layout, anywhere else nothing.
void other_end(trace& t, std::uint64_t total) {
  const bool after_first = !t.at_closing && total == t.next && t.next == t.first_end && t.data_parts == 1;
  if (after_first) {
    t.state = verdict::proven;
    return;
  }
  t.state = verdict::unproven;
  const std::size_t width = t.in_layout.width;
  if (t.at_closing) {
    fault f = other_fault(t, fault_kind::cut_in_record, t.parts > 0 || t.lead.negative, t.part_start);
    f.came = total - t.part_start;
    f.size = 2 * width + t.lead.length;
    return tell(t, f);
  }
  // After whole records the file ends soundly, which is not a fault.
  if (total == t.next && t.parts == 0) return;
  if (total == t.next) {
    fault f = other_fault(t, fault_kind::cut_after_part, true, t.next);
    f.part = 0;
    f.last_part = t.parts;
    return tell(t, f);
  }
  fault f = other_fault(t, fault_kind::cut_in_marker, t.parts > 0, t.next);
  f.came = total - t.next;
  f.size = width;
  tell(t, f);
}

void step(trace& t, const unsigned char* m) { t.in_layout.own ? own_step(t, m) : other_step(t, m); }

void step_at_end(trace& t, std::uint64_t total) { t.in_layout.own ? own_end(t, total) : other_end(t, total); }

}  // namespace

void start_traces(decision& d) {
  d = decision{};
  d.traces[0].in_layout = own_layout;
  for (std::size_t i = 1; i < layouts; ++i) d.traces[i].in_layout = other_layouts[i - 1];
  d.watching = true;
}

trace& trace_of(decision& d, layout it) {
  for (trace& t : d.traces)
    if (same_layout(t.in_layout, it)) return t;
  return d.traces[0];
}

void feed(decision& d, std::uint64_t offset, const unsigned char* bytes, std::size_t count) {
  for (trace& t : d.traces) {
    if (count == 0 && t.state == verdict::open) step_at_end(t, offset);
    while (count > 0 && t.state == verdict::open) {
      const std::size_t width = t.in_layout.width;
      const std::uint64_t wanted = t.next + t.filled;
      if (wanted < offset || wanted >= offset + count) break;
      const std::size_t from = static_cast<std::size_t>(wanted - offset);
      const std::size_t taken = width - t.filled < count - from ? width - t.filled : count - from;
      std::memcpy(t.got + t.filled, bytes + from, taken);
      t.filled += taken;
      if (t.filled < width) break;
      t.filled = 0;
      step(t, t.got);
    }
  }
}

bool trace_regular(state& s) {
  for (trace& t : s.d.traces) {
    while (t.state == verdict::open) {
      const std::size_t width = t.in_layout.width;
      if (t.next >= s.in.size || s.in.size - t.next < width) {
        step_at_end(t, s.in.size);
        break;
      }
      unsigned char m[widest_marker];
      const long got = read_ahead(s, t.next, m, width);
      if (got < 0) return false;
      if (static_cast<std::size_t>(got) < width)
        step_at_end(t, t.next + static_cast<std::uint64_t>(got));
      else
        step(t, m);
    }
  }
  return true;
}

bool decided(const decision& d, layout& chosen) {
  const trace& own = d.traces[0];
  if (own.state == verdict::open) return false;
  if (own.state == verdict::proven) {
    chosen = own_layout;
    return true;
  }
  if (own.data_parts == 1) {
    const trace& little_4 = d.traces[1];
    if (little_4.state == verdict::open) return false;
    chosen = little_4.state == verdict::proven ? little_4.in_layout : own_layout;
    return true;
  }
  for (std::size_t i = 1; i < layouts; ++i) {
    if (d.traces[i].state == verdict::open) return false;
    if (d.traces[i].state == verdict::proven) {
      chosen = d.traces[i].in_layout;
      return true;
    }
  }
  const trace* alone = nullptr;
  bool same_data = true;
  for (std::size_t i = 1; i < layouts; ++i) {
    const trace& t = d.traces[i];
    if (!t.first_alone) continue;
    if (!alone)
      alone = &t;
    else if (t.in_layout.width != alone->in_layout.width || t.first_length != alone->first_length)
      same_data = false;
  }
  chosen = alone && same_data ? alone->in_layout : own_layout;
  return true;
}

// The layout with most sound parts so far; of those, the one whose next
// marker comes first, so that a shorter first record of the same width is
// streamed before a longer one that may still take its bytes as data; then
// the rule's order.
layout to_stream(const decision& d) {
  const trace& own = d.traces[0];
  const bool only_little_4 = own.state == verdict::unproven && own.data_parts == 1;
  const trace* best = nullptr;
  for (const trace& t : d.traces) {
    if (t.state == verdict::unproven) continue;
    if (only_little_4 && !same_layout(t.in_layout, d.traces[1].in_layout)) continue;
    if (!best || t.data_parts > best->data_parts || (t.data_parts == best->data_parts && t.next < best->next))
      best = &t;
  }
  return best ? best->in_layout : own_layout;
}

}  // namespace reader
