#!/usr/bin/env bash
# A throwaway PostgreSQL server for the score store's tests, from Debian's postgresql package.
#   tools/pg-test.sh start STATE   makes a cluster in a new temporary folder and starts it; STATE/conninfo then
#                                  holds the libpq connection string the tests read (HAYMAW_TEST_POSTGRES)
#   tools/pg-test.sh stop STATE    stops that server and removes its folder
# The server listens on a socket in its own folder only, with no TCP at all: its trust authentication then
# reaches nobody but the folder's owner, and no port on the machine can be taken or collide (the port number
# only names the socket). No fsync either: the data lives as long as one test run. PostgreSQL refuses to run as
# root, so run by root the server runs as the unprivileged user "nobody"; run by anyone else, as that user.
# Starting again with the same STATE first stops a server an interrupted run left behind.
set -euo pipefail
usage() {
    echo "usage: tools/pg-test.sh start|stop STATE" >&2
    exit 2
}
[[ $# -eq 2 && ($1 == start || $1 == stop) ]] || usage
command=$1
state=$2

bin=${PG_BIN:-}
if [[ -z "$bin" ]]; then
    bin=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin 2>/dev/null | sort -V | tail -n 1 || true)
fi
if [[ -z "$bin" || ! -x "$bin/initdb" || ! -x "$bin/pg_ctl" ]]; then
    echo "pg-test: no PostgreSQL server binaries under /usr/lib/postgresql (tools/setup.sh installs postgresql)" >&2
    exit 1
fi

as_owner=()
if [[ $(id -u) -eq 0 ]]; then
    as_owner=(runuser -u nobody --)
fi

stop() {
    [[ -f "$state/folder" ]] || return 0
    local folder
    folder=$(cat "$state/folder")
    if [[ -d "$folder/data" ]]; then
        (cd "$folder" && "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1) || true
    fi
    # Only a folder this script made is removed.
    if [[ "$(basename "$folder")" == haymaw-pg.* ]]; then
        rm -rf "$folder"
    fi
    rm -f "$state/folder" "$state/conninfo"
}

stop
if [[ $command == stop ]]; then
    exit 0
fi

mkdir -p "$state"
# Under /tmp when run by root: "nobody" must be able to reach the folder, which root's own TMPDIR may not let it.
base=${TMPDIR:-/tmp}
[[ ${#as_owner[@]} -eq 0 ]] || base=/tmp
folder=$(mktemp -d "$base/haymaw-pg.XXXXXX")
echo "$folder" > "$state/folder"
[[ ${#as_owner[@]} -eq 0 ]] || chown nobody "$folder"
chmod 700 "$folder"
port=5432
cd "$folder"
if ! "${as_owner[@]}" "$bin/initdb" -D "$folder/data" -U haymaw -A trust -E UTF8 --locale=C --no-sync \
    --no-instructions > "$folder/initdb.log" 2>&1; then
    cat "$folder/initdb.log" >&2
    echo "pg-test: initdb failed in $folder" >&2
    exit 1
fi
if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 \
    -o "-c listen_addresses= -c unix_socket_directories=$folder -c port=$port -c fsync=off" \
    -o "-c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start > /dev/null; then
    cat "$folder/server.log" >&2 || true
    echo "pg-test: the server in $folder did not start" >&2
    exit 1
fi
echo "host=$folder port=$port user=haymaw dbname=postgres" > "$state/conninfo"
echo "pg-test: PostgreSQL running in $folder"
