#!/usr/bin/env bash
# The screenshot tour: every screen and state of the game, drawn offscreen from scripted play, at six screen
# sizes and in the nine languages, with one contact sheet per group and a greyscale sheet.
#
#   tools/screens.sh OUT        pictures in OUT/SIZE/ and OUT/lang-CODE/, sheets as OUT/sheet-*.png
#
# HAYMAW_BIN=FILE picks the game (default build/apps/haymaw, built when missing); HAYMAW_TOUR_JOBS=N runs N
# games at once (default 3); HAYMAW_TOUR_SIZES="540x960 ..." and HAYMAW_TOUR_LANGUAGES="en ja ..." take fewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: tools/screens.sh OUT}
bin=${HAYMAW_BIN:-$root/build/apps/haymaw}
jobs=${HAYMAW_TOUR_JOBS:-3}
if [[ ! -x "$bin" ]]; then
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" -j 3 --target haymaw >/dev/null
fi
command -v montage >/dev/null || { echo "screens: ImageMagick's montage is missing (tools/setup.sh installs it)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A board without a match whose rows 2 and 1 each make one when pulled one cell to the right: three fully
# grown crops (eaten) and three young ones (grown).
cat >"$work/board.txt" <<'EOF'
11 21 31 12 22
22 31 12 21 32
13 13 22 31 13
11 11 23 32 11
21 32 31 11 23
EOF
# A short round: the first group finishes a level, the offer comes after the first move, and few moves end it.
config() {  # MOVES
  sed -e "s|key=\"startMoves\"><entry chars=\"[^\"]*\"|key=\"startMoves\"><entry chars=\"$1\"|" \
      -e 's|key="increaseLevel"><entry chars="[^"]*"|key="increaseLevel"><entry chars="60"|' \
      -e 's|key="minMovesToOffer"><entry chars="[^"]*"|key="minMovesToOffer"><entry chars="2"|' \
      -e 's|key="ShowAdvOnGameOver"><entry chars="[^"]*"|key="ShowAdvOnGameOver"><entry chars="true"|' \
      "$root/Assets/Resources/Config/GameConfig.xml"
}
version=$(tr -d ' \n' <"$root/Assets/Resources/Config/version")
stem=${version%.*}; [[ "$stem" == *.* ]] || stem=$version
config 3 >"$work/play.xml"
config 1 >"$work/over.xml"

# The round: at rest, a line held, the collapse, growth, eating with the level finished, the offer, the ad,
# the pause.
cat >"$work/round.script" <<'EOF'
wait 1.5
screenshot @/03-game.png
down cell 2 2
move cell 2.3 2
move cell 3.1 2
wait 0.2
screenshot @/04-drag.png
move cell 3 2
wait 0.1
up
wait 0.06
screenshot @/05-collapse.png
wait 0.3
screenshot @/06-eat.png
wait 0.25
screenshot @/07-levelup.png
quiet
drag row 1 by 1
wait 0.2
screenshot @/08-offer.png
press GetMoves
wait 1.2
screenshot @/09-ad.png
wait 5
quiet
press PauseButton
wait 0.6
screenshot @/10-pause.png
EOF
# The end of a round: the last move, the note that none are left, the game-over popup.
cat >"$work/over.script" <<'EOF'
wait 1
down cell 2 3
move cell 2.3 3
move cell 3 3
wait 0.2
up
quiet
wait 0.2
screenshot @/11-nomoves.png
wait 1.5
screenshot @/12-gameover.png
EOF
# Around the menu: the menu, the settings, the leaderboard and the two lessons of "How to play".
cat >"$work/menu.script" <<'EOF'
press PauseButton
wait 0.5
press PausePopUp/MenuButton
wait 1.4
screenshot @/00-menu.png
press SettingsButton
wait 0.8
screenshot @/01-settings.png
press MainMenuButtonsPanel/BackButton
wait 0.8
press MainMenuButtonsPanel/LeaderboardButton
wait 0.5
screenshot @/02a-to-leaderboard.png
wait 1
screenshot @/02-leaderboard.png
press LeaderBoard/BackButton
wait 1.4
press SettingsButton
wait 0.8
press HelpButton
wait 2.5
screenshot @/13-tutorial1.png
down cell 2 2
up
wait 1
drag row 3 by 1
wait 2.5
screenshot @/14-tutorial2.png
EOF

# One run: SIZE DIR SCRIPT CONFIG LANGUAGE
run() {
  local size=$1 dir=$2 script=$3 cfg=$4 lang=$5 data
  data=$(mktemp -d "$work/data.XXXX")
  cp "$cfg" "$data/GameConfig_$stem.xml"
  sed "s|@|$dir|g" "$script" >"$data/script"
  mkdir -p "$dir"
  # A phone of this size keeps its top 47 points for the notch and its bottom 34 for the home bar.
  local insets=()
  [[ $size == 1170x2532 ]] && insets=(--safe-insets 141,102)
  if ! LANGUAGE="$lang" LC_ALL= LANG="$lang.UTF-8" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
       "$bin" --offscreen --steady-art --offline --seed 7 --size "$size" --data-dir "$data" --board "$work/board.txt" \
       "${insets[@]}" --script "$data/script" >"$data/log" 2>&1; then
    echo "screens: the run $size $lang $(basename "$script") failed:" >&2
    tail -n 5 "$data/log" >&2
    return 1
  fi
}
export -f run
export bin work stem

read -r -a sizes <<<"${HAYMAW_TOUR_SIZES:-540x960 1080x1920 768x1024 540x1200 1170x2532 1280x720}"
read -r -a languages <<<"${HAYMAW_TOUR_LANGUAGES:-en ru fr it de es zh ja ko}"
{
  for size in "${sizes[@]}"; do
    for s in round over menu; do
      cfg=$work/play.xml; [[ $s == over ]] && cfg=$work/over.xml
      echo "$size $out/$size $work/$s.script $cfg en"
    done
  done
  for lang in "${languages[@]}"; do
    for s in round over menu; do
      cfg=$work/play.xml; [[ $s == over ]] && cfg=$work/over.xml
      echo "540x960 $out/lang-$lang $work/$s.script $cfg $lang"
    done
  done
} | xargs -P "$jobs" -L 1 bash -c 'run "$@"' _

for size in "${sizes[@]}"; do
  geometry=270x480; (( ${size%x*} > ${size#*x} )) && geometry=480x270
  montage "$out/$size"/*.png -tile 8x -geometry "$geometry+4+4" -background '#333333' "$out/sheet-$size.png"
done
for lang in "${languages[@]}"; do
  montage "$out/lang-$lang"/{00-menu,01-settings,02-leaderboard,03-game,08-offer,10-pause,11-nomoves,12-gameover,13-tutorial1,14-tutorial2}.png \
    -tile 10x -geometry 270x480+4+4 -background '#333333' "$out/sheet-lang-$lang.png"
done
[[ -d "$out/1080x1920" ]] && montage "$out/1080x1920"/{00-menu,03-game,05-collapse,06-eat,12-gameover}.png -colorspace Gray \
  -tile 5x -geometry 360x640+4+4 -background '#333333' "$out/sheet-greyscale.png"
echo "screens: $(ls "$out"/sheet-*.png | wc -l) sheets in $out"
