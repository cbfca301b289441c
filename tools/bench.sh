#!/usr/bin/env bash
# Speed and memory of the game against a bare SDL2 floor (bench/floor.cpp) that draws what the game drew,
# measured in one run, interleaved, under Xvfb. Prints each figure and, where there is a floor, the ratio.
#
#   tools/bench.sh [--reps N] [--sizes "540x960 1440x2560"] [--jobs J]
#
# Builds build-bench/ (-DHAYMAW_BENCH=ON) with J jobs (default 3). Needs xvfb, xdotool and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
REPS=3
SIZES="540x960 1440x2560"
JOBS=3
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) REPS=$2; shift 2 ;;
    --sizes) SIZES=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    *) echo "usage: tools/bench.sh [--reps N] [--sizes \"WxH ...\"] [--jobs J]" >&2; exit 2 ;;
  esac
done

cmake -S . -B build-bench -DHAYMAW_BENCH=ON -DHAYMAW_TESTS=OFF >/dev/null
cmake --build build-bench -j "$JOBS" --target haymaw haymaw-sim haymaw-floor haymaw-bench >/dev/null
GAME=$ROOT/build-bench/apps/haymaw
SIM=$ROOT/build-bench/apps/haymaw-sim
FLOOR=$ROOT/build-bench/bench/haymaw-floor
BENCH=$ROOT/build-bench/bench/haymaw-bench

