#!/usr/bin/env python3
"""Writes INPUT as a record file, for rec2bin's benchmarks: records of
LENGTH bytes, each framed by MARKER-type markers (numpy's <u4, >u4, <u8,
>u8), the last one shorter; with MARKER "own", bin2rec's layout, the last
record padded with zeros and the end record after it. Written in pieces of
1 MiB, as the commands write, so that the page cache holds every file alike.

    layout_file.py MARKER LENGTH INPUT OUTPUT
"""
import struct
import sys

formats = {"own": "<I", "<u4": "<I", ">u4": ">I", "<u8": "<Q", ">u8": ">Q"}
kind, length, source, target = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
marker = formats[kind]
with open(source, "rb") as raw, open(target, "wb") as out:
    # Whole records of a piece at a time: every record but the last has
    # the same framing, so that a piece is the framing joined around its
    # slices, which short records need to be written in reasonable time.
    piece = max(1, (1 << 20) // length) * length
    while True:
        data = raw.read(piece)
        if not data:
            break
        whole = len(data) - len(data) % length
        if whole:
            framing = struct.pack(marker, length)
            slices = (data[i : i + length] for i in range(0, whole, length))
            out.write(framing + (framing + framing).join(slices) + framing)
        if whole < len(data):
            last = data[whole:]
            if kind == "own":
                last = last.ljust(length, b"\0")
            framing = struct.pack(marker, len(last))
            out.write(framing + last + framing)
    if kind == "own":
        out.write(bytes(8))
