#!/usr/bin/env bash
# Configures and builds one build tree and prints its folder.
# Usage: tools/build.sh            build/        (GCC, RelWithDebInfo)
#        tools/build.sh --sanitize build-asan/   (AddressSanitizer + UndefinedBehaviorSanitizer, Debug)
#        tools/build.sh --tsan     build-tsan/   (ThreadSanitizer)
#        tools/build.sh --clang    build-clang/  (clang 14)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
flags=()
case "${1:-}" in
  "") ;;
  --sanitize)
    dir="$root/build-asan"
    flags=(-DHAYMAW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  --tsan)
    dir="$root/build-tsan"
    flags=(-DHAYMAW_TSAN=ON) ;;
  --clang)
    dir="$root/build-clang"
    # The benchmarks are built here too, so that they keep compiling.
    flags=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DHAYMAW_BENCH=ON) ;;
  *)
    echo "usage: tools/build.sh [--sanitize | --tsan | --clang]" >&2
    exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$dir" "${flags[@]}" 1>&2
cmake --build "$dir" -j "$jobs" 1>&2
echo "$dir"
