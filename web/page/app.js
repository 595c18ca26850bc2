// The page: stimulus controls, the pattern computed by the library in
// WebAssembly, the chart redrawn as a control moves, patterns kept for
// comparison, downloads, and the whole state in the address, so that a
// link reproduces a figure.  The stimulus parameters in the address use
// sonabrik-pattern's option syntax: ?field=free&tone=1000:60&white=500:1500:40
"use strict";

// What a stimulus and the address may ask for: generous for any figure,
// and small enough that no link can keep the tab busy for long (a kept
// pattern costs at most a stimulus's redraw, once).  A stimulus pools at
// most the library's max_components, as sonabrik-pattern does.
const LIMITS = { parts: 100, kept: 20, bench: 100 };

const KINDS = {
  tone: { label: "Tone", fields: [["Frequency (Hz)", "1000"], ["Level (dB SPL)", "60"]] },
  harmonics: {
    label: "Harmonics",
    fields: [["First (Hz)", "200"], ["Last (Hz)", "1000"], ["Fundamental (Hz)", "200"],
             ["Level (dB SPL)", "60"]],
  },
  white: {
    label: "White band",
    fields: [["Low (Hz)", "500"], ["High (Hz)", "1500"], ["Spectrum level (dB)", "30"]],
  },
  pink: {
    label: "Pink band",
    fields: [["Low (Hz)", "500"], ["High (Hz)", "4000"], ["Spectrum level (dB)", "30"],
             ["at (Hz)", "1000"]],
  },
  third: { label: "Third-octave band", fields: [["Band (1 to 26)", "17"], ["Level (dB SPL)", "60"]] },
  sound: { label: "Sound file", fields: [] },
};

// The settings of every sound file, as sonabrik-pattern's options for
// every --sound: the calibration (always stated), the channel, the
// stretch and the analysis's resolution.
const SOUND_SETTINGS = [
  ["level", "Level (dB SPL)", "70"],
  ["channel", "Channel (empty: the only one)", ""],
  ["start", "Start (s)", "0"],
  ["duration", "Duration (s, empty: to the end)", ""],
  ["resolution", "Resolution (Hz)", "1.5"],
];

const state = {
  field: "free", axis: "erb", title: "", parts: [], kept: [], eardrum: null,
  sound: { calibration: "rms", level: "70", channel: "", start: "0", duration: "", resolution: "1.5" },
};
let lib = null;
let current = null; // the last computed pattern
let pending = false;
let loads = 0; // sound files and eardrum files taken so far, each a new input

const $ = (id) => document.getElementById(id);

// A number as sonabrik-pattern reads one (std::from_chars): digits with an
// optional point and exponent and an optional leading minus, nothing
// else, with its messages.
function readNumber(text) {
  const q = `'${text}'`;
  if (text === "") throw new Error("'' is not a number (an empty field)");
  if (/^-?(inf|infinity|nan(\([0-9A-Za-z_]*\))?)$/i.test(text)) throw new Error(`${q} is not a finite number`);
  const number = /^-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/;
  if (!number.test(text)) {
    // "60,5": a number, one comma, digits.
    const comma = text.indexOf(",");
    const hint = comma > 0 && number.test(text.slice(0, comma)) && /^\d+$/.test(text.slice(comma + 1)) ?
      ` (a decimal comma? write ${text.slice(0, comma)}.${text.slice(comma + 1)})` : "";
    throw new Error(`${q} is not a number${hint}`);
  }
  const v = Number(text);
  // Beyond the largest double, or a value that is not zero but rounds to it.
  if (!Number.isFinite(v) || (v === 0 && /[1-9]/.test(text.replace(/[eE].*/, ""))))
    throw new Error(`${q} is beyond the range of numbers`);
  return v;
}

// A whole number from lo to hi as sonabrik-pattern reads one.
function readInteger(text, lo, hi) {
  if (text === "") throw new Error("'' is not a whole number (an empty field)");
  const v = /^-?\d+$/.test(text) ? Number(text) : NaN;
  if (!(v >= lo && v <= hi)) throw new Error(`'${text}' is not a whole number from ${lo} to ${hi}`);
  return v;
}

