#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (warnings as errors), runs every test, then runs each fuzz target briefly,
# then builds and tests the web edition (scripts/test-web.sh).
# Set PELDA_FUZZ_SECONDS=0 to skip fuzzing, PELDA_JOBS to the number of
# parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${PELDA_JOBS:-$(nproc)}
fuzz_seconds=${PELDA_FUZZ_SECONDS:-10}

cmake --preset asan >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

if [ "$fuzz_seconds" -gt 0 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build build-fuzz -j "$jobs"
  # Inputs found in this short run are thrown away with the work directory;
  # a crash file and the log of a failing target stay in build-fuzz/.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  failures=$PWD/build-fuzz/fuzz-failures
  mkdir -p "$failures"
  for target in "$PWD"/build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    echo "fuzzing $name for ${fuzz_seconds}s"
    mkdir -p "$work/$name/corpus"
    dict=()
    [ -f "fuzz/$name.dict" ] && dict=(-dict="$PWD/fuzz/$name.dict")
    # Some parsers write beside themselves (pngextra.tmp): run in the work directory.
    (cd "$work/$name" && "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=30 \
        -print_final_stats=0 -artifact_prefix="$failures/$name-" "${dict[@]}" corpus "$OLDPWD/fuzz/corpus/$name" \
        >"$work/log" 2>&1) || {
      cp "$work/log" "$failures/$name.log"
      tail -n 60 "$work/log"
      echo "fuzz target $name failed; crash file and log in $failures/"
      exit 1
    }
  done
fi

# The web edition: built with Debian's emscripten, compared with the
# program just built, and its page driven in Chromium.
PELDA_JOBS=$jobs ./scripts/test-web.sh
echo "all tests passed"
