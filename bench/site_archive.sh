#!/usr/bin/env bash
# pelda-site on a whole archive against its peer, -htmlall run on the same
# issues one after another, in one run:
#   - ratio: pelda-site's wall time / (the peer's wall time / cores);
#     target <= 1.5;
#   - cpu_ratio: pelda-site's processor time / the peer's, all processes
#     counted: the work itself, which other programs taking cores do not
#     inflate (with every core free, ratio follows it);
#   - busy: pelda-site's processor time / (its wall time x cores), how much
#     of the machine it kept busy (1.0: all cores, all the time);
#   - linear: pelda-site's time per character of text on issues four times
#     as large over the same on the small ones, by the wall clock and by
#     processor time; 1.0 is linear, below it the large ones cost less.
# Each figure is the median of PASSES passes; in every pass the peer and
# pelda-site run in turn on the same issues, the order swapped every pass.
# Other builds on the machine slow the parallel run far more than the
# sequential peer, so note the load printed with the figures.
#
# Usage: bench/site_archive.sh [BUILD_DIR] [ISSUES] [TEXT_CHARACTERS] [PASSES]
#   defaults: build, 50 issues, 4000000 characters of article text each, 5 passes
# Run it under nice on a shared machine: nice -n 10 bench/site_archive.sh
set -euo pipefail

build=$(realpath "${1:-build}")
issues=${2:-50}
text_size=${3:-4000000}
passes=${4:-5}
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
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for pass in $(seq 1 "$passes"); do
  rm -rf "$work/out"
  run_peer() { read -r peer_wall peer_cpu < <(timed peer "$work/large" "$work/out/peer"); }
  run_site() {
    read -r site_wall site_cpu < <(timed "$site_tool" -o "$work/out/site" "$work/large")
    read -r small_wall small_cpu < <(timed "$site_tool" -o "$work/out/small" "$work/small")
  }
  if [ $((pass % 2)) -eq 1 ]; then run_peer; run_site; else run_site; run_peer; fi
  echo "$peer_wall" >>"$work/peer"
  echo "$site_wall" >>"$work/site"
  echo "$site_wall $peer_wall $cores" | awk '{ print $1 / ($2 / $3) }' >>"$work/ratio"
  echo "$site_cpu $peer_cpu" | awk '{ print $1 / $2 }' >>"$work/cpu_ratio"
  echo "$site_cpu $site_wall $cores" | awk '{ print $1 / ($2 * $3) }' >>"$work/busy"
  echo "$site_wall $small_wall" | awk '{ print ($1 / 4) / $2 }' >>"$work/linear"
  echo "$site_cpu $small_cpu" | awk '{ print ($1 / 4) / $2 }' >>"$work/linear_cpu"
  echo "pass $pass: -htmlall one after another ${peer_wall}s (CPU ${peer_cpu}s)," \
       "pelda-site ${site_wall}s (CPU ${site_cpu}s), on the small issues ${small_wall}s (CPU ${small_cpu}s)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "archive: $(printf %.1f "$large_mb") MB of issue files"
echo "median -htmlall one after another: $(median <"$work/peer") s"
echo "median pelda-site:                 $(median <"$work/site") s"
echo "ratio pelda-site / (-htmlall / $cores cores): $(median <"$work/ratio")  (target <= 1.5)"
echo "cpu_ratio pelda-site / -htmlall:   $(median <"$work/cpu_ratio")"
echo "busy, of $cores cores:              $(median <"$work/busy")  (1.0 = all)"
echo "linear, large / small, wall:       $(median <"$work/linear")  (1.0 = linear)"
echo "linear, large / small, CPU:        $(median <"$work/linear_cpu")  (1.0 = linear)"