// The sound settings read as sonabrik-pattern reads its options, each
// refused with its message: the calibration level, the channel (none:
// every channel), the start, the duration (none: to the end) and the
// resolution.
function soundSettings() {
  const t = state.sound;
  const option = (name, text, read) => {
    try {
      return read(text);
    } catch (e) {
      throw new Error(`--${name} ${text}: ${e.message}`);
    }
  };
  const check = (ok, why) => {
    if (!ok) throw new Error(why);
  };
  return {
    calibration: t.calibration,
    level: option(t.calibration === "rms" ? "rms-level" : "full-scale-level", t.level, readNumber),
    channel: t.channel === "" ? null : option("channel", t.channel, (text) => {
      try {
        return readInteger(text, 1, 1000000);
      } catch (e) {
        throw new Error(`the channel ${e.message}`);
      }
    }),
    start: option("start", t.start, (text) => {
      const v = readNumber(text);
      check(v >= 0, "the start must be 0 s or later");
      return v;
    }),
    duration: t.duration === "" ? null : option("duration", t.duration, (text) => {
      const v = readNumber(text);
      check(v > 0, "the duration must be above 0 s");
      return v;
    }),
    resolution: option("resolution", t.resolution, (text) => {
      const v = readNumber(text);
      check(v >= 0.1 && v <= 10, "the resolution must be from 0.1 to 10 Hz");
      return v;
    }),
  };
}

// A sound part's components: its samples analysed with the sound
// settings, computed again only when the samples or the settings change
// (every part and kept pattern of the same file shares the analysis).
function soundPart(part, settings) {
  if (part.failed) throw new Error(part.failed);
  if (!part.decoded) throw new Error(part.name ? "still loading" : "no file: choose or drop one");
  const d = part.decoded;
  const key = JSON.stringify(settings);
  if (!d.analysis || d.analysis.key !== key) {
    const t = settings;
    const r = lib.analyse_samples(d.samples, d.channels, d.rate, t.calibration, t.level, t.channel, t.start,
      t.duration, t.resolution);
    if (r.error) throw new Error(r.error);
    if (r.channels.length > 1)
      throw new Error(`the file has ${r.channels.length} channels: choose one (each is an ear)`);
    d.analysis = { key, comps: r.channels[0], warnings: r.warnings };
  }
  part.analysis = d.analysis;
  return d.analysis.comps;
}

function buildPart(part, settings) {
  if (part.kind === "sound") return soundPart(part, settings);
  const v = part.values.map(readNumber);
  const need = KINDS[part.kind].fields.length;
  const optional = part.kind === "pink" ? 1 : 0;
  if (v.length < need - optional || v.length > need)
    throw new Error(`--${part.kind} takes ${need} fields`);
  let r;
  switch (part.kind) {
    case "tone":
      return { frequency_hz: [v[0]], level_db: [v[1]] };
    case "harmonics":
      r = lib.harmonics(v[0], v[1], v[2], v[3]);
      break;
    case "white":
      r = lib.white_band(v[0], v[1], v[2]);
      break;
    case "pink":
      r = lib.pink_band(v[0], v[1], v[2], v.length === 4 ? v[3] : 1000);
      break;
    case "third":
      if (!Number.isInteger(v[0]) || v[0] < 1 || v[0] > 26) throw new Error("the band is not 1 to 26");
      r = lib.third_octave(v[0], v[1]);
      break;
  }
  if (r.error) throw new Error(r.error);
  return r;
}

// The components of a stimulus, pooled in the order of its parts, at most
// the library's max_components in all.
function pooled(parts) {
  const f = [];
  const l = [];
  const settings = parts.some((p) => p.kind === "sound") ? soundSettings() : null;
  const most = lib.max_components();
  for (const p of parts) {
    const where = `--${p.kind} ${p.kind === "sound" ? p.name ?? "" : p.values.join(":")}`;
    let c;
    try {
      c = buildPart(p, settings);
    } catch (e) {
      throw new Error(`${where}: ${e.message}`);
    }
    if (f.length + c.frequency_hz.length > most) throw new Error(`${where}: more than ${most} components in all`);
    f.push(...c.frequency_hz);
    l.push(...c.level_db);
  }
  return { f, l };
}

