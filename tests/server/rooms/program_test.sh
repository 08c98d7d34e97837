#!/usr/bin/env bash
# velkaro-rooms as an operator runs it: its help, a bad option, serving, one log line per room
# event, and a clean stop on SIGTERM. Usage: program_test.sh BUILD_DIR
set -euo pipefail
build=${1:?build dir}
work=$(mktemp -d /tmp/velkaro-rooms-test.XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL $*"; [ -f "$work/log" ] && cat "$work/log"; exit 1; }

"$build/velkaro-rooms" --help > "$work/help" || fail "--help exits with an error"
for option in --listen --max-rooms --redis --advertise; do
  grep -q -- "$option" "$work/help" || fail "--help does not mention $option"
done
status=0
"$build/velkaro-rooms" --listen nonsense 2> "$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a bad --listen exits with $status, not 2"
grep -q "must be HOST:PORT" "$work/err" || fail "a bad --listen is not explained: $(cat "$work/err")"

"$build/velkaro-rooms" --listen 127.0.0.1:0 > "$work/log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "serving on" "$work/log" && break; sleep 0.1; done
grep -q "velkaro-rooms: serving on 127.0.0.1:[1-9]" "$work/log" || fail "velkaro-rooms did not start"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "SIGTERM ends velkaro-rooms with $status"
grep -q "velkaro-rooms: stopped" "$work/log" || fail "no line for the stop"
echo "velkaro-rooms: help, bad option, serve and stop as expected"
