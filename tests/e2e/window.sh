#!/usr/bin/env bash
# The real window under Xvfb: pelda-window-check shows a known text screen
# (every cell a full block in colour (row * 3 + column) % 16); a screenshot
# of the X display must show those exact colours at the cells' centres, at
# the window's whole-multiple scale, also after a resize, with black around
# the frame; and Esc must end the program the orderly way. Scrolled (the
# X server moves what the window shows, and only the lines that scrolled in
# are sent), the window must show the scrolled screen, also when part of it
# was off the screen while it scrolled (nothing there to move).
# Arguments: the pelda binary (unused here) and the build directory.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  build_dir=$2
  tool=$build_dir/tools/pelda-window-check
  [ -x "$tool" ] || { echo "missing $tool"; exit 1; }
  for program in Xvfb xdotool import convert; do
    command -v "$program" >/dev/null || { echo "missing $program (scripts/install-deps.sh installs it)"; exit 1; }
  done
  source "$(dirname "$0")/lib/xvfb.sh"
  start_xvfb 1600x1200x24
  trap stop_xvfb EXIT
  status=0
  bash "$0" --inside "$tool" || status=$?
  exit "$status"
fi

tool=$2
source "$(dirname "$0")/lib/program_under_test.sh"

# The sixteen text colours of the BIOS palette, as the window shows them.
colors=(000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA
        555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF)

# What the screen shows: text row shown_from + r on screen row r above the
# split row, text row r - split_row from there on; rows from visible_rows
# on are off the X screen and not checked.
shown_from=0 split_row=30 visible_rows=30
expected_color() {   # expected_color ROW COLUMN
  local text_row=$(( $1 < split_row ? shown_from + $1 : $1 - split_row ))
  echo "${colors[$(( (text_row * 3 + $2) % 16 ))]}"
}

# Checks the cells at the window's client area, given its geometry. All the
# points go to ImageMagick in one call.
check_cells() {   # check_cells LABEL X Y WIDTH HEIGHT EXPECTED_SCALE
  local label=$1 x=$2 y=$3 width=$4 height=$5 expected_scale=$6
  local scale_x=$(( width / 640 )) scale_y=$(( height / 480 ))
  local scale=$(( scale_x < scale_y ? scale_x : scale_y ))
  [ "$scale" -eq "$expected_scale" ] || fail "$label: window ${width}x${height} gives scale $scale, not $expected_scale"
  local left=$(( x + (width - 640 * scale) / 2 )) top=$(( y + (height - 480 * scale) / 2 ))
  local shot=$work/$label.png
  import -window root "$shot"
  local row column px py format="" wanted=() places=()
  for cell in "0 0" "0 79" "29 0" "29 79" "12 34" "5 6" "17 61" "2 1" "28 7" "9 50"; do
    read -r row column <<<"$cell"
    [ "$row" -lt "$visible_rows" ] || continue
    # The centre of the cell and points one pixel inside its corners.
    for dx in 1 4 7; do
      for dy in 1 8 15; do
        px=$(( left + (column * 8 + dx) * scale )); py=$(( top + (row * 16 + dy) * scale ))
        format+="%[hex:p{$px,$py}] "
        wanted+=("$(expected_color "$row" "$column")")
        places+=("cell $row,$column at $px,$py")
      done
    done
  done
  # Outside the frame the letterbox is black.
  if [ "$top" -gt "$y" ]; then
    format+="%[hex:p{$(( x + width / 2 )),$(( top - 1 ))}] "; wanted+=(000000); places+=("letterbox above")
  fi
  if [ "$left" -gt "$x" ]; then
    format+="%[hex:p{$(( left - 1 )),$(( y + height / 2 ))}] "; wanted+=(000000); places+=("letterbox left")
  fi
  local got
  read -r -a got <<<"$(convert "$shot" -format "$format" info:)"
  for i in "${!wanted[@]}"; do
    [ "${got[$i]:-none}" = "${wanted[$i]}" ] || fail "$label: ${places[$i]} is ${got[$i]:-none}, not ${wanted[$i]}"
  done
}

"$tool" >"$work/out" 2>"$work/err" &
pid=$!
wait_for 60 grep -q ready "$work/out" || fail "the window never showed"
window=$(xdotool search --sync --name '^Pelda$' | head -n 1)
[ -n "$window" ] || fail "no window titled Pelda"
sleep 0.3

eval "$(xdotool getwindowgeometry --shell "$window")"
check_cells window "$X" "$Y" "$WIDTH" "$HEIGHT" 2

# On a 1600x1200 screen the window opens at twice the frame's size. Resized
# smaller, it shows the frame at the largest whole multiple that fits,
# centred on black (an X server without a window manager cannot show
# full screen, so Alt+Enter is checked by the headless tests).
xdotool windowmove --sync "$window" 0 0
xdotool windowsize --sync "$window" 700 500
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 700 ] && [ "$HEIGHT" -eq 500 ] || fail "the window was not resized: ${WIDTH}x${HEIGHT}"
check_cells resized "$X" "$Y" "$WIDTH" "$HEIGHT" 1

end_with_esc() {
  xdotool mousemove --window "$window" 20 20
  xdotool windowfocus --sync "$window"
  xdotool key Escape
  wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "Esc did not end the program"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
  grep -q '^closed orderly' "$work/out" || fail "the program did not end the orderly way"
}
end_with_esc

# scroll_check LABEL WINDOW_Y: the window at (0, WINDOW_Y) scrolls.
scroll_check() {
  local label=$1 window_y=$2
  "$tool" --scroll >"$work/out" 2>"$work/err" &
  pid=$!
  wait_for 60 grep -q ready "$work/out" || fail "$label: the window never showed"
  window=$(xdotool search --sync --name '^Pelda$' | head -n 1)
  xdotool windowmove --sync "$window" 0 "$window_y"
  sleep 0.3
  xdotool mousemove --window "$window" 20 20
  xdotool windowfocus --sync "$window"
  xdotool key space
  wait_for 60 grep -q scrolled "$work/out" || fail "$label: the screen did not scroll"
  sleep 0.3
  shown_from=35 split_row=29 visible_rows=$(( (1200 - window_y) / 32 ))
  eval "$(xdotool getwindowgeometry --shell "$window")"
  check_cells "$label" "$X" "$Y" "$WIDTH" "$HEIGHT" 2
  end_with_esc
}
scroll_check scrolled 0
# The lower part of the window is off the screen: what scrolls up from
# there was never on the screen to be moved, and is drawn again.
scroll_check "scrolled from off the screen" 700
echo "window check passed"