function computePattern(field, parts, eardrum) {
  const { f, l } = pooled(parts);
  if (f.length === 0) throw new Error("no component: add a tone, a band or harmonics");
  const r = lib.pattern(f, l, field, field === "headphones" && eardrum ? eardrum.text : "");
  if (r.error) throw new Error(r.error);
  r.components = f.length;
  return r;
}

// A kept pattern, computed once and again only when what it depends on
// changes: its sound files' samples and the sound settings, and under
// headphones the eardrum file (its field and its other parts never change).
function keptPattern(k) {
  const sounds = k.parts.filter((p) => p.kind === "sound");
  const eardrum = k.field === "headphones" && state.eardrum ? state.eardrum.load : 0;
  const key = JSON.stringify([eardrum, sounds.length ? state.sound : null, sounds.map((p) => p.load || 0)]);
  if (!k.result || k.result.key !== key) {
    try {
      k.result = { key, pattern: computePattern(k.field, k.parts, state.eardrum) };
    } catch (e) {
      k.result = { key, error: `${k.name}: ${e.message}` };
    }
  }
  if (k.result.error) throw new Error(k.result.error);
  return k.result.pattern;
}

// ---- the address

function partText(p) {
  return p.kind === "sound" ? p.src || "" : p.values.join(":");
}

function toAddress() {
  const q = new URLSearchParams();
  if (state.field !== "free") q.append("field", state.field);
  if (state.axis !== "erb") q.append("axis", state.axis);
  if (state.title) q.append("title", state.title);
  let sounds = false;
  for (const p of state.parts) {
    if (p.kind !== "sound") q.append(p.kind, partText(p));
    else if (p.src) {
      q.append("sound", p.src);
      sounds = true;
    }
  }
  if (sounds) {
    const t = state.sound;
    q.append(t.calibration === "rms" ? "rms-level" : "full-scale-level", t.level);
    for (const k of ["channel", "start", "duration", "resolution"])
      if (t[k] !== "" && !(k === "start" && t[k] === "0") && !(k === "resolution" && t[k] === "1.5"))
        q.append(k, t[k]);
  }
  for (const k of state.kept)
    q.append("kept", JSON.stringify({ name: k.name, field: k.field, parts: k.parts.map((p) => p.kind + ":" + partText(p)) }));
  return "?" + q.toString();
}

// A part of a stimulus from the address: a kind of KINDS (its own keys
// only) and its fields, or a sound file's name.
function addressPart(kind, text) {
  if (kind === "sound") return { kind, src: text, name: text, values: [] };
  return { kind, values: text.split(":") };
}

// A kept pattern from its text in the address, {name, field, parts}, or an
// Error saying what is wrong with it.
function keptFromAddress(text) {
  let k;
  try {
    k = JSON.parse(text);
  } catch (e) {
    throw new Error("not the JSON text of a kept pattern");
  }
  if (k === null || typeof k !== "object" || !Array.isArray(k.parts) || k.parts.length === 0)
    throw new Error("a kept pattern needs a list of parts");
  const field = k.field === undefined ? "free" : k.field;
  if (!FIELDS.includes(field)) throw new Error(`the sound field '${field}' is not one of ${FIELDS.join(", ")}`);
  if (k.parts.length > LIMITS.parts) throw new Error(`${k.parts.length} parts, more than ${LIMITS.parts}`);
  const parts = k.parts.map((t) => {
    const i = typeof t === "string" ? t.indexOf(":") : -1;
    const kind = i < 0 ? "" : t.slice(0, i);
    if (!Object.hasOwn(KINDS, kind)) throw new Error(`'${t}' is not a part (KIND:FIELDS, KIND one of ${Object.keys(KINDS).join(", ")})`);
    return addressPart(kind, t.slice(i + 1));
  });
  return { name: typeof k.name === "string" ? k.name : `pattern ${state.kept.length + 1}`, field, parts };
}

const FIELDS = ["free", "diffuse", "headphones"];
const AXES = ["erb", "lin", "log"];

