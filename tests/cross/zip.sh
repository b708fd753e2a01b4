#!/bin/sh
# The package for Windows users: bin2rec-VERSION-win32.zip (or -win64)
# holds each command's .exe and its manual page as HTML, README.txt and
# LICENSE.txt with CR LF line ends, and README.md, and nothing else. Each
# manual page speaks of Windows alone. Each .exe carries its version
# resource and its manifest, and asks Windows for ASLR and DEP
# (high-entropy ASLR on 64 bits). cmake --install, where no zip is made,
# lays the files out as GNUInstallDirs does.
#   zip.sh TARGET BUILD_DIR
set -eu
target=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../damage_messages.sh"
case $target in
i686-*) bits=32 protections="DYNAMIC_BASE NX_COMPAT" ;;
*) bits=64 protections="DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA" ;;
esac
[ -f "$build/bin2rec.exe" ] || { echo "SKIPPED: $build/bin2rec.exe was not built"; exit 77; }
# The commands that this build made; each must be in the zip.
commands=
for command in bin2rec rec2bin; do
  [ ! -f "$build/$command.exe" ] || commands="$commands $command"
done
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
version=${BIN2REC_VERSION:?the version comes from the ctest environment}
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
(cd "$build" && cpack -G ZIP -B "$work" >/dev/null)
zip=$(ls "$work"/bin2rec-*-win$bits.zip 2>/dev/null) || { echo "FAILED: no bin2rec-VERSION-win$bits.zip"; exit 1; }
folder=$(basename "$zip" .zip)
[ "$folder" = "bin2rec-$version-win$bits" ] || { echo "FAILED: the zip is $folder.zip, not bin2rec-$version-win$bits.zip"; exit 1; }
failed=0
fail() { echo "FAILED: $1"; failed=1; }

python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip" > "$work/members"
for member in README.txt LICENSE.txt README.md $(for command in $commands; do echo $command.exe $command.html; done); do
  echo "$folder/$member"
done | LC_ALL=C sort > "$work/expected"
LC_ALL=C sort "$work/members" > "$work/sorted"
cmp -s "$work/sorted" "$work/expected" ||
  { echo "FAILED: the zip holds"; cat "$work/members"; echo "and not"; cat "$work/expected"; exit 1; }
python3 -m zipfile -e "$zip" "$work/unpacked"
unpacked=$work/unpacked/$folder

# What Notepad shows as lines, in any code page: CR LF after every line,
# no lone LF or CR, ASCII alone.
for file in README.txt LICENSE.txt README.md; do
  python3 - "$unpacked/$file" <<'PY' || fail "$file is not ASCII text with CR LF line ends"
import sys
data = open(sys.argv[1], "rb").read()
lines = data.split(b"\r\n")
bad = [n for n, line in enumerate(lines[:-1], 1) if b"\r" in line or b"\n" in line or max(line, default=0) > 127]
if not data.endswith(b"\r\n") or b"\r" in lines[-1] or b"\n" in lines[-1] or bad:
    sys.exit(f"{sys.argv[1]}: lines {bad[:5]} or its end")
PY
done
tr -d '\r' < "$unpacked/LICENSE.txt" | cmp -s - "$source/LICENSE" || fail "LICENSE.txt is not LICENSE"
# README.txt is for Windows users: what the issue of the zip asked for.
tr -d '\r' < "$unpacked/README.txt" | tr -s ' \n' '  ' > "$work/readme"
for phrase in "bin2rec $version for Windows" 'bin2rec [OPTION]... INPUT OUTPUT' 'rec2bin [--list] RECORDS OUTPUT' \
  "Listing a file's records" 'rec2bin --list model.rec CON' \
  "bin2rec-$version-win32.zip runs on 32-bit and on 64-bit Windows" "bin2rec-$version-win64.zip runs on 64-bit Windows only" \
  'add that folder to PATH' 'Calling them from cmd' 'Calling them from PowerShell' \
  '*.bin: matches 2 files; bin2rec takes one INPUT and one OUTPUT' \
  '*.rec: matches 2 files; rec2bin takes one RECORDS and one OUTPUT' '*.rec: a pattern cannot be the output' \
  'for %f in (*.bin) do bin2rec "%f" "%~nf.rec"' 'for %%f in (*.bin) do bin2rec "%%f" "%%~nf.rec"' \
  'Get-ChildItem *.bin | ForEach-Object {' 'move /y samples.rec.tmp samples.rec' '"if errorlevel 1"' \
  'if %errorlevel% neq 0' 'for %%f in (*.rec) do call :check "%%f"' 'if ($LASTEXITCODE -ne 0)' 'UTF-16' 'UTF-8' 'PowerShell 5.1' '2> err.txt' \
  'there is no /dev/stdin' '\\.\pipe\NAME' 'if %errorlevel% equ 3 echo %~1 holds sound records' 'certutil -hashfile' 'Get-FileHash' \
  'and bin2rec.html and rec2bin.html with them' '255 closing OUTPUT failed' 'if errorlevel 1 echo bin2rec failed' \
  '<U+6E2C>' 'Under code page 65001' 'The system cannot find the file specified.' 'bin2rec /? for help' \
  "data.rec: record 3 at byte 30744: $(closing_marker "00 28 00 01")"; do
  grep -qF -- "$phrase" "$work/readme" || fail "README.txt lacks '$phrase'"
