// The same load as `velkaro-rooms bench`, against a Colyseus relay room: N clients in rooms of
// 10, each sending its car's pose 10 times a second and a call (a chat line or a finish time)
// every second; every pose carries its send time in µs, so each receiver measures the relay time
// through the server. Prints one JSON line in the shape `velkaro-rooms bench --json` prints.
// Usage: node load.mjs --server HOST:PORT --clients N --seconds S [--server-pid PID] [--workers W]
import { Worker, isMainThread, parentPort, workerData } from "node:worker_threads";
import { readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { performance } from "node:perf_hooks";

const kBuckets = 100000; // 10 µs buckets up to 1 s, as the ENet bench keeps them

// µs on a clock every worker shares, wrapped to 32 bits like the game's pose stamps.
const nowMicros = () => Math.floor((performance.timeOrigin + performance.now()) * 1000) % 2 ** 32;

if (isMainThread) {
  await main();
} else {
  await worker(workerData);
}

function parseArgs() {
  const o = { server: "127.0.0.1:2567", clients: 1000, seconds: 10, roomSize: 10, poseHz: 10, callEvery: 1, pid: 0, workers: 0 };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const [flag, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error(`${flag} needs a value`);
    if (flag === "--server") o.server = value;
    else if (flag === "--clients") o.clients = Number(value);
    else if (flag === "--seconds") o.seconds = Number(value);
    else if (flag === "--server-pid") o.pid = Number(value);
    else if (flag === "--workers") o.workers = Number(value);
    else throw new Error(`unknown option ${flag}`);
  }
  if (!(o.clients > 0) || !(o.seconds > 0)) throw new Error("--clients and --seconds must be positive");
  return o;
}

// utime + stime of `pid` in seconds, or -1.
function cpuSeconds(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return (Number(fields[11]) + Number(fields[12])) / 100; // USER_HZ is 100 on Linux
  } catch {
    return -1;
  }
}

function rssKb(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
    return line ? parseInt(line.slice(6), 10) : -1;
  } catch {
    return -1;
  }
}

function percentile(counts, total, p) {
  if (total === 0) return 0;
  const want = Math.ceil(p * total);
  let seen = 0;
  for (let i = 0; i < counts.length; ++i) {
    seen += counts[i];
    if (seen >= want) return (i + 1) * 0.01;
  }
  return kBuckets * 0.01;
}

async function main() {
  const o = parseArgs();
  const rooms = Math.ceil(o.clients / o.roomSize);
  const workers = o.workers > 0 ? o.workers : Math.min(Math.max(1, Math.ceil(o.clients / 250)), availableParallelism());
  const running = [];
  let first = 0;
  for (let t = 0; t < workers; ++t) {
    // Whole rooms per worker, so a room's creator and joiners share a thread.
    const roomsHere = Math.floor(rooms / workers) + (t < rooms % workers ? 1 : 0);
    const count = Math.min(roomsHere * o.roomSize, o.clients - first);
    if (count <= 0) break;
    const w = new Worker(new URL(import.meta.url), { workerData: { ...o, count } });
    const state = { w, inRoom: 0, result: null };
    w.on("message", (m) => {
      if (m.inRoom !== undefined) state.inRoom = m.inRoom;
      if (m.result) state.result = m.result;
    });
    w.on("error", (e) => {
      console.error(`load worker: ${e.stack ?? e}`);
      process.exit(1);
    });
    running.push(state);
    first += count;
  }
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const inRoom = () => running.reduce((n, s) => n + s.inRoom, 0);
  const enterBy = Date.now() + 60000;
  while (inRoom() < o.clients && Date.now() < enterBy) await sleep(50);
  console.error(`${inRoom()} of ${o.clients} clients in their rooms; measuring`);
  await sleep(500); // a first round of poses
  const cpu0 = o.pid ? cpuSeconds(o.pid) : -1;
  const t0 = performance.now();
  for (const s of running) s.w.postMessage("measure");
  let rss = -1;
  const end = t0 + o.seconds * 1000;
  while (performance.now() < end) {
    await sleep(200);
    if (o.pid) rss = Math.max(rss, rssKb(o.pid));
  }
  for (const s of running) s.w.postMessage("stop");
  const t1 = performance.now();
  const cpu1 = o.pid ? cpuSeconds(o.pid) : -1;
  const members = inRoom();
  while (running.some((s) => !s.result)) await sleep(20);
  const counts = new Float64Array(kBuckets + 1);
  let total = 0, sent = 0, received = 0, refusals = 0;
  for (const { result } of running) {
    for (let i = 0; i < counts.length; ++i) counts[i] += result.counts[i];
    total += result.total;
    sent += result.sent;
    received += result.received;
    refusals += result.refusals;
  }
  const seconds = (t1 - t0) / 1000;
  const round = (x, d) => Number(x.toFixed(d));
  console.log(JSON.stringify({
    clients: o.clients,
    members,
    seconds: round(seconds, 2),
    sent_per_second: Math.round(sent / seconds),
    messages_per_second: Math.round(received / seconds),
    relay_ms: { p50: round(percentile(counts, total, 0.5), 2), p99: round(percentile(counts, total, 0.99), 2), max: round(percentile(counts, total, 1), 2) },
    cpu_percent: cpu0 >= 0 && cpu1 >= 0 ? round((100 * (cpu1 - cpu0)) / seconds, 2) : null,
    server_rss_kb: rss,
    leaves: 0,
    drops: 0,
    refusals,
  }));
  for (const s of running) await s.w.terminate();
  process.exit(0);
}

