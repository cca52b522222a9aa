#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Pelda needs.
# Does nothing when all of them are present. With the word "reader" it
# installs only what building and running the reader needs (the README's
# first command), leaving out the test tools, the browser and emscripten.
set -euo pipefail

reader_packages=(
  build-essential cmake pkg-config python3 python3-fonttools python3-brotli
  libsdl2-dev libopenmpt-dev zlib1g-dev libjpeg62-turbo-dev
)
packages=(
  "${reader_packages[@]}" clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libgif-dev
  xvfb xauth xdotool x11-apps x11-utils openbox imagemagick netpbm libjpeg-turbo-progs giflib-tools tidy
  console-setup-linux
  dpkg-dev lintian desktop-file-utils appstream shared-mime-info libglib2.0-bin man-db
  chromium emscripten
)
reader_only=false
[ "${1:-}" = reader ] && reader_only=true && packages=("${reader_packages[@]}")
# Node.js and npm drive Chromium in the browser checks and run the web
# edition's node runner; a machine that has them from elsewhere keeps its own.
if ! $reader_only && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser checks' npm packages, exactly as the lock file names them;
# again only when the lock file changed since the last install.
$reader_only && exit 0
browser=$(cd "$(dirname "$0")/../tests/browser" && pwd)
if [ ! -f "$browser/node_modules/.package-lock.json" ] ||
   ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.pelda-installed-lock"; then
  echo "Installing the npm packages of tests/browser"
  (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$browser/package-lock.json" "$browser/node_modules/.pelda-installed-lock"
fi
