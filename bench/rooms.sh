#!/usr/bin/env bash
# The room server's relay under load: for each size, a fresh velkaro-rooms and `velkaro-rooms
# bench` against it (rooms of 10, poses at 10 Hz, a call a second per client), one table at the
# end. Members per core is members over the server's own CPU use. Usage: bench/rooms.sh [SECONDS]
# [SIZES...] (default 10 s; 100 1000 4000 clients); VELKARO_ROOMS names the binary (default
# build/velkaro-rooms, an optimised build without sanitizers; VELKARO_ROOMS_ARGS adds server
# options, e.g. "--send-interval 50").
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 1000 4000)
bin=${VELKARO_ROOMS:-build/velkaro-rooms}
work=$(mktemp -d /tmp/velkaro-rooms-bench.XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
for n in "${sizes[@]}"; do
  port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$bin" --listen "127.0.0.1:$port" ${VELKARO_ROOMS_ARGS:-} > "$work/server-$n.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do grep -q "serving on" "$work/server-$n.log" && break; sleep 0.1; done
  "$bin" bench --server "127.0.0.1:$port" --clients "$n" --seconds "$seconds" --json > "$work/$n.json"
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
done
python3 - "$work" "${sizes[@]}" <<'PY'
import json, sys
work, sizes = sys.argv[1], sys.argv[2:]
print(f"{'clients':>8} {'members':>8} {'msgs/s':>10} {'p50 ms':>7} {'p99 ms':>7} {'cpu %':>6} {'members/core':>13}")
for n in sizes:
    r = json.load(open(f"{work}/{n}.json"))
    cpu = r["cpu_percent"]
    per_core = f"{r['members'] / (cpu / 100):.0f}" if cpu else "-"
    print(f"{r['clients']:>8} {r['members']:>8} {r['messages_per_second']:>10.0f} {r['relay_ms']['p50']:>7.2f} "
          f"{r['relay_ms']['p99']:>7.2f} {cpu if cpu is not None else '-':>6.1f} {per_core:>13}")
PY
