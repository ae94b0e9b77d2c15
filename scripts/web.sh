#!/usr/bin/env bash
# Builds the game for the browser: installs emscripten and chromium from Debian, takes the
# sources of SDL2, SDL2_mixer, SDL2_image, FreeType and SDL2_ttf from Debian's source packages
# (a deb-src entry made from this machine's own apt sources), builds them static for WebAssembly
# and then the game. The page, pondra-ludo.js, pondra-ludo.wasm and pondra-ludo.data (the
# templates and the font) land together in $PONDRA_WEB_DIR (default build-web/play), the folder
# that `pondra-server --web-root` serves at /play.
#   scripts/web.sh           set up, build what is missing, build the game
#   scripts/web.sh setup     only install packages and fetch the sources
#   scripts/web.sh deps      also build the browser libraries
# Nothing is downloaded from anywhere but the Debian archive; emcc's own ports are never used.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${PONDRA_WEB_BUILD:-$root/build-web}"
out="${PONDRA_WEB_DIR:-$work/play}"
jobs="${PONDRA_WEB_JOBS:-4}"
deps="$work/deps"
prefix="$deps/prefix"

# emcc's optimizer imports Debian's acorn; emcc itself must run on Debian's python.
export NODE_PATH=/usr/share/nodejs
export EMSDK_PYTHON=/usr/bin/python3

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

install_packages() {
  local missing=()
  for p in emscripten chromium dpkg-dev xz-utils fonts-dejavu-core; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "web: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# A deb-src twin of every deb entry this machine already uses, in a file of our own.
enable_sources() {
  local list=/etc/apt/sources.list.d/pondra-web-src.sources
  [ -f "$list" ] && return 0
  local made
  made="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -n 's/^Types:.*\bdeb\b.*/Types: deb-src/;p' "$f" >>"$made"
    echo >>"$made"
  done
  if [ -f /etc/apt/sources.list ]; then
    # one-line format: turn each "deb ..." line into a deb822 paragraph would need parsing; a
    # plain deb-src line in a .list file of our own does the same job
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/pondra-web-src.list >/dev/null || true
  fi
  $SUDO cp "$made" "$list"
  rm -f "$made"
  $SUDO apt-get update -qq
}

fetch_sources() {
  mkdir -p "$deps/src"
  cd "$deps/src"
  for pkg in libsdl2 libsdl2-mixer libsdl2-image freetype libsdl2-ttf; do
    ls "$pkg"_*.dsc >/dev/null 2>&1 || apt-get source --download-only "$pkg" >/dev/null 2>&1 ||
      { echo "web: cannot fetch the Debian source of $pkg" >&2; exit 1; }
  done
}

# unpack NAME: the upstream tarball of a Debian source package into $deps/src/NAME
unpack() {
  local pkg="$1" dir="$deps/src/$1"
  [ -d "$dir" ] && return 0
  mkdir -p "$dir"
  tar -xf "$(ls "$deps/src/$pkg"_*.orig.tar.* | head -1)" -C "$dir" --strip-components=1
}

# build NAME CMAKE-ARGS...: one static library into $prefix
build_dep() {
  local pkg="$1"
  shift
  [ -f "$deps/$pkg.done" ] && return 0
  unpack "$pkg"
  emcmake cmake -S "$deps/src/$pkg" -B "$deps/build/$pkg" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$deps/$pkg.log" 2>&1 || { tail -30 "$deps/$pkg.log"; exit 1; }
  cmake --build "$deps/build/$pkg" -j "$jobs" >>"$deps/$pkg.log" 2>&1 || { tail -30 "$deps/$pkg.log"; exit 1; }
  cmake --install "$deps/build/$pkg" >>"$deps/$pkg.log" 2>&1 || { tail -30 "$deps/$pkg.log"; exit 1; }
  touch "$deps/$pkg.done"
}

build_deps() {
  build_dep libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  build_dep freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  build_dep libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
  # The game plays raw PCM it synthesises itself: the mixer needs none of its decoders.
  build_dep libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_WAVE=ON
  # PNG through the image library's own loader (stb), so no libpng or zlib.
  build_dep libsdl2-image -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF \
    -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_DEPS_SHARED=OFF
  # Header-only libraries of the desktop build, used as they are.
  mkdir -p "$prefix/include"
  for h in nlohmann spdlog fmt CLI; do
    [ -e "$prefix/include/$h" ] || cp -r "/usr/include/$h" "$prefix/include/$h"
  done
}

build_game() {
  cmake -S "$root" -B "$work/game" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/web-toolchain.cmake" -DPONDRA_WEB_PREFIX="$prefix" \
    -DPONDRA_WEB_DIR="$out" >"$work/game-configure.log" 2>&1 || { tail -40 "$work/game-configure.log"; exit 1; }
  cmake --build "$work/game" -j "$jobs"
  echo "web: the page is in $out"
}

install_packages
enable_sources
fetch_sources
[ "${1:-}" = setup ] && exit 0
build_deps
[ "${1:-}" = deps ] && exit 0
build_game