WORK=$(mktemp -d /tmp/haymaw-bench.XXXXXX)
XVFB_PID=
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Our own X server; the software renderer draws straight into its framebuffer (not through Mesa's GL).
for n in $(seq 90 130); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { DISPLAYNUM=$n; break; }
done
Xvfb ":$DISPLAYNUM" -screen 0 1600x2700x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAYNUM"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

cat >"$WORK/rest.txt" <<'EOF'
wait 3
EOF
cat >"$WORK/round.txt" <<'EOF'
drag row 2 by 1
drag column 1 by 2
drag row 0 by -1
drag column 3 by 1
drag row 4 by 2
drag column 0 by -2
drag row 1 by 1
drag column 2 by 1
EOF

now_ns() { date +%s%N; }
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# game SIZE SCRIPT TAG REP: one scripted run in the window that records its drawing calls, then the same run
# (a scripted run plays the same every time) timed, without the cost of writing them down.
game() {
  local dir="$WORK/$3-$1-$4"
  mkdir -p "$dir"
  "$GAME" --offline --seed 5 --size "$1" --data-dir "$dir/record" --script "$2" --draw-log "$dir/draw.log" >/dev/null 2>&1
  local start; start=$(now_ns)
  /usr/bin/time -f "%M" -o "$dir/rss" "$GAME" --offline --seed 5 --size "$1" --data-dir "$dir/data" --script "$2" \
    --frame-log "$dir/game.log" >/dev/null 2>&1
  echo "$start" >"$dir/game.start"
}
floor() {
  local dir="$WORK/$3-$1-$4"
  local start; start=$(now_ns)
  /usr/bin/time -f "%M" -o "$dir/floor.rss" "$FLOOR" "$dir/draw.log" --size "$1" --frame-log "$dir/floor.log" >/dev/null 2>&1
  echo "$start" >"$dir/floor.start"
}

for size in $SIZES; do
  for rep in $(seq "$REPS"); do
    for tag in rest round; do
      game "$size" "$WORK/$tag.txt" "$tag" "$rep"
      floor "$size" "$WORK/$tag.txt" "$tag" "$rep"
    done
  done
done

# Memory after 60 window sizes, against the same run without resizing.
resize_run() {
  local resizes=$1 out=$2
  "$GAME" --offline --seed 5 --size 540x960 --data-dir "$WORK/resize-data-$resizes" >/dev/null 2>&1 &
  local pid=$!
  local win=
  for _ in $(seq 100); do
    win=$(xdotool search --pid "$pid" 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  sleep 2
  # 59 other sizes, then back to the first: the same picture as the run that never resized.
  for i in $(seq "$resizes"); do
    if [ "$i" -eq 60 ]; then w=540 h=960; else w=$((400 + i * 17)) h=$((700 + i * 29)); fi
    xdotool windowsize "$win" "$w" "$h" 2>/dev/null || true
    sleep 0.15
  done
  sleep 3  # a second and more without new sizes: the old ones are released
  awk '/VmRSS/ {print $2}' "/proc/$pid/status" >"$out"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
resize_run 0 "$WORK/rss-still"
resize_run 60 "$WORK/rss-resized"

# Headless play and the simulator.
head_start=$(now_ns)
headless_out=$("$GAME" --headless --offline --autoplay 300 --seed 3 --data-dir "$WORK/headless" 2>/dev/null | tail -1)
head_end=$(now_ns)
sim_start=$(now_ns)
"$SIM" 40 >/dev/null
sim_end=$(now_ns)
"$BENCH" --benchmark_format=json --benchmark_out="$WORK/bench.json" --benchmark_out_format=json >/dev/null 2>&1 || true

python3 - "$WORK" "$SIZES" "$REPS" "$head_start" "$head_end" "$headless_out" "$sim_start" "$sim_end" <<'EOF'
import json, os, re, statistics, sys
work, sizes, reps = sys.argv[1], sys.argv[2].split(), int(sys.argv[3])
head_s, head_e, head_out, sim_s, sim_e = int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], int(sys.argv[7]), int(sys.argv[8])

def frames(path):
    first, rows = None, []
    for line in open(path):
        p = line.split()
        if p[0] == 'first': first = int(p[1])
        else: rows.append((int(p[1]), float(p[2])))
    return first, rows

def run(tag, size, rep, who):
    d = f"{work}/{tag}-{size}-{rep}"
    first, rows = frames(f"{d}/{who}.log")
    start = int(open(f"{d}/{who}.start").read())
    rss = int(open(f"{d}/{'rss' if who == 'game' else 'floor.rss'}").read().split()[-1])
    return {'first_ms': (first - start) / 1e6, 'rows': rows, 'rss_mb': rss / 1024}

def med(xs): return statistics.median(xs) if xs else float('nan')

print(f"{'figure':44} {'game':>10} {'floor':>10} {'ratio':>7}")
def line(name, g, f=None, unit=''):
    if f is None: print(f"{name:44} {g:10.2f}{unit}")
    else: print(f"{name:44} {g:10.2f} {f:10.2f} {g / f if f else float('nan'):7.2f}")

for size in sizes:
    w, h = map(int, size.split('x'))
    for tag, what in (('rest', 'at rest'), ('round', 'drags and cascades')):
        g = [run(tag, size, r, 'game') for r in range(1, reps + 1)]
        f = [run(tag, size, r, 'floor') for r in range(1, reps + 1)]
        # The first frames are start-up (the floor makes its textures before them); they count in the start figure.
        cpu = lambda runs: med([med([c for c, _ in x['rows'][30:]]) for x in runs]) / 1000
        line(f"{size} CPU ms/frame, {what}", cpu(g), cpu(f))
        if tag == 'round':
            worst = lambda runs: med([max(c for c, _ in x['rows'][30:]) for x in runs]) / 1000
            line(f"{size} worst frame ms (main thread), round", worst(g), worst(f))
            pix = med([med([p for _, p in x['rows'][30:]]) for x in g]) / (w * h)
            line(f"{size} pixels drawn per frame / window", pix)
        if tag == 'rest':
            line(f"{size} start -> first frame ms", med([x['first_ms'] for x in g]), med([x['first_ms'] for x in f]))
            line(f"{size} peak RSS MB", med([x['rss_mb'] for x in g]), med([x['rss_mb'] for x in f]))

still = int(open(f"{work}/rss-still").read() or 0) / 1024
resized = int(open(f"{work}/rss-resized").read() or 0) / 1024
line("RSS MB after 60 window sizes", resized, still)
print(f"{'  (against the same run without resizing)':44} {resized - still:+10.2f} MB")
m = re.search(r'([\d.]+) s of game time', head_out)
if m: line("headless: game time / wall time", float(m.group(1)) / ((head_e - head_s) / 1e9))
line("simulator rounds per second", 80 / ((sim_e - sim_s) / 1e9))
try:
    for b in json.load(open(f"{work}/bench.json"))['benchmarks']:
        if 'allocations_per_frame' in b: line(f"allocations per frame ({b['name']})", b['allocations_per_frame'])
        if 'x_real_time' in b: line(f"headless x real time ({b['name']})", b['x_real_time'])
except (OSError, ValueError, KeyError):
    print("haymaw-bench gave no figures")
EOF
