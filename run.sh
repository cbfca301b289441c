#!/usr/bin/env bash
# Installs what is missing, builds the game (its log is shown only when the build fails) and starts it. Extra
# arguments go to the game.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
log=$(mktemp "${TMPDIR:-/tmp}/haymaw-build.XXXXXX")
jobs=$(nproc 2>/dev/null || echo 2)
if ! { cmake -S "$root" -B "$root/build" && cmake --build "$root/build" -j "$jobs" --target haymaw; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "run.sh: the game could not be built (the build's log is above)" >&2
  exit 1
fi
rm -f "$log"
exec "$root/build/apps/haymaw" "$@"
