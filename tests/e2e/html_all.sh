#!/usr/bin/env bash
# -htmlall on whole issues: the sample issue and a small issue of our own
# with a picture link and web links. Every page must pass tidy without
# errors (warnings are allowed: the pages are HTML 3.2 in style), and every
# link and image must lead to a file that was written, except page links to
# articles that are media or attachments, which have no page.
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

# The pages that cannot exist: the name lines before a media or attachment
# keyword, taken from the issue text that -export writes (in a directory of
# its own, so that its media files cannot stand in for the converter's).
pageless_names() {   # pageless_names ISSUE
  local dir=$work/export-$(basename "$1")
  mkdir -p "$dir"
  cp "$1" "$dir/issue.bin"
  (cd "$dir" && PELDA_VIDEO=headless "$pelda" issue.bin -export </dev/null >/dev/null)
  awk '/^\$(PIC|PNG|JPG|FLI|EXPORT|EXPBIN)\r?$/ { print tolower(substr(prev, 2, 8)) ".html" } { prev = $0 }' \
    "$dir"/pelda.0*
}

check_issue() {   # check_issue ISSUE
  local issue=$1 dir=$work/html-$(basename "$1")
  mkdir -p "$dir"
  cp "$issue" "$dir/issue.bin"
  (cd "$dir" && PELDA_VIDEO=headless "$pelda" issue.bin -htmlall </dev/null >out.txt) ||
    fail "-htmlall on $issue ended with $?"
  local pageless
  pageless=$(pageless_names "$issue")
  local pages=("$dir"/*.html)
  [ -e "${pages[0]}" ] || fail "no page written for $issue"
  for page in "${pages[@]}"; do
    local status=0
    tidy -e -q "$page" >/dev/null 2>"$dir/tidy.txt" || status=$?
    [ "$status" -lt 2 ] || { cat "$dir/tidy.txt"; fail "tidy finds errors in $page"; }
    while read -r target; do
      case $target in http://* | ftp://*) continue ;; esac
      [ -f "$dir/$target" ] && continue
      grep -qx "$target" <<<"$pageless" && continue
      fail "$(basename "$page") refers to $target, which was not written"
    done < <(grep -o -E '(HREF|SRC)="[^"]*"' "$page" | sed -E 's/^[A-Z]+="(.*)"$/\1/')
  done
  echo "$issue: ${#pages[@]} pages checked"
}

check_issue "$sample"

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
