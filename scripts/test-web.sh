#!/usr/bin/env bash
# The web edition's tests: builds it (scripts/build-web.sh; the libraries
# are kept in build-web/deps after the first time), then runs tests/web/ with
# node's test runner: the node runner against the desktop program on the
# sample issue and the issue of tests, and the page in Debian's Chromium.
#
# The desktop program compared with is PELDA_NATIVE, or build-asan/pelda
# when scripts/test.sh has built it, or a release build in build-web/host.
# PELDA_JOBS sets the number of parallel build jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${PELDA_JOBS:-$(nproc)}

# The desktop build whose program is compared with and whose tools pack the
# issues: the one scripts/test.sh made, or a release build of our own.
if [ -x build-asan/pelda ]; then
  export PELDA_NATIVE_BUILD=$PWD/build-asan
else
  cmake -S . -B build-web/host -DCMAKE_BUILD_TYPE=Release -DPELDA_TESTS=OFF -DPELDA_BENCH=OFF >/dev/null
  cmake --build build-web/host --target pelda -j "$jobs" >/dev/null
  export PELDA_NATIVE_BUILD=$PWD/build-web/host
fi
native=${PELDA_NATIVE:-$PELDA_NATIVE_BUILD/pelda}

./scripts/build-web.sh -j "$jobs"

# The issues the node runner reads: the sample with its music, and the
# issue of tests packed by the desktop build's tools.
issues=build-web/test-issues
rm -rf "$issues"
mkdir -p "$issues"
cp build-web/pelda.001 build-web/pelda.lst build-web/tune1.mod build-web/tune2.mod "$issues/"
cmake --build "$PELDA_NATIVE_BUILD" --target pelda-pack -j "$jobs" >/dev/null
bash tests/site/make-test-issue.sh "$PELDA_NATIVE_BUILD" "$issues/pelda.077"

PELDA_NATIVE=$native PELDA_WEB=$PWD/build-web PELDA_ISSUES=$PWD/$issues \
  node --test tests/web/
