"""Lists the first COUNT records of a record file as rec2bin --list must,
from scipy's reading: each record's number from 0, the offset of its
leading marker (from the lengths before it), its data length and its
parts (1: scipy reads each record as one), separated by tabs.

usage: list_records.py HEADER_DTYPE RECORD_FILE COUNT
"""
import sys

import numpy as np
from scipy.io import FortranFile

header, path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
width = np.dtype(header).itemsize
offset = 0
with FortranFile(path, "r", header_dtype=header) as f:
    for k in range(count):
        length = f.read_record(np.uint8).size
        sys.stdout.write(f"{k}\t{offset}\t{length}\t1\n")
        offset += 2 * width + length
