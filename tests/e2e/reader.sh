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

cp "$3" "$work/pelda.001"
cd "$work"
LC_ALL=C "$pelda" pelda.001 -nomidas >"$work/out" 2>"$work/err" &
pid=$!
find_window() { window=$(xdotool search --name '^Pelda$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_for 60 find_window || fail "no window titled Pelda"
eval "$(xdotool getwindowgeometry --shell "$window")"
scale=$(( WIDTH / 640 < HEIGHT / 480 ? WIDTH / 640 : HEIGHT / 480 ))
[ "$scale" -ge 1 ] || fail "window ${WIDTH}x${HEIGHT} is smaller than the frame"
left=$(( (WIDTH - 640 * scale) / 2 )) top=$(( (HEIGHT - 480 * scale) / 2 ))

# Pixel of a cell, relative to the window: its top left corner (the
# background of every glyph of the font) or its centre.
corner_x() { echo $(( left + $2 * 8 * scale )); }
corner_y() { echo $(( top + $1 * 16 * scale )); }
centre_x() { echo $(( left + ($2 * 8 + 4) * scale )); }
centre_y() { echo $(( top + ($1 * 16 + 8) * scale )); }

# check IMAGE "KIND ROW COLUMN EXPECT"...: KIND is corner or centre; EXPECT a
# colour in hex, "button" for the pulsing dark red of buttons, or "!" and a
# colour it must not be. Prints the first mismatch and fails.
check() {
  local image=$1; shift
  local format="" checks=() kind row column expect
  for check in "$@"; do
    read -r kind row column expect <<<"$check"
    format+="%[hex:p{$("${kind}_x" "$row" "$column"),$("${kind}_y" "$row" "$column")}] "
    checks+=("$check")
  done
  local got
  read -r -a got <<<"$(convert "$image" -format "$format" info:)"
  for i in "${!checks[@]}"; do
    read -r kind row column expect <<<"${checks[$i]}"
    local colour=${got[$i]:-none} ok=1
    case $expect in
      button)
        # Colour 5 pulses through red 20..40 of 63: 0x50..0xA2 in 8 bits.
        [[ $colour =~ ^([0-9A-F]{2})0000$ ]] && (( 16#${BASH_REMATCH[1]} >= 0x50 && 16#${BASH_REMATCH[1]} <= 0xA2 )) || ok=0 ;;
      !*) [ "$colour" != "${expect#!}" ] || ok=0 ;;
      *) [ "$colour" = "$expect" ] || ok=0 ;;
    esac
    [ "$ok" -eq 1 ] || { echo "cell $row,$column ($kind) is $colour, not $expect"; return 1; }
  done
}

# screen LABEL CHECKS...: screenshots of the window until it shows the
# expected screen; the fades and scrolls take their frames, so a busy
# machine only makes this take longer.
screen() {
  local label=$1; shift
  local image=$work/$label.png why=""
  for _ in $(seq 40); do
    import -window "$window" "$image"
    why=$(check "$image" "$@") && return 0
    sleep 0.5
  done
  fail "$label: $why"
}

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
