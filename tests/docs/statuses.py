"""Runs each recipe of the documents that reads a record file, or checks an
exit status, on a file of each status that it speaks of, and holds it to
what it says it does there.

usage: statuses.py sh SOURCE_DIR BIN_DIR CMAKE
       statuses.py cmd SOURCE_DIR EXE_DIR CMAKE

sh runs the Linux recipes (README.md's sh blocks, the Linux manual pages'
examples) with bin2rec and rec2bin of BIN_DIR first on PATH, each in sh as
a user types it; cmd runs the Windows ones (README.md's cmd blocks,
README.txt's, the Windows manual pages') in wine's cmd, as a batch file
beside bin2rec.exe and rec2bin.exe of EXE_DIR, under the wine prefix of the
environment. Lines typed at the prompt (%f in a for loop) become the batch
file's %%f, as the documents say. Each recipe is found by a line of it;
the files it reads are built here, one folder for each: sound (0),
missing (1), damaged (2), with no end record (3), empty (3 too) and in
another layout (4). Its standard output must be exactly what it says for
that status, and the files it leaves as it says. A block that tests an
exit status ("errorlevel", "$?") and is not in the table fails the test,
and so does a Windows line that joins a command with && or ||, whose
exit status wine's cmd ignores. A missing tool skips with exit status 77.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

mode, source, programs, cmake = sys.argv[1:5]


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(77)


if mode == "cmd" and not shutil.which("wine"):
    skip("wine is not installed")

# The files, built here from the layout itself: 25000 bytes in three
# records of 10240 between little-endian markers, and the end record.
data = os.urandom(25000)
padded = data + bytes(30720 - len(data))


def framed(payload, width=4, order="little"):
    marker = len(payload).to_bytes(width, order)
    return marker + payload + marker


sound = b"".join(framed(padded[k:k + 10240]) for k in range(0, 30720, 10240)) + bytes(8)
no_end = sound[:-8]
other = b"".join(framed(bytes([k]) * 800, 4, "big") for k in range(3))
VARIANTS = {  # name: (the record file's bytes, None for none, rec2bin's status)
    "sound": (sound, 0),
    "missing": (None, 1),
    "damaged": (sound[:25000], 2),
    "no end record": (no_end, 3),
    "empty": (b"", 3),
    "other layout": (other, 4),
}
RECORD_VARIANTS = ("sound", "missing", "damaged", "no end record", "other layout")


def documents():
    """Each document's blocks, as (document, platform, lines)."""
    blocks = []
    readme = open(os.path.join(source, "README.md")).read()
    for tag, body in re.findall(r"^```(\w*)\n(.*?)^```$", readme, re.M | re.S):
        if tag in ("sh", "cmd"):
            blocks.append(("README.md", "posix" if tag == "sh" else "windows", body.splitlines()))
    # README.txt: each run of indented lines, its common indent taken off.
    run = []
    for line in open(os.path.join(source, "doc", "README.windows.txt")).read().splitlines() + [""]:
        if line.startswith("  "):
            run.append(line)
            continue
        if run:
            indent = min(len(l) - len(l.lstrip()) for l in run)
            blocks.append(("README.txt", "windows", [l[indent:] for l in run]))
            run = []
    # The manual pages, each platform's as cmake/manual.cmake makes it.
    work = tempfile.mkdtemp()
    try:
        for command in ("bin2rec", "rec2bin"):
            for platform in ("posix", "windows"):
                page = os.path.join(work, f"{command}.{platform}.1")
                subprocess.run([cmake, f"-DSOURCE={source}/doc/{command}.1.in", f"-DPLATFORM={platform}",
                                "-DVERSION=0", f"-DOUTPUT={page}", "-P", f"{source}/cmake/manual.cmake"], check=True)
                text = open(page).read()
                for body in re.findall(r"^\.Bd -literal.*?\n(.*?)^\.Ed$", text, re.M | re.S):
                    lines = [l.replace("\\e", "\\").replace("\\&", "").replace("\\-", "-") for l in body.splitlines()]
                    blocks.append((f"{command}.1", platform, lines))
    finally:
        shutil.rmtree(work)
    return blocks


def says(*lines):
    return "".join(line + "\n" for line in lines)


