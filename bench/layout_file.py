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
pending = []
with open(source, "rb") as raw, open(target, "wb") as out:
    size = 0
    while True:
        data = raw.read(length)
        if not data:
            break
        if kind == "own":
            data = data.ljust(length, b"\0")
        framing = struct.pack(marker, len(data))
        pending += [framing, data, framing]
        size += len(data) + 2 * len(framing)
        if size >= 1 << 20:
            out.write(b"".join(pending))
            pending, size = [], 0
    if kind == "own":
        pending.append(bytes(8))
    out.write(b"".join(pending))
