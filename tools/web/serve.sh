#!/usr/bin/env bash
# Builds the browser version and serves it, together with its configuration files, from our config server:
#   tools/web/serve.sh [--port N] [--bind ADDRESS] [--config DIR] [--cert FILE --key FILE]
# The page asks the server it came from for configuration updates, so whatever is published in the config
# folder (default: a copy of the built-in GameConfig and Localize, named for this version) reaches it.
# --bind 0.0.0.0 lets a phone on the same network in; --cert/--key serve https.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
port=8080
bind=127.0.0.1
config=""
tls=()
while (($#)); do
  case "$1" in
    --port) port=$2; shift 2 ;;
    --bind) bind=$2; shift 2 ;;
    --config) config=$2; shift 2 ;;
    --cert|--key) tls+=("$1" "$2"); shift 2 ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "serve: unknown option $1" >&2; exit 2 ;;
  esac
done

"$root/tools/setup.sh"
out=$("$root/tools/web/build.sh" | tail -n 1)
# The server alone, not the game and its tests: the desktop tree is configured once and only this target built.
[[ -f "$root/build/CMakeCache.txt" ]] || cmake -S "$root" -B "$root/build" >&2
cmake --build "$root/build" --target haymaw-config-server -j "$(nproc 2>/dev/null || echo 2)" >&2

if [[ -z "$config" ]]; then
  config="$root/build-web/config"
  version=$(head -n 1 "$root/Assets/Resources/Config/version" | cut -d. -f1,2)
  [[ "$version" == *.* ]] || version="$version.0"
  rm -rf "$config"
  mkdir -p "$config"
  cp "$root/build-web/stage/res/Config/GameConfig.xml" "$config/GameConfig_$version.xml"
  cp "$root/build-web/stage/res/Config/Localize.xml" "$config/Localize_$version.xml"
fi

scheme=http
((${#tls[@]})) && scheme=https
host=$bind
[[ "$bind" == "0.0.0.0" ]] && host=$(hostname -I 2>/dev/null | awk '{print $1}')
echo "Haymaw in a browser: $scheme://${host:-127.0.0.1}:$port/  (Ctrl+C stops the server)"
exec "$root/build/apps/haymaw-config-server" --root "$config" --site "$out" --port "$port" --bind "$bind" "${tls[@]}"
