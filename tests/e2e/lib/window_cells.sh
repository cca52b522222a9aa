# Sourced by the checks of the reader's real window (after
# program_under_test.sh): finding the window, where the frame lies in it,
# the pixel of a text cell, and screenshots compared cell by cell with the
# colours expected.

# The window as the user sees it. SDL may put up a window and replace it
# while it sets up drawing, so only a mapped one counts, and only once it
# is still the same a moment later.
find_window() {
  local first
  first=$(xdotool search --onlyvisible --name '^Pelda$' 2>/dev/null | head -n 1)
  [ -n "$first" ] || return 1
  sleep 0.5
  window=$(xdotool search --onlyvisible --name '^Pelda$' 2>/dev/null | head -n 1)
  [ "$window" = "$first" ]
}

# measure_window [FRAME_HEIGHT [SHOWN_HEIGHT]]: the window's size (WIDTH,
# HEIGHT) and where a 640-pixel-wide frame of FRAME_HEIGHT lines (480 by
# default) lands in it, shown SHOWN_HEIGHT tall: the largest whole multiple
# (scale) that fits, centred (left, top).
measure_window() {
  frame_h=${1:-480} shown_h=${2:-${1:-480}}
  eval "$(xdotool getwindowgeometry --shell "$window")"
  scale=$(( WIDTH / 640 < HEIGHT / shown_h ? WIDTH / 640 : HEIGHT / shown_h ))
  [ "$scale" -ge 1 ] || fail "window ${WIDTH}x${HEIGHT} is smaller than the frame"
  left=$(( (WIDTH - 640 * scale) / 2 )) top=$(( (HEIGHT - shown_h * scale) / 2 ))
}

# Pixel of a cell, relative to the window: its top left corner (the
# background of every glyph of the font) or its centre. A frame shown taller
# than it is has its rows start between pixels; the corner is the first
# whole pixel of the row.
corner_x() { echo $(( left + $2 * 8 * scale )); }
corner_y() { echo $(( top + ($1 * 16 * shown_h * scale + frame_h - 1) / frame_h )); }
centre_x() { echo $(( left + ($2 * 8 + 4) * scale )); }
centre_y() { echo $(( top + ($1 * 16 + 8) * shown_h * scale / frame_h )); }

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
    # A capture never holds the display for long: one that does is stopped
    # and tried again.
    timeout 20 import -window "$window" "$image" || { sleep 0.5; continue; }
    why=$(check "$image" "$@") && return 0
    sleep 0.5
  done
  fail "$label: $why"
}
