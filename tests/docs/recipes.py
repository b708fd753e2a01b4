"""Runs every recipe in the README, so that the examples cannot go stale.

usage: recipes.py README BIN2REC PYTHON

Fenced blocks tagged fortran, c, python or sh are recipes. They run in
order in one scratch directory holding samples.bin (25000 bytes) and its
record file samples.rec, big.dat, and data/*.bin, with bin2rec on PATH. A
reader (fortran, c, python) must print "3 records"; every recipe must exit 0.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

readme, bin2rec, python = sys.argv[1:4]
blocks = re.findall(r"^```(fortran|c|python|sh)\n(.*?)^```$", open(readme).read(), re.M | re.S)
kinds = [kind for kind, _ in blocks]
for kind, least in (("fortran", 2), ("python", 2), ("c", 1), ("sh", 2)):
    if kinds.count(kind) < least:
        sys.exit(f"the README has {kinds.count(kind)} {kind} recipes, expected at least {least}")

work = tempfile.mkdtemp()
try:
    env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(bin2rec)) + os.pathsep + os.environ["PATH"])
    # The sh recipes call python3; make it the one with numpy.
    os.symlink(shutil.which(python), os.path.join(work, "python3"))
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

    for number, (kind, text) in enumerate(blocks, 1):
        name = f"recipe{number}"
        source = os.path.join(work, f"{name}.{ {'fortran': 'f90', 'c': 'c', 'python': 'py', 'sh': 'sh'}[kind] }")
        with open(source, "w") as f:
            f.write(text)
        if kind == "fortran":
            subprocess.run(["gfortran", "-o", name, source], cwd=work, check=True)
            command = ["./" + name]
        elif kind == "c":
            subprocess.run(["cc", "-Wall", "-Wextra", "-Werror", "-o", name, source], cwd=work, check=True)
            command = ["./" + name]
        elif kind == "python":
            command = [python, source]
        else:
            command = ["sh", "-eu", source]
        result = subprocess.run(command, cwd=work, env=env, capture_output=True, text=True)
        if result.returncode != 0 or (kind != "sh" and "3 records" not in result.stdout):
            sys.exit(f"{kind} recipe {number} failed ({result.returncode}):\n{result.stdout}{result.stderr}\n{text}")
        print(f"{kind} recipe {number}: ok {result.stdout.strip()}")

    # What the sh recipes made.
    expected = {"big.rec": -(-(3 << 20) // 10240) * 10248 + 8}
    expected.update({f"data/part{i}.bin.rec": -(-5000 * i // 10240) * 10248 + 8 for i in range(6)})
    for path, size in expected.items():
        got = os.path.getsize(os.path.join(work, path))
        if got != size:
            sys.exit(f"{path} has {got} bytes, not {size}")
finally:
    shutil.rmtree(work)
