#!/usr/bin/env bash
# velkaro-rooms against Colyseus's relay room, the same load on both, in one run: for each size a
# fresh velkaro-rooms (once per configuration) driven by `velkaro-rooms bench`, then a fresh
# Colyseus server (Node.js, the relay room Colyseus ships, WebSocket transport) driven by
# bench/colyseus/load.mjs: rooms of 10, poses at 10 Hz, a call a second per client, every pose
# stamped so receivers measure the relay. CPU is the server process's own (utime + stime from
# /proc); members per core is members over it. The last lines compare members per core at the
# largest size each server relays within the same p99 budget (BUDGETS_MS, default 2 10 50 150).
# Usage: bench/rooms-colyseus.sh [SECONDS] [SIZES...] (default 10 s; 100 500 1000 2000 4000).
# VELKARO_ROOMS names the binary (default build/velkaro-rooms, an optimised build without
# sanitizers); VELKARO_CONFIGS the velkaro-rooms configurations, server options separated by
# ";" (default "--send-interval 0;--send-interval 20"). Colyseus comes from npm into .tools/colyseus
# (git-ignored) on the first run, so that run needs the registry; the script is not part of the
# test suite for that reason.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 500 1000 2000 4000)
budgets=${BUDGETS_MS:-2 10 50 150}
IFS=";" read -r -a configs <<< "${VELKARO_CONFIGS:---send-interval 0;--send-interval 20}"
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
  for c in "${!configs[@]}"; do
    port=$(free_port SOCK_DGRAM)
    # shellcheck disable=SC2086 # a configuration is several words
    "$bin" --listen "127.0.0.1:$port" ${configs[$c]} > "$work/velkaro$c-$n.log" 2>&1 &
    pid=$!
    wait_serving "$work/velkaro$c-$n.log"
    "$bin" bench --server "127.0.0.1:$port" --clients "$n" --seconds "$seconds" --json > "$work/velkaro$c-$n.json"
    cut -d' ' -f1 /proc/loadavg > "$work/velkaro$c-$n.load"
    stop_server
  done

  port=$(free_port SOCK_STREAM)
  (cd "$tools" && exec node relay-server.mjs "$port") > "$work/colyseus-$n.log" 2>&1 &
  pid=$!
  wait_serving "$work/colyseus-$n.log"
  (cd "$tools" && node load.mjs --server "127.0.0.1:$port" --clients "$n" --seconds "$seconds" --server-pid "$pid") \
    > "$work/colyseus-$n.json"
  cut -d' ' -f1 /proc/loadavg > "$work/colyseus-$n.load"
  stop_server
done

names=()
for c in "${configs[@]}"; do names+=("velkaro-rooms $c"); done
python3 - "$work" "$budgets" "${#configs[@]}" "${names[@]}" -- "${sizes[@]}" <<'PY'
import json, sys
work, budgets, count = sys.argv[1], [float(b) for b in sys.argv[2].split()], int(sys.argv[3])
names = sys.argv[4:4 + count]
sizes = sys.argv[5 + count:]
def row(file, n):
    r = json.load(open(f"{work}/{file}-{n}.json"))
    r["load"] = float(open(f"{work}/{file}-{n}.load").read())
    cpu = r["cpu_percent"]
    r["per_core"] = r["members"] / (cpu / 100) if cpu else None
    return r
servers = {name: [row(f"velkaro{c}", n) for n in sizes] for c, name in enumerate(names)}
servers["colyseus"] = [row("colyseus", n) for n in sizes]
width = max(len(s) for s in servers)
print(f"{'server':<{width}} {'clients':>7} {'members':>7} {'msgs/s':>9} {'p50 ms':>8} {'p99 ms':>8} {'cpu %':>6} "
      f"{'members/core':>12} {'load':>5}")
for i in range(len(sizes)):
    for s, rs in servers.items():
        r = rs[i]
        per_core = f"{r['per_core']:.0f}" if r["per_core"] else "-"
        cpu = f"{r['cpu_percent']:.1f}" if r["cpu_percent"] is not None else "-"
        print(f"{s:<{width}} {r['clients']:>7} {r['members']:>7} {r['messages_per_second']:>9.0f} "
              f"{r['relay_ms']['p50']:>8.2f} {r['relay_ms']['p99']:>8.2f} {cpu:>6} {per_core:>12} {r['load']:>5.1f}")
# Only rows where every client got into its room and every send was relayed count: a server that
# lost clients or fell behind relayed less than the load asked of it.
def counts(r):
    return (r["members"] == r["clients"] and r["per_core"]
            and r["messages_per_second"] >= 0.95 * 9 * r["sent_per_second"])  # 9 room mates get each send
for budget in budgets:
    print(f"\nlargest size within p99 <= {budget:g} ms, every client in, every send relayed:")
    best = {}
    for s, rs in servers.items():
        within = [r for r in rs if r["relay_ms"]["p99"] <= budget and counts(r)]
        best[s] = max(within, key=lambda r: r["members"]) if within else None
        r = best[s]
        print(f"  {s:<{width}} " + (f"{r['members']} members, p99 {r['relay_ms']['p99']:.2f} ms, "
                                    f"{r['per_core']:.0f} members per core" if r else "none"))
    top = max((r for s, r in best.items() if s != "colyseus" and r), key=lambda r: r["per_core"], default=None)
    if top and best["colyseus"]:
        print(f"  velkaro-rooms / Colyseus members per core: {top['per_core'] / best['colyseus']['per_core']:.1f}x")
PY
