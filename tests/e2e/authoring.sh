#!/usr/bin/env bash
# The worked example of docs/authoring.md, used as a reader of the guide
# would: its files are taken from the guide, its pelda-pack command is run,
# and the issue is exported, converted to HTML and read button by button
# (headless). A guide whose example no longer packs or reads fails here.
# Arguments: the pelda binary and the build directory.
set -euo pipefail

pelda=$(realpath "$1")
build_dir=$(realpath "$2")
guide=$(realpath "$(dirname "$0")/../../docs/authoring.md")
for program in python3 cmp; do
  command -v "$program" >/dev/null || { echo "missing $program (scripts/install-deps.sh installs it)"; exit 1; }
done

source "$(dirname "$0")/lib/program_under_test.sh"

# Every fenced block after a line "<!-- example: NAME -->" becomes the file NAME.
mkdir "$work/src"
awk -v dir="$work/src" '
  /^<!-- example: [^ ]+ -->$/ { name = $3; next }
  name != "" && /^```/ { if (inside) { inside = 0; name = "" } else inside = 1; next }
  inside { print > (dir "/" name) }
' "$guide"
for f in clanky.txt titul.txt konec.txt hudba.lst run; do
  [ -s "$work/src/$f" ] || fail "the guide's example has no $f"
done

cd "$work/src"
"$build_dir/tools/make-sample-gif" zapad.gif
"$build_dir/tools/make-sample-media" . >/dev/null
cp "$build_dir/samples/tune1.mod" "$build_dir/samples/tune2.mod" .
grep '^pelda-pack ' run >pack.sh || fail "the guide's example runs no pelda-pack"
PATH="$build_dir/tools:$PATH" bash -e pack.sh || fail "the guide's pelda-pack command failed"
issue=$work/src/pelda.007
[ -f "$issue" ] || fail "the guide's pelda-pack command wrote no pelda.007"

# -export gives back every medium byte for byte (a GIF's signature becomes
# GIF87a, so the first six bytes are left out).
mkdir "$work/export"
(cd "$work/export" && PELDA_VIDEO=headless "$pelda" "$issue" -export </dev/null >out.txt) || fail "-export failed"
for medium in zapad.gif noc.png vychod.jpg micek.fli; do
  found=
  for f in "$work/export"/*; do cmp -s -i 6 "$f" "$medium" && found=$f && break; done
  [ -n "$found" ] || fail "-export wrote no copy of $medium"
done

# -htmlall writes the contents page with the GIF shown in it.
mkdir "$work/web"
(cd "$work/web" && PELDA_VIDEO=headless "$pelda" "$issue" -htmlall </dev/null >out.txt) || fail "-htmlall failed"
[ -f "$work/web/begin.html" ] || fail "-htmlall wrote no begin.html"
grep -qi 'SRC="zapad.gif"' "$work/web/begin.html" || fail "begin.html does not show zapad.gif"
[ -f "$work/web/zapad.gif" ] || fail "-htmlall did not copy zapad.gif"

# The reader keeps pelda.cfg beside itself: a copy of its own keeps the
# build's directory clean, and the first run answers the sound set-up.
mkdir "$work/bin"
cp "$pelda" "$work/bin/pelda"
pelda=$work/bin/pelda

# read_issue COMMAND...: one headless run in a fresh directory, with the playlist.
read_issue() {
  rm -rf "$work/read" && mkdir "$work/read" && cp "$issue" tune1.mod tune2.mod hudba.lst "$work/read/"
  printf '%s\n' "$@" >"$work/read/script.txt"
  (cd "$work/read" && PELDA_VIDEO=headless PELDA_SCRIPT=script.txt SDL_AUDIODRIVER=dummy \
    "$pelda" pelda.007 hudba.lst </dev/null >out.txt 2>&1) || { cat "$work/read/out.txt"; fail "the reader ended with $?"; }
  ! grep -q 'Chyba' "$work/read/out.txt" || { cat "$work/read/out.txt"; fail "the reader reported an error"; }
}

read_issue "frames 30" "press Enter" "frames 200" "cells $work/contents.txt"
grep -q 'F2 -> tune2.mod' "$work/read/out.txt" || fail "the playlist was not read"
[ -f "$work/bin/pelda.cfg" ] || fail "the sound set-up wrote no pelda.cfg"
grep -q 'this row is two source lines.' "$work/contents.txt" || fail "the continued line is not one row"

# cell LABEL: the column and row of LABEL on the contents screen.
cell() {
  python3 - "$work/contents.txt" "$1" <<'EOF'
import sys
rows = open(sys.argv[1], encoding="utf-8").read().split("\n")
for r, line in enumerate(rows):
    c = line.find(sys.argv[2])
    if c >= 0:
        print(c, r)
        sys.exit(0)
sys.exit(1)
EOF
}

# follow LABEL: clicks the button and lets the article, picture or animation show.
follow() {
  local at
  at=$(cell "$1") || fail "no button \"$1\" on the contents screen"
  read_issue "frames 120" "mouse $at" "click left" "frames 400" "cells $work/shown.txt"
}

follow "How to read"
grep -q 'A tilde is written ~ and a bar followed by a letter stays a bar: |a.' "$work/shown.txt" ||
  fail "the help article does not show as the guide says"
for label in "The sunset (GIF)" "A night sky (PNG)" "A sunrise (JPEG)"; do
  follow "$label"
  # A picture's graphics mode shows no text at all.
  [ ! -s "$work/shown.txt" ] || fail "\"$label\" shows text, not its picture"
done
follow "A bouncing ball (animation)"
follow "Read me (a text attachment)"
grep -q 'written by the reader' "$work/read/PRECTI.TXT" || fail "the text attachment was not written"
follow "The sunset as a file (a binary attachment)"
cmp -s "$work/read/zapad.gif" zapad.gif || fail "the binary attachment differs from zapad.gif"
echo "the guide's example packs, exports, converts and reads"
