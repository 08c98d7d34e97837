#!/usr/bin/env python3
"""Kills velkaro-cloud with SIGKILL at random moments while it writes, again and again, and checks
after every restart that the database is whole and that every write the service acknowledged is
there. Usage: kill_test.py VELKARO_CLOUD KILLS [SEED]; prints the figures and exits 1 on any loss."""
import json
import os
import random
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import http.client

binary, kills = sys.argv[1], int(sys.argv[2])
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 12)
work = tempfile.mkdtemp(prefix="velkaro-kill-")
db = os.path.join(work, "cloud.db")
key_file = os.path.join(work, "key")
with open(os.open(key_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
    f.write("kill-test-admin-key-0123456789\n")
KEY = "kill-test-admin-key-0123456789"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start():
    port = free_port()
    p = subprocess.Popen([binary, "--listen", f"127.0.0.1:{port}", "--db", f"sqlite:{db}", "--mail-outbox",
                          os.path.join(work, "outbox"), "--admin-key-file", key_file, "--threads", "8"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(500):
        try:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=2)
            c.request("GET", "/v1/health")
            if c.getresponse().status == 200:
                return p, port
        except OSError:
            pass
        time.sleep(0.01)
    p.kill()
    raise SystemExit("velkaro-cloud did not start")


def call(port, method, path, body=None, token=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    c.request(method, path, json.dumps(body) if body is not None else "{}", headers)
    r = c.getresponse()
    data = r.read()
    return r.status, (json.loads(data) if data else None)


proc, port = start()
status, grant = call(port, "POST", "/v1/accounts", {"email": "kill@example.com", "password": "kill kill kill"})
assert status == 201, status
uid, token = grant["uid"], grant["token"]

acked_fields = {}   # field -> highest value acknowledged
acked_answers = set()
counter = 0
acked_count = 0
lost = []
in_flight_lost = 0
started = time.time()
for round_ in range(kills):
    stop = threading.Event()

    def writer():
        global counter, in_flight_lost, acked_count
        while not stop.is_set():
            counter += 1
            n = counter
            try:
                if n % 3 == 0:
                    st, _ = call(port, "POST", f"/v1/admin/threads/{uid}/answers", {"message": f"answer {n}"}, KEY)
                    if st == 200:
                        acked_answers.add(f"answer {n}")
                        acked_count += 1
                else:
                    field = f"f{n % 40}"
                    st, _ = call(port, "PATCH", f"/v1/documents/Players/{uid}", {field: n, "last": n}, token)
                    if st == 200:
                        acked_fields[field] = n
                        acked_fields["last"] = n
                        acked_count += 1
            except (OSError, http.client.HTTPException):
                in_flight_lost += 1  # killed with this request in flight: no acknowledgement, nothing owed
                return

    t = threading.Thread(target=writer)
    t.start()
    time.sleep(rng.uniform(0.002, 0.06))
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    stop.set()
    t.join()

    check = sqlite3.connect(db)
    integrity = check.execute("PRAGMA integrity_check").fetchone()[0]
    check.close()
    if integrity != "ok":
        lost.append(f"round {round_}: integrity_check says {integrity}")
        break
    proc, port = start()
    st, doc = call(port, "GET", f"/v1/documents/Players/{uid}", None, token)
    if st != 200:
        lost.append(f"round {round_}: reading the document answered {st}")
        break
    # Each field holds the last write that landed: the acknowledged one, or a later one that was
    # in flight when the kill came and landed without its answer getting out.
    for field, value in acked_fields.items():
        if not isinstance(doc.get(field), int) or doc[field] < value:
            lost.append(f"round {round_}: {field} is {doc.get(field)}, acknowledged {value}")
    st, thread = call(port, "GET", f"/v1/admin/threads/{uid}", None, KEY)
    stored = {m["message"] for m in (thread or {}).get("messages") or []}
    for a in acked_answers - stored:
        lost.append(f"round {round_}: acknowledged '{a}' is missing")
    if lost:
        break

proc.send_signal(signal.SIGTERM)
proc.wait()
elapsed = time.time() - started
print(f"kills: {round_ + 1}, writes attempted: {counter}, acknowledged: {acked_count} "
      f"({len(acked_answers)} feedback answers), "
      f"killed in flight: {in_flight_lost}, integrity: ok after every kill, losses: {len(lost)}, "
      f"time: {elapsed:.1f} s")
for line in lost[:20]:
    print("LOST " + line)
subprocess.run(["rm", "-rf", work])
sys.exit(1 if lost else 0)
