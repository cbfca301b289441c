#!/usr/bin/env bash
# Renders the app's icon (icon.svg) at the sizes phones ask for, into DIR: icon-192.png and icon-512.png
# (rounded, "any"), icon-maskable-512.png (the square filled, the art inside the centre's safe circle, which
# a phone's launcher cuts to its own shape) and apple-touch-icon.png (180, filled: iOS rounds it itself).
#   tools/web/icon/render.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: tools/web/icon/render.sh DIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck disable=SC2046
gcc -O2 -Wall -Wextra "$here/render_icon.c" $(pkg-config --cflags --libs sdl2 SDL2_image) -o "$work/render_icon"

# The maskable copy: square corners, and the art at 80 % about the centre (the safe circle is 80 % wide).
sed -e 's|rx="104" ry="104"|rx="0" ry="0"|' \
    -e 's|transform="translate(0,0) scale(1)"|transform="translate(51.2,51.2) scale(0.8)"|' \
    "$here/icon.svg" > "$work/filled.svg"
grep -q 'scale(0.8)' "$work/filled.svg" || { echo "icon: no art group to shrink in icon.svg" >&2; exit 1; }

"$work/render_icon" "$here/icon.svg" 192 "$out/icon-192.png"
"$work/render_icon" "$here/icon.svg" 512 "$out/icon-512.png"
"$work/render_icon" "$work/filled.svg" 512 "$out/icon-maskable-512.png"
"$work/render_icon" "$work/filled.svg" 180 "$out/apple-touch-icon.png"
