#!/usr/bin/env bash
# Format and static checks over the project's own C++ (not build trees, not the vendored tools/web/compat).
#   tools/lint.sh                 both
#   tools/lint.sh --format-only   clang-format 14 --dry-run -Werror on every file (.clang-format), and no include
#                                 by a relative or absolute path (tools/check-includes.sh)
#   tools/lint.sh --tidy-only     clang-tidy 14 on every translation unit of the build (.clang-tidy)
# The checks read BUILD (default build/, configured when missing) for compile_commands.json; JOBS (default: every
# core) is how many files clang-tidy checks at once. Any finding fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=1
tidy=1
case "${1:-}" in
  "") ;;
  --format-only) tidy=0 ;;
  --tidy-only) format=0 ;;
  *) echo "usage: tools/lint.sh [--format-only | --tidy-only]" >&2; exit 2 ;;
esac
build=${BUILD:-$root/build}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
status=0

if [[ $format -eq 1 ]]; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:tools/web/compat/**')
  echo "lint: clang-format on ${#files[@]} files"
  if ! printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$jobs" clang-format-14 --dry-run -Werror; then
    echo "lint: formatting differs (clang-format-14 -i FILE shows how it should read)" >&2
    status=1
  fi
  # An include that climbs out of its folder or starts at / would walk around the layers' include roots.
  if ! tools/check-includes.sh; then
    status=1
  fi
fi

if [[ $tidy -eq 1 ]]; then
  # Brings compile_commands.json and the include roots (build/layers) up to date; nothing needs compiling.
  cmake -S "$root" -B "$build" >/dev/null
  runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
  # Every translation unit of the project but the include probes, which are meant not to compile.
  only="^$root/(?!tests/layers/).*\\.cpp\$"
  echo "lint: clang-tidy over $build/compile_commands.json, $jobs at a time"
  tidy_all() {
    if [[ -n "$runner" ]]; then
      "$runner" -clang-tidy-binary "$(command -v clang-tidy-14)" -p "$build" -j "$jobs" -quiet "$only"
    else
      python3 -c 'import json,re,sys
for e in json.load(open(sys.argv[1])):
    if re.match(sys.argv[2], e["file"]): print(e["file"])' "$build/compile_commands.json" "$only" | sort -u |
        xargs -n 1 -P "$jobs" clang-tidy-14 -p "$build" --quiet
    fi
  }
  if ! tidy_all > "$build/clang-tidy.log" 2>&1; then
    grep -E 'warning:|error:' -A3 "$build/clang-tidy.log" >&2 || cat "$build/clang-tidy.log" >&2
    echo "lint: clang-tidy found something (whole output in $build/clang-tidy.log)" >&2
    status=1
  fi
fi

[[ $status -eq 0 ]] && echo "lint: clean"
exit $status
