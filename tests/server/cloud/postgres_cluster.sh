#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: `start STATE_FILE` makes one in a new temporary
# folder (initdb, then pg_ctl on a private socket folder, no TCP port) and writes its URL to
# STATE_FILE; `stop STATE_FILE` stops it and removes the folder. initdb refuses to run as root, so
# as root the cluster belongs to the postgres system user.
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state file}
bin=${VELKARO_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
[ -x "$bin/initdb" ] || { echo "postgres_cluster: no PostgreSQL server found (scripts/setup installs it)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state.dir" ] || return 0
  local dir
  dir=$(cat "$state.dir")
  if [ -d "$dir/data" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  rm -f "$state" "$state.dir"
}

case "$cmd" in
  start)
    stop  # a cluster left by an interrupted run
    dir=$(mktemp -d /tmp/velkaro-pg.XXXXXX)
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    echo "$dir" > "$state.dir"
    as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth=trust --no-sync -E UTF8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # No TCP at all; the socket lives in the cluster's own folder. fsync stays on: the tests check
    # what the service does, and a cluster that syncs is the one it will meet.
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=1000 -c shared_buffers=32MB" \
      start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "postgresql:///postgres?host=$dir&user=postgres" > "$state"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start|stop STATE_FILE" >&2
    exit 2
    ;;
esac
