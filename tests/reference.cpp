#include "reference.hpp"

#include <algorithm>
#include <random>

bytes expected_record_file(const bytes& input) {
  const std::size_t length = 10240;
  const unsigned char marker[4] = {0x00, 0x28, 0x00, 0x00};
  bytes out;
  // Rounds up to whole records: 10241 input bytes make 2 records, so 2 * 10248 + 8 = 20504 bytes.
  // Empty input leaves just the 8 of the end record.
  out.reserve((input.size() + length - 1) / length * (length + 8) + 8);
  for (std::size_t start = 0; start < input.size(); start += length) {
    const std::size_t end = std::min(start + length, input.size());
    out.insert(out.end(), marker, marker + 4);
    out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(start),
               input.begin() + static_cast<std::ptrdiff_t>(end));
    out.insert(out.end(), start + length - end, 0);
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

namespace {

const record_layout own = {4, false, true};
const record_layout others[] = {{4, false, false}, {4, true, false}, {8, false, false}, {8, true, false}};

// The marker's value as a signed number of its width.
long long marker_value(const bytes& file, std::size_t at, const record_layout& l) {
  unsigned long long v = 0;
  for (std::size_t i = 0; i < l.width; ++i) v = v << 8 | file[at + (l.big_endian ? i : l.width - 1 - i)];
  if (l.width == 4) return static_cast<int>(static_cast<unsigned>(v));
  return static_cast<long long>(v);
}

unsigned long long magnitude(long long v) {
  return v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}

// The marker's value for a part of `length` bytes, negative where asked:
// negated in unsigned arithmetic, as 2^63 has no positive counterpart.
long long signed_length(unsigned long long length, bool negative) {
  return static_cast<long long>(negative ? 0 - length : length);
}

void put_marker(bytes& out, const record_layout& l, long long value) {
  for (std::size_t i = 0; i < l.width; ++i) {
    const std::size_t shift = 8 * (l.big_endian ? l.width - 1 - i : i);
    out.push_back(static_cast<unsigned char>(static_cast<unsigned long long>(value) >> shift));
  }
}

bool same_layout(const record_layout& a, const record_layout& b) {
  return a.width == b.width && a.big_endian == b.big_endian && a.own == b.own;
}

// ---- The layout decision, on what a reader has seen ----

// What a reader has seen of the file: its first `seen` bytes, and, where
// `ended`, that it ends there. A pipe's reader sees what its buffer holds.
struct view {
  const bytes& file;
  unsigned long long seen;
  bool ended;
};

// A rule's answer on what has been seen: unknown where it depends on bytes
// not seen yet. The answers combine as in Kleene's logic, so that one, once
// given, stays as more bytes are seen.
enum class tri { no, yes, unknown };

tri both(tri a, tri b) {
  if (a == tri::no || b == tri::no) return tri::no;
  return a == tri::yes && b == tri::yes ? tri::yes : tri::unknown;
}

tri either(tri a, tri b) {
  if (a == tri::yes || b == tri::yes) return tri::yes;
  return a == tri::no && b == tri::no ? tri::no : tri::unknown;
}

tri seen_whole(const view& v, unsigned long long at, unsigned long long width) {
  if (at <= v.seen && width <= v.seen - at) return tri::yes;
  return v.ended ? tri::no : tri::unknown;
}

tri ends_at(const view& v, unsigned long long at) {
  if (at < v.seen) return tri::no;
  return v.ended ? (at == v.seen ? tri::yes : tri::no) : tri::unknown;
}

// The marker at `at` holds `value`; a file that ends first does not.
tri marker_is(const view& v, unsigned long long at, const record_layout& l, long long value) {
  const tri there = seen_whole(v, at, l.width);
  if (there != tri::yes) return there;
  return marker_value(v.file, static_cast<std::size_t>(at), l) == value ? tri::yes : tri::no;
}

const long long own_length = 10240;
const unsigned long long own_record = 10248;

// bin2rec's first record: its marker at bytes 0 and 10244.
tri own_first_sound(const view& v) {
  return both(marker_is(v, 0, own, own_length), marker_is(v, 10244, own, own_length));
}

tri end_record_at(const view& v, unsigned long long at) {
  return both(marker_is(v, at, own, 0), marker_is(v, at + 4, own, 0));
}

tri own_record_at(const view& v, unsigned long long at) {
  return both(marker_is(v, at, own, own_length), marker_is(v, at + 10244, own, own_length));
}

// bin2rec's layout is held by an empty file, one that begins with the end
// record, and one whose first record is sound and followed by another, by
// the end record or by the end of the file.
tri own_held(const view& v) {
  const tri after_first =
      either(ends_at(v, own_record), either(end_record_at(v, own_record), own_record_at(v, own_record)));
  return either(ends_at(v, 0), either(end_record_at(v, 0), both(own_first_sound(v), after_first)));
}

// Another layout is proven by its first two records with data, sound, with
// nothing but sound empty records between them (a record in parts counts
// each part), or by a first record that the file ends right after.
tri proven(const view& v, const record_layout& l) {
  const unsigned long long w = l.width;
  tri t = seen_whole(v, 0, w);
  if (t != tri::yes) return t;
  const long long first = marker_value(v.file, 0, l);
  const unsigned long long first_length = magnitude(first);
  if ((t = marker_is(v, w + first_length, l, static_cast<long long>(first_length))) != tri::yes) return t;
  unsigned long long at = 2 * w + first_length;
  if ((t = ends_at(v, at)) != tri::no) return t == tri::yes ? (first >= 0 ? tri::yes : tri::no) : t;
  if (first >= 0) {
    for (;;) {
      const tri empty = both(marker_is(v, at, l, 0), marker_is(v, at + w, l, 0));
      if (empty == tri::unknown) return empty;
      if (empty == tri::no) break;
      at += 2 * w;
      // Empty records up to the end prove nothing.
      if ((t = ends_at(v, at)) != tri::no) return t == tri::yes ? tri::no : t;
    }
  }
  if ((t = seen_whole(v, at, w)) != tri::yes) return t;
  const unsigned long long second = magnitude(marker_value(v.file, static_cast<std::size_t>(at), l));
  const long long wanted = signed_length(second, first < 0);
  return marker_is(v, at + w + second, l, wanted);
}

// The first record is sound alone in `l`: one part, closed as it says.
tri sound_alone(const view& v, const record_layout& l) {
  const tri t = seen_whole(v, 0, l.width);
  if (t != tri::yes) return t;
  const long long first = marker_value(v.file, 0, l);
  if (first < 0) return tri::no;  // more parts follow: that decides nothing
  return marker_is(v, l.width + static_cast<unsigned long long>(first), l, first);
}

struct decision {
  bool known;
  record_layout layout;
  bool fits;  // a rule chose it, not the fallback to bin2rec's terms
};

decision decide(const view& v) {
  const decision unknown = {false, own, false};
  const tri held = own_held(v);
  if (held != tri::no) return held == tri::yes ? decision{true, own, true} : unknown;
  const tri own_first = own_first_sound(v);
  if (own_first == tri::unknown) return unknown;
  if (own_first == tri::yes) {
    // bin2rec's first record means 4-byte little-endian markers.
    const tri little = proven(v, others[0]);
    if (little == tri::unknown) return unknown;
    return {true, little == tri::yes ? others[0] : own, true};
  }
  for (const record_layout& l : others) {
    const tri t = proven(v, l);
    if (t == tri::yes) return {true, l, true};
    if (t == tri::unknown) return unknown;
  }
  // No layout proven: the first record decides where it is sound alone in
  // one layout, or in several that give the same data.
  const record_layout* first = nullptr;
  bool same_data = true;
  const auto length = [&](const record_layout& k) { return magnitude(marker_value(v.file, 0, k)); };
  const auto data = [&](const record_layout& k) { return v.file.begin() + static_cast<std::ptrdiff_t>(k.width); };
  for (const record_layout& l : others) {
    const tri t = sound_alone(v, l);
    if (t == tri::unknown) return unknown;
    if (t == tri::no) continue;
    if (!first) {
      first = &l;
      continue;
    }
    same_data = same_data && length(l) == length(*first) &&
                std::equal(data(l), data(l) + static_cast<std::ptrdiff_t>(length(l)), data(*first));
  }
  if (first && same_data) return {true, *first, true};
  return {true, own, false};
}

// ---- The walk in the layout decided, and its words ----

std::string hex(const bytes& file, std::size_t at, std::size_t width) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < width; ++i) {
    if (i > 0) out += ' ';
    out += digits[file[at + i] >> 4];
    out += digits[file[at + i] & 15];
  }
  return out;
}