# Each recipe: its document, platform and a line of it; the files of each
# run (name: bytes, None for a file that must not be there) and, for each
# variant it runs on, what it prints and the files it must leave.
def record_recipe(document, platform, line, name, prints, leaves=lambda variant: {}, before=""):
    return dict(document=document, platform=platform, line=line, before=before,
                runs={variant: ({name: VARIANTS[variant][0]},
                                prints[variant] if variant in prints else prints[VARIANTS[variant][1]], leaves(variant))
                      for variant in (prints.get("variants") or RECORD_VARIANTS)})


def joined(variant):
    """The end-record join: whole.rec only from a file with no end record."""
    if variant == "no end record":
        return {"whole.rec": sound}
    if variant == "empty":
        return {"whole.rec": bytes(8)}
    return {"whole.rec": None}


def data_of(variant):
    return {"sound": padded, "damaged": padded[:20480], "no end record": padded, "empty": b"",
            "other layout": bytes(800) + b"\1" * 800 + b"\2" * 800}.get(variant)


statuses_said = {0: says("data.rec is sound"), 1: says("data.rec could not be read back"), 2: says("data.rec is damaged"),
                 3: says("data.rec has no end record"), 4: says("data.rec is sound, in another layout")}
model_said = {0: says("model.rec is sound, with its end record"), 2: "", 3: says("model.rec holds sound records, no end record"),
              4: says("model.rec is sound, in another layout")}
loop_said = says("damaged.rec is damaged", "open.rec holds sound records, no end record",
                 "other.rec is sound, in another layout", "sound.rec is sound")
RECIPES = [
    # README.md
    record_recipe("README.md", "posix", "case $status in", "model.rec", {
        0: model_said[0], 1: says("model.rec could not be read, or model.data written"),
        2: says("model.rec is damaged: model.data holds the records before the fault"),
        "no end record": model_said[3], "empty": says("model.rec is empty"), 4: model_said[4],
        "variants": RECORD_VARIANTS + ("empty",)},
        lambda v: {"model.data": data_of(v)}),
    record_recipe("README.md", "posix", "cat model.rec end.rec > whole.rec", "model.rec", {
        0: "", 1: "", 2: "", 4: "", "no end record": says("whole.rec is sound, and closed"),
        "empty": says("whole.rec is sound, and closed"), "variants": RECORD_VARIANTS + ("empty",)}, joined),
    record_recipe("README.md", "windows", "copy /b model.rec + end.rec whole.rec", "model.rec", {
        0: "", 1: "", 2: "", 3: "", 4: "", "variants": RECORD_VARIANTS + ("empty",)}, joined),
    # README.txt
    record_recipe("README.txt", "windows", "if %errorlevel% equ 255 echo data.bin could not be closed", "data.rec",
                  {**statuses_said, 1: says("data.rec could not be read, or data.bin written")},
                  lambda v: {"data.bin": data_of(v)}),
    record_recipe("README.txt", "windows", "echo model.rec is damaged or unreadable", "model.rec", {
        0: model_said[0], 1: says("model.rec is damaged or unreadable"), 2: says("model.rec is damaged or unreadable"),
        3: model_said[3], 4: model_said[4]}),
    record_recipe("README.txt", "windows", "if %%~zf equ 0 echo model.rec holds no records", "model.rec", {
        "sound": "", "no end record": "", "empty": says("model.rec holds no records"),
        "variants": ("sound", "no end record", "empty")}, before="rec2bin model.rec model.bin 2> NUL"),
    record_recipe("README.txt", "windows", "copy /b model.rec + end.rec whole.rec", "model.rec", {
        0: "", 1: "", 2: "", 3: "", 4: "", "variants": RECORD_VARIANTS + ("empty",)}, joined),
    # The manual pages.
    record_recipe("rec2bin.1", "posix", "case $? in", "data.rec", statuses_said),
    record_recipe("rec2bin.1", "posix", "rec2bin model.rec model.bin || status=$?", "model.rec", {
        0: "", 1: "", 2: "", 4: "", "no end record": says("whole.rec is sound"), "empty": says("whole.rec is sound"),
        "variants": RECORD_VARIANTS + ("empty",)}, joined),
    record_recipe("rec2bin.1", "posix", "$ rec2bin samples.rec /dev/null && echo sound", "samples.rec",
                  {0: says("sound"), 1: "", 2: "", 3: "", 4: ""}),
    record_recipe("rec2bin.1", "posix", "$ rec2bin data.rec data.bin.tmp && mv data.bin.tmp data.bin", "data.rec",
                  {0: "", 1: "", 2: "", 3: "", 4: ""},
                  lambda v: {"data.bin": padded} if v == "sound" else {}),
    record_recipe("rec2bin.1", "windows", "if %errorlevel% equ 255 echo data.bin could not be closed", "data.rec",
                  statuses_said),
    record_recipe("rec2bin.1", "windows", "if %errorlevel% equ 3 (", "model.rec", {
        0: "", 1: "", 2: "", 3: "", 4: "", "variants": RECORD_VARIANTS + ("empty",)}, joined),
    record_recipe("rec2bin.1", "windows", "C:\\data> if %errorlevel% equ 0 echo sound", "samples.rec",
                  {0: says("sound"), 1: "", 2: "", 3: "", 4: ""}),
    record_recipe("rec2bin.1", "windows", "if not errorlevel 1 move /y data.bin.tmp data.bin", "data.rec",
                  {0: "", 1: "", 2: "", 3: "", 4: ""},
                  lambda v: {"data.bin": padded} if v == "sound" else {}),
]
# The loops over every .rec file of a folder: a file of each status that
# a listing can hold (wine lists no file that cannot be opened), their
# lines in any order.
loop_files = {"sound.rec": sound, "damaged.rec": sound[:25000], "open.rec": no_end,
              "other.rec": other}
