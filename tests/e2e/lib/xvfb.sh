# Sourced by the end-to-end checks that need an X display: start_xvfb starts
# an Xvfb of their own and sets DISPLAY. Xvfb picks a free display number
# itself (-displayfd), so checks running at the same time never race for
# one, as they can with xvfb-run -a. The server is stopped on exit.
xvfb_pid=
stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

start_xvfb() {   # start_xvfb [SCREEN], e.g. 1600x1200x24
  local dir; dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 "${1:-1600x1200x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
  xvfb_pid=$!
  for _ in $(seq 300); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start:"; cat "$dir/log"; rm -rf "$dir"; return 1
  fi
  export DISPLAY=:$(head -n 1 "$dir/display")
  rm -rf "$dir"
}

# run_in_xvfb SCREEN COMMAND...: COMMAND with an Xvfb of its own, ending with
# its status; the server goes when it ends.
run_in_xvfb() {
  local screen=$1; shift
  start_xvfb "$screen" || exit 1
  trap stop_xvfb EXIT
  local status=0
  "$@" || status=$?
  exit "$status"
}
