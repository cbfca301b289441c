#!/bin/sh
# Stack the critter's parts through SDL2_image, the way the game assembles
# them, onto the light green field.
#
#   tools/art/character_preview.sh OUT.png [SIZE]
#
# OUT.png shows the main poses side by side: idle, blink, eating (mouth wide
# open with crumbs), munching (stuffed cheeks) and looking left / right.
# OUT-joints.png (-joints before the extension) turns every moving part by
# -15 and +15 degrees about its pivot from parts.txt, with the pivots marked,
# to check that no joint opens a gap. SIZE is the size of one pose (default 200,
# about what the game shows).
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 OUT.png [SIZE]" >&2
    exit 2
fi
out=$1
size=${2:-200}
field=a9d46f

here=$(cd "$(dirname "$0")" && pwd)
parts="$here/../../Assets/Resources/Art/Character"
bin=/tmp/compose_preview

# shellcheck disable=SC2046
gcc -O2 -Wall -Wextra "$here/compose_preview.c" $(pkg-config --cflags --libs sdl2 SDL2_image) -lm -o "$bin"

# Every drawing must be listed in parts.txt and every listed part drawn.
listed=$(awk 'NF { print $1 }' "$parts/parts.txt" | sort)
drawn=$(find "$parts" -maxdepth 1 -name "*.svg" -exec basename {} .svg \; | sort)
if [ "$listed" != "$drawn" ]; then
    echo "parts.txt and the SVG files disagree:" >&2
    printf '%s\n' "$listed" >/tmp/character_listed.txt
    printf '%s\n' "$drawn" >/tmp/character_drawn.txt
    diff /tmp/character_listed.txt /tmp/character_drawn.txt >&2 || true
    exit 1
fi

# What is always there; the face parts are picked per pose.
base=shadow,tail,body,paw_left,paw_right,head,ear_left,ear_right,whiskers,nose

"$bin" "$out" "$size" 6 "$field" "$parts" \
    "$base,eyes_open,mouth_closed" \
    "$base,eyes_closed,mouth_closed" \
    "$base,eyes_open,mouth_open,crumbs" \
    "$base,eyes_closed,mouth_chew,crumbs" \
    "$base,eyes_look_left,mouth_closed,head@-8,ear_left@-6,ear_right@-10" \
    "$base,eyes_look_right,mouth_closed,head@8,ear_left@10,ear_right@6"

case $out in
    *.*) joints="${out%.*}-joints.${out##*.}" ;;
    *) joints="$out-joints" ;;
esac
face=eyes_open,mouth_closed,pivots
"$bin" "$joints" "$((size * 2))" 4 "$field" "$parts" \
    "$base,$face,head@-15,ear_left@-15,ear_right@-15,paw_left@-15,paw_right@-15,tail@-15" \
    "$base,$face,head@15,ear_left@15,ear_right@15,paw_left@15,paw_right@15,tail@15" \
    "$base,$face,ear_left@15,ear_right@-15,paw_left@-15,paw_right@15,nose@15,whiskers@-8" \
    "$base,eyes_open,mouth_chew,crumbs,pivots,head@12,ear_left@-15,ear_right@15,nose@-15"
echo "wrote $out and $joints"