for document in ("README.txt", "rec2bin.1"):
    RECIPES.append(dict(document=document, platform="windows", line='for %%f in (*.rec) do call :check "%%f"',
                        before="", runs={"a folder of each": (loop_files, loop_said, {})}, any_order=True))
# bin2rec's own: a conversion that succeeds (0) or cannot open its input (1).
for document, platform, line, output in (
        ("README.txt", "windows", "if errorlevel 1 echo bin2rec failed", "bin2rec failed"),
        ("README.txt", "windows", "if %errorlevel% neq 0 echo bin2rec failed", "bin2rec failed")):
    RECIPES.append(dict(document=document, platform=platform, line=line, before="", runs={
        "sound": ({"in.dat": data}, "", {"out.rec": sound}),
        "missing": ({"in.dat": None}, says(output), {"out.rec": None})}))
for document, platform, line, made, kept in (
        ("README.txt", "windows", "if not errorlevel 1 move /y samples.rec.tmp samples.rec", "samples.bin", "samples.rec"),
        ("bin2rec.1", "windows", "if not errorlevel 1 move /y out.rec.tmp out.rec", "in.dat", "out.rec"),
        ("bin2rec.1", "posix", "$ bin2rec in.dat out.rec.tmp && mv out.rec.tmp out.rec", "in.dat", "out.rec")):
    RECIPES.append(dict(document=document, platform=platform, line=line, before="", runs={
        "sound": ({made: data, kept: b"old"}, "", {kept: sound}),
        "missing": ({made: None, kept: b"old"}, "", {kept: b"old"})}))
# The README's pair that keeps an older file until the new one is whole:
# from a sound conversion both files are new; from a missing input the
# older record file, here damaged, stays, and no data replaces the older.
RECIPES.append(dict(document="README.md", platform="posix", line="bin2rec samples.bin samples.rec.tmp && mv", before="",
                    runs={"sound": ({"samples.bin": data, "samples.rec": b"old", "samples.data": b"old"}, "",
                                    {"samples.rec": sound, "samples.data": padded}),
                          "missing": ({"samples.bin": None, "samples.rec": sound[:25000], "samples.data": b"old"}, "",
                                      {"samples.rec": sound[:25000], "samples.data": b"old"})}))
RECIPES.append(dict(document="bin2rec.1", platform="posix", line="$ wc -c < samples.rec", before="", runs={
    "sound": ({"samples.bin": data}, says("sound", "30752"), {"samples.rec": sound})}))
