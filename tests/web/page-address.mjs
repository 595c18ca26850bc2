// The page against addresses that ask too much or for the wrong things:
// keys that are not the page's (inherited names among them), more kept
// patterns, parts, components and timed redraws than it takes, sound
// files that are not beside the page, sound settings that sonabrik-pattern
// refuses, and broken WAV files.  Each case loads the page in headless
// Chromium and reads what it shows: its status line, its notes, its CSV,
// a sound part's note.  Messages that sonabrik-pattern also gives are
// compared with its own, run on the same input.
//
// usage: node page-address.mjs CHROMIUM BASE_URL SITE_DIR SONABRIK_PATTERN PROFILE_DIR
// (BASE_URL serves SITE_DIR, which holds the page, vowel.wav and
// long-data.wav, vowel.wav's first 100001 bytes: run-page lays them out)
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { launch, sleep } from "./browser.mjs";

const [chromium, base, site, pattern, profile] = process.argv.slice(2);

// The page again in a folder of the site, to see that it reads nothing
// outside that folder (vowel.wav is in both).
mkdirSync(join(site, "sub"), { recursive: true });
for (const f of readdirSync(site, { withFileTypes: true })) if (f.isFile()) copyFileSync(join(site, f.name), join(site, "sub", f.name));

// Broken WAV files, each made from vowel.wav (16-bit mono at 48 kHz: a
// 12-byte RIFF header, a 16-byte fmt chunk at byte 12, its data chunk of
// 144000 bytes at byte 36).
const vowel = readFileSync(join(site, "vowel.wav"));
const changed = (at, bits, value) => {
  const b = Buffer.from(vowel);
  if (bits === 16) b.writeUInt16LE(value, at);
  else b.writeUInt32LE(value, at);
  return b;
};
const fmtShort = Buffer.concat([vowel.subarray(0, 16), Buffer.from([14, 0, 0, 0]), vowel.subarray(20, 34), vowel.subarray(36)]);
const broken = {
  "riff-only.wav": Buffer.from("RIFF\x10\x00\x00", "latin1"),
  "cut-in-fmt.wav": vowel.subarray(0, 30),
  "cut-in-chunk.wav": vowel.subarray(0, 40),
  "no-data.wav": vowel.subarray(0, 36),
  "no-fmt.wav": Buffer.concat([vowel.subarray(0, 12), vowel.subarray(36)]),
  "fmt-short.wav": fmtShort,
  "no-channels.wav": changed(22, 16, 0),
  "no-rate.wav": changed(24, 32, 0),
  "zero-bits.wav": changed(34, 16, 0),
  "not-a-sound.wav": Buffer.from("frequency_hz,level_db\n1000,60\n"),
};
for (const [name, bytes] of Object.entries(broken)) writeFileSync(join(site, name), bytes);

// Another address on this machine, as a link's target: it must see no
// request at all.
let requests = 0;
const other = createServer((req, res) => {
  ++requests;
  if (process.env.PAGE_CASES) console.log(`request ${req.url}`);
  res.writeHead(200, { "Access-Control-Allow-Origin": "*" });
  res.end("x");
});
await new Promise((r) => other.listen(0, "127.0.0.1", r));
const elsewhere = `127.0.0.1:${other.address().port}`;

