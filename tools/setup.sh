#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Haymaw needs, and every tool the project's
# scripts call (tools/check-tools.sh checks that none is left out).
# Safe to run again: when everything is already there it changes nothing.
#   tools/setup.sh          the game, its tests and the desktop tools
#   tools/setup.sh --web    those and the browser build's (emscripten, fonttools, Chromium, Node.js)
#   tools/setup.sh --list   prints every package of both, one a line, and installs nothing
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
  fonts-dejavu-core fonts-wqy-microhei fonts-noto-cjk
  libpugixml-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libmd-dev libsodium-dev
  libsqlite3-dev libpq-dev postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format clang-tidy libclang-rt-14-dev python3 python3-yaml
  xvfb xdotool imagemagick
  x11-utils time vorbis-tools ccache
)
WEB_PACKAGES=(
  emscripten fonttools cmake make gzip brotli chromium nodejs npm
  # tools/web/deps.sh fetches the libraries' sources with apt-get source, which unpacks them with dpkg-source.
  dpkg-dev
)
# Packages whose command is enough, wherever it came from: Node.js from its own repository brings npm with it,
# and Debian's npm package would not install beside it.
declare -A COMMAND_OF=([npm]=npm)

wanted=("${PACKAGES[@]}")
case "${1:-}" in
  "") ;;
  --web) wanted+=("${WEB_PACKAGES[@]}") ;;
  --list) printf '%s\n' "${PACKAGES[@]}" "${WEB_PACKAGES[@]}" | sort -u; exit 0 ;;
  *) echo "usage: tools/setup.sh [--web | --list]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  if [[ -n "${COMMAND_OF[$pkg]:-}" ]] && command -v "${COMMAND_OF[$pkg]}" >/dev/null; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
