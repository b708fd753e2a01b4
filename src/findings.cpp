// The words of each finding, as the manual page quotes them.
#include "findings.hpp"

#include "text.hpp"

using namespace record_file;

namespace reader {

namespace {

// The width and byte order are told only for the other layouts, as in "little-endian 4-byte
// markers".
text& operator<<(text& out, layout it) {
  if (it.own) return out << "bin2rec's layout";
  return out << (it.order == byte_order::big ? "big-endian " : "little-endian ") << std::uint64_t{it.width}
             << "-byte markers";
}

// The words bring their own leading space: a count of 1 with " byte" gives "1 byte", and 0 takes
// the plural. It returns `out`, so a caller can go on with the sentence.
text& counted(text& out, std::uint64_t count, const char* one, const char* many) {
  return out << count << (count == 1 ? one : many);
}

void put_words(const fault& f, text& out) {
  out << "record " << f.record << " at byte " << f.offset;
  // Part 0 means that the fault concerns the record as a whole.
  if (f.part > 0) out << ", part " << f.part << " at byte " << f.part_offset;
  out << ": ";
  const char* piece = f.part > 0 ? "part" : "record";
  switch (f.kind) {
    case fault_kind::leading_marker:
      // The inner chain is evaluated before counted runs, so the marker stands ahead of the length
      // it gives.
      counted(out << "the leading marker is " << in_hex{f.found, marker_length} << ", a record of ", count_of(f.found),
              " byte", " bytes")
          << ", not " << std::uint64_t{record_length};
      break;
    case fault_kind::closing_marker:
      out << "the closing marker is " << in_hex{f.found, f.in_layout.width} << ", not "
          << in_hex{f.wanted, f.in_layout.width};
      break;
    case fault_kind::end_closing_marker:
      // Taken from end_marker, not from `f.wanted`, which fail_own fills with the record marker
      // whatever the kind.
      out << "the end record's closing marker is " << in_hex{f.found, marker_length} << ", not "
          << in_hex{end_marker, marker_length};
      break;
    case fault_kind::cut_in_marker:
      out << "the file ends inside the leading marker, after " << f.came << " of its " << f.size << " bytes";
      break;
    case fault_kind::cut_in_record:
      // The size includes both markers: 100 bytes of data between 4-byte markers are told as 108.
      out << "the file ends inside the " << piece << ", after " << f.came << " of its " << f.size << " bytes";
      break;
    case fault_kind::cut_in_end_record:
      out << "the file ends inside the end record, after " << f.came << " of its " << f.size << " bytes";
      break;
    case fault_kind::cut_after_part:
      // other_end leaves `part` at 0 for this kind, so the number comes from `last_part`.
      out << "the file ends after part " << f.last_part << ", whose leading marker says that more parts follow";
      break;
    case fault_kind::after_end_record:
      out << "bytes after the end record";
      break;
    case fault_kind::no_end_record:
      out << "the file ends with no end record";
      break;
    case fault_kind::undecided:
      out << "from a pipe, a record longer than rec2bin's buffer left the layout open; it was read with " << f.in_layout
          << ", and the file has " << f.rival << ": give rec2bin the file by name";
      // The sentence has named both layouts, so the ending below is skipped.
      return;
  }
  if (!f.in_layout.own) out << ", in a file with " << f.in_layout;
}

}  // namespace

// The result points into `w`, which must outlive it.
conversion_result damaged(const fault& f, words& w) {
  text out(w.text, sizeof w.text);
  put_words(f, out);
  const failure kind = f.kind == fault_kind::no_end_record ? failure::no_end_record
                       : f.kind == fault_kind::undecided   ? failure::undecided
                                                           : failure::damaged;
  return {kind, {0, 0}, w.text};
}

conversion_result other_layout(const census& c, words& w) {
  text out(w.text, sizeof w.text);
  counted(out, c.records, " record", " records");
  // `length` is that of the first record with data, so it is told only where the others share it:
  // "3 records of 80 bytes and 1 empty record".
  if (c.several)
    out << " of several lengths";
  else
    counted(out << " of ", c.length, " byte", " bytes");
  if (c.empty > 0) counted(out << " and ", c.empty, " empty record", " empty records");
  out << ", with " << c.in_layout << ", not bin2rec's layout";
  return {failure::other_layout, {0, 0}, w.text};
}

}  // namespace reader
