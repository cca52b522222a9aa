# Sourced by the end-to-end checks that run a program in the background under
# Xvfb: a work folder removed at the end, the program stopped if it is still
# running, failures that show what the program printed, and patient waits.
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out" "$work/err" 2>/dev/null || true
  exit 1
}

wait_for() {   # wait_for SECONDS COMMAND...
  local tries=$(( $1 * 10 )); shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
