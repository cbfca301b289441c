#!/usr/bin/env bash
# Builds the libraries of the browser build (SDL2 and its image, text and sound libraries, FreeType,
# pugixml, libmd) as static WebAssembly libraries from Debian's source packages, once, into a cache
# folder outside the clone. The folder's name is a digest of the pinned versions, the flags and this
# script, so a change to any of them builds afresh; a build that did not finish is never used.
# Prints the install prefix on its last line.
#
# HAYMAW_WEB_CACHE  where the cache lives (default ${XDG_CACHE_HOME:-~/.cache}/haymaw-web)
set -euo pipefail
# emscripten's JavaScript tools find their modules (acorn, terser) among Debian's node packages.
export NODE_PATH=/usr/share/nodejs

# Pinned to bookworm's own versions: the security suite's newer Debian parts are not always served.
SOURCES=(
  libsdl2=2.26.5+dfsg-1
  freetype=2.12.1+dfsg-5+deb12u4
  pugixml=1.13-0.2
  libsdl2-image=2.6.3+dfsg-1
  libsdl2-ttf=2.20.1+dfsg-2
  libsdl2-mixer=2.6.2+dfsg-2
  libmd=1.0.4-2
)
MIRROR=${HAYMAW_DEBIAN_MIRROR:-http://deb.debian.org/debian}
CFLAGS_WEB="-O2 -fexceptions"

cache_root=${HAYMAW_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/haymaw-web}
emver=$(emcc --version | head -n 1)
key=$( { printf '%s\n' "${SOURCES[@]}" "$CFLAGS_WEB" "$emver"; cat "$0"; } | md5sum | cut -c1-16)
prefix="$cache_root/libs-$key"
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

work="$cache_root/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" "$work/src" "$prefix"

# A private sources list: nothing under /etc/apt changes.
echo "deb-src $MIRROR bookworm main" >"$work/apt/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/parts"
          -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
          -o "APT::Sandbox::User=root")
echo "web deps: fetching ${SOURCES[*]}" >&2
apt-get -q "${apt_opts[@]}" update >&2
(cd "$work/src" && apt-get -q "${apt_opts[@]}" source "${SOURCES[@]}" >&2)

src() { find "$work/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n 1; }
jobs=$(nproc 2>/dev/null || echo 2)

cmake_lib() {
  local name=$1 dir=$2
  shift 2
  echo "web deps: building $name" >&2
  emcmake cmake -S "$dir" -B "$work/build-$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$CFLAGS_WEB" -DCMAKE_CXX_FLAGS="$CFLAGS_WEB" "$@" >"$work/$name.log" 2>&1 \
    || { tail -n 40 "$work/$name.log" >&2; exit 1; }
  cmake --build "$work/build-$name" -j "$jobs" >>"$work/$name.log" 2>&1 \
    && cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 \
    || { tail -n 40 "$work/$name.log" >&2; exit 1; }
}

# No threads: the page runs without SharedArrayBuffer, so it needs no cross-origin isolation.
cmake_lib sdl2 "$(src libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
# The page opens only its own TrueType and OpenType (CFF) fonts: the drivers of the other font formats, the
# compressed streams they come in and the SDF and SVG renderers are left out of FreeType (a tenth of the page's
# code). What draws the game's text (TrueType, CFF, the auto-hinter, the smooth and mono rasterisers) is as before.
ft="$(src freetype)"
sed -i -E '/(t1|t1cid|pfr|t42|winfnt|pcf|bdf)_driver_class|sdf_renderer_class|svg_renderer_class/d' \
  "$ft/include/freetype/config/ftmodule.h"
sed -i -E 's@^#define (FT_CONFIG_OPTION_USE_LZW|FT_CONFIG_OPTION_USE_ZLIB|FT_CONFIG_OPTION_SVG)$@/* #undef \1 */@' \
  "$ft/include/freetype/config/ftoption.h"
grep -q 'tt_driver_class' "$ft/include/freetype/config/ftmodule.h" && ! grep -q 'pcf_driver_class' \
  "$ft/include/freetype/config/ftmodule.h" && grep -q '#undef FT_CONFIG_OPTION_USE_ZLIB' \
  "$ft/include/freetype/config/ftoption.h" || { echo "web deps: FreeType's module list did not take the cut" >&2; exit 1; }
cmake_lib freetype "$ft" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_lib pugixml "$(src pugixml)" -DPUGIXML_BUILD_TESTS=OFF
cmake_lib sdl2-image "$(src libsdl2-image)" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_SVG=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_PNG_SAVE=OFF \
  -DSDL2IMAGE_JPG_SAVE=OFF
cmake_lib sdl2-ttf "$(src libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
cmake_lib sdl2-mixer "$(src libsdl2-mixer)" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
  -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON

# libmd's MD5 is one file; its build system would only add a configure run for a byte-order test
# that WebAssembly answers the same way every time (little-endian).
echo "web deps: building libmd" >&2
md="$(src libmd)"
mkdir -p "$work/build-libmd" "$prefix/include" "$prefix/lib"
: >"$work/build-libmd/config.h"
emcc $CFLAGS_WEB -I"$work/build-libmd" -I"$md/include" -c "$md/src/md5.c" -o "$work/build-libmd/md5.o"
emar rcs "$prefix/lib/libmd.a" "$work/build-libmd/md5.o"
cp "$md/include/md5.h" "$prefix/include/md5.h"

printf '%s\n' "${SOURCES[@]}" >"$prefix/versions.txt"
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
