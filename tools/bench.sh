#!/usr/bin/env bash
# Speed and memory of the game against a bare SDL2 floor (bench/floor.cpp) that draws what the game drew,
# measured in one run under Xvfb, game and floor interleaved pair by pair, each pinned. Prints each figure and,
# where there is a floor, the ratio.
#
#   tools/bench.sh [--reps N] [--sizes "540x960 1440x2560"] [--jobs J] [--core C] [--cores LIST]
#                  [--renderers "software accelerated"] [--game BINARY]
#
# Both of SDL's renderers are measured: its software renderer, and the accelerated one SDL makes by default (on
# a machine without a graphics card, OpenGL on Mesa's llvmpipe: the CPU again). Frames are timed on one core
# (--core, default 2: taskset); start-up on that one core and on several (--cores, default "2,4-10"), since the
# game rasterises its first frame's art on up to eight threads. --game measures another build of the game (an
# older commit's build-bench/apps/haymaw) against this tree's floor.
# Builds build-bench/ (-DHAYMAW_BENCH=ON) with J jobs (default 3). Needs xvfb, xdotool and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
REPS=3
SIZES="540x960 1440x2560"
JOBS=3
CORE=2
CORES="2,4-10"
RENDERERS="software accelerated"
GAME_GIVEN=
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) REPS=$2; shift 2 ;;
    --sizes) SIZES=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --core) CORE=$2; shift 2 ;;
    --cores) CORES=$2; shift 2 ;;
    --renderers) RENDERERS=$2; shift 2 ;;
    --game) GAME_GIVEN=$2; shift 2 ;;
    *) echo "usage: tools/bench.sh [--reps N] [--sizes \"WxH ...\"] [--jobs J] [--core C] [--cores LIST]" \
            "[--renderers \"software accelerated\"] [--game BINARY]" >&2; exit 2 ;;
  esac
done

cmake -S . -B build-bench -DHAYMAW_BENCH=ON -DHAYMAW_TESTS=OFF >/dev/null
cmake --build build-bench -j "$JOBS" --target haymaw haymaw-sim haymaw-floor haymaw-bench >/dev/null
GAME=${GAME_GIVEN:-$ROOT/build-bench/apps/haymaw}
SIM=$ROOT/build-bench/apps/haymaw-sim
FLOOR=$ROOT/build-bench/bench/haymaw-floor
BENCH=$ROOT/build-bench/bench/haymaw-bench
ONE="taskset -c $CORE"
MANY="taskset -c $CORES"

