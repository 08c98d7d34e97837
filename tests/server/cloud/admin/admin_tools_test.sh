#!/usr/bin/env bash
# velkaro-cloud as an operator runs it, with velkaro-admin and the admin page in headless chromium:
# start it from the command line, seed a player's thread, answer and mark it read with the tool,
# then do the same in the page, and stop the service with SIGTERM.
# Usage: admin_tools_test.sh BUILD_DIR NODE_MODULES_DIR
set -euo pipefail
build=${1:?build dir}
modules=${2:?node_modules dir}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/velkaro-admin-test.XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL $*"; [ -f "$work/log" ] && cat "$work/log"; exit 1; }

head -c 32 /dev/urandom | base64 | tr -d '/+=' > "$work/key"
chmod 600 "$work/key"
key=$(cat "$work/key")
"$build/velkaro-cloud" --listen 127.0.0.1:0 --db "sqlite:$work/cloud.db" --mail-outbox "$work/outbox" \
  --admin-key-file "$work/key" > "$work/log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "serving http" "$work/log" && break; sleep 0.1; done
url=$(sed -n 's/.*serving \(http[^ ]*\).*/\1/p' "$work/log" | head -1)
[ -n "$url" ] || fail "velkaro-cloud did not start"

json() { python3 -c "import json,sys; print(json.load(sys.stdin)$1)"; }
signup=$(curl -sf -X POST "$url/v1/accounts" -H 'Content-Type: application/json' \
  -d '{"email":"player@example.com","password":"drift all day"}')
uid=$(echo "$signup" | json '["uid"]')
token=$(echo "$signup" | json '["token"]')
seed() {
  curl -sf -X PATCH "$url/v1/documents/Feedbacks/$uid" -H "Authorization: Bearer $token" \
    -H 'Content-Type: application/json' \
    -d "{\"messages\":[{\"isRead\":false,\"author\":\"$uid\",\"message\":\"$1\"}]}" > /dev/null
}

# The command-line tool.
seed "First message"
admin() { "$build/velkaro-admin" --url "$url" --admin-key-file "$work/key" "$@"; }
admin threads | grep -q "^$uid  *1 unread /   1  First message" || fail "threads: $(admin threads)"
admin answer "$uid" "Thanks, we will look" | grep -q "answered" || fail "answer"
admin mark-read "$uid" | grep -q "marked" || fail "mark-read"
shown=$(admin show "$uid")
[ "$shown" = "$(printf 'Player (read): First message\nVelkaro: Thanks, we will look')" ] || fail "show: $shown"
chmod 644 "$work/key"
refused=$(admin threads 2>&1 || true)
echo "$refused" | grep -q "chmod 600" || fail "key file mode: $refused"
echo "ok   a key file others can read is refused"
chmod 600 "$work/key"
echo "ok   velkaro-admin lists, answers, marks read and shows"

# The page, in the browser.
seed "Is drifting supposed to be this hard?"
VELKARO_NODE_MODULES="$modules" node "$here/admin_page_test.mjs" "$url" "$key" "$uid" "$build/admin-page.png" ||
  fail "admin page"

kill -TERM "$pid"
wait "$pid" || fail "velkaro-cloud did not stop cleanly on SIGTERM"
pid=
grep -q "stopped" "$work/log" || fail "no stop line"
if grep -q -- "$key" "$work/log" || grep -q "drift all day" "$work/log" || grep -q "$token" "$work/log"; then
  fail "a secret reached the log"
fi
echo "ok   SIGTERM stops it cleanly and the log holds no secret"
