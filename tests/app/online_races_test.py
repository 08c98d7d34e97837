#!/usr/bin/env python3
"""Online races end to end, with real processes: one velkaro-rooms and headless members
(`velkaro race --mode online`), several rooms at once on the one server.

  three     three members race; every member's report has the same ranks and finish times, each
            member's car on everyone's report with its owner's car and paint
  dropped   four members; one is killed mid-race; the other three still get their results, the
            same on each, without the one that went
  master    three members; the master is killed mid-countdown; the other two still race (the
            server notices the drop seconds later, mostly after the new master's own countdown is
            over); this room runs at half the pace, so the kill surely lands in the countdown

The drops are timed from the server's log line for the master's start. Rooms run at the same time.
Usage: online_races_test.py VELKARO VELKARO_ROOMS CARS_FOLDER [--pace P] [--map M] [--only NAME]
Exit status 0 when every check holds; each failed check is one line on standard error.
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)
    return ok


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Member:
    """One headless member: its process, its report once it has ended."""

    def __init__(self, args, work, room_name, name, pace, extra):
        self.name = name
        self.profile = os.path.join(work, room_name + "-" + name)
        self.trace = os.path.join(work, room_name + "-" + name + ".trace")
        command = [args.velkaro, "race", "--mode", "online", "--server", args.server, "--json",
                   "--pace", str(pace), "--name", name, "--profile", self.profile, "--trace", self.trace,
                   "--max-seconds", str(args.max_seconds)] + extra
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.first_error_line = None
        self.error_lines = []
        self.got_first_line = threading.Event()
        self.reader = threading.Thread(target=self._read_errors, daemon=True)
        self.reader.start()
        self.report = None
        self.code = None

    def _read_errors(self):
        for line in self.process.stderr:
            if self.first_error_line is None:
                self.first_error_line = line.strip()
                self.got_first_line.set()
            self.error_lines.append(line.rstrip())
        self.got_first_line.set()

    def room_code(self, timeout):
        self.got_first_line.wait(timeout)
        return self.first_error_line

    def wait(self, timeout):
        try:
            out, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, _ = self.process.communicate()
        self.reader.join(5)
        self.code = self.process.returncode
        lines = [l for l in out.splitlines() if l.strip()]
        try:
            self.report = json.loads(lines[-1]) if lines else None
        except json.JSONDecodeError:
            self.report = None
        return self


def kill_after_start(server_log, code, member, seconds):
    """Kills the member (SIGKILL: no goodbye) `seconds` after the server logs the master's start
    of room `code`."""
    def run():
        while member.process.poll() is None:
            if f"room {code}: scene" in open(server_log).read():
                time.sleep(seconds)
                if member.process.poll() is None:
                    member.process.send_signal(signal.SIGKILL)
                return
            time.sleep(0.05)
    threading.Thread(target=run, daemon=True).start()


def standings(report):
    """The results as every member must agree on them: rank, member, name and finish time."""
    return [(r["rank"], r["member"], r["name"], r["finish_time"]) for r in report["results"]]


def start_room(args, work, room, names, cars, paints, pace):
    """The first member creates the room and waits for all; the others join by its code."""
    seeds = iter(range(1, 100))
    extra = lambda i: ["--car", str(cars[i]), "--paint", str(paints[i]), "--seed", str(next(seeds))]
    creator = Member(args, work, room, names[0], pace,
                     ["--create", "--members", str(len(names)), "--map", str(args.map)] + extra(0))
    code = creator.room_code(args.startup)
    if not check(code is not None and len(code) == 6 and code.isalpha() and code.isupper(),
                 f"{room}: the creator's first line on standard error is a six-letter room code, got {code!r}"):
        creator.process.kill()
        return None, []
    members = [creator] + [Member(args, work, room, n, pace, ["--join", code] + extra(i))
                           for i, n in enumerate(names) if i > 0]
    return code, members


def paint_name(cars_folder, car, paint):
    """The name of a car's paint, from the car files (a car without a list of its own takes the
    garage's)."""
    garage = json.load(open(os.path.join(cars_folder, "garage.json")))
    own = json.load(open(os.path.join(cars_folder, garage["cars"][car])))
    return (own.get("paints") or garage["paints"])[paint]["name"]


