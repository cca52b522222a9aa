#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (warnings as errors), runs every test, then runs each fuzz target briefly.
# Set PELDA_FUZZ_SECONDS=0 to skip fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds=${PELDA_FUZZ_SECONDS:-10}

cmake --preset asan >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

if [ "$fuzz_seconds" -gt 0 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build build-fuzz -j "$jobs"
  for target in build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=fuzz/corpus/$name
    work=$(mktemp -d)
    echo "fuzzing $name for ${fuzz_seconds}s"
    seeds=()
    [ -d "$corpus" ] && seeds=("$corpus")
    (cd "$work" && "$OLDPWD/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
        -print_final_stats=0 "$work" "${seeds[@]/#/$OLDPWD/}" >"$work/log" 2>&1) || {
      tail -n 60 "$work/log"
      echo "fuzz target $name failed"
      exit 1
    }
    rm -rf "$work"
  done
fi
echo "all tests passed"
