"""Writes a record file with scipy: one record per LENGTH, each the next
LENGTH bytes of RAW_INPUT; a length of 0 writes an empty record, which is
the end record. MARKER is the markers' numpy type: <u4 for 4-byte
little-endian markers, >u4 for big-endian, <u8 and >u8 for 8-byte ones.

usage: write_records.py MARKER RAW_INPUT RECORD_FILE LENGTH...
"""
import sys

import numpy as np
from scipy.io import FortranFile

marker, raw_path, record_path = sys.argv[1:4]
raw = np.fromfile(raw_path, dtype=np.uint8)
first = 0
with FortranFile(record_path, "w", header_dtype=marker) as f:
    for length in map(int, sys.argv[4:]):
        if first + length > raw.size:
            sys.exit("RAW_INPUT is shorter than the records")
        f.write_record(raw[first : first + length])
        first += length
