#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# Usage: ./test.sh            normal build
#        ./test.sh --sanitize  the same tests under AddressSanitizer + UndefinedBehaviorSanitizer
#        ./test.sh --tsan      the same tests under ThreadSanitizer
#        ./test.sh --clang     the same tests built by clang 14
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh"
dir=$("$root/tools/build.sh" "$@" | tail -n 1)
jobs=$(nproc 2>/dev/null || echo 2)
cd "$dir"
if [[ "${1:-}" == "--tsan" ]]; then
  # What Debian's uninstrumented libraries do inside themselves is not ours to report (tests/tsan.supp).
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}:suppressions=$root/tests/tsan.supp"
fi
ctest --output-on-failure -j "$jobs" --timeout 300
