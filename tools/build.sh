#!/usr/bin/env bash
# Configures and builds one build tree. Usage: tools/build.sh [--sanitize]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
flags=()
if [[ "${1:-}" == "--sanitize" ]]; then
  dir="$root/build-asan"
  flags=(-DHAYMAW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$dir" "${flags[@]}" 1>&2
cmake --build "$dir" -j "$jobs" 1>&2
echo "$dir"
