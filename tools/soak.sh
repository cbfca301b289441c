#!/usr/bin/env bash
# Random input over the whole screen under AddressSanitizer and UndefinedBehaviorSanitizer, seed after seed,
# checking the board, the popups, the store and what the screen shows after every frame. Any fault, sanitizer
# report or crash fails the run and is printed with its seed and frame, so that
# `haymaw --headless --offline --random-input N --seed S` (with the same --size) plays it again.
#
#   tools/soak.sh [--frames N] [--seeds FIRST-LAST] [--jobs J] [--keep-going] [--size WxH] [--build DIR]
#
# Defaults: 100000 frames for each of the seeds 1-4, four at a time, on a 540x960 screen, in build-asan/ (built
# when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=100000
seeds=1-4
jobs=4
keep=()
size=()
build="$root/build-asan"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --frames) frames=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --keep-going) keep=(--keep-going); shift ;;
    --size) size=(--size "$2"); shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "soak: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ "$frames" =~ ^[0-9]+$ && "$frames" -ge 1 ]] || { echo "soak: --frames needs a whole number of at least 1" >&2; exit 2; }
[[ "$jobs" =~ ^[0-9]+$ && "$jobs" -ge 1 ]] || { echo "soak: --jobs needs a whole number of at least 1" >&2; exit 2; }
if [[ "$seeds" =~ ^([0-9]+)-([0-9]+)$ ]]; then
  first=${BASH_REMATCH[1]}; last=${BASH_REMATCH[2]}
elif [[ "$seeds" =~ ^[0-9]+$ ]]; then
  first=$seeds; last=$seeds
else
  echo "soak: --seeds needs FIRST-LAST or one seed" >&2; exit 2
fi
(( first <= last )) || { echo "soak: --seeds $seeds is an empty range" >&2; exit 2; }

game="$build/apps/haymaw"
if [[ ! -x "$game" ]]; then
  cmake -S "$root" -B "$build" -DHAYMAW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build" -j 4 --target haymaw >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/haymaw-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_AUDIODRIVER=dummy

run_seed() {
  local seed=$1
  mkdir -p "$work/$seed"
  if "$game" --headless --offline --random-input "$frames" --seed "$seed" "${keep[@]}" "${size[@]}" \
      --data-dir "$work/$seed/data" >"$work/$seed/out" 2>"$work/$seed/err"; then
    echo ok >"$work/$seed/status"
  else
    echo "exit $?" >"$work/$seed/status"
  fi
}

running=0
for ((seed = first; seed <= last; ++seed)); do
  run_seed "$seed" &
  if (( ++running >= jobs )); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
total=0
for ((seed = first; seed <= last; ++seed)); do
  status=$(cat "$work/$seed/status" 2>/dev/null || echo "no status")
  summary=$(grep '^Random input:' "$work/$seed/out" || true)
  played=$(sed -n 's/^Random input: seed [0-9]*, \([0-9]*\) frame.*/\1/p' <<<"$summary")
  total=$((total + ${played:-0}))
  if [[ "$status" == ok ]]; then
    echo "$summary"
  else
    failed=$((failed + 1))
    echo "!!! seed $seed FAILED ($status): ${summary:-no summary}"
    if ! grep -E 'FAULT|ERROR: AddressSanitizer|runtime error|SUMMARY' "$work/$seed/err" | head -20 | sed 's/^/!!!   /'; then
      tail -5 "$work/$seed/err" | sed 's/^/!!!   /'
    fi
  fi
done
echo "soak: $total frames over seeds $first-$last, $failed seed(s) failed"
(( failed == 0 ))
