"""Writes a record file with scipy: one record per LENGTH, each the next
LENGTH bytes of RAW_INPUT; a length of 0 writes the empty end record.

usage: write_records.py RAW_INPUT RECORD_FILE LENGTH...
"""
import sys

import numpy as np
from scipy.io import FortranFile

raw_path, record_path = sys.argv[1:3]
raw = np.fromfile(raw_path, dtype=np.uint8)
first = 0
with FortranFile(record_path, "w", header_dtype="<u4") as f:
    for length in map(int, sys.argv[3:]):
        if first + length > raw.size:
            sys.exit("RAW_INPUT is shorter than the records")
        f.write_record(raw[first : first + length])
        first += length
