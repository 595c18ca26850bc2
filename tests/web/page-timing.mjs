// Reads the page's own timing of its redraws in real time (headless
// Chromium's virtual time, which the DOM dumps use, stops the clock): the
// browser is started with a debugging port on loopback, and the page's
// timing element is read through the DevTools protocol once it is filled.
//
// usage: node --experimental-websocket page-timing.mjs CHROMIUM URL PROFILE_DIR
import { spawn } from "node:child_process";

const [chromium, url, profile] = process.argv.slice(2);
const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  `--user-data-dir=${profile}`, "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0"];
if (process.getuid?.() === 0) flags.push("--no-sandbox");
const browser = spawn(chromium, [...flags, url], { stdio: ["ignore", "ignore", "pipe"] });
// Ends once the browser has: its profile folder is then left alone.
const stop = (code, text) => {
  if (text) console.log(text);
  browser.once("exit", () => process.exit(code));
  browser.kill();
  setTimeout(() => process.exit(code), 5000);
};
setTimeout(() => stop(1, "no timing within 60 s"), 60000);

let log = "";
browser.stderr.on("data", async (d) => {
  log += d;
  const m = log.match(/DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//);
  if (!m || browser.connected) return;
  browser.connected = true;
  const port = m[1];
  let page;
  for (let i = 0; i < 100 && !page; ++i) {
    const list = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
    page = list.find((t) => t.type === "page" && t.url.startsWith(url.split("?")[0]));
    if (!page) await new Promise((r) => setTimeout(r, 100));
  }
  if (!page) stop(1, "the page did not open");
  const ws = new WebSocket(page.webSocketDebuggerUrl);
  let id = 0;
  const ask = () => ws.send(JSON.stringify({ id: ++id, method: "Runtime.evaluate",
    params: { expression: "document.getElementById('timing').dataset.median || ''", returnByValue: true } }));
  ws.onopen = ask;
  ws.onmessage = (e) => {
    const r = JSON.parse(e.data);
    const v = r.result && r.result.result && r.result.result.value;
    if (v) stop(0, v);
    else setTimeout(ask, 200);
  };
});
