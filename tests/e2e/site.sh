#!/usr/bin/env bash
# pelda-site on whole archives: the sample issue and the issue of tests
# published, every page valid for tidy; a second run skips what did not
# change and rewrites nothing; a file someone else put in the site is never
# replaced; a changed issue is published again; a folder of issues; the same
# site whatever the number of processes; issues are never modified (an old
# issue is not converted); a reference that reaches out of the issue's
# folder publishes nothing from there; the exit statuses.
# Arguments: the pelda binary and the build directory.
set -euo pipefail

build_dir=$(realpath "$2")
site_tool=$build_dir/tools/pelda-site
pack=$build_dir/tools/pelda-pack
sample=$build_dir/samples/pelda.001
here=$(cd "$(dirname "$0")" && pwd)
for f in "$site_tool" "$pack" "$sample"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done
for program in tidy cmp; do
  command -v "$program" >/dev/null || { echo "missing $program (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

mkdir -p "$work/archive"
cp "$sample" "$work/archive/pelda.001"
bash "$here/../site/make-test-issue.sh" "$build_dir" "$work/archive/pelda.077"
sum_before=$(md5sum "$work"/archive/*)

site=$work/site
"$site_tool" -o "$site" "$work/archive/pelda.001" "$work/archive/pelda.077" >"$work/out1" 2>"$work/err1" ||
  { cat "$work/out1" "$work/err1"; fail "the first run ended with $?"; }
for f in index.html pelda.css pelda.js pelda.woff2 pelda.ttf pelda.001/begin.html pelda.001/title.png \
  pelda.077/animace.gif pelda.077/ctimne.txt pelda.077/data.bin; do
  [ -s "$site/$f" ] || fail "$f was not written"
done
cmp -s "$site/pelda.077/data.bin" <(head -c 3000 "$build_dir/samples/source/vychod.jpg") ||
  fail "the binary attachment differs from the packed file"
pages=0
for page in "$site"/index.html "$site"/*/*.html; do
  status=0
  tidy -e -q "$page" >/dev/null 2>"$work/tidy.txt" || status=$?
  [ "$status" -lt 2 ] || { cat "$work/tidy.txt"; fail "tidy finds errors in $page"; }
  pages=$((pages + 1))
done
echo "first run: $pages pages valid"

# Nothing changed: nothing is written again.
stamps() { find "$site" -type f ! -name pelda-site.txt -printf '%P %s %T@\n' | sort; }
stamps >"$work/stamps1"
sleep 0.05
"$site_tool" -o "$site" "$work/archive" >"$work/out2" 2>&1 || { cat "$work/out2"; fail "the second run failed"; }
[ "$(grep -c '(unchanged)' "$work/out2")" -eq 2 ] || { cat "$work/out2"; fail "unchanged issues were published again"; }
stamps >"$work/stamps2"
cmp -s "$work/stamps1" "$work/stamps2" || { diff "$work/stamps1" "$work/stamps2"; fail "an unchanged site was rewritten"; }

# A page someone replaced by their own stays; the article gets another name,
# and the buttons lead there.
printf 'my own page\n' >"$site/pelda.001/navod.html"
"$site_tool" -o "$site" "$work/archive" >"$work/out3" 2>&1 || { cat "$work/out3"; fail "the third run failed"; }
[ "$(cat "$site/pelda.001/navod.html")" = "my own page" ] || fail "a file pelda-site did not write was replaced"
[ -s "$site/pelda.001/navod-2.html" ] || fail "the article whose name was taken got no page"
grep -q 'href="navod-2.html"' "$site/pelda.001/begin.html" || fail "the contents do not lead to the new name"
grep -q 'pelda.077/ (unchanged)' "$work/out3" || fail "the other issue was published again"

# A changed issue is published again.
touch "$work/archive/pelda.077"
"$site_tool" -o "$site" "$work/archive" >"$work/out4" 2>&1 || { cat "$work/out4"; fail "the fourth run failed"; }
grep -q 'pelda.077/ *$' "$work/out4" || { cat "$work/out4"; fail "a changed issue was skipped"; }

# The number of processes changes nothing in the pages.
"$site_tool" -o "$work/one" -j 1 "$work/archive" >/dev/null 2>&1 || fail "-j 1 failed"
"$site_tool" -o "$work/many" -j 8 "$work/archive/" >/dev/null 2>&1 || fail "-j 8 failed"
diff -r -x pelda-site.txt "$work/one" "$work/many" >/dev/null || fail "-j 1 and -j 8 give different sites"

# An old issue is unpacked in memory only, and no issue is ever modified.
mkdir -p "$work/old"
printf '$BEGIN\n#Staré číslo\nText starého čísla.\n$END\n' >"$work/old/text.txt"
"$pack" "$work/old/text.txt" --old-format --number 7 -o "$work/old/pelda.7" >/dev/null
old_sum=$(md5sum <"$work/old/pelda.7")
"$site_tool" -o "$work/oldsite" "$work/old/pelda.7" >/dev/null 2>&1 || fail "an old issue could not be published"
[ "$(md5sum <"$work/old/pelda.7")" = "$old_sum" ] || fail "publishing rewrote an old issue"
grep -q 'Text starého čísla.' "$work/oldsite/pelda.7/begin.html" || fail "the old issue's text is missing"
[ "$(md5sum "$work"/archive/*)" = "$sum_before" ] || fail "publishing changed an issue file"

# A reference is a file beside the issue only by its bare name; one that
# reaches out of the issue's folder publishes nothing from there.
mkdir -p "$work/refs/arch"
printf '$BEGIN\n#Odkazy\n~Vedle~[VEDLE] ~Ven~[VEN]\n$END\n$VEDLE\n$PIC\nvedle.gif\n$END\n$VEN\n$PIC\n../tajne.gif\n$END\n' \
  >"$work/refs/arch/text.txt"
"$pack" "$work/refs/arch/text.txt" --allow-missing -o "$work/refs/arch/pelda.005" >/dev/null
cp "$here/../viewers/inputs/gif_100x50.gif" "$work/refs/arch/vedle.gif"
cp "$here/../viewers/inputs/gif_plain.gif" "$work/refs/tajne.gif"
"$site_tool" -o "$work/refsite" "$work/refs/arch/pelda.005" >/dev/null 2>&1 || fail "the issue of references failed"
cmp -s <(tail -c +7 "$work/refsite/pelda.005/vedle.gif") <(tail -c +7 "$work/refs/arch/vedle.gif") ||
  fail "a picture beside the issue was not published"
for f in "$work"/refsite/pelda.005/*; do
  ! cmp -s <(tail -c +7 "$f") <(tail -c +7 "$work/refs/tajne.gif") || fail "a file outside the issue's folder was published"
done

# Exit statuses: 2 when nothing can be published, 1 for an input that
# cannot be read (the rest is still published).
status=0
"$site_tool" -o "$work/none" "$work/old/text.txt.missing" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "nothing to publish gave $status, not 2"
status=0
"$site_tool" -o "$work/some" "$work/archive/pelda.001" "$work/missing.001" >/dev/null 2>"$work/err5" || status=$?
[ "$status" -eq 1 ] || fail "an unreadable input gave $status, not 1"
grep -q 'cannot read' "$work/err5" || fail "the unreadable input was not named"
[ -s "$work/some/pelda.001/begin.html" ] || fail "the readable issue was not published beside the unreadable one"
# An issue whose text cannot be unpacked ends its own process only; it is
# named, with what the reader would say, and the status is 1.
head -c 8248 "$work/old/pelda.7" >"$work/old/pelda.8"
status=0
"$site_tool" -o "$work/broken" "$work/archive/pelda.001" "$work/old/pelda.8" >/dev/null 2>"$work/err6" || status=$?
[ "$status" -eq 1 ] || fail "an issue that cannot be published gave $status, not 1"
grep -q 'pelda.8: publishing failed' "$work/err6" || { cat "$work/err6"; fail "the failed issue was not named"; }
[ -s "$work/broken/pelda.001/begin.html" ] || fail "the other issue was not published beside the failed one"
echo "ok"
