#!/usr/bin/env python3
"""Every message that the documents quote is one the commands print.

The texts come from the commands themselves: each refusal and each kind
of damage is run here, and its message kept with its paths, numbers and
markers left open. Every quoted message in README.md (its code spans,
the comments of its code blocks, and the tables that give the rest of a
message after the start in their header), in the Windows README.txt (its
indented lines) and in the manual pages (each platform's, as mandoc
renders it) is found by its form, "NAME: text" with NAME a path, a
placeholder such as OUTPUT, or usage, and the text in lower case; it
must be one the commands print, with the same open parts. So a message
reworded in the program and left in a document fails here. The C
library's and Windows' own texts ("INPUT: reason", capitalised) and the
two refusals that only the Windows build makes (a pattern) are left out.

usage: messages.py SOURCE_DIR BIN2REC REC2BIN CMAKE
(BIN2REC_SHOW_QUOTES=1 lists the quotes found in each document.)
"""
import atexit
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile

source, bin2rec, rec2bin, cmake = sys.argv[1:5]
for tool in ("mandoc", "col"):
    if not shutil.which(tool):
        print(f"SKIPPED: {tool} is not installed")
        sys.exit(77)
version = os.environ.get("BIN2REC_VERSION", "0")
work = tempfile.mkdtemp()
atexit.register(shutil.rmtree, work, True)
failures = []

# The refusals that only the Windows build makes, of a pattern as typed.
WINDOWS_ONLY = re.compile(r"(a pattern cannot be the output|matches \d+ files; \S+ takes one)")


def path(name):
    return os.path.join(work, name)


def run(command, *arguments):
    done = subprocess.run([command, *arguments], cwd=work, capture_output=True, text=True)
    return done.returncode, done.stderr.splitlines()


def marker(length, big=False):
    return length.to_bytes(4, "big" if big else "little")


def record(data, big=False):
    return marker(len(data), big) + data + marker(len(data), big)


def parts(length, most):
    """A record of LENGTH zero bytes in parts of at most MOST bytes, as
    gfortran frames them: a negative leading marker where more follow, a
    negative closing one on every part but the first."""
    out, start = b"", 0
    while start < length:
        size = min(most, length - start)
        lead = -size if start + size < length else size
        close = -size if start > 0 else size
        out += lead.to_bytes(4, "little", signed=True) + bytes(size) + close.to_bytes(4, "little", signed=True)
        start += size
    return out


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


# The damaged files, each with the status rec2bin gives it: faults at
# record 1 of a file whose record 0 is sound, and the other layouts.
block = os.urandom(10240)
sound = record(block)
end = bytes(8)
eight = (10240).to_bytes(8, "little")
eight_big = (10240).to_bytes(8, "big")
cases = {
    "leading.rec": (2, sound + marker(400) + bytes(408) + end),
    "closing.rec": (2, sound + marker(10240) + block + marker(10241) + end),
    "cut_marker.rec": (2, sound + marker(10240)[:2]),
    "cut_record.rec": (2, sound + record(block)[:5000]),
    "cut_end.rec": (2, sound + end[:6]),
    "no_end.rec": (3, sound),
    "end_closing.rec": (2, sound + bytes(4) + marker(1)),
    "after_end.rec": (2, sound + end + b"tail"),
    # Sound files of other layouts, and damage in them.
    "big_endian.rec": (4, record(block, big=True) + end),
    "eight_byte.rec": (4, eight + block + eight),
    "eight_byte_big.rec": (4, eight_big + block + eight_big),
    "short_records.rec": (4, b"".join(record(bytes(800), big=True) for _ in range(3)) + record(b"", big=True)),
    "one_record.rec": (4, record(bytes(800))),
    "big_endian_closing.rec": (2, record(bytes(800), True) * 2 + marker(800, True) + bytes(800) + marker(801, True)),
    "cut_part.rec": (2, record(bytes(800)) + parts(25000, 10000)[: 10008 + 50]),
    "after_part.rec": (2, record(bytes(800)) + parts(25000, 10000)[: 2 * 10008]),
}
messages = []
for name, (status, data) in cases.items():
    write(name, data)
    got, lines = run(rec2bin, name, "out.back")
    if status is not None and got != status or len(lines) != 1:
        failures.append(f"rec2bin {name}: status {got}, messages {lines}")
    messages += lines
# From a pipe, a first record longer than the buffer read with 4-byte
# markers, of a file of 8-byte markers: the refusal.
long_first = (3000000).to_bytes(8, "little")
write("wide_long.rec", long_first + bytes(3000000) + long_first + eight + block + eight)
piped = subprocess.run(["sh", "-c", 'cat "$1" | "$2" /dev/stdin out.back', "sh", path("wide_long.rec"), rec2bin],
                       cwd=work, capture_output=True, text=True)
if piped.returncode != 1 or len(piped.stderr.splitlines()) != 1:
    failures.append(f"rec2bin from a pipe: status {piped.returncode}, messages {piped.stderr.splitlines()}")