WORK=$(mktemp -d /tmp/haymaw-bench.XXXXXX)
XVFB_PID=
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Our own X server. The software renderer draws straight into its framebuffer (not through Mesa's GL); the
# accelerated one draws through GLX, which Xvfb serves with Mesa's llvmpipe.
for n in $(seq 90 130); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { DISPLAYNUM=$n; break; }
done
Xvfb ":$DISPLAYNUM" -screen 0 1600x2700x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAYNUM"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export SDL_AUDIODRIVER=dummy
# The renderer's environment: SDL's own variables for the software renderer (which any build of the game obeys),
# and for the accelerated one the game's own (a build that does not know it makes the accelerated one anyway).
with_renderer() {
  local r=$1; shift
  if [ "$r" = software ]; then
    env SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_DRIVER=software HAYMAW_RENDERER=software "$@"
  else
    env -u SDL_RENDER_DRIVER -u SDL_FRAMEBUFFER_ACCELERATION HAYMAW_RENDERER=accelerated "$@"
  fi
}

cat >"$WORK/rest.txt" <<'EOS'
wait 3
EOS
cat >"$WORK/idle.txt" <<'EOS'
wait 20
EOS
cat >"$WORK/round.txt" <<'EOS'
drag row 2 by 1
drag column 1 by 2
drag row 0 by -1
drag column 3 by 1
drag row 4 by 2
drag column 0 by -2
drag row 1 by 1
drag column 2 by 1
EOS

now_ns() { date +%s%N; }

# record SIZE SCRIPT TAG RENDERER: the run that writes down its drawing calls (a scripted run plays the same
# every time), for the floor to replay; writing them down would cost the game's frames, so it is not timed.
record() {
  local dir="$WORK/$3-$1-$4"
  mkdir -p "$dir"
  with_renderer "$4" $ONE "$GAME" --offline --seed 5 --size "$1" --data-dir "$dir/record" --script "$2" \
    --draw-log "$dir/draw.log" >/dev/null 2>&1
}
# game SIZE SCRIPT TAG RENDERER REP PIN: the same run, timed.
game() {
  local dir="$WORK/$3-$1-$4" out="$WORK/$3-$1-$4/game-$5-$6"
  local pin=$ONE; [ "$6" = many ] && pin=$MANY
  rm -rf "$dir/data"
  local start; start=$(now_ns)
  with_renderer "$4" $pin /usr/bin/time -f "%M %U %S" -o "$out.rss" "$GAME" --offline --seed 5 --size "$1" \
    --data-dir "$dir/data" --script "$2" --frame-log "$out.log" >/dev/null 2>&1
  echo "$start" >"$out.start"
}
floor() {
  local dir="$WORK/$3-$1-$4" out="$WORK/$3-$1-$4/floor-$5-$6"
  local pin=$ONE; [ "$6" = many ] && pin=$MANY
  local start; start=$(now_ns)
  with_renderer "$4" $pin /usr/bin/time -f "%M %U %S" -o "$out.rss" "$FLOOR" "$dir/draw.log" --size "$1" \
    --frame-log "$out.log" --renderer "$4" >/dev/null 2>&1
  echo "$start" >"$out.start"
}

# What the game picks by default here, and why (a build that cannot say is taken to pick the accelerated one).
env -u SDL_RENDER_DRIVER -u HAYMAW_RENDERER $ONE "$GAME" --verbose --offline --frames 2 --seed 5 \
  --screenshot "$WORK/default.png" --data-dir "$WORK/default" 2>&1 | grep -m1 '^\[info\] Renderer' \
  >"$WORK/default-renderer" || true

for size in $SIZES; do
  for r in $RENDERERS; do
    for tag in rest round; do record "$size" "$WORK/$tag.txt" "$tag" "$r"; done
  done
  # 20 s at rest, for the uploads (the same whichever renderer draws).
  record "$size" "$WORK/idle.txt" idle software
  for rep in $(seq "$REPS"); do
    for r in $RENDERERS; do
      for tag in rest round; do
        game "$size" "$WORK/$tag.txt" "$tag" "$r" "$rep" one
        floor "$size" "$WORK/$tag.txt" "$tag" "$r" "$rep" one
      done
      game "$size" "$WORK/rest.txt" rest "$r" "$rep" many
      floor "$size" "$WORK/rest.txt" rest "$r" "$rep" many
    done
  done
done

export SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_DRIVER=software
# Memory after 60 window sizes, against the same run without resizing.
resize_run() {
  local resizes=$1 out=$2
  $ONE "$GAME" --offline --seed 5 --size 540x960 --data-dir "$WORK/resize-data-$resizes" >/dev/null 2>&1 &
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
headless_out=$($ONE "$GAME" --headless --offline --autoplay 300 --seed 3 --data-dir "$WORK/headless" 2>/dev/null | tail -1)
head_end=$(now_ns)
sim_start=$(now_ns)
$ONE "$SIM" 40 >/dev/null
sim_end=$(now_ns)
$ONE "$BENCH" --benchmark_format=json --benchmark_out="$WORK/bench.json" --benchmark_out_format=json >/dev/null 2>&1 || true

python3 - "$WORK" "$SIZES" "$REPS" "$head_start" "$head_end" "$headless_out" "$sim_start" "$sim_end" "$RENDERERS" <<'EOF'
import collections, json, os, re, statistics, sys
work, sizes, reps = sys.argv[1], sys.argv[2].split(), int(sys.argv[3])
head_s, head_e, head_out, sim_s, sim_e = int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], int(sys.argv[7]), int(sys.argv[8])
renderers = sys.argv[9].split()

def frames(path):
    first, rows = None, []
    for line in open(path):
        p = line.split()
        if p[0] == 'first': first = int(p[1])
        else: rows.append((int(p[1]), float(p[2])))
    return first, rows

def run(tag, size, renderer, rep, who, pin='one'):
    base = f"{work}/{tag}-{size}-{renderer}/{who}-{rep}-{pin}"
    first, rows = frames(f"{base}.log")
    start = int(open(f"{base}.start").read())
    rss, user, sys_ = open(f"{base}.rss").read().split()[-3:]
    # Every thread's CPU over the whole run (Mesa's llvmpipe draws on threads of its own), per frame shown.
    return {'first_ms': (first - start) / 1e6, 'rows': rows, 'rss_mb': int(rss) / 1024,
            'proc_ms': (float(user) + float(sys_)) * 1000 / max(1, len(rows))}

def med(xs): return statistics.median(xs) if xs else float('nan')

default = open(f"{work}/default-renderer").read().strip()
print("default renderer here:", default[len('[info] Renderer: '):] if default else "accelerated (the game does not say)")
print(f"{'figure':58} {'game':>10} {'floor':>10} {'ratio':>7}")
def line(name, g, f=None, unit=''):
    if f is None: print(f"{name:58} {g:10.2f}{unit}")
    else: print(f"{name:58} {g:10.2f} {f:10.2f} {g / f if f else float('nan'):7.2f}")

# Uploads at rest: the game tells each upload in the draw log ("U image RW RH ... FILE") in the frame it happens;
# a build that does not is counted by the textures' first draws ("T N image ..."), which miss art made ahead.
def uploads(size, first_draws=False):
    lines = open(f"{work}/idle-{size}-software/draw.log").read().splitlines()
    told = not first_draws and any(l.startswith('U image ') for l in lines)
    per, seen, again, frame = collections.Counter(), set(), 0, 1
    for l in lines:
        if l[:1] == 'P': frame += 1; continue
        if told and l.startswith('U image '): p = l.split(); key = (p[-1], p[2], p[3])
        elif not told and l.startswith('T ') and ' image ' in l: p = l.split(); key = (p[-1], p[3], p[4])
        else: continue
        per[(frame - 1) // 60] += 1
        again += key in seen; seen.add(key)
    secs = (frame - 1) // 60
    return [per[s] for s in range(secs)], again, told

for size in sizes:
    w, h = map(int, size.split('x'))
    for r in renderers:
        for tag, what in (('rest', 'at rest'), ('round', 'drags and cascades')):
            g = [run(tag, size, r, k, 'game') for k in range(1, reps + 1)]
            f = [run(tag, size, r, k, 'floor') for k in range(1, reps + 1)]
            # The first frames are start-up (the floor makes its textures before them); they count in the start figure.
            cpu = lambda runs: med([med([c for c, _ in x['rows'][30:]]) for x in runs]) / 1000
            line(f"{size} {r} main-thread CPU ms/frame, {what}", cpu(g), cpu(f))
            proc = lambda runs: med([x['proc_ms'] for x in runs])
            line(f"{size} {r} process CPU ms/frame (start incl.), {what}", proc(g), proc(f))
            if tag == 'round':
                worst = lambda runs: med([max(c for c, _ in x['rows'][30:]) for x in runs]) / 1000
                line(f"{size} {r} worst frame ms (main thread), round", worst(g), worst(f))
                if r == renderers[0]:
                    pix = med([med([p for _, p in x['rows'][30:]]) for x in g]) / (w * h)
                    line(f"{size} pixels drawn per frame / window", pix)
            if tag == 'rest':
                line(f"{size} {r} start -> first frame ms, 1 core", med([x['first_ms'] for x in g]),
                     med([x['first_ms'] for x in f]))
                gm = [run(tag, size, r, k, 'game', 'many') for k in range(1, reps + 1)]
                fm = [run(tag, size, r, k, 'floor', 'many') for k in range(1, reps + 1)]
                line(f"{size} {r} start -> first frame ms, several cores", med([x['first_ms'] for x in gm]),
                     med([x['first_ms'] for x in fm]))
                line(f"{size} {r} peak RSS MB", med([x['rss_mb'] for x in g]), med([x['rss_mb'] for x in f]))
    per, again, told = uploads(size)
    how = 'uploads' if told else 'first draws'
    print(f"{size + ' ' + how + ' per second at rest (20 s)':58} {' '.join(map(str, per))}")
    if told:  # also as a build that does not tell its uploads is counted
        drawn, _, _ = uploads(size, True)
        print(f"{size + ' first draws per second at rest (20 s)':58} {' '.join(map(str, drawn))}")
    line(f"{size} uploads/s at rest after the first 5 s", sum(per[5:]) / max(1, len(per) - 5))
    line(f"{size} uploads at rest of a raster already made", again)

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
