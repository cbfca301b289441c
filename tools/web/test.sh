#!/usr/bin/env bash
# Builds the browser version (once with the shipped rules, once with a short round for the test) and plays
# it by touch in headless Chromium: tests/web/phone.test.mjs. Needs the desktop build's config server
# (./test.sh or tools/build.sh makes it). HAYMAW_SHOTS=DIR keeps the screenshots there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

"$root/tools/setup.sh" --web >&2
[[ -x "$root/build/apps/haymaw-config-server" ]] || "$root/tools/build.sh" >/dev/null

"$root/tools/web/build.sh" >/dev/null
out=$(HAYMAW_WEB_CONFIG="$root/tests/web/few-moves.xml" HAYMAW_WEB_OUT="$root/build-web/test-out" \
      "$root/tools/web/build.sh" | tail -n 1)

cd "$root/tests/web"
npm ci --no-audit --no-fund --loglevel=error
HAYMAW_WEB_OUT="$out" HAYMAW_CONFIG_SERVER="$root/build/apps/haymaw-config-server" npm test
