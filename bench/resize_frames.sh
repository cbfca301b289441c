#!/usr/bin/env bash
# Frames while the window is resized: the game at 540x960 on the software renderer under its own Xvfb, its
# window given a new size about every 10 frames (60 sizes about 540x960), then the main thread's CPU per frame
# from its frame log: how many frames took more than 16.7 ms, the median and the worst.
#
#   bench/resize_frames.sh [GAME]     (default build-bench/apps/haymaw; pin it with taskset for steady figures)
#
# Needs xvfb, xdotool and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
GAME=${1:-$PWD/build-bench/apps/haymaw}
WORK=$(mktemp -d /tmp/haymaw-resize.XXXXXX)
XVFB_PID=
GAME_PID=
cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
for n in $(seq 140 180); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { DISPLAYNUM=$n; break; }
done
Xvfb ":$DISPLAYNUM" -screen 0 1600x2700x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAYNUM"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

"$GAME" --offline --seed 5 --size 540x960 --data-dir "$WORK/data" --frame-log "$WORK/frames.log" >/dev/null 2>&1 &
GAME_PID=$!
win=
for _ in $(seq 100); do
  win=$(xdotool search --pid "$GAME_PID" 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
sleep 3
for i in $(seq 60); do
  if [ $((i % 2)) -eq 0 ]; then w=540 h=960; else w=$((500 + (i * 7) % 80)) h=$((900 + (i * 13) % 120)); fi
  xdotool windowsize "$win" "$w" "$h" 2>/dev/null || true
  sleep 0.17
done
sleep 1
kill "$GAME_PID" 2>/dev/null || true
wait "$GAME_PID" 2>/dev/null || true
GAME_PID=
# The frame log is written through a buffer: what it holds when the resizing starts says nothing. The window
# waits 3 s (about 180 frames at 60 a second) before its first new size; the first 120 frames, the start and the
# art made just after it, are left out.
python3 - "$WORK/frames.log" 120 <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if not l.startswith('first')]
cpu = [int(p[1]) / 1000 for p in rows[int(sys.argv[2]):] if p]
over = sum(1 for c in cpu if c > 16.7)
print(f"frames while resizing: {len(cpu)}, over 16.7 ms: {over}, median {statistics.median(cpu):.2f} ms, "
      f"worst {max(cpu):.2f} ms")
print("the slowest (ms):", " ".join(f"{c:.1f}" for c in sorted(cpu, reverse=True)[:12]))
PY
