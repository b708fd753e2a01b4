"""Reads a record file back with scipy and checks it against the raw input.

usage: read_records.py RECORD_FILE RAW_INPUT
"""
import sys

import numpy as np
from scipy.io import FortranFile, FortranEOFError

RECORD_LENGTH = 10240

record_path, raw_path = sys.argv[1:3]
raw = np.fromfile(raw_path, dtype=np.uint8)
records = -(-raw.size // RECORD_LENGTH)
padded = np.zeros(records * RECORD_LENGTH, dtype=np.uint8)
padded[: raw.size] = raw

with FortranFile(record_path, "r", header_dtype="<u4") as f:
    for k in range(records):
        data = f.read_record(np.uint8)
        expected = padded[k * RECORD_LENGTH : (k + 1) * RECORD_LENGTH]
        if not np.array_equal(data, expected):
            sys.exit(f"record {k} differs from the input")
    if f.read_record(np.uint8).size != 0:
        sys.exit("no end record")
    try:
        f.read_record(np.uint8)
        sys.exit("records after the end record")
    except FortranEOFError:
        pass
