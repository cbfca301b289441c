#!/usr/bin/env bash
# The compiler launcher of every native build (CMakeLists.txt): ccache, keyed by the compiler itself, its
# arguments and the preprocessed source, kept outside the tree so that a fresh clone builds from it.
# Paths inside the tree are hashed relative to it, so clones in other folders share one cache.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${CCACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/haymaw-ccache}
if ! command -v ccache >/dev/null || ! mkdir -p "$cache" 2>/dev/null || [[ ! -w "$cache" ]]; then
  exec "$@"
fi
export CCACHE_DIR=$cache CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-6G}
exec ccache "$@"
