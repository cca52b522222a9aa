#!/usr/bin/env bash
# Builds the web edition of Pelda into build-web/: the page (pelda.html), its
# script and WebAssembly, the node runner (pelda-node.js), and the sample
# issue with its modules.
#
# Everything comes from the distribution: the compiler is Debian's emscripten
# package, and zlib, libjpeg-turbo, libopenmpt and SDL2 (for its Web Audio
# output only) are built for WebAssembly from Debian's source packages. The
# sources are fetched with apt-get through an apt configuration of this
# script's own under build-web/deps/apt (a deb-src twin of the machine's
# Debian entries); the machine's package sources are never changed. Each
# built library is kept under build-web/deps, keyed by its source version,
# the compiler's version and this script's recipe, so a second run only
# builds Pelda again.
#
#   scripts/build-web.sh [-j N] [--refresh-sources] [--deps-only]
#
#   -j N               parallel jobs (default: the number of cores)
#   --refresh-sources  read the distribution's source lists again
#   --deps-only        build the libraries and stop
#
# PELDA_WEB_OUT names another output directory; PELDA_NATIVE_BUILD a desktop
# build directory whose tools make the sample issue (default: a release
# build of them in build-web/host).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
out=${PELDA_WEB_OUT:-$repo/build-web}
jobs=$(nproc)
refresh_sources=0
deps_only=0

while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --refresh-sources) refresh_sources=1; shift ;;
    --deps-only) deps_only=1; shift ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-web.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

# Bump when a recipe below changes what it builds: every cached library is
# then built again.
recipe=2

deps=$out/deps
mkdir -p "$out" "$deps"
out=$(cd "$out" && pwd)
deps=$out/deps

say() { printf '== %s\n' "$*"; }
die() { printf 'build-web.sh: %s\n' "$*" >&2; exit 1; }

# --- tools ------------------------------------------------------------------

for tool in emcc emar emcmake dpkg-source apt-get node cmake; do
  command -v "$tool" >/dev/null || die "$tool is missing; run scripts/install-deps.sh --web"
done

# Debian's emscripten runs fastest with the system python (its default shim
# costs seconds a call), finds acorn through NODE_PATH, and its tools break
# on node's own fetch.
export EMSDK_PYTHON=/usr/bin/python3
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
case "$(node --version)" in
  v1[0-7].*) ;;
  *) export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}" ;;
esac

em_version=$(emcc --version | sed -n '1s/.* \([0-9][0-9.]*\).*/\1/p')
[ -n "$em_version" ] || die "cannot read emcc's version"

# --- the private apt configuration ------------------------------------------

apt_dir=$deps/apt
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=$(id -un)"
)

# The machine's Debian entries (those of its own release and that release's
# updates), turned into source entries. Other vendors' entries are left out.
write_private_sources() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || die "cannot tell the distribution's release from /etc/os-release"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v rel="$codename" '
      $1 == "deb" {
        i = 2
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        suite = $(i + 1)
        if (suite == rel || index(suite, rel "-") == 1) { $1 = "deb-src"; print }
      }' "$file" >>"$apt_dir/sources.list"
  done
  : >"$apt_dir/sources.list.d/debian-src.sources"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v rel="$codename" '
      function flush() {
        if (n > 0 && deb && suited && enabled) {
          for (k = 1; k <= n; k++) print lines[k]
          print ""
        }
        n = 0; deb = 0; suited = 0; enabled = 1
      }
      BEGIN { n = 0; deb = 0; suited = 0; enabled = 1 }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ {
        for (k = 2; k <= NF; k++) if ($k == "deb") deb = 1
        lines[++n] = "Types: deb-src"; next
      }
      /^Suites:/ {
        for (k = 2; k <= NF; k++) if ($k == rel || index($k, rel "-") == 1) suited = 1
      }
      /^Enabled:/ { if ($2 == "no") enabled = 0 }
      /^Architectures:/ { next }
      { lines[++n] = $0 }
      END { flush() }' "$file" >>"$apt_dir/sources.list.d/debian-src.sources"
  done
  if ! grep -q . "$apt_dir/sources.list" "$apt_dir/sources.list.d/debian-src.sources"; then
    die "no Debian entry for release $codename in the machine's apt sources"
  fi
}

