#!/usr/bin/env bash
# Frames while the window is resized: the game at 540x960 on the software renderer under its own Xvfb, its
# window given a new size about every 10 frames (60 sizes about 540x960), then the main thread's CPU per frame
# from its frame log: how many frames took more than 16.7 ms, the median and the worst.
#
#   bench/resize_frames.sh [GAME]     (default build-bench/apps/haymaw; pin it with taskset for steady figures)
#
# Needs xvfb (xvfb-run), xdotool and python3.
set -euo pipefail
# An X server of its own, on the first free display.
if [ -z "${HAYMAW_RESIZE_SERVER:-}" ]; then
  HAYMAW_RESIZE_SERVER=1 exec xvfb-run -a -s "-screen 0 1600x2700x24 -nolisten tcp" "$0" "$@"
fi
cd "$(dirname "$0")/.."
GAME=${1:-$PWD/build-bench/apps/haymaw}
WORK=$(mktemp -d /tmp/haymaw-resize.XXXXXX)
GAME_PID=
trap '[ -z "$GAME_PID" ] || kill "$GAME_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
export SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

"$GAME" --offline --seed 5 --size 540x960 --data-dir "$WORK/data" --frame-log "$WORK/frames.log" >/dev/null 2>&1 &
GAME_PID=$!
win=$(timeout 10 xdotool search --sync --pid "$GAME_PID" 2>/dev/null | head -1 || true)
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
