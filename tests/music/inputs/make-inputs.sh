#!/usr/bin/env bash
# Makes the modules the music tests play, with our own module writer.
# Usage: make-inputs.sh PATH/TO/make-module
set -euo pipefail
cd "$(dirname "$0")"
make_module=${1:?path of the make-module program}
"$make_module" --short 16 short.mod          # 16 rows of about 10 ms, then the song starts over
"$make_module" --short 16 --loop loop.mod    # the same with rows 0..7 looped three times (E60/E62)