messages += piped.stderr.splitlines()
write("in.dat", b"some bytes")
for command in (bin2rec, rec2bin):
    messages += run(command)[1]
    messages += run(command, "in.dat", "in.dat")[1]
    with open(path("held.out"), "wb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        messages += run(command, "in.dat", "held.out")[1]
# One line each, but the usage line, which the line that says where help is
# follows.
if len(messages) != len(cases) + 9:
    failures.append(f"the cases gave other messages than one each: {messages}")


def shape(message):
    """A message with its paths, numbers and markers left open, as a
    document quotes them (INPUT, OUTPUT, RECORDS, K, N, OFFSET) or as the
    commands print them."""
    text = re.sub(r"\b[0-9a-f]{2}( [0-9a-f]{2}){3}\b", "<marker>", " ".join(message.split()))
    words = []
    for word in text.split(" "):
        core = word.rstrip(",:;")
        if re.fullmatch(r"\d+|K|N|OFFSET|B", core):
            word = "<number>" + word[len(core):]
        elif re.fullmatch(r"INPUT|OUTPUT|RECORDS|input|output|records|[\w~-]*[./*][\w./*~-]*", core):
            word = "<path>" + word[len(core):]
        words.append(word)
    return " ".join(words)


printed = {shape(m) for m in messages}
# A quoted message: "NAME: text", NAME a path, a placeholder or usage,
# text in lower case, not prose (no sentence in it).
QUOTE = re.compile(r"(usage|INPUT|OUTPUT|RECORDS|input|output|records|[\w~-]*[./*][\w./*~-]*): ([a-z].*)")


def quoted(text):
    """The message that TEXT quotes whole, or None."""
    text = " ".join(text.split())
    match = QUOTE.fullmatch(text)
    if not match or ". " in text or text.endswith("."):
        return None
    return text


def check(document, quotes):
    if os.environ.get("BIN2REC_SHOW_QUOTES"):
        print("\n".join(f"{document}: {q}" for q in quotes))
    if not quotes:
        failures.append(f"{document}: no quoted message was found: the quotes are not being read")
    for quote in quotes:
        text = shape(quote)
        if WINDOWS_ONLY.search(quote) or text.endswith(": reason"):
            continue
        # The start of a message, and the rest in words, stand for any of
        # the messages that start so.
        if text.endswith(": what is wrong"):
            ok = any(p.startswith(text[: -len("what is wrong")]) for p in printed)
        elif text.endswith(":"):
            ok = any(p.startswith(text + " ") for p in printed)
        else:
            ok = text in printed
        if not ok:
            failures.append(f"{document} quotes '{quote}', which neither command prints")


# README.md: its code spans (which may wrap), the comments of its code
# blocks, and the tables that give the rest of a message after the span
# in their header.
readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
prose = re.sub(r"```.*?```", "", readme, flags=re.S)
quotes = [q for q in map(quoted, re.findall(r"`([^`]+)`", prose)) if q]
code = re.findall(r"```[a-z]*\n(.*?)```", readme, flags=re.S) + \
    ["\n".join(line[4:] for line in readme.splitlines() if line.startswith("    "))]
quotes += [q for block in code for line in block.splitlines() if "# " in line
           for q in [quoted(line.split("# ", 1)[1])] if q]
head = None
for line in readme.splitlines():
    cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else []
    if not cells:
        head = None
    elif re.search(r"the message after `([^`]+: )`", cells[-1]):
        head = re.search(r"the message after `([^`]+: )`", cells[-1]).group(1)
    elif head and not set(cells[-1]) <= set("-"):
        for span in re.findall(r"`([^`]+)`", cells[-1]):
            quotes.append(head + span)
check("README.md", quotes)
windows_readme = open(os.path.join(source, "doc/README.windows.txt"), encoding="utf-8").read().splitlines()
check("doc/README.windows.txt", [q for line in windows_readme if line.startswith(" ") for q in [quoted(line)] if q])

# The manual pages, as each platform's readers see them.
for command in ("bin2rec", "rec2bin"):
    for platform in ("posix", "windows"):
        page = path(f"{command}.{platform}.1")
        subprocess.run([cmake, f"-DSOURCE={source}/doc/{command}.1.in", f"-DPLATFORM={platform}",
                        f"-DVERSION={version}", f"-DOUTPUT={page}", "-P", f"{source}/cmake/manual.cmake"], check=True)
        rendered = subprocess.run(["mandoc", "-Tutf8", "-O", "width=400", page], capture_output=True, text=True,
                                  check=True).stdout
        lines = subprocess.run(["col", "-b"], input=rendered, capture_output=True, text=True).stdout.splitlines()
        check(f"the {platform} page of {command}", [q for line in lines for q in [quoted(line)] if q])

for failure in failures:
    print("FAILED:", failure)
if failures:
    sys.exit(1)
print("every message that the README, README.txt and the manual pages quote is one the commands print")
