#!/usr/bin/env python3
"""Times commands in alternating pairs (A B, B A, A B, ...) and prints a
Markdown table of medians, so that a drift in the machine's speed falls on
both sides alike.

    pairs.py PAIRS NAME PEER PREPARE A_COMMAND B_COMMAND [NAME ...]

Each case is five arguments: its name, the peer's name, a shell command run
untimed before every timed run (may be empty), and the two shell commands. The ratio is the median of the per-pair ratios
A / B: below 1 is faster than the peer."""
import statistics
import subprocess
import sys
import time


def timed(prepare, command):
    if prepare:
        subprocess.run(["sh", "-c", prepare], check=True)
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], check=True)
    return time.perf_counter() - start


def main():
    pairs = int(sys.argv[1])
    print("| path | median s | peer | peer median s | ratio |")
    print("|---|---|---|---|---|")
    cases = sys.argv[2:]
    for at in range(0, len(cases), 5):
        name, peer, prepare, a, b = cases[at : at + 5]
        timed(prepare, a), timed(prepare, b)  # warm-up: page cache, loader
        times = []
        for i in range(pairs):
            if i % 2 == 0:
                ta = timed(prepare, a)
                tb = timed(prepare, b)
            else:
                tb = timed(prepare, b)
                ta = timed(prepare, a)
            times.append((ta, tb))
        ma = statistics.median(t for t, _ in times)
        mb = statistics.median(t for _, t in times)
        ratio = statistics.median(t / u for t, u in times)
        print(f"| {name} | {ma:.4f} | {peer} | {mb:.4f} | {ratio:.2f} |", flush=True)


main()
