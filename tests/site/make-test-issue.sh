#!/usr/bin/env bash
# Packs the issue of tests for the site checks: every character of the code
# page, every colour, buttons of each kind, pictures of each type (a PNG
# with a MacBinary header, a damaged GIF), an animation and both kinds of
# attachment.
# Usage: make-test-issue.sh BUILD_DIR OUT_FILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$here/inputs/tests.txt" "$work/"
cp "$here/../viewers/inputs/gif_100x50.gif" "$work/obrazek.gif"
cp "$here/../viewers/inputs/jpeg_baseline.jpg" "$work/foto.jpg"
cp "$build/samples/source/noc.png" "$work/obrazek.png"
{ head -c 128 /dev/zero; cat "$build/samples/source/noc.png"; } >"$work/macbin.png"
cp "$build/samples/source/micek.fli" "$work/micek.fli"
printf 'GIF89a but nothing after it' >"$work/spatny.gif"
head -c 3000 "$build/samples/source/vychod.jpg" >"$work/data.bin"
"$build/tools/pelda-pack" "$work/tests.txt" --number 77 --title "$here/inputs/title.txt" -o "$out" >/dev/null
