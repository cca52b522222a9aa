#!/usr/bin/env bash
# -htmlall on whole issues: the sample issue, the issue of tests and a small
# issue of our own with a picture link and web links. Every page must pass
# tidy without errors (warnings are allowed: the pages are HTML 3.2 in
# style), and every link and image must lead to a file that was written:
# pictures, animations and attachments have pages of their own, and back
# buttons step back through the browser's history.
# Arguments: the pelda binary and the build directory.
set -euo pipefail

pelda=$(realpath "$1")
build_dir=$(realpath "$2")
pack=$build_dir/tools/pelda-pack
sample=$build_dir/samples/pelda.001
for f in "$pack" "$sample"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done
for program in tidy convert cmp; do
  command -v "$program" >/dev/null || { echo "missing $program (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

check_issue() {   # check_issue ISSUE
  local issue=$1 dir=$work/html-$(basename "$1")
  mkdir -p "$dir"
  cp "$issue" "$dir/issue.bin"
  (cd "$dir" && PELDA_VIDEO=headless "$pelda" issue.bin -htmlall </dev/null >out.txt) ||
    fail "-htmlall on $issue ended with $?"
  local pages=("$dir"/*.html)
  [ -e "${pages[0]}" ] || fail "no page written for $issue"
  for page in "${pages[@]}"; do
    local status=0
    tidy -e -q "$page" >/dev/null 2>"$dir/tidy.txt" || status=$?
    [ "$status" -lt 2 ] || { cat "$dir/tidy.txt"; fail "tidy finds errors in $page"; }
    while read -r target; do
      case $target in http://* | ftp://* | javascript:history.go\(-[0-9]*\)) continue ;; esac
      [ -f "$dir/$target" ] && continue
      fail "$(basename "$page") refers to $target, which was not written"
    done < <(grep -o -E '(HREF|SRC)="[^"]*"' "$page" | sed -E 's/^[A-Z]+="(.*)"$/\1/')
  done
  echo "$issue: ${#pages[@]} pages checked"
}

check_issue "$sample"
bash "$(dirname "$0")/../site/make-test-issue.sh" "$build_dir" "$work/pelda.077"
check_issue "$work/pelda.077"

# Every article has its page; pictures are copied as the export copies them
# and the animation becomes an animated GIF; attachments lie beside the pages.
dir=$work/html-pelda.001
for f in obrazek.html obrazek.gif obrazpng.png obrazjpg.jpg animace.html animace.gif precti.html PRECTI.TXT; do
  [ -s "$dir/$f" ] || fail "-htmlall wrote no $f for the sample issue"
done
[ "$(head -c 6 "$dir/animace.gif")" = "GIF89a" ] || fail "the animation is no animated GIF"
[ "$(head -c 6 "$dir/obrazek.gif")" = "GIF87a" ] || fail "the copied picture lacks GIF87a"
grep -q 'HREF="javascript:history.go(-1)"' "$dir/navod.html" || fail "the back button does not go back"
dir=$work/html-pelda.077
grep -q 'HREF="neni.html"' "$dir/begin.html" && fail "a button leads to an article the issue does not have"
cmp -s "$dir/data.bin" <(head -c 3000 "$build_dir/samples/source/vychod.jpg") || fail "the binary attachment differs"

# An issue of our own: a picture article, a picture link, web links and a
# box of line drawing that becomes a picture row.
mkdir -p "$work/own"
convert -size 40x20 xc:red -fill blue -draw "rectangle 5,5 20,15" "$work/own/sunset.gif"
cat >"$work/own/text.txt" <<'EOF'
$BEGIN
#Vlastní číslo
|14┌──────┐|07
|14│ Ahoj │|07
|14└──────┘|07
Obrázek: ~Západ slunce~[SUNSET.GIF]
Stránky: http://www.example.cz/pelda/ a ftp://ftp.example.cz/pub|15/x
Dále: ~Druhý článek~[DRUHY] a ~zpět~[|1]; 1 < 2 & "uvozovky"
$END
$DRUHY
#Druhý
Text ~Obsah~[BEGIN]
$END
$SUNSET.GIF
$PIC
sunset.gif
$END
EOF
"$pack" "$work/own/text.txt" -o "$work/own/pelda.002" >/dev/null
check_issue "$work/own/pelda.002"

dir=$work/html-pelda.002
[ -f "$dir/begin0.gif" ] || fail "the box gave no picture row"
cmp -s <(tail -c +7 "$dir/sunset.gif") <(tail -c +7 "$work/own/sunset.gif") ||
  fail "the copied picture differs from the packed one"
[ "$(head -c 6 "$dir/sunset.gif")" = "GIF87a" ] || fail "the copied picture lacks GIF87a"
grep -q 'HREF="http://www.example.cz/pelda/"' "$dir/begin.html" || fail "no web link"
echo "ok"
