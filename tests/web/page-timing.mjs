// Reads the page's own timing of its redraws in real time (headless
// Chromium's virtual time, which the DOM dumps use, stops the clock): the
// browser speaks the DevTools protocol over a pair of pipes (its file
// descriptors 3 and 4, each message ended by a NUL), and the page's timing
// element is read through it once it is filled.  No port and no WebSocket:
// any Node from 18 on runs it.
//
// usage: node page-timing.mjs CHROMIUM URL PROFILE_DIR
import { spawn } from "node:child_process";

const [chromium, url, profile] = process.argv.slice(2);
const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  `--user-data-dir=${profile}`, "--remote-debugging-pipe"];
if (process.getuid?.() === 0) flags.push("--no-sandbox");
const browser = spawn(chromium, [...flags, url], { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] });
const [, , , toBrowser, fromBrowser] = browser.stdio;
// Ends once the browser has: its profile folder is then left alone.
let stopping = false;
const stop = (code, text) => {
  if (stopping) return;
  stopping = true;
  if (text) console.log(text);
  browser.once("exit", () => process.exit(code));
  browser.kill();
  setTimeout(() => process.exit(code), 5000);
};
setTimeout(() => stop(1, "no timing within 60 s"), 60000);
browser.on("error", (e) => stop(1, `cannot start ${chromium}: ${e.message}`));
toBrowser.on("error", () => {});

// One call of the protocol: its result, or null when it failed.
let id = 0;
const waiting = new Map();
const call = (method, params = {}, sessionId = undefined) =>
  new Promise((resolve) => {
    waiting.set(++id, resolve);
    toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + "\0");
  });
let pending = Buffer.alloc(0);
fromBrowser.on("data", (d) => {
  pending = Buffer.concat([pending, d]);
  for (let end; (end = pending.indexOf(0)) >= 0; pending = pending.subarray(end + 1)) {
    const m = JSON.parse(pending.subarray(0, end).toString("utf8"));
    const resolve = m.id !== undefined && waiting.get(m.id);
    if (resolve) {
      waiting.delete(m.id);
      resolve(m.error ? null : m.result);
    }
  }
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let page;
for (let i = 0; i < 100 && !page; ++i) {
  const r = await call("Target.getTargets");
  page = r?.targetInfos.find((t) => t.type === "page" && t.url.startsWith(url.split("?")[0]));
  if (!page) await sleep(100);
}
if (!page) stop(1, "the page did not open");
else {
  const session = (await call("Target.attachToTarget", { targetId: page.targetId, flatten: true }))?.sessionId;
  if (!session) stop(1, "cannot attach to the page");
  for (;;) {
    const r = await call("Runtime.evaluate", {
      expression: "document.getElementById('timing')?.dataset.median || ''", returnByValue: true }, session);
    const v = r?.result?.value;
    if (v) {
      stop(0, v);
      break;
    }
    await sleep(200);
  }
}
