#!/usr/bin/env bash
# Render the interface, effect and decoration art through SDL2_image, the rasteriser the game
# uses, so what we look at is what the screen will show:
#
#   tools/art/ui_preview.sh [OUTDIR]      (default /tmp/haymaw-ui)
#
# Writes to OUTDIR:
#   ui-green.png, ui-cream.png        every file in Art/UI at its own size, on the field green
#   fx-green.png, fx-cream.png        and on the cream of the text panels; the same for Art/FX
#   decor-green.png, decor-cream.png  and Art/Decor (the backdrop at half size in decor-backdrop.png)
#   icons.png                         every icon on the round button, up and pressed
#   mockup-game.png                   the game screen at the 720 x 1280 design size
#   mockup-game-tall.png              the same on a 9:20 screen (720 x 1600)
#   mockup-pause.png                  the pause popup over the dimmed game screen
set -euo pipefail

out=${1:-/tmp/haymaw-ui}
here=$(cd "$(dirname "$0")" && pwd)
art="$here/../../Assets/Resources/Art"
bin=/tmp/mockup_preview
mkdir -p "$out"

# shellcheck disable=SC2046
gcc -O2 -Wall -Wextra "$here/mockup_preview.c" $(pkg-config --cflags --libs sdl2 SDL2_image SDL2_ttf) -o "$bin"

cream=fff6d8
ink=4a2c17

