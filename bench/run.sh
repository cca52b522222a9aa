#!/usr/bin/env bash
# Runs every benchmark of bench/ (niced, one after another) and prints the
# machine's load before and after each, since other work on the machine
# moves the times; the ratios, taken from medians of passes timed in turn
# with the peer, move far less. With --window it also runs window_idle.sh
# (three minutes and more under Xvfb).
#
# Usage: bench/run.sh [--window] [BUILD_DIR]   (BUILD_DIR defaults to build-dev/)
set -euo pipefail

window=
if [ "${1:-}" = --window ]; then window=1; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-dev}" && pwd)

for bench in "$build"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")   load: $(cut -d' ' -f1-3 /proc/loadavg)"
  nice -n 10 "$bench" --benchmark_counters_tabular=false 2>/dev/null | grep -v '^\*\*\*WARNING'
done
echo "== load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$window" ]; then
  echo "== window_idle.sh"
  nice -n 10 "$here/window_idle.sh" "$build"
fi