// What the address holds, key by key: each setting of the page and its
// reader.  A key that is not one of these (looked up among the map's own
// keys, never an object's inherited names) is left out with a note.
const ADDRESS = new Map([
  ["field", (v) => {
    if (!FIELDS.includes(v)) throw new Error(`the sound field is one of ${FIELDS.join(", ")}`);
    state.field = v;
  }],
  ["axis", (v) => {
    if (!AXES.includes(v)) throw new Error(`the axis is one of ${AXES.join(", ")}`);
    state.axis = v;
  }],
  ["title", (v) => { state.title = v; }],
  ["rms-level", (v) => { Object.assign(state.sound, { calibration: "rms", level: v }); }],
  ["full-scale-level", (v) => { Object.assign(state.sound, { calibration: "full-scale", level: v }); }],
  ...["channel", "start", "duration", "resolution"].map((k) => [k, (v) => { state.sound[k] = v; }]),
  ["kept", (v, count) => {
    if (count.kept++ >= LIMITS.kept) return;
    state.kept.push(keptFromAddress(v));
  }],
  // Read at the start (bench() below).
  ["bench", () => {}],
  ...Object.keys(KINDS).map((kind) => [kind, (v, count) => {
    if (count.parts++ >= LIMITS.parts) return;
    state.parts.push(addressPart(kind, v));
  }]),
]);

// A text of the address as a note shows it, cut after 80 characters.
const shortened = (text) => (text.length > 80 ? text.slice(0, 80) + "..." : text);

// The state from the address; what is left out of it, and why, as notes.
function fromAddress() {
  const notes = [];
  const unknown = new Set();
  const count = { parts: 0, kept: 0 };
  for (const [key, value] of new URLSearchParams(location.search)) {
    const read = ADDRESS.get(key);
    if (!read) {
      unknown.add(key);
      continue;
    }
    try {
      read(value, count);
    } catch (e) {
      notes.push(`${key}=${shortened(value)}: ${e.message}; left out`);
    }
  }
  if (unknown.size) {
    const names = [...unknown].slice(0, 5).map((k) => `'${shortened(k)}'`).join(", ");
    const more = unknown.size > 5 ? ` and ${unknown.size - 5} more` : "";
    notes.push(`${unknown.size === 1 ? "the address's key" : "the address's keys"} ${names}${more} ` +
      `${unknown.size === 1 ? "is not a setting" : "are not settings"} of this page: left out`);
  }
  if (count.parts > LIMITS.parts)
    notes.push(`the address holds ${count.parts} parts; a stimulus takes at most ${LIMITS.parts}: the first ${LIMITS.parts} are used`);
  if (count.kept > LIMITS.kept)
    notes.push(`the address keeps ${count.kept} patterns; the page keeps at most ${LIMITS.kept}: the first ${LIMITS.kept} are kept`);
  return notes;
}

// The number of rounds ?bench=N asks for, at most LIMITS.bench; 0 for none.
function benchRounds(notes) {
  const q = new URLSearchParams(location.search);
  if (!q.has("bench")) return 0;
  const text = q.get("bench");
  const n = /^\d+$/.test(text) ? Number(text) : 0;
  if (n < 1) {
    notes.push(`bench=${text}: the number of redraws to time is a whole number from 1 to ${LIMITS.bench}; none timed`);
    return 0;
  }
  if (n > LIMITS.bench) {
    notes.push(`bench=${text}: at most ${LIMITS.bench} redraws are timed; ${LIMITS.bench} are`);
    return LIMITS.bench;
  }
  return n;
}

// ---- the controls

function renderParts() {
  renderSoundSettings();
  const box = $("parts");
  box.replaceChildren();
  state.parts.forEach((p, index) => {
    const set = document.createElement("fieldset");
    const legend = document.createElement("legend");
    legend.textContent = `${KINDS[p.kind].label} ${index + 1}`;
    set.append(legend);
    if (p.kind === "sound") renderSoundPart(p, index, set);
    KINDS[p.kind].fields.forEach(([label, fallback], k) => {
      const id = `part-${index}-${k}`;
      const l = document.createElement("label");
      l.htmlFor = id;
      l.textContent = label;
      const input = document.createElement("input");
      input.id = id;
      input.type = "text";
      input.inputMode = "decimal";
      input.size = 8;
      if (p.values[k] === undefined && !(p.kind === "pink" && k === 3)) p.values[k] = fallback;
      input.value = p.values[k] ?? "";
      input.addEventListener("input", () => {
        p.values[k] = input.value.trim();
        while (p.values.length && p.values[p.values.length - 1] === "" && p.kind === "pink") p.values.pop();
        changed();
      });
      set.append(l, input);
    });
    const remove = document.createElement("button");
    remove.type = "button";
    remove.textContent = "Remove";
    remove.setAttribute("aria-label", `Remove ${KINDS[p.kind].label} ${index + 1}`);
    remove.addEventListener("click", () => {
      state.parts.splice(index, 1);
      renderParts();
      changed();
    });
    set.append(remove);
    box.append(set);
  });
}