std::string hex_of(const record_layout& l, long long value) {
  bytes marker;
  put_marker(marker, l, value);
  return hex(marker, 0, l.width);
}

std::string counted(unsigned long long count, const char* one, const char* many) {
  return std::to_string(count) + (count == 1 ? one : many);
}

std::string layout_name(const record_layout& l) {
  return std::string(l.big_endian ? "big-endian " : "little-endian ") + std::to_string(l.width) + "-byte markers";
}

void walk_own(const bytes& file, std::size_t buffer, reading& out) {
  const std::size_t n = file.size();
  for (std::size_t record = 0, at = 0;; ++record, at += own_record) {
    const std::size_t left = n - at;
    const std::string place = "record " + std::to_string(record) + " at byte " + std::to_string(at) + ": ";
    const auto stop = [&](reading::ending end, const std::string& what, std::size_t seen_at) {
      out.end = end;
      out.words = what.empty() ? what : place + what;
      out.fault_seen_at = seen_at;
      out.fault_seen_by_name_at = seen_at == n + 1 ? std::min(n, at + 4) : seen_at;
    };
    if (left == 0) return stop(reading::ending::no_end_record, "the file ends with no end record", n + 1);
    if (left < 4)
      return stop(reading::ending::damaged,
                  "the file ends inside the leading marker, after " + std::to_string(left) + " of its 4 bytes", n + 1);
    const long long lead = marker_value(file, at, own);
    if (lead == 0) {
      if (left < 8)
        return stop(reading::ending::damaged,
                    "the file ends inside the end record, after " + std::to_string(left) + " of its 8 bytes", n + 1);
      if (marker_value(file, at + 4, own) != 0)
        return stop(reading::ending::damaged,
                    "the end record's closing marker is " + hex(file, at + 4, 4) + ", not 00 00 00 00", at + 8);
      if (left > 8) {
        out.end = reading::ending::damaged;
        out.words = "record " + std::to_string(record + 1) + " at byte " + std::to_string(at + 8) +
                    ": bytes after the end record";
        out.fault_seen_at = out.fault_seen_by_name_at = at + 9;
        return;
      }
      return stop(reading::ending::sound, "", n + 1);
    }
    if (lead != own_length)
      return stop(reading::ending::damaged,
                  "the leading marker is " + hex(file, at, 4) + ", a record of " +
                      counted(static_cast<unsigned>(lead), " byte", " bytes") + ", not 10240",
                  at + 4);
    // A record longer than the buffer streams from a pipe before its
    // closing marker is seen.
    const auto streamed = [&] {
      if (own_record > buffer)
        out.streamed_fault.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                  file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, at + 10244)));
    };
    if (left < own_record) {
      streamed();
      return stop(reading::ending::damaged,
                  "the file ends inside the record, after " + std::to_string(left) + " of its 10248 bytes", n + 1);
    }
    if (marker_value(file, at + 10244, own) != own_length) {
      streamed();
      return stop(reading::ending::damaged, "the closing marker is " + hex(file, at + 10244, 4) + ", not 00 28 00 00",
                  at + own_record);
    }
    out.data.insert(out.data.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 10244));
    out.parts.push_back({at + own_record, out.data.size()});
    out.records.push_back({at + own_record, out.data.size()});
  }
}

