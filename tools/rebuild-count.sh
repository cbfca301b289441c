#!/usr/bin/env bash
# How many objects a change to each header rebuilds: brings the build tree up to date, then for each header touches
# it, builds again and counts the objects the build compiled, of all it compiles (compile_commands.json, the
# include probes of tests/layers aside). Works with either generator; leaves the tree built.
# Usage: tools/rebuild-count.sh HEADER...   (HEADER from the source root: engine/time/Routine.h; BUILD: a
#        configured build tree, default build/; JOBS: compile jobs, default 8)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
jobs=${JOBS:-8}
[[ -f "$build/compile_commands.json" ]] || { echo "rebuild-count: configure $build first" >&2; exit 2; }
total=$(grep -E '"file":' "$build/compile_commands.json" | grep -vc '/tests/layers/' || true)
cmake --build "$build" -j "$jobs" >/dev/null
for header in "$@"; do
  [[ -f "$root/$header" ]] || { echo "rebuild-count: no $root/$header" >&2; exit 2; }
  touch "$root/$header"
  count=$(cmake --build "$build" -j "$jobs" | grep -c 'Building CXX object' || true)
  echo "$header: $count of $total objects ($((100 * count / total)) %)"
done