def check_reports(room, code, members, expected_names, cars, paint_names):
    reports = {}
    for m in members:
        ok = check(m.code == 0 and m.report is not None and m.report.get("outcome") == "finished",
                   f"{room}: {m.name} got its results (exit {m.code}, "
                   f"outcome {m.report and m.report.get('outcome')}, errors {m.error_lines[-3:]})")
        if ok:
            reports[m.name] = m.report
    if len(reports) != len(members):
        return
    first = next(iter(reports.values()))
    for name, r in reports.items():
        check(r["mode"] == "online" and r["room"] == code, f"{room}: {name}'s report names room {code}")
        check(standings(r) == standings(first),
              f"{room}: {name}'s ranks and times {standings(r)} are the creator's {standings(first)}")
        own = [x for x in r["results"] if x["is_player"]]
        check(len(own) == 1 and own[0]["name"] == name and own[0]["member"] == r["member"],
              f"{room}: {name} finds itself once on its results")
        # Paid for the place on its own card, as the results panel shows it.
        check(own and r["player"]["place"] == own[0]["rank"] and r["player"]["reward"] > 0 and
              r["texts"]["txtNumber"] == f"<<-- {own[0]['rank']} -->>",
              f"{room}: {name} is paid for its place {own and own[0]['rank']}: {r['player']}, {r['texts'].get('txtNumber')}")
    listed = [x["name"] for x in first["results"]]
    check(sorted(listed) == sorted(expected_names), f"{room}: the results list {expected_names}, got {listed}")
    times = [x["finish_time"] for x in first["results"]]
    check(times == sorted(times) and [x["rank"] for x in first["results"]] == list(range(1, len(times) + 1)),
          f"{room}: ranked by finish time: {standings(first)}")
    members_seen = [x["member"] for x in first["results"]]
    check(len(set(members_seen)) == len(members_seen), f"{room}: one card per member: {members_seen}")
    # Every member's car, on every member's results, is the car and paint its owner chose.
    for r in reports.values():
        for x in r["results"]:
            i = expected_names.index(x["name"])
            check(x["car"] == cars[i], f"{room}: {r['results']} shows {x['name']}'s car {cars[i]}")
            check(x["paints"] and all(p == paint_names[i] for p in x["paints"]),
                  f"{room}: {x['name']}'s car is painted {paint_names[i]!r} on the member that ran as "
                  f"member {r['member']}: {x['paints']}")
            check(x["finished"], f"{room}: {x['name']} finished")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velkaro")
    parser.add_argument("rooms")
    parser.add_argument("cars", help="data/cars, for the paints' names")
    parser.add_argument("--pace", type=float, default=4)
    parser.add_argument("--map", type=int, default=0)
    parser.add_argument("--only", default="")
    parser.add_argument("--startup", type=float, default=60, help="wall seconds for a member to set up")
    args = parser.parse_args()
    # Game seconds: the lobby, the countdown and a race on the longest map, with room to spare.
    args.max_seconds = 400

    work = tempfile.mkdtemp(prefix="velkaro-online-")
    port = free_udp_port()
    args.server = f"127.0.0.1:{port}"
    server_log = open(os.path.join(work, "server.log"), "w")
    server = subprocess.Popen([args.rooms, "--listen", args.server], stdout=server_log, stderr=subprocess.STDOUT)
    try:
        for _ in range(200):
            if "serving on" in open(os.path.join(work, "server.log")).read():
                break
            time.sleep(0.05)
        else:
            check(False, "velkaro-rooms started")
            return 1

        started = time.monotonic()
        rooms = []
        # (room, names, cars, paints, pace, who is killed, game seconds after the master's start)
        plans = [("three", ["Ana", "Bo", "Cy"], [0, 3, 1], [2, 5, 0], args.pace, None, 0),
                 ("dropped", ["Dee", "Eli", "Fay", "Gus"], [2, 0, 4, 1], [1, 3, 6, 2], args.pace, "Gus", 40),
                 ("master", ["Hal", "Ivy", "Jo"], [1, 2, 0], [4, 0, 7], args.pace / 2, "Hal", 6)]
        for name, names, cars, paints, pace, gone, kill_at in plans:
            if args.only not in ("", name):
                continue
            code, ms = start_room(args, work, name, names, cars, paints, pace)
            rooms.append((name, code, ms, [n for n in names if n != gone], cars, paints, gone))
            if ms and gone:
                kill_after_start(os.path.join(work, "server.log"), code, next(m for m in ms if m.name == gone),
                                 kill_at / pace)

        budget = args.max_seconds / args.pace + 120
        for name, code, ms, expected, cars, paints, gone in rooms:
            for m in ms:
                m.wait(max(1, budget - (time.monotonic() - started)))
        for name, code, ms, expected, cars, paints, gone in rooms:
            if not ms:
                continue
            survivors = [m for m in ms if m.name != gone]
            if gone:
                victim = next(m for m in ms if m.name == gone)
                check(victim.code == -signal.SIGKILL, f"{name}: {gone} was killed before its results (exit {victim.code})")
            if name == "master":
                # The kill landed in the countdown: the member that took over (whichever joined
                # first) sent the rest of it, "! GO !" included.
                def sent_go(m):
                    return os.path.exists(m.trace) and "RaceTimer as MasterClient : -1" in open(m.trace).read()
                check(sum(1 for m in survivors if sent_go(m)) == 1,
                      "master: one of the others took the countdown over and started the race")
            kept = [i for i, m in enumerate(ms) if m.name != gone]
            check_reports(name, code, survivors, expected, [cars[i] for i in kept],
                          [paint_name(args.cars, cars[i], paints[i]) for i in kept])
            if survivors and survivors[0].report:
                print(f"{name}: room {code}: " + ", ".join(
                    f"{x['rank']}. {x['name']} {x['finish_time']:.3f} s" for x in survivors[0].report["results"]),
                    f"({time.monotonic() - started:.0f} s wall)")
    finally:
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()
        server_log.close()
        if failures:
            print("the room server's log and the members' profiles are in " + work, file=sys.stderr)
        elif not os.environ.get("VELKARO_KEEP_WORK"):
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept: " + work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
