// Headless Chromium driven for the page's tests: the browser speaks the
// DevTools protocol over a pair of pipes (its file descriptors 3 and 4,
// each message ended by a NUL).  No port and no WebSocket: any Node from 18
// on runs it.
import { spawn } from "node:child_process";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The browser, started with its profile in `profile` and showing `url`:
// {call, page, stop}.  stop(code, text) prints text, ends the browser and
// then the process (its profile folder is then left alone).
export function launch(chromium, profile, url = "about:blank") {
  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--user-data-dir=${profile}`, "--remote-debugging-pipe"];
  // Chromium refuses to start as root without its sandbox turned off.
  if (process.getuid?.() === 0) flags.push("--no-sandbox");
  const browser = spawn(chromium, [...flags, url], { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] });
  const [, , , toBrowser, fromBrowser] = browser.stdio;
  let stopping = false;
  const stop = (code, text) => {
    if (stopping) return;
    stopping = true;
    if (text) console.log(text);
    browser.once("exit", () => process.exit(code));
    browser.kill();
    setTimeout(() => process.exit(code), 5000);
  };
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

  // The session of the first page whose address starts with `prefix`,
  // once it is open: {evaluate, navigate}, or null.
  const page = async (prefix) => {
    let target;
    for (let i = 0; i < 100 && !target; ++i) {
      const r = await call("Target.getTargets");
      target = r?.targetInfos.find((t) => t.type === "page" && t.url.startsWith(prefix));
      if (!target) await sleep(100);
    }
    if (!target) return null;
    const session = (await call("Target.attachToTarget", { targetId: target.targetId, flatten: true }))?.sessionId;
    if (!session) return null;
    return {
      // The value of an expression in the page (a promise awaited), or
      // {exception} when it threw.
      evaluate: async (expression) => {
        const r = await call("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true }, session);
        if (!r) return { exception: "no answer" };
        if (r.exceptionDetails) return { exception: r.exceptionDetails.exception?.description || r.exceptionDetails.text };
        return r.result.value;
      },
      navigate: (to) => call("Page.navigate", { url: to }, session),
      // Any call of the protocol on this page (its result, or null).
      send: (method, params = {}) => call(method, params, session),
    };
  };
  return { call, page, stop };
}