RECIPES.append(dict(document="bin2rec.1", platform="windows", line="C:\\data> for %f in (samples.rec) do @echo %~zf",
                    before="", runs={"sound": ({"samples.bin": data}, says("sound", "30752"), {"samples.rec": sound})}))
RECIPES.append(dict(document="rec2bin.1", platform="posix", line='padded.bin > samples.back', before="", runs={
    "sound": ({"samples.rec": sound, "samples.rec.length": b"25000\n"}, "", {"samples.back": data}),
    "damaged": ({"samples.rec": sound[:25000], "samples.rec.length": b"25000\n"}, "", {"samples.back": None})}))

# bin2rec's options write another layout, which rec2bin passes with 4: the
# input as big-endian 800-byte records, the last padded, and the listing of
# such a file, whole or cut in its sixth record (status 2: five lines).
forcing = b"".join(framed(data[k:k + 800].ljust(800, b"\0"), 4, "big") for k in range(0, len(data), 800))
listed = "".join(f"{k}\t{808 * k}\t800\t1\n" for k in range(32))
RECIPES.append(dict(document="README.md", platform="posix", line="rec2bin forcing.rec /dev/null || [ $? -eq 4 ]",
                    before="", runs={"sound": ({"samples.bin": data}, "", {"forcing.rec": forcing}),
                                     "missing": ({"samples.bin": None}, "", {"forcing.rec": None})}))
RECIPES.append(dict(document="bin2rec.1", platform="posix", line="$ rec2bin forcing.rec /dev/null; echo $?", before="",
                    runs={"sound": ({"forcing.bin": data}, says("4"), {"forcing.rec": forcing}),
                          "missing": ({"forcing.bin": None}, says("1"), {"forcing.rec": None})}))
RECIPES.append(dict(document="README.md", platform="posix", line="rec2bin --list forcing.rec forcing.list", before="",
                    runs={"other layout": ({"forcing.rec": forcing}, says("0\t0\t800\t1", "1\t808\t800\t1", "     32 800"),
                                           {"forcing.list": listed.encode()}),
                          "damaged": ({"forcing.rec": forcing[:808 * 5 + 100]},
                                      says("0\t0\t800\t1", "1\t808\t800\t1", "      5 800"),
                                      {"forcing.list": "".join(listed.splitlines(True)[:5]).encode()})}))

# A file already written, written again without its end record: only from
# a sound file of bin2rec's layout, whose data make the same records.
for document in ("README.md", "README.txt"):
    RECIPES.append(record_recipe(document, "windows", "if not errorlevel 1 bin2rec --no-end-record samples.data plain.rec",
                                 "samples.rec", {0: "", 1: "", 2: "", 3: "", 4: ""},
                                 lambda v: {"plain.rec": no_end if v == "sound" else None}))


def as_script(lines, platform, before):
    """The block as its shell runs it: prompts and their output left out,
    lines typed at cmd's prompt written as a batch file's."""
    prompt = "$ " if platform == "posix" else "C:\\data> "
    if any(line.startswith(prompt) for line in lines):
        lines = [line[len(prompt):] for line in lines if line.startswith(prompt)]
    if platform == "posix":
        return "".join(line + "\n" for line in [before] + lines if line)
    typed = not any("%%" in line for line in lines)
    if typed:
        lines = [re.sub(r"%(~[a-z]*)?f\b", r"%%\1f", line) for line in lines]
    return "".join(line + "\r\n" for line in ["@echo off", before] + lines if line)


def output_of(raw):
    """What a recipe printed, lines as sh ends them, copy's own count left out."""
    out = raw.decode(errors="replace").replace("\r\n", "\n")
    return "".join(line.rstrip() + "\n" for line in out.splitlines() if not re.fullmatch(r"\s*1 file\(s\) copied\.", line))


def run_posix(script, folder):
    path = os.path.join(folder, "recipe.sh")
    open(path, "w").write(script)
    env = dict(os.environ, PATH=os.path.abspath(programs) + os.pathsep + os.environ["PATH"])
    done = subprocess.run(["sh", path], cwd=folder, env=env, capture_output=True)
    return output_of(done.stdout), done.stderr.decode(errors="replace")


