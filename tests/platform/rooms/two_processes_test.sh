#!/usr/bin/env bash
# Two games on one machine, each a process of its own, meet through a velkaro-rooms process: one
# creates the room, the other joins it, and each must see the other's entry, its table, its call,
# the room's table and its car moving (tests/support/rooms/room_client_main.cpp).
# Usage: two_processes_test.sh BUILD_DIR
set -euo pipefail
build=${1:?build dir}
work=$(mktemp -d /tmp/velkaro-rooms-two.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL $*"
  for f in server ana bo; do echo "--- $f"; cat "$work/$f" 2>/dev/null || true; done
  exit 1
}

"$build/velkaro-rooms" --listen 127.0.0.1:0 > "$work/server" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "serving on" "$work/server" && break; sleep 0.1; done
port=$(sed -n 's/.*serving on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server")
[ -n "$port" ] || fail "velkaro-rooms did not start"

client="$build/tests/velkaro-rooms-test-client"
"$client" --server "127.0.0.1:$port" --name Ana --create QWERTY --property PlayerLevel=25000 > "$work/ana" 2>&1 &
ana=$!
"$client" --server "127.0.0.1:$port" --name Bo --join QWERTY --property BodyCamo=3 > "$work/bo" 2>&1 &
bo=$!
pids+=("$ana" "$bo")
status=0
wait "$ana" || status=$?
[ "$status" -eq 0 ] || fail "Ana's game ended with $status"
wait "$bo" || status=$?
[ "$status" -eq 0 ] || fail "Bo's game ended with $status"

expect() {
  grep -qxF "$2" "$work/$1" || fail "$1 did not see: $2"
}
expect ana "created"
expect ana "entered 2 Bo"
expect ana "property of 2: BodyCamo=3"
expect ana "call WriteMessageFromPlayer from 2: hello from Bo"
expect ana "car 2001 of 2 moving"
expect bo "joined"
expect bo "member 1 Ana"
expect bo "property of 1: PlayerLevel=25000"
expect bo "call WriteMessageFromPlayer from 1: hello from Ana"
expect bo "room property Map=1"
expect bo "car 1001 of 1 moving"
grep -q 'room QWERTY: member 2 "Bo" entered (2 members)' "$work/server" || fail "no log line for Bo's entry"
echo "two game processes met in a room through velkaro-rooms and saw each other"
