#!/usr/bin/env bash
# Refuses the includes that walk around the layers' include roots: a path that climbs out of the including
# file's folder ("../../engine/backends/sdl/SdlPlatform.h", "./x/../y.h") and an absolute one
# ("/usr/include/SDL2/SDL.h", <SDL2/../SDL2/SDL.h>). A header is named from its include root
# ("engine/io/Files.h") or, for a folder's own helpers, by its bare name.
# Usage: tools/check-includes.sh [FILE...]   (none: every C++ file of the project, the refused probes of
#        tests/layers and the vendored tools/web/compat aside). Prints each refused line; fails if there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -eq 0 ]]; then
  cd "$root"
  mapfile -t files < <(find engine services Assets apps tests bench tools \( -name '*.cpp' -o -name '*.h' \) \
    -not -path 'tests/layers/*' -not -path 'tools/web/compat/*' | sort)
else
  files=("$@")
fi
# An include whose path starts with / or ./, or has a ../ anywhere (either quotes or angle brackets).
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](/|\./|([^">]*/)?\.\./)'
if found=$(grep -HnE "$pattern" "${files[@]}"); then
  echo "$found" | sed 's/$/   <- include from an include root (engine\/..., Assets\/Code\/...), not by a path/'
  echo "check-includes: relative or absolute includes found" >&2
  exit 1
fi
