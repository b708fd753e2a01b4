"""Runs every recipe in the README, so that the examples cannot go stale.

usage: recipes.py README BIN2REC

Fenced blocks tagged fortran, c, python or sh are recipes; those tagged
cmd, bat or powershell are Windows examples, which this test leaves to
statuses.py (the cmd ones run under wine in the Windows suites), and any
other tag fails the test. The recipes run in
order in one scratch directory holding samples.bin (25000 bytes) and its
record file samples.rec, model.rec (samples.rec's records with no end
record, as a Fortran program leaves them), big.dat, and data/*.bin, with
bin2rec on PATH. A reader (fortran, c, python) must print "3 records" and
exit 0; but a Fortran recipe whose first line is its build command
("! gfortran FLAGS -o NAME NAME.f90") reads forcing.rec, the 800-byte
big-endian records of samples.bin that an sh recipe before it wrote: it
is built with those flags, must print "32 records", and is not run on the
damaged copies; every sh recipe must exit 0, and a failing command in a pipeline
fails it. Each compiled recipe's build command (-o NAME) names a program
of its own. Each reader is then run on damaged copies of samples.rec and
must exit non-zero with a message naming the file on those it is required
to reject. rec2bin, beside BIN2REC, must give samples.rec's data back, and
on each damaged copy exit with 2 (3 for the copy with no end record), name
the record where the damage is, and leave the data of the records before
it. A missing tool skips the test with exit status 77.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

readme, bin2rec = sys.argv[1], os.path.abspath(sys.argv[2])
rec2bin = os.path.join(os.path.dirname(bin2rec), "rec2bin")


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(77)


def python_with_numpy():
    """The first python3 on PATH that has numpy and scipy."""
    for folder in os.environ["PATH"].split(os.pathsep):
        candidate = os.path.join(folder, "python3")
        if os.access(candidate, os.X_OK):
            probe = subprocess.run([candidate, "-c", "import numpy, scipy.io"], capture_output=True)
            if probe.returncode == 0:
                return candidate
    return None


python = python_with_numpy()
if not python:
    skip("no python3 with numpy and scipy on PATH")
for tool in ("gfortran", "cc", "bash", "pv"):
    if not shutil.which(tool):
        skip(f"{tool} is not installed")

text = open(readme).read()
# Windows examples (cmd at the prompt, batch files, PowerShell) are run
# by statuses.py under wine, where they can be. Any other tag, or none, would quietly keep a recipe from running.
shown = ("cmd", "bat", "powershell")
for tag in re.findall(r"^```(.*?)\n.*?^```$", text, re.M | re.S):
    if tag not in ("fortran", "c", "python", "sh") + shown:
        sys.exit(f"the README has a block fenced '{tag}': recipes are fortran, c, python or sh; "
                 f"Windows examples are {', '.join(shown)}")
blocks = re.findall(r"^```(fortran|c|python|sh)\n(.*?)^```$", text, re.M | re.S)
kinds = [kind for kind, _ in blocks]
for kind, least in (("fortran", 2), ("python", 2), ("c", 1), ("sh", 2)):
    if kinds.count(kind) < least:
        sys.exit(f"the README has {kinds.count(kind)} {kind} recipes, expected at least {least}")
# Each recipe's build command names a program of its own: two recipes
# built in one folder must not overwrite each other.
built = re.findall(r"-o\s+(\S+)\s+\S+\.(?:f90|c)\b", " ".join(text.split()))
if len(built) < kinds.count("fortran") + kinds.count("c"):
    sys.exit(f"the README builds {built}: not one program for each of its compiled recipes")
for program in set(built):
    if built.count(program) > 1:
        sys.exit(f"the README builds two recipes as {program}")


def damaged_copies(good):
    """The sample's record file (records 0 to 2, the end record at byte 30744)
    damaged eight ways: name -> (bytes, whether its size shows it, the record
    that rec2bin must name, the data records it must write before it, its
    exit status)."""
    def with_byte(offset, value):
        copy = bytearray(good)
        copy[offset] = value
        return bytes(copy)

    return {
        "cut inside data record 2": (good[:25000], True, "record 2 at byte 20496: ", 2, 2),
        "cut where the end record starts": (good[:30744], True, "record 3 at byte 30744: ", 3, 3),
        "cut inside the end record": (good[:30748], True, "record 3 at byte 30744: ", 3, 2),
        "leading marker of record 2": (with_byte(20496, 0x01), False, "record 2 at byte 20496: ", 2, 2),
        "closing marker of record 1": (with_byte(20492, 0xFF), False, "record 1 at byte 10248: ", 1, 2),
        "end record": (with_byte(30744, 0x01), False, "record 3 at byte 30744: ", 3, 2),
        "3 bytes after the end record": (good + bytes(3), True, "record 4 at byte 30752: ", 3, 2),
        "two record files joined with cat": (good + good, True, "record 4 at byte 30752: ", 3, 2),
    }


work = tempfile.mkdtemp()
try:
    env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(bin2rec)) + os.pathsep + os.environ["PATH"])
    # The sh recipes call python3; make it the one with numpy.
    os.symlink(python, os.path.join(work, "python3"))
    env["PATH"] = work + os.pathsep + env["PATH"]
    with open(os.path.join(work, "samples.bin"), "wb") as f:
        f.write(os.urandom(25000))
    with open(os.path.join(work, "big.dat"), "wb") as f:
        f.write(os.urandom(3 << 20))
    os.mkdir(os.path.join(work, "data"))
    for i in range(6):
        with open(os.path.join(work, "data", f"part{i}.bin"), "wb") as f:
            f.write(os.urandom(5000 * i))
    subprocess.run([bin2rec, "samples.bin", "samples.rec"], cwd=work, check=True)
    good = open(os.path.join(work, "samples.rec"), "rb").read()
    if len(good) != 30752:
        sys.exit(f"samples.rec has {len(good)} bytes, not 30752")
    # Three records of 10248 bytes, as a Fortran close leaves them.
    with open(os.path.join(work, "model.rec"), "wb") as f:
        f.write(good[:30744])
    # The data that rec2bin gives back: the input, then the last record's padding.
    data = open(os.path.join(work, "samples.bin"), "rb").read() + bytes(30720 - 25000)
    result = subprocess.run([rec2bin, "samples.rec", "samples.data"], cwd=work, capture_output=True, text=True)
    back = open(os.path.join(work, "samples.data"), "rb").read()
    if result.returncode != 0 or result.stderr or back != data:
        sys.exit(f"rec2bin on samples.rec: exit {result.returncode}, {len(back)} bytes, not 30720 of the data: "
                 f"{result.stderr}")
    os.remove(os.path.join(work, "samples.data"))
    print("rec2bin: ok, 30720 bytes")
    damaged = {}
    for number, (name, (contents, sized, place, sound, status)) in enumerate(damaged_copies(good).items()):
        folder = os.path.join(work, f"damaged{number}")
        os.mkdir(folder)
        with open(os.path.join(folder, "samples.rec"), "wb") as f:
            f.write(contents)
        damaged[name] = (folder, sized)
        result = subprocess.run([rec2bin, "samples.rec", "out"], cwd=folder, capture_output=True, text=True)
        said = result.stderr.strip()
        left = open(os.path.join(folder, "out"), "rb").read()
        if result.returncode != status or not said.startswith("samples.rec: " + place) or left != data[:10240 * sound]:
            sys.exit(f"rec2bin on a file with damage: {name}: exit {result.returncode} (want {status}), "
                     f"{len(left)} bytes of output (want {10240 * sound}), said '{said}' "
                     f"(want one starting 'samples.rec: {place}')")
        os.remove(os.path.join(folder, "out"))
        print(f"rec2bin rejects {name}: {said}")

    for number, (kind, text) in enumerate(blocks, 1):
        name = f"recipe{number}"
        source = os.path.join(work, f"{name}.{ {'fortran': 'f90', 'c': 'c', 'python': 'py', 'sh': 'sh'}[kind] }")
        with open(source, "w") as f:
            f.write(text)
        built_as = re.match(r"! gfortran ((?:-f\S+ )*)-o (\S+) \2\.f90\n", text) if kind == "fortran" else None
        if built_as:
            subprocess.run(["gfortran", *built_as.group(1).split(), "-o", name, source], cwd=work, check=True)
            result = subprocess.run([os.path.join(work, name)], cwd=work, capture_output=True, text=True)
            if result.returncode != 0 or result.stdout.strip() != "32 records":
                sys.exit(f"fortran recipe {number} failed ({result.returncode}):\n{result.stdout}{result.stderr}\n{text}")
            print(f"fortran recipe {number}, built with {built_as.group(1).strip()}: ok {result.stdout.strip()}")
            continue
        if kind == "fortran":
            subprocess.run(["gfortran", "-o", name, source], cwd=work, check=True)
            command = [os.path.join(work, name)]
        elif kind == "c":
            subprocess.run(["cc", "-Wall", "-Wextra", "-Werror", "-o", name, source], cwd=work, check=True)
            command = [os.path.join(work, name)]
        elif kind == "python":
            command = [python, source]
        else:
            command = ["bash", "-eu", "-o", "pipefail", source]
        result = subprocess.run(command, cwd=work, env=env, capture_output=True, text=True)
        if result.returncode != 0 or (kind != "sh" and "3 records" not in result.stdout):
            sys.exit(f"{kind} recipe {number} failed ({result.returncode}):\n{result.stdout}{result.stderr}\n{text}")
        print(f"{kind} recipe {number}: ok {result.stdout.strip()}")
        if kind == "sh":
            continue

        # A sequential read cannot see damaged markers (the README says so),
        # so that reader is held only to the damage that the file's size shows.
        sequential = kind == "fortran" and "access='sequential'" in text
        for damage, (folder, sized) in damaged.items():
            if sequential and not sized:
                continue
            result = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True)
            said = (result.stdout + result.stderr).strip()
            # The reader's own message, not a crash of the recipe.
            if result.returncode == 0 or "3 records" in result.stdout or "samples.rec" not in said:
                sys.exit(f"{kind} recipe {number} accepts a file with damage: {damage} ({result.returncode}): {said}")
            print(f"  rejects {damage}: {said.splitlines()[0]}")

    # What the sh recipes made.
    expected = {"big.rec": -(-(3 << 20) // 10240) * 10248 + 8}
    expected.update({f"data/part{i}.bin.rec": -(-5000 * i // 10240) * 10248 + 8 for i in range(6)})
    for path, size in expected.items():
        got = os.path.getsize(os.path.join(work, path))
        if got != size:
            sys.exit(f"{path} has {got} bytes, not {size}")
    # model.rec closed by the end record that bin2rec made: samples.rec.
    if open(os.path.join(work, "whole.rec"), "rb").read() != good:
        sys.exit("whole.rec, model.rec with the end record joined on, is not samples.rec")
    if open(os.path.join(work, "model.data"), "rb").read() != data:
        sys.exit("model.data is not the data of model.rec's records")
finally:
    shutil.rmtree(work)
