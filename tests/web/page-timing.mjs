// The page's benchmark: its own timing of whole redraws (the pattern
// computed in its worker, the chart drawn, and the chart shown on the
// page) in headless Chromium, in real time, for the stimuli of the timing
// table in docs/web.md, printed as that table.  The page is served from a
// static server of this script's own on a free loopback port.
//
// usage: node page-timing.mjs CHROMIUM PAGE_DIR [ROUNDS [RUNS]]
// Each run loads the page with ?...&bench=ROUNDS (default 20) and reads the
// median the page reports; the table gives the median of RUNS runs
// (default 5).
import { mkdtempSync, rmSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { launch, sleep } from "./browser.mjs";

const [chromium, dir, roundsText = "20", runsText = "5"] = process.argv.slice(2);
const rounds = Number(roundsText), runs = Number(runsText);

const STIMULI = [
  ["harmonics 200 to 1000 Hz", "harmonics=200:1000:200:60"],
  ["white band 500 to 3500 Hz", "white=500:3500:30"],
  ["white bands 20–18000 Hz and 100–2600 Hz (the worst case)", "white=20:18000:40&white=100:2600:40"],
];

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
  try {
    const body = await readFile(join(dir, path === "/" ? "index.html" : path));
    res.writeHead(200, { "Content-Type": TYPES[extname(path)] || "application/octet-stream" });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}/index.html`;

const profile = mkdtempSync(join(tmpdir(), "page-timing-"));
process.on("exit", () => rmSync(profile, { recursive: true, force: true }));
const browser = launch(chromium, profile);
setTimeout(() => browser.stop(1, "no timing within 280 s"), 280000);
const page = await browser.page("about:blank");
if (!page) browser.stop(1, "the browser opened no page");

// One run: {whole, pattern, chart, components} from the page's report.
async function once(query) {
  await page.evaluate("document.documentElement.dataset.left = 'yes'");
  await page.navigate(`${base}?${query}&bench=${rounds}`);
  for (const deadline = Date.now() + 60000; Date.now() < deadline; await sleep(100)) {
    const v = await page.evaluate(`document.documentElement.dataset.left === 'yes' ? "" :
      [document.getElementById("timing")?.dataset.median || "", document.getElementById("status")?.textContent || ""]`);
    if (Array.isArray(v) && v[0]) {
      const m = /^([\d.]+) \(pattern ([\d.]+), chart ([\d.]+)\)$/.exec(v[0]);
      return { whole: +m[1], pattern: +m[2], chart: +m[3], components: /^(\d+) components/.exec(v[1])?.[1] ?? "?" };
    }
  }
  return null;
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const ms = (v) => `${v < 10 ? v.toFixed(1) : Math.round(v)} ms`;
const rows = [];
for (const [name, query] of STIMULI) {
  const got = [];
  for (let r = 0; r < runs; ++r) {
    const one = await once(query);
    if (!one) browser.stop(1, `no timing from the page for ${query}`);
    got.push(one);
  }
  rows.push(`| ${name} | ${got[0].components} | ${ms(median(got.map((g) => g.whole)))} | ` +
    `${ms(median(got.map((g) => g.pattern)))} | ${ms(median(got.map((g) => g.chart)))} |`);
}
server.close();
browser.stop(0, ["| stimulus | components | redraw | of which the pattern | the chart |", "|---|---|---|---|---|", ...rows].join("\n"));
