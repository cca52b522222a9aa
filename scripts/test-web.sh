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

./scripts/build-web.sh -j "$jobs"

native=${PELDA_NATIVE:-}
if [ -z "$native" ]; then
  if [ -x build-asan/pelda ]; then
    native=$PWD/build-asan/pelda
  else
    cmake --build build-web/host --target pelda -j "$jobs" >/dev/null
    native=$PWD/build-web/host/pelda
  fi
fi

# The issues the node runner reads: the sample with its music, and the
# issue of tests packed by the desktop build's tools.
issues=build-web/test-issues
rm -rf "$issues"
mkdir -p "$issues"
cp build-web/pelda.001 build-web/pelda.lst build-web/tune1.mod build-web/tune2.mod "$issues/"
cmake --build build-web/host --target pelda-pack -j "$jobs" >/dev/null
bash tests/site/make-test-issue.sh build-web/host "$issues/pelda.077"

PELDA_NATIVE=$native PELDA_WEB=$PWD/build-web PELDA_ISSUES=$PWD/$issues \
  node --test --test-concurrency=1 tests/web/