async function worker(o) {
  const { Client } = await import("@colyseus/sdk");
  const url = `ws://${o.server}`;
  const counts = new Float64Array(kBuckets + 1);
  let total = 0, sent = 0, received = 0, refusals = 0, inRoom = 0;
  let measuring = false, stopping = false;
  const members = [];

  const enter = (room, view) => {
    const m = { room, view, nextPose: 0, nextCall: 0, calls: 0 };
    room.onMessage("*", (type, payload) => {
      if (!measuring) return;
      ++received;
      if (type === "pose") {
        const micros = (nowMicros() - payload[1][0] + 2 ** 32) % 2 ** 32;
        counts[Math.min(Math.floor(micros / 10), kBuckets)]++;
        ++total;
      }
    });
    room.onLeave(() => {
      if (!stopping) --inRoom;
      m.room = null;
    });
    const now = performance.now();
    m.nextPose = now + Math.random() * (1000 / o.poseHz);
    m.nextCall = now + Math.random() * 1000 * o.callEvery;
    room.send("object", [view, "Car", 0, 0, 0, 0, 0, 0, 1]);
    members.push(m);
    ++inRoom;
    parentPort.postMessage({ inRoom });
  };

  // Rooms a few at a time, each one's creator first, as the ENet bench does.
  const rooms = Math.ceil(o.count / o.roomSize);
  let nextRoom = 0;
  const fill = async () => {
    while (nextRoom < rooms) {
      const r = nextRoom++;
      const size = Math.min(o.roomSize, o.count - r * o.roomSize);
      try {
        const creator = new Client(url);
        const first = await creator.create("relay", { maxClients: o.roomSize });
        enter(first, 1001);
        const joins = [];
        for (let i = 1; i < size; ++i)
          joins.push(new Client(url).joinById(first.roomId).then((room) => enter(room, (i + 1) * 1000 + 1)));
        await Promise.all(joins);
      } catch (e) {
        ++refusals;
        console.error(`cannot enter a room: ${e.message ?? e}`);
      }
    }
  };
  await Promise.all(Array.from({ length: 8 }, fill));

  const step = () => {
    const now = performance.now();
    for (const m of members) {
      if (!m.room) continue;
      if (now >= m.nextPose) {
        m.nextPose += 1000 / o.poseHz;
        if (m.nextPose < now) m.nextPose = now + 1000 / o.poseHz;
        const x = (now / 1000) % 100;
        m.room.send("pose", [nowMicros(), m.view, x, 0, 1, 0, 0, 0, 1]);
        if (measuring) ++sent;
      }
      if (now >= m.nextCall) {
        m.nextCall += 1000 * o.callEvery;
        m.room.send("call", m.calls++ % 2 === 0 ? [7, "WriteMessageFromPlayer", "gg"] : [5, "PlayerFinishedRace", now / 1000]);
        if (measuring) ++sent;
      }
    }
  };
  const timer = setInterval(step, 1);
  parentPort.on("message", (m) => {
    if (m === "measure") measuring = true;
    if (m === "stop") {
      measuring = false;
      stopping = true;
      clearInterval(timer);
      parentPort.postMessage({ result: { counts, total, sent, received, refusals } });
    }
  });
}
