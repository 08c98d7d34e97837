#!/usr/bin/env bash
# A room of headless members racing each other against one velkaro-rooms: the first creates the
# room and starts once all are in, the others join by its code; every member has the autopilot
# and its own car and paint. Prints the results (which must be the same on every member, and the
# script says whether they are) and each member's timings: game seconds, wall seconds of the race,
# CPU seconds of the whole process, and its peak memory.
#
# Usage: bench/online_race.sh [MEMBERS] [MAP] [PACE] (default 10 members, map 0, pace 1 = real
# time). VELKARO and VELKARO_ROOMS name the binaries (default build/velkaro and
# build/velkaro-rooms, an optimised build without sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
members=${1:-10}
map=${2:-0}
pace=${3:-1}
velkaro=${VELKARO:-build/velkaro}
rooms=${VELKARO_ROOMS:-build/velkaro-rooms}
work=$(mktemp -d /tmp/velkaro-online-bench.XXXXXX)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$rooms" --listen "127.0.0.1:$port" > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q "serving on" "$work/server.log" && break; sleep 0.1; done

python3 - "$velkaro" "127.0.0.1:$port" "$members" "$map" "$pace" "$work" <<'PY'
import json, os, subprocess, sys, time

velkaro, server, members, race_map, pace, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6]
cars = 6
names = [f"Racer{i + 1:02d}" for i in range(members)]

def command(i, extra):
    return ["/usr/bin/time", "-f", "%e %U %S %M", "-o", f"{work}/{i}.time", velkaro, "race", "--mode", "online",
            "--server", server, "--json", "--pace", pace, "--name", names[i], "--car", str(i % cars),
            "--paint", str(i), "--seed", str(i + 1), "--profile", f"{work}/profile-{i}"] + extra

started = time.monotonic()
creator = subprocess.Popen(command(0, ["--create", "--members", str(members), "--map", race_map]),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
code = creator.stderr.readline().strip()
print(f"room {code}: {members} members, map {race_map}, pace {pace}")
joiners = [subprocess.Popen(command(i, ["--join", code]), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
           for i in range(1, members)]
reports = []
for i, p in enumerate([creator] + joiners):
    out, err = p.communicate()
    lines = [l for l in out.splitlines() if l.strip()]
    reports.append(json.loads(lines[-1]) if lines else {"outcome": "no report", "error": err.strip()})
wall = time.monotonic() - started

first = reports[0]
print(f"\n{'rank':>4}  {'member':>6}  {'name':<8}  {'car':<9}  {'finish s':>9}")
for r in first.get("results", []):
    print(f"{r['rank']:>4}  {r['member']:>6}  {r['name']:<8}  {r['car_name']:<9}  {r['finish_time']:>9.3f}")
standings = lambda rep: [(r["rank"], r["member"], r["name"], r["finish_time"]) for r in rep.get("results", [])]
same = all(rep.get("outcome") == "finished" and standings(rep) == standings(first) for rep in reports)
print(f"\nevery member finished with the same ranks and times: {'yes' if same else 'NO'}")

print(f"\n{'member':<8}  {'outcome':<9}  {'game s':>7}  {'race wall s':>11}  {'cpu s':>6}  {'peak MB':>7}")
for i, rep in enumerate(reports):
    elapsed, user, system, peak = open(f"{work}/{i}.time").read().split()[-4:]
    print(f"{names[i]:<8}  {rep.get('outcome', '?'):<9}  {rep.get('sim_seconds', 0):>7.1f}  "
          f"{rep.get('wall_seconds', 0):>11.1f}  {float(user) + float(system):>6.2f}  {int(peak) / 1024:>7.1f}")
print(f"\nwhole run: {wall:.1f} s wall")
sys.exit(0 if same else 1)
PY
kill -TERM "$server"
wait "$server" || true
server=
grep -c "entered" "$work/server.log" | sed 's/^/server: members entered /'