def run_all_in_cmd(folders):
    """Each folder's recipe.bat, called in turn by one start of wine's cmd
    (a start takes a second or two), its output kept beside it."""
    lines = []
    for folder in folders:
        for exe in ("bin2rec.exe", "rec2bin.exe"):
            shutil.copy(os.path.join(programs, exe), folder)
        windows = "Z:" + os.path.abspath(folder).replace("/", "\\")
        lines += [f'cd /d "{windows}"', "call recipe.bat > recipe.out 2> recipe.err"]
    master = os.path.join(work, "all.bat")
    open(master, "wb").write("".join(line + "\r\n" for line in ["@echo off"] + lines).encode())
    subprocess.run(["wine", "cmd", "/c", "all.bat"], cwd=work, capture_output=True, timeout=600)


failures = []
blocks = [block for block in documents() if block[1] == ("posix" if mode == "sh" else "windows")]
covered = set()
work = tempfile.mkdtemp()
try:
    runs = []  # (what, folder, prints, leaves, any order)
    for recipe in RECIPES:
        if recipe["platform"] != ("posix" if mode == "sh" else "windows"):
            continue
        found = [i for i, (document, _, lines) in enumerate(blocks)
                 if document == recipe["document"] and any(recipe["line"] in line for line in lines)]
        if len(found) != 1:
            failures.append(f"{recipe['document']}: {len(found)} blocks hold the line '{recipe['line']}', not one")
            continue
        covered.add(found[0])
        document, platform, lines = blocks[found[0]]
        script = as_script(lines, platform, recipe["before"])
        for variant, (files, prints, leaves) in recipe["runs"].items():
            folder = os.path.join(work, f"run{len(runs)}")
            os.mkdir(folder)
            for name, contents in files.items():
                if contents is not None:
                    open(os.path.join(folder, name), "wb").write(contents)
            if mode == "sh":
                out, err = run_posix(script, folder)
                open(os.path.join(folder, "recipe.out"), "w").write(out)
                open(os.path.join(folder, "recipe.err"), "w").write(err)
            else:
                open(os.path.join(folder, "recipe.bat"), "wb").write(script.encode())
            runs.append((f"{document} ({recipe['line']}) on {variant}", folder, prints, leaves, recipe.get("any_order")))
    if mode == "cmd":
        run_all_in_cmd([folder for _, folder, _, _, _ in runs])
    for what, folder, prints, leaves, any_order in runs:
        before = len(failures)
        out_file, err_file = os.path.join(folder, "recipe.out"), os.path.join(folder, "recipe.err")
        out = output_of(open(out_file, "rb").read()) if os.path.exists(out_file) else "(no run)"
        err = open(err_file, "rb").read().decode(errors="replace") if os.path.exists(err_file) else ""
        if (sorted(out.splitlines()) != sorted(prints.splitlines())) if any_order else out != prints:
            failures.append(f"{what}: printed {out!r}, not {prints!r} (standard error: {err.strip()!r})")
        for name, want in leaves.items():
            path = os.path.join(folder, name)
            got = open(path, "rb").read() if os.path.exists(path) else None
            if got != want:
                failures.append(f"{what}: {name} holds "
                                f"{'nothing' if got is None else f'{len(got)} bytes'}, not "
                                f"{'nothing' if want is None else f'the {len(want)} bytes it should'}")
        if len(failures) == before:
            print(f"ok: {what}")
    # Every block that tests a status is run above; no Windows line hangs
    # on && or ||, which wine's cmd runs whatever the status.
    for i, (document, platform, lines) in enumerate(blocks):
        text = "\n".join(lines)
        if i not in covered and ("errorlevel" in text or "$?" in text):
            failures.append(f"{document}: a block that tests a status is run by no test:\n{text}")
        if platform == "windows":
            for line in lines:
                if re.search(r"\b(bin2rec|rec2bin)\b", line) and re.search(r"&&|\|\|", line):
                    failures.append(f"{document}: a cmd line that tests a status with && or ||: {line}")
finally:
    shutil.rmtree(work, ignore_errors=True)
if failures:
    sys.exit("FAILED: " + "\nFAILED: ".join(failures))
print(f"{len(runs)} runs of the {mode} recipes on files of each status they speak of: each did what it says")