# --- contact sheets, one per folder, on both backgrounds -------------------------------------------
for sheet in green:8fc25a cream:$cream; do
    colour=${sheet%%:*}
    rgb=${sheet#*:}
    "$bin" sheet "$out/ui-$colour.png" "$rgb" 1400 -- "$art"/UI/*.svg
    "$bin" sheet "$out/fx-$colour.png" "$rgb" 1000 -- "$art"/FX/*.svg
    "$bin" sheet "$out/decor-$colour.png" "$rgb" 1000 -- "$art"/Decor/cloud*.svg "$art"/Decor/bird*.svg
done
"$bin" sheet "$out/decor-backdrop.png" "$cream" 600 0.5 -- "$art/Decor/background.svg"

# --- every icon on the round button, up and pressed ------------------------------------------------
ops=()
x=12
y=12
for icon in "$art"/UI/icon_*.svg; do
    ops+=(svg "$art/UI/button_round.svg" "$x" "$y" 128 128
        svg "$icon" $((x + 24)) $((y + 24)) 80 80
        svg "$art/UI/button_round_pressed.svg" "$x" $((y + 140)) 128 128
        svg "$icon" $((x + 24)) $((y + 140 + 29)) 80 80)
    x=$((x + 140))
    if ((x > 1000)); then
        x=12
        y=$((y + 290))
    fi
done
"$bin" compose "$out/icons.png" 1134 592 "$cream" "${ops[@]}"

# --- the game screen -------------------------------------------------------------------------------
# game TOP fills ops with the game screen. The design area starts TOP pixels down the canvas (160 on a
# 9:20 screen, 0 on 9:16): the 720 x 1600 backdrop is drawn at TOP - 160 and everything else is laid
# out in design pixels from there.
game() {
    local top=$1 by=$(($1 + 260)) # the field: 720 x 720 at y 260..980 of the design area
    local cx cy i crop
    cell() { # column row -> cx, cy: left and top of that cell on the canvas
        cx=$(((288 + 1325 * $1) / 10))
        cy=$((by + (288 + 1325 * $2) / 10))
    }
    ops=(svg "$art/Decor/background.svg" 0 $((top - 160)) 720 1600
        svg "$art/Decor/cloud1.svg" 40 $((top + 10)) 240 120
        svg "$art/Decor/cloud3.svg" 420 $((top - 40)) 200 100
        svg "$art/Decor/cloud2.svg" 300 $((top + 120)) 180 90
        svg "$art/Decor/bird1.svg" 330 $((top + 40)) 48 30
        svg "$art/Decor/bird2.svg" 380 $((top + 62)) 40 25
        svg "$art/UI/board_back.svg" 0 "$by" 720 720)
    # a mixed field of crops (kind and level per cell), left to right, top to bottom
    i=0
    for crop in 11 21 31 22 13 32 12 33 21 11 23 31 11 12 22 21 13 22 31 32 12 33 21 11 23; do
        cell $((i % 5)) $((i / 5))
        if [[ $crop == 33 ]]; then # ripe corn glows
            ops+=(svg "$art/UI/round_glow.svg" $((cx - 34)) $((cy - 34)) 200 200)
        fi
        ops+=(svg "$art/Tiles/Tile$crop.svg" "$cx" "$cy" 132 132)
        i=$((i + 1))
    done
    # the player is dragging column 3
    cell 3 0
    ops+=(svg "$art/FX/line_highlight.svg" "$cx" "$cy" 132 662)
    # the tutorial pointer over the middle crop, and a little burst on row 4
    cell 2 2
    ops+=(svg "$art/UI/tutorial_arrow.svg" $((cx + 16)) $((cy - 70)) 100 100)
    cell 1 4
    ops+=(svg "$art/FX/sparkle_star.svg" $((cx + 70)) $((cy - 6)) 48 48
        svg "$art/FX/burst_leaf.svg" $((cx - 8)) $((cy + 20)) 32 32
        svg "$art/FX/burst_spark.svg" $((cx + 96)) $((cy + 70)) 32 32
        svg "$art/FX/plus_one.svg" $((cx + 40)) $((cy - 30)) 48 48)
    # HUD: score plaque, moves badge, level bar and the pause button
    ops+=(svg "$art/UI/panel_hud.svg" 16 $((top + 36)) 300 150
        text "SCORE" 166 $((top + 80)) 24 8a5a34
        text "12 480" 166 $((top + 122)) 44 "$ink"
        svg "$art/UI/panel_moves.svg" 356 $((top + 26)) 170 170
        text "24" 441 $((top + 112)) 58 "$ink"
        svg "$art/UI/button_round.svg" 572 $((top + 44)) 128 128
        svg "$art/UI/icon_pause.svg" 596 $((top + 68)) 80 80
        svg "$art/UI/bar_back.svg" 150 $((top + 206)) 420 40
        cut "$art/UI/bar_fill.svg" 150 $((top + 206)) 420 40 0.62
        text "LV 3" 90 $((top + 226)) 28 "$ink")
    # the row of round buttons under the field, one of them held down
    ops+=(svg "$art/UI/button_round.svg" 96 $((top + 1050)) 128 128
        svg "$art/UI/icon_restart.svg" 120 $((top + 1074)) 80 80
        svg "$art/UI/button_round.svg" 296 $((top + 1050)) 128 128
        svg "$art/UI/icon_video.svg" 320 $((top + 1074)) 80 80
        svg "$art/UI/button_round_pressed.svg" 496 $((top + 1050)) 128 128
        svg "$art/UI/icon_leaderboard.svg" 520 $((top + 1079)) 80 80)
}

game 0
"$bin" compose "$out/mockup-game.png" 720 1280 000000 "${ops[@]}"
game 160
"$bin" compose "$out/mockup-game-tall.png" 720 1600 000000 "${ops[@]}"

# --- the pause popup over the dimmed game ----------------------------------------------------------
game 0
ops+=(rect 0 0 720 1280 1e2a0c 140
    svg "$art/UI/panel_popup.svg" 60 260 600 700
    text "Paused" 360 318 46 "$ink"
    svg "$art/UI/button_wide.svg" 160 420 400 120 text "Resume" 360 474 40 "$ink"
    svg "$art/UI/button_wide_pressed.svg" 160 560 400 120 text "Restart" 360 620 40 "$ink"
    svg "$art/UI/button_wide.svg" 160 700 400 120 text "Main menu" 360 754 40 "$ink"
    svg "$art/UI/toggle_on.svg" 200 852 64 64 svg "$art/UI/icon_music.svg" 272 844 80 80
    svg "$art/UI/toggle_off.svg" 392 852 64 64 svg "$art/UI/icon_sound_off.svg" 464 844 80 80
    svg "$art/UI/button_round.svg" 586 210 100 100 svg "$art/UI/icon_close.svg" 604 226 64 64)
"$bin" compose "$out/mockup-pause.png" 720 1280 000000 "${ops[@]}"

echo "wrote $out: {ui,fx,decor}-{green,cream}.png decor-backdrop.png icons.png mockup-game.png mockup-game-tall.png mockup-pause.png"
