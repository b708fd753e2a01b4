"""Reads a record file of records of LENGTH bytes back with scipy, with
markers of HEADER_DTYPE, checks each record against RAW_INPUT padded with
zeros, and prints the count of records read to the end of the file. With
END_RECORD 1 the last record must be empty.

usage: read_layout.py RECORD_FILE RAW_INPUT LENGTH HEADER_DTYPE END_RECORD
"""
import sys

import numpy as np
from scipy.io import FortranEOFError, FortranFile

record_path, raw_path, length, header, end_record = sys.argv[1:6]
length, end_record = int(length), end_record == "1"
raw = np.fromfile(raw_path, dtype=np.uint8)
records = -(-raw.size // length)
padded = np.zeros(records * length, dtype=np.uint8)
padded[: raw.size] = raw

read = []
with FortranFile(record_path, "r", header_dtype=header) as f:
    while True:
        try:
            read.append(f.read_record(np.uint8))
        except FortranEOFError:
            break
if end_record:
    if not read or read[-1].size != 0:
        sys.exit("no end record")
    read.pop()
if len(read) != records:
    sys.exit(f"{len(read)} data records, not {records}")
for k, data in enumerate(read):
    if not np.array_equal(data, padded[k * length : (k + 1) * length]):
        sys.exit(f"record {k} differs from the input")
print(records + (1 if end_record else 0))
