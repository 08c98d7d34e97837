#!/usr/bin/env bash
# velkaro-rooms against Colyseus's relay room, the same load on both, in one run: for each size a
# fresh velkaro-rooms driven by `velkaro-rooms bench`, then a fresh Colyseus server (Node.js, the
# relay room Colyseus ships, WebSocket transport) driven by bench/colyseus/load.mjs: rooms of 10,
# poses at 10 Hz, a call a second per client, every pose stamped so receivers measure the relay.
# CPU is the server process's own (utime + stime from /proc); members per core is members over it.
# The last lines compare members per core at the largest size each server relays within the same
# p99 budget (BUDGET_MS, default 10).
# Usage: bench/rooms-colyseus.sh [SECONDS] [SIZES...] (default 10 s; 100 500 1000 2000 4000).
# VELKARO_ROOMS names the binary (default build/velkaro-rooms, an optimised build without
# sanitizers). Colyseus comes from npm into .tools/colyseus (git-ignored) on the first run, so that
# run needs the registry; the script is not part of the test suite for that reason.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 500 1000 2000 4000)
budget=${BUDGET_MS:-10}
bin=${VELKARO_ROOMS:-build/velkaro-rooms}
[ -x "$bin" ] || { echo "no $bin: build it first (cmake --build build --target velkaro-rooms)" >&2; exit 1; }

tools=.tools/colyseus
if [ ! -d "$tools/node_modules/@colyseus/core" ] || ! cmp -s "$tools/package.json" bench/colyseus/package.json; then
  mkdir -p "$tools"
  cp bench/colyseus/package.json "$tools/package.json"
  (cd "$tools" && npm install --no-audit --no-fund --loglevel=error)
fi
# Node resolves packages from the script's own folder, so the scripts run from beside node_modules.
cp bench/colyseus/*.mjs "$tools/"

work=$(mktemp -d /tmp/velkaro-rooms-colyseus.XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
free_port() {
  python3 -c 'import socket, sys; s = socket.socket(socket.AF_INET, getattr(socket, sys.argv[1])); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}
wait_serving() {
  for _ in $(seq 100); do grep -q "serving on" "$1" && return 0; sleep 0.1; done
  echo "the server did not start: $(cat "$1")" >&2
  exit 1
}
stop_server() {
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}
for n in "${sizes[@]}"; do
  port=$(free_port SOCK_DGRAM)
  "$bin" --listen "127.0.0.1:$port" ${VELKARO_ROOMS_ARGS:-} > "$work/velkaro-$n.log" 2>&1 &
  pid=$!
  wait_serving "$work/velkaro-$n.log"
  "$bin" bench --server "127.0.0.1:$port" --clients "$n" --seconds "$seconds" --json > "$work/velkaro-$n.json"
  cut -d' ' -f1 /proc/loadavg > "$work/velkaro-$n.load"
  stop_server

  port=$(free_port SOCK_STREAM)
  (cd "$tools" && exec node relay-server.mjs "$port") > "$work/colyseus-$n.log" 2>&1 &
  pid=$!
  wait_serving "$work/colyseus-$n.log"
  (cd "$tools" && node load.mjs --server "127.0.0.1:$port" --clients "$n" --seconds "$seconds" --server-pid "$pid") \
    > "$work/colyseus-$n.json"
  cut -d' ' -f1 /proc/loadavg > "$work/colyseus-$n.load"
  stop_server
done

python3 - "$work" "$budget" "${sizes[@]}" <<'PY'
import json, sys
work, budget, sizes = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
def row(server, n):
    r = json.load(open(f"{work}/{server}-{n}.json"))
    r["load"] = float(open(f"{work}/{server}-{n}.load").read())
    cpu = r["cpu_percent"]
    r["per_core"] = r["members"] / (cpu / 100) if cpu else None
    return r
rows = {s: [row(s, n) for n in sizes] for s in ("velkaro", "colyseus")}
print(f"{'server':<9} {'clients':>7} {'members':>7} {'msgs/s':>9} {'p50 ms':>8} {'p99 ms':>8} {'cpu %':>6} "
      f"{'members/core':>12} {'load':>5}")
for n_index in range(len(sizes)):
    for s in rows:
        r = rows[s][n_index]
        per_core = f"{r['per_core']:.0f}" if r["per_core"] else "-"
        cpu = f"{r['cpu_percent']:.1f}" if r["cpu_percent"] is not None else "-"
        print(f"{s:<9} {r['clients']:>7} {r['members']:>7} {r['messages_per_second']:>9.0f} "
              f"{r['relay_ms']['p50']:>8.2f} {r['relay_ms']['p99']:>8.2f} {cpu:>6} {per_core:>12} {r['load']:>5.1f}")
# Only rows where every client got into its room count: a server that refused or lost clients
# relayed less than the load asked of it.
best = {}
for s, rs in rows.items():
    within = [r for r in rs if r["relay_ms"]["p99"] <= budget and r["members"] == r["clients"] and r["per_core"]]
    best[s] = max(within, key=lambda r: r["members"]) if within else None
print(f"\nlargest size within p99 <= {budget:g} ms, every client in its room:")
for s, r in best.items():
    print(f"  {s:<9} " + (f"{r['members']} members, p99 {r['relay_ms']['p99']:.2f} ms, {r['per_core']:.0f} members per core"
                          if r else "none"))
if best["velkaro"] and best["colyseus"]:
    print(f"  velkaro-rooms / Colyseus members per core: {best['velkaro']['per_core'] / best['colyseus']['per_core']:.1f}x")
PY
