#!/usr/bin/env bash
# How many objects of a built tree a change to each header rebuilds: of the objects the default target compiles,
# those whose recorded dependencies (ninja's own list, from the compiler's depfiles) name the header, whichever
# include root they reached it by.
# Usage: tools/rebuild-count.sh HEADER...   (HEADER as in an include: engine/time/Routine.h; BUILD: a ninja build
#        tree, default build/, built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
[[ -f "$build/build.ninja" ]] || { echo "rebuild-count: $build is not a ninja build tree" >&2; exit 2; }
deps=$(ninja -C "$build" -t deps)
built=$(ninja -C "$build" -t commands all | grep -oE ' -o [^ ]+\.o ' | awk '{ print $2 }' | sort -u)
for header in "$@"; do
  { echo "$built" | sed 's/^/built /'; echo "$deps"; } | awk -v header="/$header" '
    /^built / { wanted[$2] = 1; next }
    /^[^ \t].*\.o: #deps/ { object = substr($1, 1, length($1) - 1); if (object in wanted) objects++; else object = ""; next }
    /^[ \t]/ { if (object != "" && substr($1, length($1) - length(header) + 1) == header) { hit[object] = 1 } }
    END { n = 0; for (o in hit) n++; printf "%s: %d of %d objects (%d %%)\n", substr(header, 2), n, objects, 100 * n / objects }'
done
