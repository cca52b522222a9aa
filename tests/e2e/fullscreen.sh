#!/usr/bin/env bash
# The reader's window under a real window manager (openbox, under Xvfb):
# Alt+Enter takes it to full screen and back with the whole picture in both,
# -fullscreen starts there, -scale:1 opens a 640x480 window, -aspect shows
# the 80x25 screen at 4:3, the window carries the program's icon and the
# desktop entry's class, and a screenshot says where it went, in the title
# for a moment and on the terminal.
# Arguments: the pelda binary and the build directory.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  for program in Xvfb xdotool xprop import convert openbox; do
    command -v "$program" >/dev/null || { echo "missing $program (scripts/install-deps.sh installs it)"; exit 1; }
  done
  inputs=("$(realpath "$1")" "$(realpath "$2")/samples/pelda.001")
  for input in "${inputs[@]}"; do
    [ -e "$input" ] || { echo "missing $input (build the reader and the sample issue first)"; exit 1; }
  done
  source "$(dirname "$0")/lib/xvfb.sh"
  run_in_xvfb 1600x1200x24 bash "$0" --inside "${inputs[@]}"
fi

pelda=$2
source "$(dirname "$0")/lib/program_under_test.sh"
source "$(dirname "$0")/lib/window_cells.sh"

cp "$3" "$work/pelda.001"
cd "$work"
openbox --sm-disable >"$work/openbox.txt" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; cleanup' EXIT
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 20 wm_running || fail "openbox did not start"

cyan=00AAAA
yellow=FFFF55

start_reader() {
  LC_ALL=C "$pelda" pelda.001 -nomidas "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  wait_for 60 find_window || fail "no window titled Pelda with $*"
  WIDTH=0 HEIGHT=0
}

stop_reader() {
  xdotool keydown --window "$window" Escape
  sleep 0.3
  xdotool keyup --window "$window" Escape
  wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "Esc did not end the reader"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the reader ended with status $status"
  [ ! -s "$work/err" ] || fail "the reader wrote on standard error: $(cat "$work/err")"
}

window_is() {   # window_is WIDTH HEIGHT
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) || return 1
  eval "$geometry"
  [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ]
}

# The contents screen, whole: its corners (the status line's both ends, the
# title at the top) and black just outside the frame where there is room.
contents_whole() {   # contents_whole LABEL
  local checks=("corner 29 0 $cyan" "corner 29 79 $cyan" "centre 29 79 !000000" "centre 0 34 $yellow")
  [ "$top" -gt 0 ] && checks+=("corner -1 40 000000")
  [ "$left" -gt 0 ] && checks+=("corner 15 -1 000000")
  screen "$1" "${checks[@]}"
}

alt_enter() {
  xdotool keydown --window "$window" alt
  xdotool key --window "$window" Return
  xdotool keyup --window "$window" alt
}

# A window of one scale, then full screen and back.
start_reader -scale:1
wait_for 10 window_is 640 480 || fail "-scale:1 gave a ${WIDTH}x${HEIGHT} window"
measure_window
contents_whole windowed
xprop -id "$window" WM_CLASS | grep -q '"io.github.pelda_reader.pelda"' ||
  fail "the window's class is not the desktop entry's: $(xprop -id "$window" WM_CLASS)"
has_icon() { xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (64 x 64)'; }
wait_for 10 has_icon || fail "the window has no 64x64 icon"

alt_enter
wait_for 10 window_is 1600 1200 || fail "Alt+Enter gave ${WIDTH}x${HEIGHT}, not the whole screen"
measure_window
[ "$scale" -eq 2 ] && [ "$left" -eq 160 ] && [ "$top" -eq 120 ] || fail "full screen at scale $scale, $left,$top"
contents_whole fullscreen
alt_enter
wait_for 10 window_is 640 480 || fail "Alt+Enter again gave ${WIDTH}x${HEIGHT}, not the window"
measure_window
contents_whole windowed_again

# A screenshot: the file, a line on the terminal, the title for a moment.
xdotool key --window "$window" ctrl+p
shot=$work/pelda-0001.png
titled() { [ "$(xdotool getwindowname "$window")" = "Pelda - snimek ulozen do $shot" ]; }
wait_for 10 titled || fail "the title does not tell the screenshot: $(xdotool getwindowname "$window")"
[ -f "$shot" ] || fail "no $shot"
grep -aq "Snimek obrazovky: $shot\$" "$work/out" || fail "the terminal does not tell the screenshot"
plain_title() { [ "$(xdotool getwindowname "$window")" = Pelda ]; }
wait_for 15 plain_title || fail "the title keeps the notice"
stop_reader

# Starting in full screen.
start_reader -fullscreen
wait_for 10 window_is 1600 1200 || fail "-fullscreen gave a ${WIDTH}x${HEIGHT} window"
measure_window
contents_whole started_fullscreen
stop_reader

# 80x25 (400 lines) at 4:3: as tall as 480 lines would be, so the status
# line reaches the bottom of a 1280x960 window.
start_reader -aspect -stdvga -scale:2
wait_for 10 window_is 1280 960 || fail "-scale:2 gave a ${WIDTH}x${HEIGHT} window"
measure_window 400 480
[ "$scale" -eq 2 ] && [ "$top" -eq 0 ] || fail "the 4:3 frame lands at scale $scale, top $top"
screen aspect "corner 24 0 $cyan" "corner 24 79 $cyan" "centre 0 34 $yellow"
bottom=$(convert "$work/aspect.png" -format "%[hex:p{4,959}]" info:)
[ "$bottom" = "$cyan" ] || fail "the bottom row of the window is $bottom, not the status line"
stop_reader
echo "full screen check passed"
