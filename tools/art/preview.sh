#!/bin/sh
# Render the nine crop tiles through SDL2_image onto the board colour as a
# 3 x 3 sheet (rows = crop kind, columns = growth level), plus a greyscale
# copy to check that the kinds read by shape alone.
#
#   tools/art/preview.sh OUT.png [SIZE]
#
# Writes OUT.png and OUT-gray.png (same name with -gray before the extension).
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 OUT.png [SIZE]" >&2
    exit 2
fi
out=$1
size=${2:-128}

here=$(cd "$(dirname "$0")" && pwd)
tiles="$here/../../Assets/Resources/Art/Tiles"
bin=/tmp/svg_preview

# shellcheck disable=SC2046
gcc -O2 -Wall -Wextra "$here/svg_preview.c" $(pkg-config --cflags --libs sdl2 SDL2_image) -o "$bin"

set --
for kind in 1 2 3; do
    for level in 1 2 3; do
        set -- "$@" "$tiles/Tile$kind$level.svg"
    done
done

"$bin" "$out" "$size" 3 7aa84a "$@"

case $out in
    *.*) gray="${out%.*}-gray.${out##*.}" ;;
    *) gray="$out-gray" ;;
esac
convert "$out" -colorspace Gray "$gray"
echo "wrote $out and $gray"
