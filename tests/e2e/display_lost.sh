#!/usr/bin/env bash
# The X server goes away under an open window: the reader must end (Xlib
# ends it with status 1) instead of waiting on the dead connection for ever.
# Arguments: the pelda binary and the build directory.
set -euo pipefail

pelda=$(realpath "$1")
issue=$(realpath "$2")/samples/pelda.001
for program in Xvfb xdotool; do
  command -v "$program" >/dev/null || { echo "missing $program (scripts/install-deps.sh installs it)"; exit 1; }
done
source "$(dirname "$0")/lib/xvfb.sh"
source "$(dirname "$0")/lib/program_under_test.sh"
trap 'stop_xvfb; cleanup' EXIT
start_xvfb 1600x1200x24

cp "$issue" "$work/pelda.001"
cd "$work"
"$pelda" pelda.001 -nomidas >"$work/out" 2>"$work/err" &
pid=$!
find_window() { xdotool search --name '^Pelda$' >/dev/null 2>&1; }
wait_for 60 find_window || fail "no window titled Pelda"

sleep 3   # the reader idles in its main loop
stop_xvfb
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 10 ended || fail "the reader still runs 10 s after its display went away"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -ne 0 ] || fail "the reader ended with status 0 without its display"
echo "ok: the reader ended with status $status when its display went away"
