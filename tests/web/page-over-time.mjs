// A sound over time on the page: its heat map against sonabrik-pattern
// --over-time's picture of the same file and settings, byte for byte; a
// moment chosen on the heat map against the long-term analysis of that
// frame's samples alone (a WAV file holding exactly them), read by the
// page itself (bit for bit) and by sonabrik-pattern; the frame and the hop
// refused with sonabrik-pattern's messages, each beside its field; the
// settings and the moment kept in the address.
//
// usage: node page-over-time.mjs CHROMIUM BASE_URL SITE_DIR SONABRIK_PATTERN PROFILE_DIR
// (BASE_URL serves SITE_DIR, which holds the page and vowel.wav)
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, sleep } from "./browser.mjs";

const [chromium, base, site, pattern, profile] = process.argv.slice(2);

// sonabrik-pattern run in the site: what it writes, or its message without
// the program's name and the pointer to its help.
const native = (args) => execFileSync(pattern, args, { cwd: site, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
const nativeMessage = (args) => {
  try {
    execFileSync(pattern, args, { cwd: site, encoding: "utf8", stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    return e.stderr.split("\n")[0].replace(/^sonabrik-pattern: /, "").replace(/ \(see sonabrik-pattern --help\)$/, "");
  }
  return "(sonabrik-pattern accepts it)";
};
// The levels of two CSV patterns agree within 1e-9 dB on the same grid
// (a sound's spectrum takes its sines from each build's own C library).
const close = (want, got) => {
  const w = want.split("\n"), g = got.split("\n");
  if (w.length !== g.length || w[0] !== g[0]) return false;
  return w.slice(1).every((row, i) => {
    const a = row.split(","), b = g[i + 1].split(",");
    return a.slice(0, 2).join() === b.slice(0, 2).join() && (row === "" || Math.abs(a[2] - b[2]) <= 1e-9);
  });
};

const browser = launch(chromium, profile);
setTimeout(() => browser.stop(1, "FAIL: the cases did not finish within 200 s"), 200000);
const page = await browser.page("about:blank");
if (!page) browser.stop(1, "FAIL: the browser opened no page");

// The page at an address once it has settled: its pattern drawn and its
// heat map (or the heat map's message) there.
async function open(query) {
  await page.evaluate("document.documentElement.dataset.left = 'yes'");
  await page.navigate(`${base}index.html?${query}`);
  for (const deadline = Date.now() + 30000; Date.now() < deadline; await sleep(100)) {
    if ((await page.evaluate("document.documentElement.dataset.left === 'yes'")) !== false) continue;
    const ready = await page.evaluate(`document.body?.dataset.ready === "yes" &&
      whenDrawn().then(() => document.getElementById("status").textContent !== "" &&
        !/still loading$/.test(document.getElementById("status").textContent) &&
        (!document.getElementById("over-time").hidden || document.getElementById("status").className === "error"))`);
    if (ready === true) return true;
  }
  return false;
}
const shown = (expression) => page.evaluate(expression);

// vowel.wav: 16-bit mono at 48 kHz, its samples from byte 44.
const vowel = readFileSync(join(site, "vowel.wav"));
const rate = 48000;
// A WAV file of `count` of vowel.wav's samples from sample `first` on.
function cut(name, first, count) {
  const head = Buffer.from(vowel.subarray(0, 44));
  head.writeUInt32LE(36 + 2 * count, 4);
  head.writeUInt32LE(2 * count, 40);
  writeFileSync(join(site, name), Buffer.concat([head, vowel.subarray(44 + 2 * first, 44 + 2 * (first + count))]));
}

const cases = [];

// The heat map against sonabrik-pattern's, at the page's size.
for (const [query, args] of [
  ["sound=vowel.wav&full-scale-level=90", ["--full-scale-level", "90"]],
  ["sound=vowel.wav&rms-level=70&frame=0.02&hop=0.005&axis=log&title=A%20vowel",
    ["--rms-level", "70", "--frame", "0.02", "--hop", "0.005", "--axis", "log", "--title", "A vowel"]],
  ["field=diffuse&sound=vowel.wav&full-scale-level=80&start=0.25&duration=1&frame=0.08&hop=0.02&axis=lin",
    ["--field", "diffuse", "--full-scale-level", "80", "--start", "0.25", "--duration", "1", "--frame", "0.08",
      "--hop", "0.02", "--axis", "lin"]],
])
  cases.push({
    name: `the heat map of ${query}`, query,
    check: async () => {
      const svg = await shown("heatmapSvg()");
      const size = /<svg [^>]*width="(\d+)" height="(\d+)"/.exec(svg);
      if (!size) return `the page shows no heat map: ${await shown("document.getElementById('heatmap-status').textContent")}`;
      native(["--sound", "vowel.wav", ...args, "--over-time", "--width", size[1], "--height", size[2], "-o", "want.svg"]);
      const want = readFileSync(join(site, "want.svg"), "utf8");
      if (svg !== want) return `its heat map (${svg.length} bytes) differs from sonabrik-pattern's (${want.length} bytes)`;
      // What the page shows is that document.
      const drawn = await shown("document.querySelectorAll('#heatmap svg #cells path').length");
      const paths = (want.match(/<path /g) || []).length;
      return drawn === paths ? "" : `the page shows ${drawn} paths of cells, the document has ${paths}`;
    },
  });

// A moment chosen on the heat map: a click at the frame's centre picks it,
// and its pattern is the long-term pattern of its 1024 samples (a frame of
// 0.02 s is the nearest power of two of samples, a hop of 0.01 s is 480).
const FRAME = 1024, HOP = 480;
for (const k of [0, 57, 139]) {
  const time = (k * HOP + FRAME / 2) / rate;
  cases.push({
    name: `the moment of frame ${k + 1}`, query: "sound=vowel.wav&full-scale-level=90&frame=0.02&hop=0.01",
    check: async () => {
      const frames = await shown("heat.times.length");
      const want = Math.floor(((vowel.length - 44) / 2 - FRAME) / HOP) + 1;
      if (frames !== want) return `the heat map has ${frames} frames, not ${want}`;
      // Where the time lies on the screen, from the heat map's own ticks.
      const clicked = await shown(`(() => {
        const svg = document.querySelector("#heatmap svg");
        const ticks = [...svg.querySelectorAll("#x-numbers text")];
        const [a, b] = [ticks[0], ticks[ticks.length - 1]].map((t) => [Number(t.getAttribute("x")), Number(t.textContent)]);
        const x = a[0] + (${time} - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
        const r = svg.getBoundingClientRect();
        const clientX = r.left + x * r.width / svg.viewBox.baseVal.width;
        document.getElementById("heatmap").dispatchEvent(new MouseEvent("click", { bubbles: true, clientX, clientY: r.top + r.height / 2 }));
        return whenDrawn().then(() => [document.getElementById("moment-csv").textContent, location.search,
          document.querySelector("#chart svg").outerHTML.includes("vowel.wav at ")]);
      })()`);
      const [csv, address, inChart] = clicked;
      if (!csv) return "no moment's pattern after the click";
      if (!inChart) return "the moment is not in the chart";
      const name = `frame-${k + 1}.wav`;
      cut(name, k * HOP, FRAME);
      const native_csv = native(["--sound", name, "--full-scale-level", "90"]);
      if (!close(native_csv, csv)) return `its pattern is not sonabrik-pattern --sound ${name}'s`;
      // The page's own long-term analysis of the same samples: the same bits.
      if (!(await open(`sound=${name}&full-scale-level=90`))) return `the page did not settle on ${name}`;
      const own = await shown("document.getElementById('pattern-csv').textContent");
      if (own !== csv) return `its pattern is not the page's own long-term pattern of ${name}, bit for bit`;
      // The moment is in the address, and comes back with it.
      if (!(await open(address.slice(1)))) return `the page did not settle on its own address ${address}`;
      const again = await shown("document.getElementById('moment-csv').textContent");
      return again === csv ? "" : `its address ${address} shows another moment`;
    },
  });
}

// The frame and the hop read as sonabrik-pattern reads them: its message
// in the heat map's status and beside the field; the pattern is still drawn.
for (const [key, value] of [["frame", "0"], ["frame", "x"], ["frame", "1e400"], ["frame", "0.0001"], ["frame", "10"],
  ["hop", "0.5"], ["hop", "0.00001"], ["hop", "-1"]])
  cases.push({
    name: `${key}=${value}`, query: `sound=vowel.wav&full-scale-level=90&${key}=${encodeURIComponent(value)}`,
    check: async () => {
      const want = nativeMessage(["--sound", "vowel.wav", "--full-scale-level", "90", "--over-time", `--${key}`, value,
        "-o", "x.svg"]);
      const [status, beside, csv] = await shown(`["heatmap-status", "sound-${key}-error", "pattern-csv"]
        .map((id) => document.getElementById(id).textContent)`);
      if (status !== want) return `its heat map says\n  ${status}\nnot\n  ${want}`;
      if (beside !== want) return `beside the field: '${beside}'`;
      return csv ? "" : "no pattern drawn";
    },
  });

// The settings stay in the address as they were given; their defaults
// are left out.
cases.push({
  name: "the frame and the hop in the address", query: "sound=vowel.wav&rms-level=70&frame=0.02&hop=0.04",
  check: async () => {
    const [address, frame, hop] = await shown(`[location.search, document.getElementById("sound-frame").value,
      document.getElementById("sound-hop").value]`);
    if (!address.includes("&frame=0.02&hop=0.04")) return `the address is ${address}`;
    if (frame !== "0.02" || hop !== "0.04") return `the fields show ${frame} and ${hop}`;
    await shown(`(() => { const e = document.getElementById("sound-hop"); e.value = "0.01";
      e.dispatchEvent(new Event("input")); return whenDrawn(); })()`);
    const after = await shown("location.search");
    return /hop=/.test(after) ? `the default hop stays in the address: ${after}` : "";
  },
});

let failed = 0;
const only = process.env.PAGE_CASES ? new RegExp(process.env.PAGE_CASES) : null;
let ran = 0;
for (const c of cases.filter((c) => !only || only.test(c.name))) {
  ++ran;
  const problem = (await open(c.query)) ? await c.check() : "the page did not settle within 30 s";
  if (problem) {
    ++failed;
    console.log(`FAIL ${c.name}: ${problem}`);
  } else console.log(`ok   ${c.name}`);
}
browser.stop(failed ? 1 : 0, `${ran - failed} passed, ${failed} failed`);