// A sound part: a file to choose or drop, and what became of it.
function renderSoundPart(p, index, set) {
  const id = `part-${index}-file`;
  const l = document.createElement("label");
  l.htmlFor = id;
  l.textContent = "File (WAV, FLAC, Ogg, ...; or drop it here)";
  const input = document.createElement("input");
  input.type = "file";
  input.id = id;
  input.accept = "audio/*,.wav,.flac,.ogg,.aiff,.aif";
  const note = document.createElement("span");
  note.className = "note";
  note.textContent = p.failed ? `${p.name}: ${p.failed}` : !p.decoded ? (p.name ? `loading ${p.name}` : "no file") :
    `${p.name}: ${p.decoded.channels} channel${p.decoded.channels > 1 ? "s" : ""}, ${p.decoded.rate} Hz` +
    (p.decoded.exact ? "" : " (decoded by the browser)") + (p.decoded.note ? `; ${p.decoded.note}` : "");
  const take = (file) => {
    if (!file) return;
    Object.assign(p, { name: file.name, src: null, decoded: null, failed: null, analysis: null });
    load(p, file.arrayBuffer().then(decodeSound));
    renderParts();
  };
  input.addEventListener("change", () => take(input.files[0]));
  set.addEventListener("dragover", (e) => e.preventDefault());
  set.addEventListener("drop", (e) => {
    e.preventDefault();
    take(e.dataTransfer.files[0]);
  });
  set.append(l, input, note);
}

// Takes a sound part's decoded samples once they are there, then redraws.
function load(part, decoded) {
  decoded
    .then((d) => {
      part.decoded = d;
    })
    .catch((e) => {
      part.failed = e.message || String(e);
    })
    .finally(() => {
      part.load = ++loads;
      renderParts();
      history.replaceState(null, "", toAddress());
      redraw();
    });
}

// The address of a file beside the page, from its name in the page's
// address: a relative name (no scheme, no host, no leading '/', no
// backslash, no control character) that stays in the page's folder.
// Anything else is refused, so that the page never reads another address.
function fileBeside(name) {
  const refuse = (why) => new Error(`the page reads only files beside it, and '${name}' ${why}`);
  if (/[\u0000-\u001f\u007f]/.test(name)) throw refuse("holds a control character");
  if (name.includes("\\")) throw refuse("holds a backslash");
  if (name.includes(":")) throw refuse("holds a ':' (a scheme, as in http:, names another address)");
  if (name.startsWith("/") || name.includes("//")) throw refuse("is not a relative name (it starts with '/' or holds '//')");
  const url = new URL(name, location.href);
  const folder = location.pathname.slice(0, location.pathname.lastIndexOf("/") + 1);
  if (url.origin !== location.origin || !url.pathname.startsWith(folder)) throw refuse("leaves the page's folder");
  return url.href;
}

// Each file beside the page is read and decoded once, however many parts
// name it.
const fetched = new Map();

function fetchSound(part) {
  let url;
  try {
    url = fileBeside(part.src);
  } catch (e) {
    part.failed = e.message;
    part.load = ++loads;
    return;
  }
  if (!fetched.has(url))
    fetched.set(url, fetch(url, { mode: "same-origin", credentials: "same-origin" }).then((r) => {
      if (!r.ok) throw new Error(`cannot be read: ${r.status} ${r.statusText}`);
      return r.arrayBuffer();
    }).then(decodeSound));
  load(part, fetched.get(url));
}

