#!/usr/bin/env bash
# How many objects of a built tree a change to each header rebuilds: the objects whose recorded dependencies
# (ninja's own list, from the compiler's depfiles) name the header, whichever include root they reached it by.
# Usage: tools/rebuild-count.sh HEADER...   (HEADER as in an include: engine/time/Routine.h; BUILD: a ninja build
#        tree, default build/, built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
[[ -f "$build/build.ninja" ]] || { echo "rebuild-count: $build is not a ninja build tree" >&2; exit 2; }
deps=$(ninja -C "$build" -t deps)
for header in "$@"; do
  echo "$deps" | awk -v header="/$header" '
    /^[^ \t].*\.o: #deps/ { object = $1; objects++; next }
    /^[ \t]/ { if (object != "" && substr($1, length($1) - length(header) + 1) == header) { hit[object] = 1 } }
    END { n = 0; for (o in hit) n++; printf "%s: %d of %d objects (%d %%)\n", substr(header, 2), n, objects, 100 * n / objects }'
done
