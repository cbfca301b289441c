#!/usr/bin/env bash
# Builds the browser version of the game into build-web/out: index.html, haymaw.js, haymaw.wasm and
# haymaw.data, the installed app's manifest, icons and service worker, and a gzip and a brotli copy of each file
# that compresses, for servers that send compressed files (tools/web/package.py).
# Installs what it needs from Debian (tools/setup.sh --web) and builds the libraries once (tools/web/deps.sh).
# Prints the output folder on its last line.
#
# HAYMAW_WEB_CONFIG=FILE  pack FILE as the built-in game configuration instead of the shipped one (tests)
# HAYMAW_WEB_OUT=DIR      where the page goes (default build-web/out)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export NODE_PATH=/usr/share/nodejs

"$root/tools/setup.sh" --web >&2

prefix=$("$root/tools/web/deps.sh" | tail -n 1)
build="$root/build-web"
out=${HAYMAW_WEB_OUT:-$build/out}
stage="$build/stage"
mkdir -p "$build"

# The resources as the page sees them. The page asks the server it came from for configuration updates:
# the addresses are relative, so whoever serves the page and the files together updates it.
rm -rf "$stage"
mkdir -p "$stage/res" "$stage/fonts"
cp -r "$root/Assets/Resources/." "$stage/res/"
# The page's music is the short mono loop the sound script makes for it (Sounds/Page): the whole soundtrack is
# larger than the rest of the page's start together.
mv "$stage/res/Sounds/Page/background.ogg" "$stage/res/Sounds/background.ogg"
rmdir "$stage/res/Sounds/Page"
config="$stage/res/Config/GameConfig.xml"
[[ -n "${HAYMAW_WEB_CONFIG:-}" ]] && cp "$HAYMAW_WEB_CONFIG" "$config"
sed -i -e 's|key="GetHashCodePath"><entry chars="[^"]*"|key="GetHashCodePath"><entry chars="hash"|' \
       -e 's|key="ServersConfigFile"><entry chars="[^"]*"|key="ServersConfigFile"><entry chars="files/"|' "$config"
grep -q 'chars="hash"' "$config" || { echo "web build: $config names no digest address" >&2; exit 1; }

# Fonts cut down to the characters a player can meet: the texts of every language, plus Latin, Cyrillic
# and punctuation for numbers and names. The CJK face keeps only what the Chinese, Japanese and Korean
# texts use (the whole font is 5 MB).
# No OpenType layout tables: the page's SDL_ttf has no HarfBuzz and never reads them (a third of the fonts'
# download).
python3 - "$root/Assets/Resources/Config/Localize.xml" "$build/latin.txt" "$build/cjk.txt" "$build/ja.txt" <<'EOF'
import sys, xml.etree.ElementTree as ET
entries = list(ET.parse(sys.argv[1]).iter("entry"))
texts = "".join(e.get("chars", "") for e in entries)
digits = set("0123456789+-:/.,!?()% ")
latin = {c for c in texts if ord(c) < 0x2E80}
cjk = {c for c in texts if ord(c) >= 0x2E80} | digits
# Japanese has a face of its own, for the Japanese forms of the Han characters: only its texts' characters.
ja = {c for e in entries if e.get("locale") == "ja" for c in e.get("chars", "")} | digits
open(sys.argv[2], "w", encoding="utf-8").write("".join(sorted(latin)))
open(sys.argv[3], "w", encoding="utf-8").write("".join(sorted(cjk)))
open(sys.argv[4], "w", encoding="utf-8").write("".join(sorted(ja)))
EOF
ranges="U+0020-007E,U+00A0-024F,U+0400-04FF,U+2010-2027,U+2030-203A,U+20AC,U+2190-2193,U+2212,U+00D7"
for face in DejaVuSans DejaVuSans-Bold; do
  pyftsubset "/usr/share/fonts/truetype/dejavu/$face.ttf" --unicodes="$ranges" --text-file="$build/latin.txt" \
    --layout-features='' --no-hinting --output-file="$stage/fonts/$face.ttf"
done
pyftsubset /usr/share/fonts/truetype/wqy/wqy-microhei.ttc --font-number=0 --text-file="$build/cjk.txt" \
  --layout-features='' --no-hinting --output-file="$stage/fonts/Cjk.ttf"
pyftsubset /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc --font-number=0 --text-file="$build/ja.txt" \
  --layout-features='' --no-hinting --output-file="$stage/fonts/Ja.otf"

jobs=$(nproc 2>/dev/null || echo 2)
emcmake cmake -S "$root" -B "$build/cmake" -DCMAKE_BUILD_TYPE=Release -DHAYMAW_WEB_PREFIX="$prefix" \
  -DHAYMAW_WEB_FONTS="$stage/fonts" -DHAYMAW_WEB_RESOURCES="$stage/res" >&2
# The packed data changes with the staged files, which CMake does not watch: link again every time.
rm -f "$build/cmake/apps/haymaw.html"
cmake --build "$build/cmake" -j "$jobs" >&2

rm -rf "$out"
mkdir -p "$out"
cp "$build/cmake/apps/haymaw.html" "$out/index.html"
cp "$build/cmake/apps/haymaw.js" "$build/cmake/apps/haymaw.wasm" "$build/cmake/apps/haymaw.data" "$out/"
cp "$root/tools/web/manifest.webmanifest" "$out/"
"$root/tools/web/icon/render.sh" "$out"
"$root/tools/web/package.py" "$out" >&2
start=("$out"/index.html "$out"/haymaw.js "$out"/haymaw.wasm "$out"/haymaw.data)
echo "web build: the start downloads $(du -cb "${start[@]/%/.br}" | tail -n 1 | cut -f1) B in brotli," \
     "$(du -cb "${start[@]/%/.gz}" | tail -n 1 | cut -f1) B in gzip, $(du -cb "${start[@]}" | tail -n 1 | cut -f1) B as they are" >&2
echo "$out"
