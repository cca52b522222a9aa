#!/usr/bin/env bash
# The reader's window under Xvfb at scale 2 (a 1600x1200 screen gives a
# 1280x960 window): the share of one core the program takes over a
# measured stretch (60 s unless --seconds says otherwise), in three cases:
#
#   idle       resting on an article with buttons (they pulse), -nomidas
#   music      the same with the sample playlist playing
#   scrolling  Down held the whole time in a long article, -nomidas
#
# Targets: idle under 1%, music under 1.5%, scrolling under 5% of a core.
# The X server's share over the same stretch is printed beside it: it is
# what our drawing costs the display. The program's time is read from
# /proc (user + system time of all its threads, clock ticks), before and
# after the stretch, after a few seconds of settling.
#
# Usage: bench/window_idle.sh [--seconds N] [--only idle|music|scrolling] [BUILD_DIR]
# BUILD_DIR defaults to build-dev/ beside this folder; it must hold pelda,
# tools/pelda-pack and samples/ (cmake --build BUILD_DIR). Needs Xvfb and
# xdotool (scripts/install-deps.sh installs both).
set -euo pipefail

seconds=60
only=
settle_seconds=5
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    -*) echo "unknown option $1"; exit 2 ;;
    *) break ;;
  esac
done
build=$(cd "${1:-$(dirname "$0")/../build-dev}" && pwd)
for file in pelda tools/pelda-pack samples/pelda.lst samples/tune1.mod samples/tune2.mod; do
  [ -e "$build/$file" ] || { echo "missing $build/$file (build first)"; exit 1; }
done
for program in Xvfb xdotool; do
  command -v "$program" >/dev/null || { echo "missing $program (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
reader_pid=
cleanup() {
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

ticks_per_second=$(getconf CLK_TCK)

# User + system clock ticks of a process, all its threads.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat") || return 1
  stat=${stat##*) }   # the fields after the command name
  read -r -a fields <<<"$stat"
  echo $(( fields[11] + fields[12] ))
}

# An issue whose first article is a contents page with buttons followed by
# 4000 lines: at 8 scan lines a frame, Down held keeps it scrolling for
# well over a minute.
make_issue() {
  {
    echo '$BEGIN'
    echo '#Zkouska necinnosti'
    echo '|15Obsah:|07'
    for n in 1 2 3 4 5 6; do echo "     ~Clanek cislo $n~[CIL]"; done
    for n in $(seq 4000); do echo "  Radek $n dlouheho clanku, |14zlute slovo|07 a dalsi obycejny text."; done
    echo '$END'
    echo '$CIL'
    echo '#Cil'
    echo 'Cil tlacitek.'
    echo '$END'
  } >"$work/idle.txt"
  "$build/tools/pelda-pack" "$work/idle.txt" -o "$work/pelda.001" >/dev/null
  cp "$build"/samples/pelda.lst "$build"/samples/tune1.mod "$build"/samples/tune2.mod "$work"/
  # pelda.cfg is kept beside the program: a link here keeps it out of the build.
  ln -s "$build/pelda" "$work/pelda"
  printf 'frames 30\npress Enter\nframes 600\nquit\n' >"$work/configure.script"
  (cd "$work" && PELDA_VIDEO=headless PELDA_SCRIPT="$work/configure.script" ./pelda pelda.001 pelda.lst -config \
     >/dev/null 2>&1)
  [ -s "$work/pelda.cfg" ] || { echo "the sound set-up wrote no pelda.cfg"; exit 1; }
}

start_x() {
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
}

# measure NAME ARGUMENTS... : one case, printed as one line.
measure() {
  local name=$1; shift
  (cd "$work" && exec ./pelda pelda.001 "$@" >"$work/$name.out" 2>&1) &
  reader_pid=$!
  local window
  window=$(timeout 30 xdotool search --sync --name '^Pelda$' | head -n 1) || true
  [ -n "$window" ] || { echo "$name: no window"; cat "$work/$name.out"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  if [ "$WIDTH" -ne 1280 ] || [ "$HEIGHT" -ne 960 ]; then
    echo "$name: the window is ${WIDTH}x${HEIGHT}, not 1280x960 (scale 2)"; exit 1
  fi
  xdotool mousemove --window "$window" 640 300
  xdotool windowfocus --sync "$window"
  sleep "$settle_seconds"
  [ "$name" = scrolling ] && xdotool keydown --window "$window" Down
  local start end reader_start reader_end x_start x_end
  reader_start=$(cpu_ticks "$reader_pid"); x_start=$(cpu_ticks "$xvfb_pid")
  start=$(date +%s.%N)
  sleep "$seconds"
  reader_end=$(cpu_ticks "$reader_pid"); x_end=$(cpu_ticks "$xvfb_pid")
  end=$(date +%s.%N)
  [ "$name" = scrolling ] && xdotool keyup --window "$window" Down
  xdotool key --window "$window" Escape
  for _ in $(seq 100); do kill -0 "$reader_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$reader_pid" 2>/dev/null; then
    echo "$name: the program did not end on Esc"; kill "$reader_pid"
  fi
  wait "$reader_pid" 2>/dev/null || true
  reader_pid=
  awk -v name="$name" -v target="$target" -v r=$(( reader_end - reader_start )) -v x=$(( x_end - x_start )) \
      -v hz="$ticks_per_second" -v s="$start" -v e="$end" 'BEGIN {
        elapsed = e - s
        printf "%-10s pelda %5.2f%% of a core (target under %s%%)   Xvfb %5.2f%%   over %.1f s\n",
               name, 100 * r / hz / elapsed, target, 100 * x / hz / elapsed, elapsed }'
}

make_issue
start_x
echo "load before: $(uptime)"
if [ -z "$only" ] || [ "$only" = idle ]; then target=1 measure idle -nomidas; fi
if [ -z "$only" ] || [ "$only" = music ]; then target=1.5 measure music pelda.lst; fi
if [ -z "$only" ] || [ "$only" = scrolling ]; then target=5 measure scrolling -nomidas; fi
echo "load after:  $(uptime)"
