#!/bin/sh
# What each Linux package of a release holds, and that its commands run
# where it is meant to: every .deb for its architecture, with its own
# machine code, Depends on libc6 alone, the README's glibc version and no
# lintian error or warning; the RPM's metadata, files and rpmlint; each
# static tarball's folder, and its commands in an empty chroot, with no C
# library to load. Every command converts a small file as the shell below
# writes it and reads it back.
#   packages.sh DIST_DIR VERSION SOURCE_DIR SOURCE_DATE_EPOCH
# Run by reproducible.sh, on the packages of its first build.
set -eu
dist=$1 version=$2 source=$3 epoch=$4
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$top/scripts/linux_hosts.sh"
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

# The record file of a 12345-byte input, written here byte by byte: the
# first 10240 bytes as one record, then the other 2105 padded with zero
# bytes, then the end record; and what rec2bin gives back of it.
head -c 12345 /dev/urandom > "$work/input"
{ cat "$work/input" && head -c 8135 /dev/zero; } > "$work/expected.back"
marker() { printf '\000\050\000\000'; }
{
  marker && head -c 10240 "$work/expected.back" && marker
  marker && tail -c +10241 "$work/expected.back" && marker
  head -c 8 /dev/zero
} > "$work/expected.rec"

# converts NAME DIR SEEN RUN...: DIR holds bin2rec and rec2bin, and RUN...
# runs a command as the package's users would, with DIR seen as SEEN; the
# commands must write the expected bytes and read a missing file as the C
# library words it.
converts() {
  name=$1 dir=$2 seen=$3
  shift 3
  cp "$work/input" "$dir/input"
  rm -f "$dir/out.rec" "$dir/out.back"
  "$@" "$seen/bin2rec" "$seen/input" "$seen/out.rec" || fail "$name: bin2rec: exit status $?"
  cmp -s "$dir/out.rec" "$work/expected.rec" || fail "$name: bin2rec wrote other bytes"
  "$@" "$seen/rec2bin" "$seen/out.rec" "$seen/out.back" || fail "$name: rec2bin: exit status $?"
  cmp -s "$dir/out.back" "$work/expected.back" || fail "$name: rec2bin wrote other bytes"
  said=$("$@" "$seen/rec2bin" "$seen/missing" "$seen/out.back" 2>&1 || true)
  [ "$said" = "$seen/missing: No such file or directory" ] || fail "$name: rec2bin said '$said' of a missing file"
}
# chrooted COMMAND...: COMMAND run with $chroot_dir as its root, under
# $chroot_emulator there where one is set: as root, or else in a user
# namespace of its own.
chrooted() {
  if [ "$(id -u)" -eq 0 ]; then chroot "$chroot_dir" ${chroot_emulator:+"/$chroot_emulator"} "$@"
  else unshare -r chroot "$chroot_dir" ${chroot_emulator:+"/$chroot_emulator"} "$@"; fi
}
# machine FILE: the ELF machine that readelf names.
machine() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }
# files_of: the paths that tar or dpkg-deb lists, without folders, sorted.
files_of() { grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '; }

# The .debs, one for each host of cmake/linux_hosts.txt: Debian's
# architecture, the ELF machine of its commands, and its commands run as
# run_linux runs that host's (natively for amd64 and i386).
docs="usr/share/doc/bin2rec/README.md usr/share/doc/bin2rec/changelog.gz usr/share/doc/bin2rec/copyright"
deb_files=$(printf '%s\n' usr/bin/bin2rec usr/bin/rec2bin $docs usr/share/man/man1/bin2rec.1.gz \
  usr/share/man/man1/rec2bin.1.gz | LC_ALL=C sort | tr '\n' ' ')
glibc=
debs=
while read -r triplet arch processor emulator elf_machine; do
  deb=$dist/bin2rec_${version}_$arch.deb
  debs="$debs $deb"
  [ -f "$deb" ] || { fail "$arch: no $deb"; continue; }
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$arch: Architecture $(dpkg-deb -f "$deb" Architecture)"
  # The commands serve a system of any architecture.
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" = foreign ] || fail "$arch: Multi-Arch: $(dpkg-deb -f "$deb" Multi-Arch)"
  depends=$(dpkg-deb -f "$deb" Depends)
  case $depends in
  "libc6 (>= "*")") ;;
  *) fail "$arch: Depends: $depends, not libc6 (>= VERSION) alone" ;;
  esac
  # One glibc version for every architecture, as the README says.
  [ -n "$glibc" ] || glibc=$(echo "$depends" | sed -n 's/^libc6 (>= \([0-9.]*\))$/\1/p')
  [ "$depends" = "libc6 (>= $glibc)" ] || fail "$arch: Depends: $depends, where another .deb has glibc $glibc"
  [ "$(dpkg-deb -c "$deb" | awk '{ print $6 }' | files_of)" = "$deb_files" ] ||
    fail "$arch: holds $(dpkg-deb -c "$deb" | awk '{ print $6 }' | files_of)"
  mkdir "$work/$arch"
  dpkg-deb -x "$deb" "$work/$arch"
  for command in bin2rec rec2bin; do
    [ "$(machine "$work/$arch/usr/bin/$command")" = "$elf_machine" ] ||
      fail "$arch: $command is for $(machine "$work/$arch/usr/bin/$command")"
  done
  first=$(gzip -dc "$work/$arch/usr/share/doc/bin2rec/changelog.gz" | head -n 1)
  [ "$first" = "bin2rec ($version) unstable; urgency=medium" ] || fail "$arch: the changelog begins $first"
  mv "$work/$arch/usr/bin/bin2rec" "$work/$arch/usr/bin/rec2bin" "$work/$arch"
  converts "$arch .deb" "$work/$arch" "$work/$arch" run_linux "$triplet"
