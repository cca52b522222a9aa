#!/usr/bin/env bash
# The reader in a real window under Xvfb, driven by xdotool: the sample
# issue opens on its contents, a click follows the button to the long
# article, End scrolls to its end, the right button comes back, Esc quits
# and leaves the exit screen on the console. Each screen is checked at
# known cells of screenshots of the X display: the cyan status line, the
# dark red of buttons, the gauge's squares.
# Arguments: the pelda binary and the build directory.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  pelda=$(realpath "$1")
  issue=$(realpath "$2")/samples/pelda.001
  [ -x "$pelda" ] || { echo "missing $pelda"; exit 1; }
  [ -f "$issue" ] || { echo "missing $issue (the sample_issue target builds it)"; exit 1; }
  for program in Xvfb xdotool import convert; do
    command -v "$program" >/dev/null || { echo "missing $program (scripts/install-deps.sh installs it)"; exit 1; }
  done
  source "$(dirname "$0")/lib/xvfb.sh"
  start_xvfb 1600x1200x24
  trap stop_xvfb EXIT
  status=0
  bash "$0" --inside "$pelda" "$issue" || status=$?
  exit "$status"
fi

pelda=$2
source "$(dirname "$0")/lib/program_under_test.sh"
source "$(dirname "$0")/lib/window_cells.sh"

cp "$3" "$work/pelda.001"
cd "$work"
LC_ALL=C "$pelda" pelda.001 -nomidas >"$work/out" 2>"$work/err" &
pid=$!
wait_for 60 find_window || fail "no window titled Pelda"
measure_window

cyan=00AAAA
white=FFFFFF

# The contents: the status line in cyan, the first button (row 14) red, the
# gauge full (the article fits on one screen).
screen contents "corner 29 0 $cyan" "corner 29 79 $cyan" "corner 14 5 button" "corner 14 4 000000" \
  "centre 29 72 $white" "centre 0 34 FFFF55"

# press BUTTON: held long enough that a pass of the reader sees it, however
# busy the machine; the reader polls the buttons, it does not queue clicks.
press() {
  xdotool mousedown --window "$window" "$1"
  sleep 0.3
  xdotool mouseup --window "$window" "$1"
}

# The long article's button is on row 18. A screen that looks finished may
# still be fading in; give the reader a moment to start reading input.
sleep 1
xdotool mousemove --window "$window" "$(centre_x 18 10)" "$(centre_y 18 10)"
sleep 0.3
press 1
screen long_article "corner 0 34 button" "corner 0 30 000000" "centre 29 72 !$white" "corner 29 0 $cyan"

sleep 1
xdotool windowfocus --sync "$window" || true
xdotool keydown --window "$window" End
sleep 0.3
xdotool keyup --window "$window" End
screen long_article_end "corner 28 27 button" "centre 29 72 $white" "centre 29 68 $white" "corner 29 0 $cyan"

sleep 1
press 3
screen back "corner 14 5 button" "centre 0 34 FFFF55" "centre 29 72 $white"

sleep 1
xdotool keydown --window "$window" Escape
sleep 0.3
xdotool keyup --window "$window" Escape
wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "Esc did not end the program"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
tail -n 3 "$work/out" | grep -aq "Na shledanou" || fail "the exit screen was not the last output"
echo "reader check passed"