void walk_other(const bytes& file, const record_layout& l, std::size_t buffer, reading& out) {
  const std::size_t n = file.size(), w = l.width;
  const std::string in_layout = ", in a file with " + layout_name(l);
  unsigned long long with_data = 0, empty = 0, first_length = 0;
  bool several = false;
  bytes record_data;         // of the record being read, its parts so far
  bool long_record = false;  // it has more than the buffer holds
  std::size_t parts = 0;     // of it read whole
  for (std::size_t record = 0, at = 0, record_at = 0;;) {
    const std::size_t left = n - at;
    const std::string place = "record " + std::to_string(record) + " at byte " + std::to_string(record_at);
    const std::string part_place = ", part " + std::to_string(parts + 1) + " at byte " + std::to_string(at);
    const auto stop = [&](const std::string& where, const std::string& what, std::size_t seen_at) {
      out.end = reading::ending::damaged;
      out.words = where + ": " + what + in_layout;
      out.fault_seen_at = seen_at;
      out.fault_seen_by_name_at = seen_at == n + 1 ? std::min(n, at + w) : seen_at;
      if (long_record) out.streamed_fault = record_data;
    };
    if (left == 0) {
      if (parts > 0)
        return stop(
            place,
            "the file ends after part " + std::to_string(parts) + ", whose leading marker says that more parts follow",
            n + 1);
      out.end = reading::ending::other_layout;
      out.words = counted(with_data, " record", " records") +
                  (several ? std::string(" of several lengths") : " of " + counted(first_length, " byte", " bytes")) +
                  (empty > 0 ? " and " + counted(empty, " empty record", " empty records") : std::string()) +
                  ", with " + layout_name(l) + ", not bin2rec's layout";
      out.fault_seen_at = n + 1;
      out.fault_seen_by_name_at = n;
      return;
    }
    if (left < w)
      return stop(parts > 0 ? place + part_place : place,
                  "the file ends inside the leading marker, after " + std::to_string(left) + " of its " +
                      std::to_string(w) + " bytes",
                  n + 1);
    const long long lead = marker_value(file, at, l);
    const unsigned long long length = magnitude(lead);
    const bool in_parts = parts > 0 || lead < 0;
    const unsigned long long size = 2 * w + length;
    long_record = long_record || size > buffer || (in_parts && at - record_at + size > buffer);
    const std::string where = in_parts ? place + part_place : place;
    const auto take_data = [&] {
      const std::size_t end = static_cast<std::size_t>(std::min<unsigned long long>(n, at + w + length));
      record_data.insert(record_data.end(), file.begin() + static_cast<std::ptrdiff_t>(at + w),
                         file.begin() + static_cast<std::ptrdiff_t>(end));
    };
    if (left < size) {
      take_data();
      return stop(where,
                  std::string("the file ends inside the ") + (in_parts ? "part" : "record") + ", after " +
                      std::to_string(left) + " of its " + std::to_string(size) + " bytes",
                  n + 1);
    }
    const long long wanted = signed_length(length, parts > 0);
    if (marker_value(file, at + w + static_cast<std::size_t>(length), l) != wanted) {
      take_data();
      return stop(where,
                  "the closing marker is " + hex(file, at + w + static_cast<std::size_t>(length), w) + ", not " +
                      hex_of(l, wanted),
                  at + static_cast<std::size_t>(size));
    }
    take_data();
    at += static_cast<std::size_t>(size);
    out.parts.push_back({at, out.data.size() + record_data.size()});
    if (lead < 0) {
      ++parts;
      continue;
    }
    if (record_data.empty()) {
      ++empty;
    } else {
      if (with_data == 0) first_length = record_data.size();
      several = several || first_length != record_data.size();
      ++with_data;
    }
    out.data.insert(out.data.end(), record_data.begin(), record_data.end());
    out.records.push_back({at, out.data.size()});
    record_data.clear();
    long_record = false;
    parts = 0;
    ++record;
    record_at = at;
  }
}