done <<DEBS
$(linux_hosts)
DEBS
[ -n "$glibc" ] || fail "no glibc version in the .debs' Depends"
grep -q "glibc $glibc or newer" "$source/README.md" || fail "README.md does not say glibc $glibc or newer"
lintian -I --fail-on error,warning $debs > "$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
if grep -q '^[EW]: ' "$work/lintian"; then fail "lintian: $(grep '^[EW]: ' "$work/lintian")"; fi

# The RPM: its metadata, its files (no system folder, no .build-id link),
# the same glibc as the .debs, and rpmlint with its settings for rpm's
# systems.
rpm=$dist/bin2rec-$version-1.x86_64.rpm
format='%{NAME} %{VERSION} %{RELEASE} %{ARCH}|%{LICENSE}|%{PACKAGER}|%{BUILDTIME}|%{BUILDHOST}|%{PREFIXES}\n'
[ "$(rpm -qp --qf "$format" "$rpm")" = \
  "bin2rec $version 1 x86_64|MIT|bin2rec developers <bin2rec@example.org>|$epoch|reproducible|(none)" ] ||
  fail "RPM: $(rpm -qp --qf "$format" "$rpm")"
for tag in SUMMARY DESCRIPTION; do
  text=$(rpm -qp --qf "%{$tag}" "$rpm")
  case $text in *bin2rec*rec2bin* | *rec2bin*bin2rec*) ;; *) fail "RPM: the $tag names not both commands: $text" ;; esac
  [ "$(echo "$text" | awk 'length > 79' | wc -l)" -eq 0 ] || fail "RPM: the $tag has a line of 80 characters or more"
done
# rpm's layout, not Debian's: the licence where %license puts it, README
# and NEWS as the documents, and no copyright file or changelog.gz.
rpm_files=$(printf '/%s\n' usr/bin/bin2rec usr/bin/rec2bin usr/share/doc/bin2rec usr/share/doc/bin2rec/README.md \
  usr/share/doc/bin2rec/NEWS.md usr/share/licenses/bin2rec usr/share/licenses/bin2rec/LICENSE \
  usr/share/man/man1/bin2rec.1.gz usr/share/man/man1/rec2bin.1.gz | LC_ALL=C sort | tr '\n' ' ')
[ "$(rpm -qlp "$rpm" | LC_ALL=C sort | tr '\n' ' ')" = "$rpm_files" ] || fail "RPM: holds $(rpm -qlp "$rpm" | tr '\n' ' ')"
[ "$(rpm -qLp "$rpm")" = /usr/share/licenses/bin2rec/LICENSE ] || fail "RPM: the licence files are $(rpm -qLp "$rpm")"
[ "$(rpm -qdp "$rpm" | grep -v '/man/' | LC_ALL=C sort | tr '\n' ' ')" = \
  "/usr/share/doc/bin2rec/NEWS.md /usr/share/doc/bin2rec/README.md " ] || fail "RPM: the documents are $(rpm -qdp "$rpm")"
