// The developers' page in a real browser: log in with the key, see the unread thread, answer it,
// mark it read, and see both land. Usage: node admin_page_test.mjs URL KEY UID SCREENSHOT
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const require = createRequire(process.env.VELKARO_NODE_MODULES + "/");
const puppeteer = require("puppeteer-core");
const [url, key, uid, screenshot] = process.argv.slice(2);

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error("no chromium on PATH (scripts/setup installs it)");
}

const profile = mkdtempSync(join(tmpdir(), "velkaro-chromium-"));
const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
// Chromium refuses to start as root with its sandbox; the developers' machines are not root.
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, userDataDir: profile });
let failed = false;
function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failed = true;
}
try {
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  const denied = await fetch(url + "/admin");
  check(denied.status === 401 && /Basic/.test(denied.headers.get("www-authenticate")), "the page asks for the key first");
  await page.authenticate({ username: "developer", password: key });
  const res = await page.goto(url + "/admin");
  check(res.status() === 200, "the key opens the page");

  const row = `li.thread[data-uid="${uid}"]`;
  await page.waitForSelector(row);
  check(await page.$eval(row, (e) => e.dataset.unread) === "1", "the thread lists one unread message");
  await page.click(row);
  await page.waitForSelector("#messages li.message");
  check((await page.$$eval("#messages li.message", (l) => l.map((e) => e.textContent))).join("|") ===
    "Player (unread): Is drifting supposed to be this hard?", "the thread shows the player's message");

  await page.type("#answer", "Hold the handbrake a little longer.");
  await page.click("#send");
  await page.waitForFunction(() => document.querySelectorAll("#messages li.message").length === 2);
  check(await page.$eval("#messages li.message:last-child", (e) => e.dataset.author) === "Admin", "the answer is added as Admin");

  await page.click("#mark-read");
  await page.waitForFunction(() => document.querySelector("#messages li.message").dataset.read === "true");
  await page.waitForFunction((r) => document.querySelector(r)?.dataset.unread === "0", {}, row);
  check(true, "marking read clears the unread count");
  check((await page.$eval("#status", (e) => e.textContent)) === "Marked as read", "the status line says so");
  await page.screenshot({ path: screenshot, fullPage: true });
} catch (e) {
  console.log("FAIL " + e.message);
  failed = true;
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
