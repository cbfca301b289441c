#!/usr/bin/env bash
# Builds the browser version (once with the shipped rules, once with a short round for the test) and plays
# it by touch in headless Chromium: tests/web/phone.test.mjs. Needs the desktop build's config server
# (./test.sh or tools/build.sh makes it). HAYMAW_SHOTS=DIR keeps the screenshots there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

if [[ $(dpkg-query -W -f='${Status}' chromium 2>/dev/null || true) != "install ok installed" ]]; then
  echo "web test: installing chromium" >&2
  sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends chromium >&2
fi
[[ -x "$root/build/apps/haymaw-config-server" ]] || "$root/tools/build.sh" >/dev/null

"$root/tools/web/build.sh" >/dev/null
out=$(HAYMAW_WEB_CONFIG="$root/tests/web/few-moves.xml" HAYMAW_WEB_OUT="$root/build-web/test-out" \
      "$root/tools/web/build.sh" | tail -n 1)

cd "$root/tests/web"
npm ci --no-audit --no-fund --loglevel=error
HAYMAW_WEB_OUT="$out" HAYMAW_CONFIG_SERVER="$root/build/apps/haymaw-config-server" npm test
