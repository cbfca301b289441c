#!/usr/bin/env bash
# Builds the parsers' libFuzzer targets with clang 14 under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-fuzz/) and runs each for a bounded time from its seed corpus in tests/fuzz/corpus/. A crash, a leak, a
# sanitizer report or a broken property stops the run and fails it; the input that did it is kept in
# build-fuzz/artifacts/. New inputs found on the way go to a temporary folder, never into the committed corpus.
# Usage: tools/fuzz.sh [--seconds N] [TARGET...]      (N per target, default 15; targets: replay board script
#                                                      store config texts, default all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=15
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds)
      [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: --seconds needs a whole number from 1" >&2; exit 2; }
      seconds=$2
      shift 2 ;;
    replay|board|script|store|config|texts)
      targets+=("$1")
      shift ;;
    *)
      echo "usage: tools/fuzz.sh [--seconds N] [replay|board|script|store|config|texts ...]" >&2
      exit 2 ;;
  esac
done
[[ ${#targets[@]} -gt 0 ]] || targets=(replay board script store config texts)

"$root/tools/setup.sh"
dir="$root/build-fuzz"
jobs=$(nproc 2>/dev/null || echo 2)
(( jobs > 8 )) && jobs=8
cmake -S "$root" -B "$dir" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DHAYMAW_FUZZ=ON \
  -DHAYMAW_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]/#/fuzz_}" >/dev/null

mkdir -p "$dir/artifacts"
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for t in "${targets[@]}"; do
  mkdir -p "$found/$t"
  echo "fuzz: $t for ${seconds} s"
  if ! "$dir/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" "$found/$t" "$root/tests/fuzz/corpus/$t" \
      >"$found/$t.log" 2>&1; then
    tail -n 60 "$found/$t.log" >&2
    echo "fuzz: $t FAILED (the input is in $dir/artifacts/)" >&2
    exit 1
  fi
  grep -E "^stat::(number_of_executed_units|new_units_added)" "$found/$t.log" | sed "s/^stat::/fuzz: $t /" || true
done
echo "fuzz: every target ran ${seconds} s without a fault"
