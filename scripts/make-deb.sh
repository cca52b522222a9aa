#!/usr/bin/env bash
# Builds the Debian package: a release build installed under /usr, packed by
# CPack with its library dependencies from dpkg-shlibdeps, then checked by
# lintian. The package is left in build-package/.
# PELDA_JOBS sets the number of parallel build jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

export CMAKE_BUILD_PARALLEL_LEVEL=${PELDA_JOBS:-$(nproc)}
cmake --workflow --preset package
deb=$(ls -t build-package/pelda_*.deb | head -n 1)
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb"
fi
echo "$deb"
