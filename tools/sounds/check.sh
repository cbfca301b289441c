#!/usr/bin/env bash
# Makes every sound again into a scratch folder and fails when a file differs from the one in
# Assets/Resources/Sounds, or is missing or extra there: the game's sounds are what make_sounds.py makes, byte
# for byte (about a minute on one core).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 "$root/tools/sounds/make_sounds.py" --out "$out" >/dev/null
if ! diff -r "$root/Assets/Resources/Sounds" "$out" >&2; then
  echo "sounds: the files above are not what tools/sounds/make_sounds.py makes; run it and commit what it writes" >&2
  exit 1
fi
echo "sounds: every file is the script's, byte for byte"