# Each command has its manual page, which rpmlint 2.4 cannot see.
for command in $(rpm -qlp "$rpm" | sed -n 's|^/usr/bin/||p'); do
  rpm -qlp "$rpm" | grep -qx "/usr/share/man/man1/$command.1.gz" || fail "RPM: $command has no manual page"
done
# The changelog's first entry is NEWS.md's first section: its version and
# day, as rpm writes them, and its first item.
heading=$(grep -m 1 '^## ' "$source/NEWS.md")
news_version=$(echo "$heading" | cut -d ' ' -f 2)
day=$(echo "$heading" | sed -n 's/^## [^ ]* (\([0-9-]*\))$/\1/p')
[ "$news_version" = "$version" ] || fail "NEWS.md's first section is $news_version, the release $version"
first_item=$(awk '/^## / { sections++ } sections == 1 && /^- / { items++ } items == 1 && /^(- |  )/ { print } items > 1 { exit }' \
  "$source/NEWS.md")
want="* $(LC_ALL=C date -u -d "$day" '+%a %b %d %Y') bin2rec developers <bin2rec@example.org> - $version-1
$first_item"
got=$(rpm -qp --changelog "$rpm" | head -n "$(echo "$want" | wc -l)")
[ "$got" = "$want" ] || fail "RPM: the changelog begins
$got
and not
$want"
newest=$(rpm -qp --requires "$rpm" | sed -n 's/^libc\.so\.6(GLIBC_\([0-9.]*\))(64bit)$/\1/p' | sort -V | tail -n 1)
[ "$newest" = "$glibc" ] || fail "RPM: needs glibc $newest, the .debs $glibc"
rpmlint -c "$here/rpmlint.toml" "$rpm" > "$work/rpmlint" 2>&1 || true
! grep -qE '^[^ ]+: [EW]: ' "$work/rpmlint" || fail "rpmlint: $(cat "$work/rpmlint")"

# The source RPM that the RPM names, in the release: the spec file and the
# source archive, which rebuild the RPM's files, licence and changelog.
srpm=$dist/bin2rec-$version-1.src.rpm
[ "$(rpm -qp --qf '%{SOURCERPM}' "$rpm")" = "${srpm##*/}" ] || fail "RPM: its source is $(rpm -qp --qf '%{SOURCERPM}' "$rpm")"
[ "$(rpm -qlp "$srpm" | tr '\n' ' ')" = "bin2rec-$version.tar.gz bin2rec.spec " ] || fail "source RPM: holds $(rpm -qlp "$srpm")"
[ "$(rpm -qp --qf '%{PACKAGER}|%{BUILDTIME}|%{BUILDHOST}|%{LICENSE}' "$srpm")" = \
  "bin2rec developers <bin2rec@example.org>|$epoch|reproducible|MIT" ] ||
  fail "source RPM: $(rpm -qp --qf '%{PACKAGER}|%{BUILDTIME}|%{BUILDHOST}|%{LICENSE}' "$srpm")"
[ "$(rpm -qp --qf '[%{FILENAMES} %{FILEDIGESTS}\n]' "$srpm" | sed -n "s/^bin2rec-$version\.tar\.gz //p")" = \
  "$(sha256sum < "$dist/bin2rec-$version.tar.gz" | cut -d ' ' -f 1)" ] || fail "source RPM: its source archive is not the release's"