// The sound settings, shown while a sound part is there.
function renderSoundSettings() {
  const box = $("sound-settings");
  box.replaceChildren();
  box.hidden = !state.parts.some((p) => p.kind === "sound");
  if (box.hidden) return;
  const legend = document.createElement("legend");
  legend.textContent = "Sound files: calibration and analysis";
  box.append(legend);
  const cl = document.createElement("label");
  cl.htmlFor = "sound-calibration";
  cl.textContent = "Calibration";
  const select = document.createElement("select");
  select.id = "sound-calibration";
  for (const [v, t] of [["rms", "RMS level of the samples"], ["full-scale", "level of a full-scale sinusoid"]]) {
    const o = document.createElement("option");
    o.value = v;
    o.textContent = t;
    select.append(o);
  }
  select.value = state.sound.calibration;
  select.addEventListener("change", () => { state.sound.calibration = select.value; changed(); });
  box.append(cl, select);
  for (const [key, label] of SOUND_SETTINGS) {
    const l = document.createElement("label");
    l.htmlFor = `sound-${key}`;
    l.textContent = label;
    const input = document.createElement("input");
    input.id = `sound-${key}`;
    input.type = "text";
    input.size = 6;
    input.value = state.sound[key];
    input.addEventListener("input", () => { state.sound[key] = input.value.trim(); changed(); });
    box.append(l, input);
  }
}

function changed() {
  history.replaceState(null, "", toAddress());
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    redraw();
  });
}

// Notes on what the page left out or would not do (from the address, or
// past its limits), kept until the page is left.
function addNote(text) {
  const list = $("notes");
  if ([...list.children].some((li) => li.textContent === text)) return;
  const li = document.createElement("li");
  li.textContent = text;
  list.append(li);
  list.hidden = false;
}

function setStatus(text, error) {
  const s = $("status");
  s.textContent = text;
  s.className = error ? "error" : "";
}

// The chart of the kept patterns and the current one; those that cannot
// be computed are left out, and the status says why.
function redraw() {
  const t0 = performance.now();
  const patterns = [];
  const failures = [];
  for (const k of state.kept) {
    try {
      const p = keptPattern(k);
      p.name = k.name;
      patterns.push(p);
    } catch (e) {
      failures.push(e.message);
    }
  }
  current = null;
  $("pattern-csv").textContent = "";
  let status = "";
  try {
    current = computePattern(state.field, state.parts, state.eardrum);
    current.name = state.kept.length ? "current" : "";
    // Its text once the chart is up: only downloads and readers need it.
    const shown = current;
    setTimeout(() => {
      if (current !== shown) return;
      current.csv = lib.csv(current.frequency_hz, current.erb_number, current.level_db);
      $("pattern-csv").textContent = current.csv;
    }, 0);
    patterns.push(current);
    const warnings = state.parts.filter((p) => p.analysis).flatMap((p) => p.analysis.warnings);
    status = `${current.components} components, ${state.field} field` + (warnings.length ? `; ${warnings.join("; ")}` : "");
  } catch (e) {
    failures.unshift(e.message);
  }
  setStatus(failures.length ? failures.join("; ") : status, failures.length > 0);
  if (patterns.length === 0) {
    $("chart").replaceChildren();
    return;
  }
  const t1 = performance.now();
  const c = lib.chart(patterns, state.axis, state.title);
  if (c.error) {
    setStatus(c.error, true);
    return;
  }
  // The library escapes every text it writes into the chart.
  $("chart").innerHTML = c.svg;
  const t2 = performance.now();
  // (A clock that did not move, as in a headless browser's virtual time,
  // says nothing.)
  $("timing").textContent = t2 > t0 ?
    `computed in ${(t1 - t0).toFixed(1)} ms, drawn in ${(t2 - t1).toFixed(1)} ms` : "";
  return { compute: t1 - t0, draw: t2 - t1 };
}

