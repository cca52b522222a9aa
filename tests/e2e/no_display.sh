#!/usr/bin/env bash
# A terminal without a display, and libraries that fail: without a display
# the reader says so at once (its own line and one in English naming DISPLAY
# and PELDA_VIDEO=headless) and ends with a non-zero status instead of
# running unseen; -export and -htmlall need no display at all; and what the
# libraries under the window and the sound say on standard error never
# reaches the terminal: a sound driver that fails (ALSA without a card) is
# told in one line of ours, with its reason.
# Arguments: the pelda binary and the build directory.
set -euo pipefail

pelda=$(realpath "$1")
build_dir=$(realpath "$2")
source "$(dirname "$0")/lib/program_under_test.sh"

# A copy of the program of its own, so that pelda.cfg stays in this folder.
cp "$pelda" "$work/pelda"
cp "$build_dir/samples/pelda.001" "$build_dir/samples/tune1.mod" "$build_dir/samples/tune2.mod" \
  "$build_dir/samples/pelda.lst" "$work/"
cd "$work"

# No display at all: the variables a desktop sets are gone, and so is the
# runtime folder, whose absence display libraries like to mention.
without_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u PELDA_VIDEO -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR)

# run COMMAND...: a run of the reader, guarded against a hang; its status
# goes to last_status, its output to out and err.
run() {
  local status=0
  timeout 30 "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -ne 124 ] || fail "$* did not end"
  last_status=$status
  [ ! -s "$work/err" ] || fail "$* wrote on standard error: $(head -n 3 "$work/err")"
}

for music in -nomidas pelda.lst; do
  run "${without_display[@]}" ./pelda pelda.001 "$music"
  [ "$last_status" -ne 0 ] || fail "no display ended with status 0 ($music)"
  grep -aq 'Chyba: Neni zadny displej, okno nelze otevrit !' out || fail "no message of ours ($music)"
  grep -aq '^ .* No display: set DISPLAY (or WAYLAND_DISPLAY), or run without a window with PELDA_VIDEO=headless\.$' out ||
    fail "no English line naming DISPLAY and PELDA_VIDEO=headless ($music)"
  [ ! -e pelda.cfg ] || fail "the sound set-up ran without a display"
done

# A display that is named but does not open is named in the message.
run "${without_display[@]}" DISPLAY=:97 ./pelda pelda.001 -nomidas
[ "$last_status" -ne 0 ] || fail "a dead display ended with status 0"
grep -aq 'No display (DISPLAY=:97 does not open)' out || fail "the dead display is not named"

# Batch work needs no display, whether none is named or a dead one.
for display in none :97; do
  for mode in -export -htmlall; do
    rm -rf "$work/batch" && mkdir "$work/batch" && cd "$work/batch"
    if [ "$display" = none ]; then
      run "${without_display[@]}" ../pelda ../pelda.001 "$mode"
    else
      run "${without_display[@]}" DISPLAY="$display" ../pelda ../pelda.001 "$mode"
    fi
    cd "$work"
    [ "$last_status" -eq 0 ] || fail "$mode without a display ($display) ended with $last_status"
    [ -n "$(ls batch)" ] || fail "$mode without a display ($display) wrote nothing"
  done
done

# Sound through ALSA with a configuration that names no card, as on a
# machine without one: ALSA's own lines stay off the terminal, ours tells
# the reason, and the reader plays on silently. The first start answers the
# sound set-up.
: >empty-alsa.conf
printf 'frames 30\npress Enter\nframes 120\n' >script.txt
run env PELDA_VIDEO=headless PELDA_SCRIPT=script.txt SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$work/empty-alsa.conf" \
  ./pelda pelda.001 pelda.lst
[ "$last_status" -eq 0 ] || fail "the reader with a failing sound driver ended with $last_status"
! grep -aq 'ALSA lib' out || fail "ALSA's own lines reached the terminal"
grep -aq 'Zvuk nefunguje (.*[Aa][Ll][Ss][Aa].*), hraju potichu$' out || fail "no line of ours with the reason: $(cat out)"
grep -aq 'Nahravam modul: tune1.mod' out || fail "the music did not start"
echo "no-display and quiet-terminal check passed"