rpmlint -c "$here/rpmlint.toml" "$srpm" > "$work/rpmlint.src" 2>&1 || true
! grep -qE '^[^ ]+: [EW]: ' "$work/rpmlint.src" || fail "rpmlint, source RPM: $(cat "$work/rpmlint.src")"
# Rebuilt, with this system's rpm macros (no build dependencies known to
# rpm here) and a packager's name, as a rebuilder sets it, and no
# build-id links to compare; its %check runs the tests.
if rpmbuild --rebuild --nodeps --define "_topdir $work/rebuild" --define "packager A rebuilder <rebuilder@example.org>" \
  "$srpm" > "$work/rebuild.log" 2>&1; then
  rebuilt=$work/rebuild/RPMS/x86_64/bin2rec-$version-1.x86_64.rpm
  grep -q '^Executing(%check)' "$work/rebuild.log" && grep -q '^100% tests passed' "$work/rebuild.log" ||
    fail "the source RPM's rebuild ran no tests, or not all passed"
  # No error; Debian's rpm, unlike Fedora's, does not strip the commands
  # (unstripped-binary-or-object).
  rpmlint -c "$here/rpmlint.toml" "$rebuilt" > "$work/rpmlint.rebuilt" 2>&1 || true
  ! grep -qE '^[^ ]+: E: ' "$work/rpmlint.rebuilt" || fail "rpmlint, the rebuilt RPM: $(cat "$work/rpmlint.rebuilt")"
  [ "$(rpm -qlp "$rebuilt" | grep -v '^/usr/lib/\.build-id' | LC_ALL=C sort | tr '\n' ' ')" = "$rpm_files" ] ||
    fail "the source RPM's rebuild holds $(rpm -qlp "$rebuilt" | tr '\n' ' ')"
  [ "$(rpm -qLp "$rebuilt")" = "$(rpm -qLp "$rpm")" ] && [ "$(rpm -qdp "$rebuilt")" = "$(rpm -qdp "$rpm")" ] ||
    fail "the source RPM's rebuild has other licence or document files"
  [ "$(rpm -qp --changelog "$rebuilt")" = "$(rpm -qp --changelog "$rpm")" ] || fail "the source RPM's rebuild has another changelog"
else
  fail "rpmbuild --rebuild of the source RPM: $(tail -n 30 "$work/rebuild.log")"
fi

# The static tarballs: one folder of the release's name, and commands that
# load nothing, run in a chroot of their folder alone (under a static qemu
# copied in, for another processor).
for processor in x86_64 aarch64; do
  elf_machine=$(linux_hosts | while read -r triplet arch host_processor emulator machine; do
    [ "$host_processor" != "$processor" ] || echo "$machine"
  done)
  folder=bin2rec-$version-linux-$processor
  tarball=$dist/$folder.tar.gz
  [ -f "$tarball" ] || { fail "$processor: no $tarball"; continue; }
  want=$(printf "$folder/%s\n" bin/bin2rec bin/rec2bin share/man/man1/bin2rec.1.gz share/man/man1/rec2bin.1.gz \
    README.md LICENSE | LC_ALL=C sort | tr '\n' ' ')
  [ "$(tar -tzf "$tarball" | files_of)" = "$want" ] || fail "$processor: the tarball holds $(tar -tzf "$tarball" | files_of)"
  # Its first entry is the folder itself, which tar then makes with its mode.
  [ "$(tar -tzvf "$tarball" | head -n 1 | awk '{ print $1, $2, $6 }')" = "drwxr-xr-x root/root $folder/" ] ||
    fail "$processor: the tarball's first entry is $(tar -tzvf "$tarball" | head -n 1)"
  mkdir "$work/$processor"
  tar -xzf "$tarball" -C "$work/$processor"
  root=$work/$processor/$folder/bin
  for command in bin2rec rec2bin; do
    [ "$(machine "$root/$command")" = "$elf_machine" ] || fail "$processor: $command is for $(machine "$root/$command")"
    if readelf -l "$root/$command" | grep -q 'INTERP\|program interpreter' || readelf -d "$root/$command" | grep -q NEEDED
    then fail "$processor: $command loads a library"; fi
  done
  chroot_dir=$root chroot_emulator=
  [ "$processor" = x86_64 ] || { chroot_emulator=qemu-$processor-static; cp "$(command -v "$chroot_emulator")" "$root/"; }
  [ "$(ls "$root" | wc -l)" -le 3 ] || fail "$processor: the chroot holds $(ls "$root")"
  converts "$processor tarball, in an empty chroot" "$root" "" chrooted
done

[ $failures -eq 0 ] || exit 1
echo "packages: each .deb for its architecture (libc6 >= $glibc) and lintian-clean; the RPM and its source RPM; the static tarballs"