done

command -v "$target-objdump" >/dev/null || { echo "SKIPPED: $target-objdump is not installed"; exit 77; }
copyright=$(grep -m 1 '^Copyright ' "$source/LICENSE")
for command in $commands; do
  # The page as text: what the browser shows.
  python3 - "$unpacked/$command.html" > "$work/$command.txt" <<'PY'
import html.parser, sys
class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.hidden = 0
    def handle_starttag(self, tag, attrs):
        self.hidden += tag in ("style", "script", "head")
    def handle_endtag(self, tag):
        self.hidden -= tag in ("style", "script", "head")
    def handle_data(self, data):
        if not self.hidden:
            sys.stdout.write(data)
Text().feed(open(sys.argv[1], encoding="utf-8").read())
PY
  sh "$here/../docs/manual_words.sh" windows $command "$work/$command.txt" || failed=1
  # A Windows program's help: the command's name as the title, headings in
  # plain words, no manual sections or header, nothing about wine.
  for heading in $command Usage Description 'Exit codes' Examples Messages 'See also'; do
    grep -q "<h1 class=\"Sh[^\"]*\" id=\"[A-Z_]*\">$heading</h1>" "$unpacked/$command.html" ||
      fail "$command.html has no heading '$heading'"
  done
  for word in '(1)' 'General Commands Manual' 'SYNOPSIS' 'DIAGNOSTICS' 'EXIT STATUS'; do
    ! grep -qF -- "$word" "$work/$command.txt" || fail "$command.html says '$word'"
  done
  # Entries that share the next one's explanation stand together, with no
  # empty explanation between them.
  ! grep -qF '&#x00A0;</dd>' "$unpacked/$command.html" || fail "$command.html has an entry with an empty explanation"
  # The other command's name opens its page, when the zip has it.
  for other in $commands; do
    [ $other = $command ] || grep -qF "href=\"$other.html\"" "$unpacked/$command.html" ||
      fail "$command.html has no link to $other.html"
  done

  exe=$unpacked/$command.exe
  "$target-objdump" -p "$exe" > "$work/headers"
  # The names that objdump lists under DllCharacteristics.
  sed -n '/^DllCharacteristics/,/^[^\t]/s/^\t*\([A-Z_]*\)$/\1/p' "$work/headers" > "$work/characteristics"
  for protection in $protections; do
    grep -qx "$protection" "$work/characteristics" ||
      fail "$command.exe lacks $protection; it has: $(tr '\n' ' ' < "$work/characteristics")"
  done
  # The resource types of the root table: 16 is a version, 24 a manifest.
  for type in 000010:version 000018:manifest; do
    sed -n '/^The .rsrc Resource Directory/,/^ Resources start/p' "$work/headers" |
      grep -q "^0[0-9a-f]*   Entry: ID: 0x${type%%:*}," || fail "$command.exe has no ${type#*:} resource"
  done
  # The version strings, UTF-16 in the resource: each name, then its value.
  strings -el "$exe" > "$work/strings"
  for pair in "FileVersion=$version" "ProductVersion=$version" "ProductName=bin2rec" \
    "OriginalFilename=$command.exe" "LegalCopyright=$copyright" "FileDescription=$command: "; do
    grep -A 1 -x "${pair%%=*}" "$work/strings" | tail -n 1 | grep -qF -- "${pair#*=}" ||
      fail "$command.exe: ${pair%%=*} is not ${pair#*=}: $(grep -A 1 -x "${pair%%=*}" "$work/strings" | tr '\n' ' ')"
  done
  # The manifest, UTF-8: the user's own rights, and Windows 7, 8, 8.1 and 10.
  strings "$exe" > "$work/strings8"
  for fact in 'level="asInvoker"' 'supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"' \
    'supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"' 'supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"' \
    'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'; do
    grep -qF -- "$fact" "$work/strings8" || fail "the manifest of $command.exe lacks $fact"
  done
done
# Each page fits a window 1000 px wide; the screenshots stay in the build.
# cmake --install lays the same files out under a prefix as MinGW's
# distributions do: the .exe files in bin/, the documents in
# share/doc/bin2rec/.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
want=$( (for command in $commands; do echo "bin/$command.exe"; done
  for file in README.txt LICENSE.txt README.md $(for command in $commands; do echo $command.html; done); do
    echo "share/doc/bin2rec/$file"
  done) | LC_ALL=C sort | tr '\n' ' ')
got=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$got" = "$want" ] || fail "cmake --install gives $got, not $want"
sh "$here/page_width.sh" "$unpacked" "$build/page-shots" $commands || pages=$?
[ $failed -eq 0 ] && [ ${pages:-0} -ne 1 ] || exit 1
[ ${pages:-0} -ne 77 ] || exit 77
echo "$folder.zip holds$commands, their Windows manual pages, README.txt, LICENSE.txt and README.md;" \
  "each .exe has its version resource, its manifest and $protections; cmake --install puts them under bin/ and share/doc/"
