#!/usr/bin/env bash
# pelda-site on a whole archive against its peer, -htmlall run on the same
# issues one after another, in one run:
#   - ratio: pelda-site's time / (the peer's time / cores); target <= 1.5;
#   - cores: pelda-site's CPU time / (its wall time x cores), how much of
#     the machine it keeps busy;
#   - linear: pelda-site's time per megabyte of text on issues four times
#     as large / the same on the small ones; 1.0 is linear.
# Each figure is the median of PASSES passes; in every pass the peer and
# pelda-site run in turn on the same freshly written issues.
#
# Usage: bench/site_archive.sh [BUILD_DIR] [ISSUES] [TEXT_CHARACTERS] [PASSES]
#   defaults: build, 50 issues, 4000000 characters of article text each, 3 passes
# Run it under nice on a shared machine: nice -n 10 bench/site_archive.sh
set -euo pipefail

build=$(realpath "${1:-build}")
issues=${2:-50}
text_size=${3:-4000000}
passes=${4:-3}
pelda=$build/pelda
site_tool=$build/tools/pelda-site
pack=$build/tools/pelda-pack
for f in "$pelda" "$site_tool" "$pack"; do
  [ -x "$f" ] || { echo "missing $f: build first (cmake --preset default && cmake --build build)"; exit 1; }
done
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/pelda-site-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# An issue text of about SIZE characters: a contents article and articles
# of 60 to 120 rows, each with a box-drawn heading (a picture row for
# -htmlall), coloured words, buttons to earlier articles and back.
write_text() {   # write_text SIZE SEED FILE
  python3 - "$1" "$2" >"$3" <<'EOF'
import random
import sys

size, seed = int(sys.argv[1]), int(sys.argv[2])
r = random.Random(seed)
words = ("časopis článek obrázek tlačítko hudba modul disketa program počítač obrazovka písmo barva "
         "řádek stránka čtenář redakce číslo soutěž hra návod").split()
parts = ["$BEGIN\n#Obsah čísla\n|14╔" + "═" * 40 + "╗|07\n|14║ Obsah" + " " * 34 + "║|07\n|14╚" + "═" * 40 + "╝|07\n"]
for i in range(40):
    parts.append(f"   ~Článek {i}~[C{i:05d}]\n")
parts.append("$END\n")
total = sum(len(p) for p in parts)
i = 0
while total < size:
    rows = [f"$C{i:05d}\n", f"#Článek {i}\n", "|11┌" + "─" * 60 + "┐|07\n",
            f"|11│|15 Článek číslo {i:5d}" + " " * 40 + "|11│|07\n", "|11└" + "─" * 60 + "┘|07\n"]
    for k in range(r.randint(60, 120)):
        line = " ".join(r.choice(words) for _ in range(r.randint(6, 11)))
        if k % 17 == 3:
            line = f"|14{line[:30]}|07 {line[30:]}"
        if k % 23 == 5 and i > 0:
            line = f"{line[:40]} ~dále~[C{r.randrange(i):05d}]"
        rows.append(line + "\n")
    rows.append("   ~Zpět~[|1]\n$END\n")
    chunk = "".join(rows)
    parts.append(chunk)
    total += len(chunk)
    i += 1
sys.stdout.write("".join(parts))
EOF
}

make_archive() {   # make_archive DIR SIZE
  mkdir -p "$1"
  for n in $(seq 1 "$issues"); do
    write_text "$2" "$n" "$work/text.txt"
    "$pack" "$work/text.txt" --number "$(printf %02d $((n % 100)))" -o "$1/pelda.$(printf %03d "$n")" >/dev/null
  done
}

# Runs a command; prints "wall user+sys" in seconds (children included).
timed() {
  local TIMEFORMAT='%R %U %S' line
  line=$({ time "$@" >/dev/null 2>"$work/stderr"; } 2>&1) || { cat "$work/stderr" >&2; exit 1; }
  read -r wall user sys <<<"$line"
  echo "$wall $user $sys" | awk '{ print $1, $2 + $3 }'
}

# The reader takes any word with a hyphen for an option, so each issue is
# opened by its bare name, through a link in the folder its pages go to.
peer() {   # peer ARCHIVE OUT: -htmlall on each issue, one after another
  for issue in "$1"/pelda.*; do
    local name dir
    name=$(basename "$issue")
    dir=$2/$name
    mkdir -p "$dir"
    ln -s "$issue" "$dir/$name"
    (cd "$dir" && PELDA_VIDEO=headless "$pelda" "$name" -htmlall </dev/null >/dev/null) ||
      { echo "-htmlall failed on $issue" >&2; exit 1; }
    [ -s "$dir/begin.html" ] || { echo "-htmlall wrote nothing for $issue" >&2; exit 1; }
  done
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "$issues issues of $text_size characters of text, $cores cores, $passes passes"
make_archive "$work/large" "$text_size"
make_archive "$work/small" $((text_size / 4))
large_mb=$(du -cb "$work"/large/pelda.* | tail -1 | awk '{ print $1 / 1e6 }')
for pass in $(seq 1 "$passes"); do
  rm -rf "$work/out"
  read -r peer_wall _ < <(timed peer "$work/large" "$work/out/peer")
  read -r site_wall site_cpu < <(timed "$site_tool" -o "$work/out/site" "$work/large")
  read -r small_wall _ < <(timed "$site_tool" -o "$work/out/small" "$work/small")
  echo "$peer_wall" >>"$work/peer"
  echo "$site_wall" >>"$work/site"
  echo "$site_wall $peer_wall $cores" | awk '{ print $1 / ($2 / $3) }' >>"$work/ratio"
  echo "$site_cpu $site_wall $cores" | awk '{ print $1 / ($2 * $3) }' >>"$work/busy"
  echo "$site_wall $small_wall" | awk '{ print ($1 / 4) / $2 }' >>"$work/linear"
  echo "pass $pass: -htmlall one after another ${peer_wall}s, pelda-site ${site_wall}s" \
       "(CPU ${site_cpu}s), pelda-site on the small issues ${small_wall}s"
done
echo "archive: $(printf %.1f "$large_mb") MB of issue files"
echo "median -htmlall one after another: $(median <"$work/peer") s"
echo "median pelda-site:                 $(median <"$work/site") s"
echo "ratio pelda-site / (-htmlall / $cores cores): $(median <"$work/ratio")  (target <= 1.5)"
echo "cores kept busy by pelda-site:     $(median <"$work/busy")  (1.0 = all $cores)"
echo "time per text size, large / small: $(median <"$work/linear")  (1.0 = linear)"
