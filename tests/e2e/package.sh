#!/usr/bin/env bash
# The Debian package as someone installing it meets it: CPack makes it from
# this build with its library dependencies, lintian finds no error or
# warning, it unpacks into a scratch root with every file in place, the
# desktop entry, the metainfo and the MIME type pass their validators, and
# the installed programs run headless: pelda -?, the sample issue (also
# through the desktop launcher, from a folder with a hyphen in its name),
# pelda-pack --help, and both man pages render without warnings.
# Arguments: the pelda binary and the build directory.
set -euo pipefail

build_dir=$(realpath "$2")
for program in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli update-mime-database gio man; do
  command -v "$program" >/dev/null || { echo "missing $program (scripts/install-deps.sh installs it)"; exit 1; }
done

source "$(dirname "$0")/lib/program_under_test.sh"

cpack -G DEB -B "$work/cpack" --config "$build_dir/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/cpack/pelda_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libopenmpt zlib1g libjpeg; do
  [[ $depends == *"$library"* ]] || fail "the package does not depend on $library: $depends"
done
lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian finds errors or warnings in the package"

root=$work/root
dpkg-deb -x "$deb" "$root"
app=io.github.pelda_reader.pelda
expected=(
  usr/bin/pelda usr/bin/pelda-pack usr/libexec/pelda/open-issue
  usr/share/man/man6/pelda.6.gz usr/share/man/man1/pelda-pack.1.gz
  "usr/share/applications/$app.desktop" "usr/share/metainfo/$app.metainfo.xml"
  "usr/share/mime/packages/$app.xml"
  usr/share/pelda/pelda.001 usr/share/pelda/pelda.lst usr/share/pelda/tune1.mod usr/share/pelda/tune2.mod
  usr/share/doc/pelda/copyright usr/share/doc/pelda/changelog.gz usr/share/doc/pelda/authoring.md
)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
[ -x "$root/usr/bin/pelda" ] && [ -x "$root/usr/libexec/pelda/open-issue" ] || fail "a program is not executable"
grep -qx "Exec=/usr/libexec/pelda/open-issue %f" "$root/usr/share/applications/$app.desktop" ||
  fail "the desktop entry does not start the installed launcher"
[ "$(cat "$root/usr/share/pelda/pelda.lst")" = $'/usr/share/pelda/tune1.mod\n/usr/share/pelda/tune2.mod' ] ||
  fail "the sample playlist does not name the installed modules"

desktop-file-validate "$root/usr/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --strict "$root/usr/share/metainfo/$app.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt"; fail "appstreamcli validate"; }

# The MIME type, through the desktop's own database: the sample issue and an
# old-format issue are issues, the sample's article text is not.
mkdir -p "$work/mime/mime/packages"
cp "$root/usr/share/mime/packages/$app.xml" "$work/mime/mime/packages/"
update-mime-database "$work/mime/mime" 2>/dev/null
mkdir "$work/files"
cp "$root/usr/share/pelda/pelda.001" "$work/files/issue.bin"
printf '$BEGIN\nstary format\n$END\n' >"$work/files/old.txt"
"$root/usr/bin/pelda-pack" "$work/files/old.txt" --old-format --number 3 -o "$work/files/old.bin"
content_type() {
  XDG_DATA_HOME=$work/nothing XDG_DATA_DIRS=$work/mime:/usr/share gio info -a standard::content-type "$1" |
    sed -n 's/^ *standard::content-type: //p'
}
for f in issue.bin old.bin; do
  [ "$(content_type "$work/files/$f")" = application/x-pelda-issue ] ||
    fail "$f is $(content_type "$work/files/$f"), not application/x-pelda-issue"
done
[ "$(content_type "$work/files/old.txt")" != application/x-pelda-issue ] || fail "plain text reads as an issue"

# The installed programs.
status=0
"$root/usr/bin/pelda" -? >"$work/help.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] && grep -q 'Pouziti: pelda' "$work/help.txt" || fail "pelda -? ended with $status"
"$root/usr/bin/pelda-pack" --help >"$work/pack-help.txt" || fail "pelda-pack --help"
grep -q '^usage: pelda-pack' "$work/pack-help.txt" || fail "pelda-pack --help printed no usage"

printf 'frames 90\ncells %s\n' "$work/cells.txt" >"$work/script.txt"
mkdir "$work/read"
(cd "$work/read" && PELDA_VIDEO=headless PELDA_SCRIPT=$work/script.txt \
  "$root/usr/bin/pelda" "$root/usr/share/pelda/pelda.001" -nomidas </dev/null >out.txt 2>&1) ||
  { cat "$work/read/out.txt"; fail "the installed reader failed on the sample issue"; }
grep -q 'Vítejte u ukázkového čísla' "$work/cells.txt" || fail "the sample issue does not open on its contents"

# The desktop launcher runs the reader in the issue's folder, whose name has
# a hyphen, with music: the first start answers the sound set-up.
mkdir "$work/my-issues"
cp "$root/usr/share/pelda/pelda.001" "$work/my-issues/"
rm -f "$work/cells.txt"
printf 'frames 30\npress Enter\nframes 200\ncells %s\n' "$work/cells.txt" >"$work/launch-script.txt"
PELDA_VIDEO=headless PELDA_SCRIPT=$work/launch-script.txt SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$work/config \
  XDG_DATA_HOME=$work/data "$root/usr/libexec/pelda/open-issue" "$work/my-issues/pelda.001" </dev/null \
  >"$work/launch.txt" 2>&1 || { cat "$work/launch.txt"; fail "the launcher failed"; }
grep -q 'Vítejte u ukázkového čísla' "$work/cells.txt" || { cat "$work/launch.txt"; fail "the launcher did not open the issue"; }

for page in man6/pelda.6.gz man1/pelda-pack.1.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
    fail "man $page failed"
  [ ! -s "$work/warnings.txt" ] || { cat "$work/warnings.txt"; fail "man $page warns"; }
  grep -q '^NAME' "$work/page.txt" || fail "man $page has no NAME section"
done
echo "the package builds, passes lintian, installs and runs"