// sonabrik-pattern run in the site: its CSV, or its message without the
// program's name and the pointer to its help.
const native = (args) => execFileSync(pattern, args, { cwd: site, encoding: "utf8" });
const nativeMessage = (args) => {
  try {
    execFileSync(pattern, args, { cwd: site, encoding: "utf8", stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    return e.stderr.split("\n")[0].replace(/^sonabrik-pattern: /, "").replace(/ \(see sonabrik-pattern --help\)$/, "");
  }
  return "(sonabrik-pattern accepts it)";
};

const browser = launch(chromium, profile);
setTimeout(() => browser.stop(1, "FAIL: the cases did not finish within 280 s"), 280000);
const page = await browser.page("about:blank");
if (!page) browser.stop(1, "FAIL: the browser opened no page");

// What the page shows once it has started and its sound files are
// loaded, or null when it did not start within 30 s.
const SHOWN = `(() => {
  const $ = (id) => document.getElementById(id);
  return {
    status: $("status").textContent, error: $("status").className === "error",
    notes: [...($("notes")?.children ?? [])].map((li) => li.textContent),
    csv: $("pattern-csv").textContent, timing: $("timing").textContent,
    parts: [...document.querySelectorAll("#parts .note")].map((s) => s.textContent),
    chart: $("chart").innerHTML,
  };
})()`;
const SETTLED = `new Promise((r) => setTimeout(r, 0)).then(() => {
  const $ = (id) => document.getElementById(id);
  if (document.body.dataset.ready !== "yes") return false;
  const s = $("status").textContent;
  return s !== "" && !/still loading$/.test(s) && ($("status").className === "error" || $("pattern-csv").textContent !== "");
})`;
async function open(query, folder = "") {
  // The page being left is marked, so that it is not taken for the new one
  // (whose address the page may rewrite in its own form).
  await page.evaluate("document.documentElement.dataset.left = 'yes'");
  await page.navigate(`${base}${folder}index.html?${query}`);
  for (const deadline = Date.now() + 30000; Date.now() < deadline; await sleep(100)) {
    const left = await page.evaluate("document.documentElement.dataset.left === 'yes'");
    if (left === false && (await page.evaluate(SETTLED)) === true) return page.evaluate(SHOWN);
  }
  return null;
}

const q = encodeURIComponent;
const kept = (name, parts, field = "free") => `kept=${q(JSON.stringify({ name, field, parts }))}`;
const allKinds = "tone, harmonics, white, pink, third, sound";

// Each case: a name, the address (in the site's folder, or in sub/), and
// what the page must show: its status (exactly, or as it begins), its
// notes, its CSV, its sound parts' notes; `probe`, an expression whose value
// must equal `probed`; `requests`, how many reached the other address.
const cases = [];

// Keys are the page's own: an inherited name is not a setting.
for (const key of ["toString", "constructor", "__proto__", "hasOwnProperty"])
  cases.push({
    name: `the key ${key}`, query: `${key}=1&tone=1000:60`,
    csv: native(["--tone", "1000:60"]),
    notes: [`the address's key '${key}' is not a setting of this page: left out`],
  });
cases.push({
  name: "several unknown keys", query: "a=1&b=2&a=3&toString=&c&d&e&f=6&tone=1000:60",
  csv: native(["--tone", "1000:60"]),
  notes: ["the address's keys 'a', 'b', 'toString', 'c', 'd' and 2 more are not settings of this page: left out"],
});
{
  const k = JSON.stringify({ name: "k", field: "free", parts: ["toString:1", "tone:500:40"] });
  cases.push({
    name: "a kept pattern of an inherited kind", query: `kept=${q(k)}&tone=1000:60`,
    csv: native(["--tone", "1000:60"]),
    notes: [`kept=${k}: 'toString:1' is not a part (KIND:FIELDS, KIND one of ${allKinds}); left out`],
  });
}
cases.push({
  name: "a field and an axis that are not the page's", query: "field=__proto__&axis=constructor&tone=1000:60",
  csv: native(["--tone", "1000:60"]),
  notes: ["field=__proto__: the sound field is one of free, diffuse, headphones; left out",
    "axis=constructor: the axis is one of erb, lin, log; left out"],
});

// Bounds: at most 20 kept patterns, 100 parts, the library's 2048
// components, 100 timed redraws.  The first is the 51 KB address that
// kept the tab busy for 25 s.
cases.push({
  name: "400 kept full-range white bands",
  query: Array.from({ length: 400 }, (_, i) => kept(`k${i + 1}`, ["white:20:18000:30"])).join("&"),
  status: "no component: add a tone, a band or harmonics",
  notes: ["the address keeps 400 patterns; the page keeps at most 20: the first 20 are kept"],
  // Twenty curves in the chart: the kept patterns, the last of them k20.
  probe: "[state.kept.length, state.kept.at(-1).name, document.querySelectorAll('#chart svg #curves > *').length]",
  probed: [20, "k20", 20],
});
{
  const tones = Array.from({ length: 101 }, (_, k) => `${100 + 10 * k}:40`);
  cases.push({
    name: "101 parts", query: tones.map((t) => `tone=${t}`).join("&"),
    csv: native(tones.slice(0, 100).flatMap((t) => ["--tone", t])),
    notes: ["the address holds 101 parts; a stimulus takes at most 100: the first 100 are used"],
  });
}
for (const parts of [["white:20:18000:30", "white:20:18000:30", "white:100:2600:30"], ["harmonics:20:18000:0.001:60"]]) {
  const args = parts.flatMap((p) => [`--${p.slice(0, p.indexOf(":"))}`, p.slice(p.indexOf(":") + 1)]);
  cases.push({
    name: `more than 2048 components: ${parts.join(" ")}`,
    query: parts.map((p) => p.replace(":", "=")).join("&"),
    status: nativeMessage(args),
  });
  cases.push({
    name: `a kept pattern of more than 2048 components: ${parts.join(" ")}`,
    query: `${kept("many", parts)}&tone=1000:60`,
    status: `many: ${nativeMessage(args)}`,
  });
}
cases.push({
  name: "keeping a 21st pattern",
  query: `tone=1000:60&${Array.from({ length: 20 }, (_, i) => kept(`k${i + 1}`, [`tone:${500 + i}:40`])).join("&")}`,
  probe: `(document.getElementById("keep").click(), [state.kept.length,
    [...document.getElementById("notes").children].map((li) => li.textContent)])`,
  probed: [20, ["the page keeps at most 20 patterns: clear them to keep others"]],
});
cases.push({
  name: "adding a 101st part", query: Array.from({ length: 100 }, (_, k) => `tone=${100 + 10 * k}:40`).join("&"),
  probe: `(document.querySelector("[data-add=tone]").click(), [state.parts.length,
    [...document.getElementById("notes").children].map((li) => li.textContent)])`,
  probed: [100, ["a stimulus takes at most 100 parts"]],
});
cases.push({
  name: "bench=1000", query: "bench=1000&tone=1000:60",
  notes: ["bench=1000: at most 100 redraws are timed; 100 are"],
  probe: `new Promise((r) => { const t = setInterval(() => { const e = document.getElementById("timing");
    if (e.dataset.median) { clearInterval(t); r(/median of (\\d+) redraws/.exec(e.textContent)?.[1]); } }, 50); })`,
  probed: "100",
});

// A kept pattern is computed once, and again only when its inputs change:
// a change of the current stimulus computes the current pattern alone; a
// change of the sound settings also computes the kept pattern of a sound
// file, not the kept white band.  The chart drawn from the kept results
// then is the chart of the same address loaded afresh.
cases.push({
  name: "kept patterns computed once",
  query: `sound=vowel.wav&tone=1000:60&rms-level=70&${kept("band", ["white:20:18000:30"])}&${kept("vowel", ["sound:vowel.wav"])}`,
  probe: `(async () => {
    // The page counts the patterns its worker computed.
    const type = async (id, text) => {
      await whenDrawn();
      const before = Number(document.body.dataset.patterns);
      const e = document.getElementById(id);
      e.value = text;
      e.dispatchEvent(new Event("input"));
      await whenDrawn();
      return Number(document.body.dataset.patterns) - before;
    };
    return [await type("part-1-1", "50"), await type("sound-resolution", "3"), await type("title", "again")];
  })()`,
  // A new tone computes the current pattern alone; new sound settings
  // also the kept pattern of the sound; a new title none (the chart alone
  // is drawn again).
  probed: [1, 2, 0],
  fresh: true,
});

// Sound files only from beside the page: no request leaves for another
// address, nothing outside the page's folder is read.
const beside = (name, why) => `--sound ${name}: the page reads only files beside it, and '${name}' ${why}`;
for (const [name, why] of [
  [`http://${elsewhere}/beacon?user=secret`, "holds a ':' (a scheme, as in http:, names another address)"],
  [`//${elsewhere}/beacon`, "holds a ':' (a scheme, as in http:, names another address)"],
  ["//localhost/beacon", "is not a relative name (it starts with '/' or holds '//')"],
  ["sub//vowel.wav", "is not a relative name (it starts with '/' or holds '//')"],
  ["/vowel.wav", "is not a relative name (it starts with '/' or holds '//')"],
  [`\\\\${elsewhere}\\beacon`, "holds a backslash"],
  ["vowel.wav\t", "holds a control character"],
  ["../vowel.wav", "leaves the page's folder"],
  ["x/../../vowel.wav", "leaves the page's folder"],
  ["%2e%2e/vowel.wav", "leaves the page's folder"],
])
  cases.push({
    name: `sound=${name}`, folder: "sub/", query: `sound=${q(name)}&rms-level=70`,
    status: beside(name, why), parts: [`${name}: the page reads only files beside it, and '${name}' ${why}`],
    requests: 0,
  });
cases.push({
  name: "a kept pattern of a sound elsewhere", folder: "sub/",
  query: `tone=1000:60&${kept("away", [`sound:http://${elsewhere}/kept`])}`,
  status: `away: ${beside(`http://${elsewhere}/kept`, "holds a ':' (a scheme, as in http:, names another address)")}`,
  requests: 0,
});
cases.push({ name: "sound= (no name)", query: "sound=&rms-level=70", status: "--sound : no file: choose or drop one" });
for (const name of ["./vowel.wav", "x/../vowel.wav"])
  cases.push({
    name: `sound=${name} (beside the page)`, folder: "sub/", query: `sound=${q(name)}&rms-level=70`,
    parts: [`${name}: 1 channel, 48000 Hz`],
  });

// Sound settings that sonabrik-pattern refuses, with its message.
for (const [key, value] of [
  ["channel", "0"], ["channel", "-1"], ["channel", "4294967297"], ["channel", "-4294967294"],
  ["channel", "1.5"], ["channel", "1e2"], ["channel", " 1"], ["channel", "1000001"], ["channel", "x"],
  ["duration", "0"], ["duration", "-5"], ["duration", "1e400"], ["duration", "inf"], ["duration", "5,5"],
  ["start", "-1"], ["start", "1e-400"], ["resolution", "0"], ["resolution", "20"],
])
  cases.push({
    name: `${key}=${value}`, query: `sound=vowel.wav&rms-level=60&${key}=${q(value)}`,
    status: nativeMessage(["--sound", "vowel.wav", "--rms-level", "60", `--${key}`, value]),
  });
for (const [key, value] of [["rms-level", "nan"], ["full-scale-level", "1e400"]])
  cases.push({
    name: `${key}=${value}`, query: `sound=vowel.wav&${key}=${q(value)}`,
    status: nativeMessage(["--sound", "vowel.wav", `--${key}`, value]),
  });

// The binding hands the channel and the duration to the library's checks
// as the doubles they are: none is truncated into another channel, and
// neither 0 nor a negative number stands for "every channel" or "to the
// end" (null does).
{
  // The library's function called in the page's worker.
  const analysed = (channel, duration) =>
    `compute("analyse_samples", Float64Array.from({ length: 4800 }, (_, i) => Math.sin(i / 10)), 1, 48000, "rms", 60, ` +
    `${channel}, 0, ${duration}, 1.5).then((r) => r.error ?? "analysed")`;
  const settings = [[1, 0.1], [null, null], [4294967297, null], [-4294967295, null], [1.5, null], [0, null], [-1, null],
    [null, 0], [null, -5]];
  cases.push({
    name: "the binding's channel and duration", query: "tone=1000:60",
    probe: `Promise.all([${settings.map(([c, d]) => analysed(c, d)).join(", ")}])`,
    probed: [
      "analysed",
      "analysed",
      "the samples: channel 4294967297 asked for; a channel is a whole number counted from 1",
      "the samples: channel -4294967295 asked for; a channel is a whole number counted from 1",
      "the samples: channel 1.5 asked for; a channel is a whole number counted from 1",
      "the samples: channel 0 asked for; channels are counted from 1",
      "the samples: channel -1 asked for; channels are counted from 1",
      "the samples: the duration 0 s is not a time above 0",
      "the samples: the duration -5 s is not a time above 0",
    ],
  });
}

// Broken WAV files, each said in its own terms.
const reads = "it reads integer samples of 8, 16, 24 and 32 bits and floating-point ones of 32 and 64";
for (const [name, why, exact = true] of [
  ["riff-only.wav", "the WAV header is cut short: the file is 7 bytes, shorter than the 12 bytes of a RIFF header"],
  ["cut-in-fmt.wav", "the WAV header is cut short: its fmt chunk of 16 bytes at byte 12 runs past the end of the file (30 bytes)"],
  ["cut-in-chunk.wav", "the WAV header is cut short: the file ends at byte 40, inside the 8-byte header of a chunk at byte 36"],
  ["no-data.wav", "the WAV file has no data chunk: it holds no samples"],
  ["no-fmt.wav", "the WAV file has no fmt chunk, which says how its samples are stored"],
  ["fmt-short.wav", "its fmt chunk is 14 bytes, shorter than the 16 bytes of a WAV format"],
  ["no-channels.wav", "its fmt chunk says the file has 0 channels"],
  ["no-rate.wav", "its fmt chunk says the sample rate is 0 Hz"],
  ["zero-bits.wav", `its samples are stored in a format the page does not read (WAV format 1, integer, 0 bits a sample; ${reads}), and the browser cannot decode it either (`, false],
  ["not-a-sound.wav", "neither a WAV file nor a sound the browser can decode (", false],
])
  cases.push({ name, query: `sound=${name}&rms-level=60`, [exact ? "status" : "statusStarts"]: `--sound ${name}: ${why}` });
cases.push({
  name: "a data chunk longer than the file", query: "sound=long-data.wav&rms-level=60",
  parts: ["long-data.wav: 1 channel, 48000 Hz; its data chunk says 144000 bytes but the file holds 99957 of them: the samples up to the file's end are read"],
});

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
// PAGE_CASES=REGEX runs the cases whose names it matches.
const only = process.env.PAGE_CASES ? new RegExp(process.env.PAGE_CASES) : null;
let failed = 0;
let ran = 0;
for (const c of cases.filter((c) => !only || only.test(c.name))) {
  ++ran;
  const before = requests;
  const shown = await open(c.query, c.folder);
  const problems = [];
  if (!shown || shown.exception) problems.push("the page did not start, or did not settle, within 30 s");
  else {
    if (c.status !== undefined && shown.status !== c.status) problems.push(`its status is\n  ${shown.status}\nnot\n  ${c.status}`);
    if (c.statusStarts !== undefined && !(shown.status.startsWith(c.statusStarts) && shown.status.endsWith(")")))
      problems.push(`its status is\n  ${shown.status}\nnot\n  ${c.statusStarts}...)`);
    if (c.csv !== undefined && shown.csv !== c.csv) problems.push(`its CSV differs from sonabrik-pattern's (status: ${shown.status})`);
    if (!same(shown.notes, c.notes ?? [])) problems.push(`its notes are ${JSON.stringify(shown.notes)}, not ${JSON.stringify(c.notes ?? [])}`);
    if (c.parts !== undefined && !same(shown.parts, c.parts)) problems.push(`its sound part says ${JSON.stringify(shown.parts)}, not ${JSON.stringify(c.parts)}`);
    if (c.probe !== undefined) {
      const got = await page.evaluate(c.probe);
      if (!same(got, c.probed)) problems.push(`the probe gives ${JSON.stringify(got)}, not ${JSON.stringify(c.probed)}`);
    }
    if (c.fresh) {
      const chart = await page.evaluate("document.getElementById('chart').innerHTML");
      const again = await open((await page.evaluate("location.search")).slice(1), c.folder);
      if (!again || again.chart !== chart) problems.push("its chart differs from that of its address loaded afresh");
    }
    if (c.requests !== undefined) {
      await sleep(300);
      if (requests - before !== c.requests) problems.push(`${requests - before} requests reached ${elsewhere}`);
    }
  }
  if (problems.length) {
    ++failed;
    console.log(`FAIL ${c.name}: ${problems.join("; ")}`);
  } else console.log(`ok   ${c.name}`);
}
other.close();
browser.stop(failed ? 1 : 0, `${ran - failed} passed, ${failed} failed`);
