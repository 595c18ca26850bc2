// The page as a teacher uses it, read back from its DOM and computed
// styles in headless Chromium: its controls answer while the worst case
// computes (the computation is in its worker); the chart fills its column
// with readable text from a phone to a projector, and no label wraps; each
// error stands beside its field, in sonabrik-pattern's words, and the last
// good chart stays; a file control shows only what the page holds; the
// eardrum file only with headphones; the pink band's reference frequency
// shows its default; the panel on what is computed links the model's
// description; presentation mode enlarges the text and gives the chart
// the screen, and is kept in the address.
//
// usage: node page-layout.mjs CHROMIUM BASE_URL SONABRIK_PATTERN SITE_DIR PROFILE_DIR
import { execFileSync } from "node:child_process";
import { launch, sleep } from "./browser.mjs";

const [chromium, base, pattern, site, profile] = process.argv.slice(2);
const native = (args) => execFileSync(pattern, args, { cwd: site, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
const nativeMessage = (args) => {
  try {
    execFileSync(pattern, args, { cwd: site, encoding: "utf8", stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    return e.stderr.split("\n")[0].replace(/^sonabrik-pattern: /, "").replace(/ \(see sonabrik-pattern --help\)$/, "");
  }
  return "(sonabrik-pattern accepts it)";
};

const browser = launch(chromium, profile);
setTimeout(() => browser.stop(1, "FAIL: the cases did not finish within 200 s"), 200000);
const page = await browser.page("about:blank");
if (!page) browser.stop(1, "FAIL: the browser opened no page");

// The window's size, as a phone's, a laptop's or a projector's.
const size = (width, height) => page.send("Emulation.setDeviceMetricsOverride",
  { width, height, deviceScaleFactor: 1, mobile: false });

async function open(query) {
  await page.evaluate("document.documentElement.dataset.left = 'yes'");
  await page.navigate(`${base}index.html?${query}`);
  for (const deadline = Date.now() + 30000; Date.now() < deadline; await sleep(100)) {
    if ((await page.evaluate("document.documentElement.dataset.left === 'yes'")) !== false) continue;
    const ready = await page.evaluate(`document.body?.dataset.ready === "yes" && whenDrawn().then(() =>
      document.getElementById("status").textContent !== "" && !/still loading$/.test(document.getElementById("status").textContent))`);
    if (ready === true) return true;
  }
  return false;
}
const shown = (expression) => page.evaluate(expression);
// Types into a field of the page and waits for the redraw.
const type = (id, text) => shown(`(() => { const e = document.getElementById(${JSON.stringify(id)});
  e.value = ${JSON.stringify(text)}; e.dispatchEvent(new Event("input")); return whenDrawn(); })()`);

// The chart's text as the screen shows it: the library's font size times
// the scale the picture is drawn at.
const CHART = `(() => {
  const svg = document.querySelector("#chart svg");
  const box = document.getElementById("chart");
  const r = svg.getBoundingClientRect();
  const scale = r.width / svg.viewBox.baseVal.width;
  return { drawn: r.width, column: box.clientWidth, text: Number(svg.getAttribute("font-size")) * scale,
    width: Number(svg.getAttribute("width")), window: innerWidth, page: document.documentElement.scrollWidth };
})()`;

const cases = [];

// The main thread answers within 50 ms while the worst case is computed,
// redraw after redraw, in the worker.
cases.push({
  name: "responsive while the worst case computes", query: "white=20:18000:40&white=100:2600:40&bench=12",
  check: async () => {
    const [late, redraws] = await shown(`new Promise((done) => {
      let latest = 0, last = performance.now(), n = 0;
      const first = Number(document.body.dataset.patterns);
      const tick = () => {
        const now = performance.now();
        latest = Math.max(latest, now - last);
        last = now;
        if (++n < 150) setTimeout(tick, 5);
        else done([latest, Number(document.body.dataset.patterns) - first]);
      };
      setTimeout(tick, 5);
    })`);
    if (redraws < 3) return `only ${redraws} patterns were computed while the page was watched`;
    return late < 50 ? "" : `a timer of 5 ms came ${late.toFixed(1)} ms after the one before`;
  },
});

// The chart fills its column and its text stays readable, at every
// window; no label wraps, nothing is wider than the window.
for (const [width, height, smallest] of [[360, 740, 9], [1024, 768, 12], [1920, 1080, 12]])
  cases.push({
    name: `the layout at ${width}x${height}`, query: "harmonics=200:1000:200:60&pink=500:4000:30&sound=vowel.wav&rms-level=70",
    before: () => size(width, height),
    check: async () => {
      const c = await shown(CHART);
      if (Math.abs(c.drawn - c.column) > 1) return `the chart is ${c.drawn} px wide in a column of ${c.column}`;
      if (c.text < smallest - 0.1) return `the chart's text is ${c.text.toFixed(1)} px`;
      if (c.page > c.window) return `the page is ${c.page} px wide in a window of ${c.window}`;
      const wrapped = await shown(`[...document.querySelectorAll("label, legend, button, summary")].filter((e) => {
        const s = getComputedStyle(e);
        return e.getClientRects().length > 0 && e.getBoundingClientRect().height > 1.6 * parseFloat(s.lineHeight) + 2 * parseFloat(s.paddingTop);
      }).map((e) => e.textContent)`);
      return wrapped.length ? `these wrap: ${JSON.stringify(wrapped)}` : "";
    },
  });

// Each error beside its field in sonabrik-pattern's words, the status
// with the first; the last good chart stays, and goes once the field is
// right again.
cases.push({
  name: "errors beside their fields", query: "tone=10:60&white=100:50:30",
  before: () => size(1024, 768),
  check: async () => {
    const [tone, white, status] = await shown(`["part-0-0-error", "part-1-error", "status"]
      .map((id) => document.getElementById(id).textContent)`);
    const wantTone = nativeMessage(["--tone", "10:60"]);
    const wantWhite = nativeMessage(["--white", "100:50:30"]);
    if (tone !== wantTone) return `beside the tone's frequency: '${tone}', not '${wantTone}'`;
    if (white !== wantWhite) return `beside the white band: '${white}', not '${wantWhite}'`;
    return status === wantTone ? "" : `the status is '${status}'`;
  },
});
cases.push({
  name: "the last good chart stays", query: "tone=1000:60",
  check: async () => {
    const before = await shown("document.getElementById('chart').innerHTML");
    await type("part-0-0", "10");
    const [after, stale, beside] = await shown(`[document.getElementById("chart").innerHTML,
      document.getElementById("chart").classList.contains("stale"), document.getElementById("part-0-0-error").textContent]`);
    if (after !== before || !stale) return "the chart went, or is not marked as the last good one";
    if (beside !== nativeMessage(["--tone", "10:60"])) return `beside the field: '${beside}'`;
    await type("part-0-0", "2000");
    const [csv, again, cleared] = await shown(`[document.getElementById("pattern-csv").textContent,
      document.getElementById("chart").classList.contains("stale"), document.getElementById("part-0-0-error").textContent]`);
    if (csv !== native(["--tone", "2000:60"]) || again || cleared) return "the field put right does not redraw the chart";
    return "";
  },
});

// A file control shows only what the page holds: no "No file chosen"
// beside a file the address loaded.
cases.push({
  name: "a sound file from the address", query: "sound=vowel.wav&rms-level=70",
  check: async () => {
    const [pickers, note, visible] = await shown(`[[...document.querySelectorAll("input[type=file]")].map((i) => {
        const r = i.getBoundingClientRect();
        return r.width <= 1 && r.height <= 1 && getComputedStyle(i).opacity === "0";
      }), document.getElementById("part-0-file-note").textContent,
      document.getElementById("part-0-file-choose").getBoundingClientRect().width > 0]`);
    if (!pickers.length || !pickers.every(Boolean)) return `a browser's file control shows: ${JSON.stringify(pickers)}`;
    if (!visible) return "no button to choose a file";
    return note === "vowel.wav: 1 channel, 48000 Hz" ? "" : `the file's note says '${note}'`;
  },
});

// The eardrum file only with headphones.
for (const [field, seen] of [["free", false], ["diffuse", false], ["headphones", true]])
  cases.push({
    name: `the eardrum file in the ${field} field`, query: `field=${field}&tone=1000:60`,
    check: async () => {
      const shownNow = await shown(`getComputedStyle(document.getElementById("eardrum-row")).display !== "none"`);
      if (shownNow !== seen) return `the eardrum file control is ${shownNow ? "shown" : "hidden"}`;
      // And it follows the field as it changes.
      const after = await shown(`(() => { const f = document.getElementById("field");
        f.value = ${JSON.stringify(seen ? "free" : "headphones")}; f.dispatchEvent(new Event("change"));
        return getComputedStyle(document.getElementById("eardrum-row")).display !== "none"; })()`);
      return after === !seen ? "" : "the eardrum file control does not follow the field";
    },
  });

// The pink band's reference frequency shows its default, and the address
// and the pattern are those of the band without it.
cases.push({
  name: "the pink band's reference frequency", query: "pink=500:4000:30",
  check: async () => {
    await type("title", "pink");
    const [value, address, csv] = await shown(`[document.getElementById("part-0-3").value,
      new URLSearchParams(location.search).getAll("pink"), document.getElementById("pattern-csv").textContent]`);
    if (value !== "1000") return `its field shows '${value}'`;
    if (JSON.stringify(address) !== '["500:4000:30"]') return `the address holds pink=${address}`;
    return csv === native(["--pink", "500:4000:30"]) ? "" : "its pattern is not sonabrik-pattern's";
  },
});

// What is computed, and a link to the model's description beside the page.
cases.push({
  name: "the panel on what is computed", query: "tone=1000:60",
  check: async () => {
    const [text, first] = await shown(`(async () => {
      const a = document.querySelector("#about a[href]");
      const r = await fetch(a.href);
      return [document.getElementById("about").textContent, r.ok ? (await r.text()).split("\\n")[0] : String(r.status)];
    })()`);
    if (!/372 points/.test(text) || !/ERB/.test(text)) return "the panel does not say what is computed";
    return first === "# The model" ? "" : `the link leads to '${first}'`;
  },
});

// Presentation mode: large text, the chart the width of the screen, in the
// address; leaving it takes it out of the address.
cases.push({
  name: "presentation mode", query: "harmonics=200:1000:200:60&present=yes",
  before: () => size(1024, 768),
  check: async () => {
    const [font, c] = await shown(`[parseFloat(getComputedStyle(document.body).fontSize), ${CHART}]`);
    if (font < 24) return `the text is ${font} px`;
    if (c.drawn < 0.9 * c.window) return `the chart is ${c.drawn} px wide in a window of ${c.window}`;
    if (c.text < 18) return `the chart's text is ${c.text.toFixed(1)} px`;
    const [address, after] = await shown(`(() => { document.getElementById("present").click();
      return whenDrawn().then(() => [location.search, parseFloat(getComputedStyle(document.body).fontSize)]); })()`);
    if (/present=/.test(address)) return `leaving it leaves the address ${address}`;
    return after < font ? "" : "leaving it keeps the large text";
  },
});

let failed = 0;
let ran = 0;
const only = process.env.PAGE_CASES ? new RegExp(process.env.PAGE_CASES) : null;
for (const c of cases.filter((c) => !only || only.test(c.name))) {
  ++ran;
  if (c.before) await c.before();
  const problem = (await open(c.query)) ? await c.check() : "the page did not settle within 30 s";
  if (problem) {
    ++failed;
    console.log(`FAIL ${c.name}: ${problem}`);
  } else console.log(`ok   ${c.name}`);
}
browser.stop(failed ? 1 : 0, `${ran - failed} passed, ${failed} failed`);