// The fewest bytes, seen from the start, that decide the layout:
// file.size() + 1 where the end of the file has to be seen.
std::size_t decided_after(const bytes& file) {
  std::size_t low = 0, high = file.size() + 1;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (decide(view{file, mid, false}).known)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

// The sound parts that `l` finds in the first `seen` bytes, or -1 where one
// of them is unsound there.
long sound_so_far(const bytes& file, std::size_t seen, const record_layout& l) {
  const std::size_t w = l.width;
  long sound = 0;
  for (std::size_t at = 0, parts = 0;; ++sound) {
    if (at + w > seen) return sound;
    const long long lead = marker_value(file, at, l);
    if (l.own && lead == 0) return at + 8 > seen || marker_value(file, at + 4, l) == 0 ? sound : -1;
    if (l.own && lead != own_length) return -1;
    const unsigned long long length = magnitude(lead);
    if (length > seen || at + 2 * w + length > seen) return sound;
    const long long wanted = signed_length(length, parts > 0);
    if (marker_value(file, at + w + static_cast<std::size_t>(length), l) != wanted) return -1;
    at += 2 * w + static_cast<std::size_t>(length);
    parts = lead < 0 ? parts + 1 : 0;
  }
}

}  // namespace

bytes records_in(const record_layout& layout, const std::vector<bytes>& records, std::size_t part_length) {
  bytes out;
  for (const bytes& record : records) {
    std::size_t start = 0;
    do {
      const std::size_t length = part_length == 0 ? record.size() : std::min(part_length, record.size() - start);
      const bool more = start + length < record.size();
      const long long size = static_cast<long long>(length);
      put_marker(out, layout, more ? -size : size);
      out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(start),
                 record.begin() + static_cast<std::ptrdiff_t>(start + length));
      put_marker(out, layout, start > 0 ? -size : size);
      start += length;
    } while (start < record.size());
  }
  if (layout.own) out.insert(out.end(), 8, 0);
  return out;
}