refresh_lists() {
  write_private_sources
  say "reading the distribution's source lists"
  apt-get "${apt_opts[@]}" -qq update || die "apt-get update of the private source lists failed"
  touch "$apt_dir/lists/.stamp"
  # Newer versions may be offered now.
  rm -f "$deps"/src/*.version
}

if [ "$refresh_sources" = 1 ] || [ ! -f "$apt_dir/lists/.stamp" ]; then
  refresh_lists
fi

# Every version of a source package the lists offer, newest first (in
# dpkg's order).
source_versions() {
  local sorted=() v placed i
  while read -r v; do
    placed=0
    for i in "${!sorted[@]}"; do
      if dpkg --compare-versions "$v" gt "${sorted[$i]}"; then
        sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
        placed=1
        break
      fi
    done
    [ "$placed" = 1 ] || sorted+=("$v")
  done < <(apt-cache "${apt_opts[@]}" showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# A version as a directory name: make cannot take the colon of an epoch.
path_safe() {
  printf '%s' "${1//:/_}"
}

# The source tree of a package, unpacked under deps/src. Takes the newest
# version whose files the archive serves (a security update's files are not
# on every mirror), and keeps to it until the lists are read again. Prints
# the version used on the first line, the tree on the second.
fetch_source() {
  local package=$1 version tree dsc
  local remembered=$deps/src/$package.version
  mkdir -p "$deps/src"
  if [ -f "$remembered" ]; then
    version=$(cat "$remembered")
    tree=$deps/src/$package-$(path_safe "$version")
    if [ -f "$tree/.unpacked" ]; then
      printf '%s\n%s\n' "$version" "$tree"
      return
    fi
  fi
  local versions
  versions=$(source_versions "$package")
  [ -n "$versions" ] || die "no source package $package in the distribution's lists"
  for version in $versions; do
    tree=$deps/src/$package-$(path_safe "$version")
    if [ -f "$tree/.unpacked" ]; then
      printf '%s\n' "$version" >"$remembered"
      printf '%s\n%s\n' "$version" "$tree"
      return
    fi
    local download=$deps/src/download-$package
    rm -rf "$download"
    mkdir -p "$download"
    if (cd "$download" && apt-get "${apt_opts[@]}" -qq source --download-only "$package=$version" >/dev/null 2>&1); then
      dsc=$(ls "$download"/*.dsc)
      tree=$deps/src/$package-$(path_safe "$version")
      rm -rf "$tree"
      dpkg-source --no-check -x "$dsc" "$tree" >/dev/null 2>&1 || die "cannot unpack $dsc"
      rm -rf "$download"
      rm -f "$deps/src/${package}_"*
      touch "$tree/.unpacked"
      printf '%s\n' "$version" >"$remembered"
      printf '%s\n%s\n' "$version" "$tree"
      return
    fi
    rm -rf "$download"
    echo "build-web.sh: the archive does not serve $package $version, trying an older one" >&2
  done
  die "no version of $package could be fetched"
}

# --- the libraries -----------------------------------------------------------

dep_cflags=(-O2)

build_zlib() {
  local tree=$1 prefix=$2 work=$3
  local sources=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast
                 inflate inftrees trees uncompr zutil)
  local objects=() name
  mkdir -p "$work" "$prefix/include" "$prefix/lib"
  for name in "${sources[@]}"; do
    objects+=("$work/$name.o")
  done
  printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -I{} emcc "${dep_cflags[@]}" -DHAVE_UNISTD_H -c "$tree/{}.c" -o "$work/{}.o"
  emar rcs "$prefix/lib/libz.a" "${objects[@]}"
  cp "$tree/zlib.h" "$tree/zconf.h" "$prefix/include/"
}

build_libjpeg() {
  local tree=$1 prefix=$2 work=$3
  emcmake cmake -S "$tree" -B "$work" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="${dep_cflags[*]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node >"$work.log" 2>&1 ||
    { tail -n 30 "$work.log"; die "configuring libjpeg-turbo failed"; }
  cmake --build "$work" --target jpeg-static -j "$jobs" >>"$work.log" 2>&1 ||
    { tail -n 30 "$work.log"; die "building libjpeg-turbo failed"; }
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$work/libjpeg.a" "$prefix/lib/"
  cp "$work/jconfig.h" "$tree/jpeglib.h" "$tree/jmorecfg.h" "$tree/jerror.h" "$prefix/include/"
}

# libopenmpt's source package carries no build for this compiler; its
# library is a plain list of C++ files (named in Makefile.am), compiled one
# by one. It reports a file it cannot load by throwing inside itself, so it
# is built with exception catching.
build_libopenmpt() {
  local tree=$1 prefix=$2 work=$3 version=$4
  local files
  files=$(sed -n -E 's/^MPT_FILES_(COMMON|SOUNDBASE|SOUNDLIB|SOUNDDSP|SRC_OPENMPT) \+= (.*\.cpp)$/\2/p' "$tree/Makefile.am")
  files="$files libopenmpt/libopenmpt_c.cpp libopenmpt/libopenmpt_cxx.cpp libopenmpt/libopenmpt_ext_impl.cpp libopenmpt/libopenmpt_impl.cpp"
  mkdir -p "$work" "$prefix/include/libopenmpt" "$prefix/lib" "$prefix/lib/pkgconfig"
  local list=$work/files
  printf '%s\n' $files >"$list"
  [ "$(wc -l <"$list")" -gt 100 ] || die "libopenmpt's Makefile.am names too few sources"
  # The version facts its configure script would define.
  local facts=() name value
  while IFS=$'\t' read -r name value; do
    facts+=("-D$name=$value")
  done < <(sed -n -E 's/^AC_DEFINE\(\[(MPT_SVNURL|MPT_SVNVERSION|MPT_SVNDATE|MPT_PACKAGE)\], \[([^]]*)\].*/\1\t\2/p' "$tree/configure.ac")
  local flags=("${dep_cflags[@]}" -std=c++17 -sDISABLE_EXCEPTION_CATCHING=0 -DLIBOPENMPT_BUILD "${facts[@]}"
               -I"$tree/build/svn_version" -I"$tree" -I"$tree/src" -I"$tree/common")
  tr '\n' '\0' <"$list" |
    xargs -0 -P "$jobs" -I{} bash -c 'set -e; o="$1/$(echo "$2" | tr / _).o"; emcc "${@:4}" -c "$3/$2" -o "$o"' \
      _ "$work" {} "$tree" "${flags[@]}" ||
    die "compiling libopenmpt failed"
  rm -f "$prefix/lib/libopenmpt.a"
  emar rcs "$prefix/lib/libopenmpt.a" "$work"/*.o
  cp "$tree/libopenmpt/libopenmpt.h" "$tree/libopenmpt/libopenmpt_config.h" \
     "$tree/libopenmpt/libopenmpt_version.h" "$prefix/include/libopenmpt/"
  cat >"$prefix/lib/pkgconfig/libopenmpt.pc" <<EOF
prefix=$prefix
Name: libopenmpt
Description: Tracker module player library (built for WebAssembly)
Version: ${version%%-*}
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lopenmpt
EOF
}

# SDL2 only for its Web Audio output: no video, no threads, nothing else.
# Its configure step tries some three hundred small programs; compiling
# them without linking each into WebAssembly and JavaScript gives the same
# answers (checked for 2.26) in a third less time.
build_sdl2() {
  local tree=$1 prefix=$2 work=$3
  local off=(VIDEO RENDER JOYSTICK HAPTIC HIDAPI POWER SENSOR LOCALE FILESYSTEM LOADSO THREADS
             ATOMIC CPUINFO MISC DISKAUDIO OPENGL OPENGLES SHARED TEST)
  local options=() name
  for name in "${off[@]}"; do
    options+=("-DSDL_$name=OFF")
  done
  emcmake cmake -S "$tree" -B "$work" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS_RELEASE="${dep_cflags[*]}" -DSDL_STATIC=ON -DSDL_AUDIO=ON -DSDL_DUMMYAUDIO=ON \
    -DSDL_EVENTS=ON -DSDL_TIMERS=ON -DSDL_FILE=ON "${options[@]}" -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node \
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
    >"$work.log" 2>&1 || { tail -n 30 "$work.log"; die "configuring SDL2 failed"; }
  cmake --build "$work" -j "$jobs" >>"$work.log" 2>&1 || { tail -n 30 "$work.log"; die "building SDL2 failed"; }
  cmake --install "$work" >>"$work.log" 2>&1 || { tail -n 30 "$work.log"; die "installing SDL2 failed"; }
}

# Builds one library unless a build of the same source version, compiler
# and recipe is kept. Prints the prefix it is installed in. Bump a
# library's recipe number when its recipe changes what it builds.
dependency() {
  local package=$1 builder=$2 recipe=$3
  local fetched version tree
  fetched=$(fetch_source "$package")
  version=$(sed -n 1p <<<"$fetched")
  tree=$(sed -n 2p <<<"$fetched")
  local key
  key=$(path_safe "$version")+em$em_version+r$recipe
  local prefix=$deps/$package/$key
  if [ -f "$prefix/.built" ]; then
    say "$package $version (kept)" >&2
  else
    say "building $package $version" >&2
    rm -rf "$prefix" "$deps/work/$package"
    mkdir -p "$deps/work"
    local started=$SECONDS
    "$builder" "$tree" "$prefix" "$deps/work/$package" "$version" >&2
    touch "$prefix/.built"
    say "$package built in $((SECONDS - started)) s" >&2
    rm -rf "$deps/work/$package"
    # Builds of other versions are no longer used.
    find "$deps/$package" -mindepth 1 -maxdepth 1 -type d ! -name "$key" -exec rm -rf {} +
  fi
  printf '%s\n' "$prefix"
}

zlib_prefix=$(dependency zlib build_zlib 1)
jpeg_prefix=$(dependency libjpeg-turbo build_libjpeg 1)
openmpt_prefix=$(dependency libopenmpt build_libopenmpt 1)
sdl_prefix=$(dependency libsdl2 build_sdl2 2)

if [ "$deps_only" = 1 ]; then
  say "libraries ready under $deps"
  exit 0
fi

# --- the sample issue, from the native tools ----------------------------------

# A desktop build that has made the sample issue already can lend it
# (PELDA_NATIVE_BUILD); otherwise a release build of the tools makes it.
say "the sample issue"
host=${PELDA_NATIVE_BUILD:-$out/host}
if [ -z "${PELDA_NATIVE_BUILD:-}" ]; then
  cmake -S "$repo" -B "$host" -DCMAKE_BUILD_TYPE=Release -DPELDA_TESTS=OFF -DPELDA_BENCH=OFF >/dev/null
fi
cmake --build "$host" --target sample_issue -j "$jobs" >/dev/null

# --- Pelda -------------------------------------------------------------------

say "Pelda for WebAssembly"
wasm=$out/wasm
emcmake cmake -S "$repo" -B "$wasm" -DCMAKE_BUILD_TYPE=Release \
  -DPELDA_TESTS=OFF -DPELDA_BENCH=OFF \
  -DPELDA_WEB_PREFIXES="$zlib_prefix;$jpeg_prefix;$openmpt_prefix;$sdl_prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node >"$wasm.log" 2>&1 ||
  { tail -n 30 "$wasm.log"; die "configuring Pelda for WebAssembly failed"; }
cmake --build "$wasm" --target pelda_web -j "$jobs" ||
  die "building Pelda for WebAssembly failed"

cp "$wasm/web/pelda.js" "$wasm/web/pelda.wasm" "$out/"
cp "$repo"/web/pelda.html "$repo"/web/*.js "$out/"
cp "$host/samples/pelda.001" "$host/samples/tune1.mod" "$host/samples/tune2.mod" "$host/samples/pelda.lst" "$out/"

say "done: $out/pelda.html"
