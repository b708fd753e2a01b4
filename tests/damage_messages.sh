# rec2bin's damage messages, one function each, printing the text that
# follows "record N at byte B: "; the shell tests build the messages they
# expect from these. Sourced. Markers are given as od prints them without
# its address: "00 28 00 01".

# leading_marker MARKER LENGTH: a record's leading marker of another length.
leading_marker() {
  if [ "$2" = 1 ]; then unit=byte; else unit=bytes; fi
  printf 'the leading marker is %s, a record of %s %s, not 10240' "$1" "$2" "$unit"
}
# closing_marker MARKER [WANTED]: a data record's closing marker that
# differs from WANTED, by default bin2rec's.
closing_marker() { printf 'the closing marker is %s, not %s' "$1" "${2:-00 28 00 00}"; }
# end_closing_marker MARKER: the end record's closing marker that differs.
end_closing_marker() { printf "the end record's closing marker is %s, not 00 00 00 00" "$1"; }
# ends_inside_leading_marker BYTES, ends_inside_record BYTES,
# ends_inside_end_record BYTES: a file cut BYTES into a record.
ends_inside_leading_marker() { printf 'the file ends inside the leading marker, after %s of its 4 bytes' "$1"; }
ends_inside_record() { printf 'the file ends inside the record, after %s of its 10248 bytes' "$1"; }
ends_inside_end_record() { printf 'the file ends inside the end record, after %s of its 8 bytes' "$1"; }
# Sound records, and no end record after them (status 3).
no_end_record='the file ends with no end record'
bytes_after_end_record='bytes after the end record'

# other_layout WHAT LAYOUT: a sound file of another layout (status 4), as
# in "3 records of 800 bytes" and "big-endian 4-byte".
other_layout() { printf "%s, with %s markers, not bin2rec's layout" "$1" "$2"; }
# in_layout LAYOUT: what another layout's damage message ends with.
in_layout() { printf ', in a file with %s markers' "$1"; }