function download(name, type, data) {
  const url = URL.createObjectURL(new Blob([data], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function chartSvg() {
  const svg = $("chart").querySelector("svg");
  return svg ? svg.outerHTML : "";
}

function downloadPng() {
  const text = chartSvg();
  if (!text) return;
  const svg = $("chart").querySelector("svg");
  const w = Number(svg.getAttribute("width")) || 800;
  const h = Number(svg.getAttribute("height")) || 600;
  const img = new Image();
  const url = URL.createObjectURL(new Blob([text], { type: "image/svg+xml" }));
  img.onload = () => {
    const canvas = document.createElement("canvas");
    canvas.width = w * 2;
    canvas.height = h * 2;
    const g = canvas.getContext("2d");
    g.fillStyle = "#fff";
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.drawImage(img, 0, 0, canvas.width, canvas.height);
    URL.revokeObjectURL(url);
    canvas.toBlob((b) => download("excitation-pattern.png", "image/png", b), "image/png");
  };
  img.src = url;
}

// A measurement of the compute and redraw time: ?bench=N runs the whole
// redraw N times, one in each task so that the page stays responsive, and
// reports the median.
function bench(n) {
  const times = [], computes = [], draws = [];
  const round = () => {
    const t0 = performance.now();
    const part = redraw() || { compute: 0, draw: 0 };
    times.push(performance.now() - t0);
    computes.push(part.compute);
    draws.push(part.draw);
    if (times.length < n) {
      setTimeout(round, 0);
      return;
    }
    const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    const m = median(times);
    $("timing").textContent += `; median of ${n} redraws ${m.toFixed(1)} ms`;
    $("timing").dataset.median = `${m.toFixed(1)} (pattern ${median(computes).toFixed(1)}, chart ${median(draws).toFixed(1)})`;
  };
  round();
}

function wire() {
  $("field").value = state.field;
  $("axis").value = state.axis;
  $("title").value = state.title;
  $("field").addEventListener("change", () => { state.field = $("field").value; changed(); });
  $("axis").addEventListener("change", () => { state.axis = $("axis").value; changed(); });
  $("title").addEventListener("input", () => { state.title = $("title").value; changed(); });
  for (const b of document.querySelectorAll("[data-add]"))
    b.addEventListener("click", () => {
      if (state.parts.length >= LIMITS.parts) {
        addNote(`a stimulus takes at most ${LIMITS.parts} parts`);
        return;
      }
      state.parts.push({ kind: b.dataset.add, values: [] });
      renderParts();
      changed();
    });
  $("eardrum").addEventListener("change", async () => {
    const file = $("eardrum").files[0];
    state.eardrum = file ? { name: file.name, text: await file.text(), load: ++loads } : null;
    $("eardrum-name").textContent = state.eardrum ? state.eardrum.name : "";
    changed();
  });
  $("eardrum-clear").addEventListener("click", () => {
    state.eardrum = null;
    $("eardrum").value = "";
    $("eardrum-name").textContent = "";
    changed();
  });
  $("keep").addEventListener("click", () => {
    if (!current) return;
    if (state.kept.length >= LIMITS.kept) {
      addNote(`the page keeps at most ${LIMITS.kept} patterns: clear them to keep others`);
      return;
    }
    const name = $("keep-name").value || `pattern ${state.kept.length + 1}`;
    // A sound part is kept with its decoded samples.
    state.kept.push({ name, field: state.field, parts: state.parts.map((p) =>
      p.kind === "sound" ? { ...p, analysis: null } : { kind: p.kind, values: [...p.values] }) });
    $("keep-name").value = `pattern ${state.kept.length + 1}`;
    changed();
  });
  $("clear-kept").addEventListener("click", () => { state.kept = []; changed(); });
  $("download-csv").addEventListener("click", () => {
    if (!current) return;
    current.csv ??= lib.csv(current.frequency_hz, current.erb_number, current.level_db);
    download("excitation-pattern.csv", "text/csv", current.csv);
  });
  $("download-svg").addEventListener("click", () => {
    const t = chartSvg();
    if (t) download("excitation-pattern.svg", "image/svg+xml", t);
  });
  $("download-png").addEventListener("click", downloadPng);
}

createSonabrik().then((m) => {
  lib = m;
  $("version").textContent = "version " + lib.version();
  const notes = fromAddress();
  const rounds = benchRounds(notes);
  for (const n of notes) addNote(n);
  if (state.parts.length === 0 && !location.search) state.parts.push({ kind: "harmonics", values: [] });
  for (const p of [...state.parts, ...state.kept.flatMap((k) => k.parts)])
    if (p.kind === "sound" && p.src) fetchSound(p);
  renderParts();
  wire();
  redraw();
  if (rounds > 0) bench(rounds);
  document.body.dataset.ready = "yes";
});