bytes records_of(const bytes& input, std::size_t width, bool big_endian, std::size_t length, bool end_record) {
  std::vector<bytes> records;
  for (std::size_t start = 0; start < input.size(); start += length) {
    const std::size_t end = std::min(start + length, input.size());
    bytes record(input.begin() + static_cast<std::ptrdiff_t>(start), input.begin() + static_cast<std::ptrdiff_t>(end));
    record.resize(length, 0);
    records.push_back(std::move(record));
  }
  return records_in({width, big_endian, end_record}, records);
}

reading expected_reading(const bytes& file, std::size_t buffer) {
  reading out{};
  const decision by_name = decide(view{file, file.size(), true});
  out.layout = by_name.layout;
  if (by_name.layout.own)
    walk_own(file, buffer, out);
  else
    walk_other(file, by_name.layout, buffer, out);
  out.layout_known_at = decided_after(file);
  // A pipe's reader holds a buffer's worth of bytes, and with a full buffer
  // cannot tell yet whether the file ends there.
  out.pipe_undecided = out.layout_known_at > buffer;
  out.streamed = by_name.layout;
  if (out.pipe_undecided) {
    // It streams the open layout with the most sound parts so far, then the
    // first in the rules' order; bin2rec's first record leaves only the
    // 4-byte little-endian ones open.
    const view seen = {file, buffer, false};
    const tri own_first = own_first_sound(seen);
    long most = -1;
    for (const record_layout* l : {&own, &others[0], &others[1], &others[2], &others[3]}) {
      if (own_first == tri::yes && (l->width != 4 || l->big_endian)) continue;
      if (own_first == tri::no && l->own) continue;
      const long sound = sound_so_far(file, buffer, *l);
      if (sound > most) {
        most = sound;
        out.streamed = *l;
      }
    }
    // It refuses only where the one streamed is not the layout that the
    // file has by name, sound or damaged, and that one has the data of the
    // long record elsewhere, so that what went out is not its data: where that is the first record, in markers of
    // another width; past sound records, in any other layout but that of
    // bin2rec and 4-byte little-endian markers, which put every record's
    // data at the same byte.
    const bool elsewhere = most == 0 ? out.streamed.width != by_name.layout.width
                                     : out.streamed.width != by_name.layout.width ||
                                           out.streamed.big_endian != by_name.layout.big_endian;
    out.pipe_may_refuse = !same_layout(out.streamed, by_name.layout) && elsewhere;
    // What a pipe OUTPUT may have got of a layout taken on trust, where the
    // file is not of it: its data as far as its reading goes. The one
    // streamed may give way to another whose data begin at the same byte.
    for (const record_layout* l : {&own, &others[0], &others[1], &others[2], &others[3]}) {
      if (same_layout(*l, by_name.layout)) continue;
      reading trusted{};
      if (l->own)
        walk_own(file, buffer, trusted);
      else
        walk_other(file, *l, buffer, trusted);
      trusted.data.insert(trusted.data.end(), trusted.streamed_fault.begin(), trusted.streamed_fault.end());
      if (!trusted.data.empty()) out.trusted_data.push_back(std::move(trusted.data));
    }
  }
  return out;
}

std::string describe(const reading& r) {
  static const char* const ends[] = {"sound (status 0)", "no end record (status 3)", "another layout (status 4)",
                                     "damaged (status 2)"};
  const auto name = [](const record_layout& l) { return l.own ? std::string("bin2rec's layout") : layout_name(l); };
  std::string out = std::string("the reference reads it ") + ends[static_cast<int>(r.end)] + " in " + name(r.layout) +
                    ", \"" + r.words + "\", " + std::to_string(r.data.size()) + " data bytes";
  if (r.pipe_undecided)
    out += "; from a pipe undecided within the buffer, streamed in " + name(r.streamed) +
           (r.pipe_may_refuse ? ", a refusal allowed" : ", no refusal allowed");
  return out;
}

bytes random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  bytes out(size);
  for (auto& b : out) b = static_cast<unsigned char>(generator());
  return out;
}
