// The page: stimulus controls, the pattern computed by the library in
// WebAssembly, the chart redrawn as a control moves, patterns kept for
// comparison, downloads, and the whole state in the address, so that a
// link reproduces a figure.  The stimulus parameters in the address use
// sonabrik-pattern's option syntax: ?field=free&tone=1000:60&white=500:1500:40
"use strict";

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

const $ = (id) => document.getElementById(id);

// A number as sonabrik-pattern reads one: digits with an optional point
// and exponent and an optional leading minus, nothing else.
function readNumber(text, what) {
  if (!/^-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(text)) throw new Error(`'${text}' is not a number`);
  const v = Number(text);
  if (!Number.isFinite(v)) throw new Error(`'${text}' is beyond the range of a double`);
  return v;
}

// A sound part's components: its samples analysed with the sound
// settings, computed again only when they change.
function soundPart(part) {
  if (part.failed) throw new Error(part.failed);
  if (!part.decoded) throw new Error("still loading");
  const t = state.sound;
  const optional = (text, what) => (text === "" ? 0 : readNumber(text, what));
  const key = JSON.stringify(t);
  if (!part.analysis || part.analysis.key !== key) {
    const d = part.decoded;
    const r = lib.analyse_samples(d.samples, d.channels, d.rate, t.calibration, readNumber(t.level),
      optional(t.channel), readNumber(t.start), optional(t.duration), readNumber(t.resolution));
    if (r.error) throw new Error(r.error);
    if (r.channels.length > 1)
      throw new Error(`the file has ${r.channels.length} channels: choose one (each is an ear)`);
    part.analysis = { key, comps: r.channels[0], warnings: r.warnings };
  }
  return part.analysis.comps;
}

function buildPart(part) {
  if (part.kind === "sound") return soundPart(part);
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

// The components of a stimulus, pooled in the order of its parts.
function pooled(parts) {
  const f = [];
  const l = [];
  for (const p of parts) {
    try {
      const c = buildPart(p);
      f.push(...c.frequency_hz);
      l.push(...c.level_db);
    } catch (e) {
      throw new Error(`--${p.kind} ${p.kind === "sound" ? p.name : p.values.join(":")}: ${e.message}`);
    }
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

function fromAddress() {
  const q = new URLSearchParams(location.search);
  for (const [key, value] of q) {
    if (key === "field" && ["free", "diffuse", "headphones"].includes(value)) state.field = value;
    else if (key === "axis" && ["erb", "lin", "log"].includes(value)) state.axis = value;
    else if (key === "title") state.title = value;
    else if (key === "sound") state.parts.push({ kind: "sound", src: value, name: value, values: [] });
    else if (key === "rms-level" || key === "full-scale-level") {
      state.sound.calibration = key === "rms-level" ? "rms" : "full-scale";
      state.sound.level = value;
    } else if (["channel", "start", "duration", "resolution"].includes(key)) state.sound[key] = value;
    else if (key in KINDS) state.parts.push({ kind: key, values: value.split(":") });
    else if (key === "kept") {
      try {
        const k = JSON.parse(value);
        const parts = k.parts.map((t) => {
          const i = t.indexOf(":");
          const kind = t.slice(0, i);
          if (kind === "sound") return { kind, src: t.slice(i + 1), name: t.slice(i + 1), values: [] };
          return { kind, values: t.slice(i + 1).split(":") };
        });
        state.kept.push({ name: String(k.name), field: String(k.field), parts });
      } catch (e) {
        /* a malformed kept pattern is left out */
      }
    }
  }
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
  note.textContent = p.failed ? p.failed : !p.decoded ? (p.name ? `loading ${p.name}` : "no file") :
    `${p.name}: ${p.decoded.channels} channel${p.decoded.channels > 1 ? "s" : ""}, ${p.decoded.rate} Hz` +
    (p.decoded.exact ? "" : " (decoded by the browser)");
  const take = (file) => {
    if (!file) return;
    Object.assign(p, { name: file.name, src: null, decoded: null, failed: null, analysis: null });
    load(p, file.arrayBuffer());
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

// Decodes a sound part's bytes, then redraws.
function load(part, bytes) {
  Promise.resolve(bytes)
    .then((b) => decodeSound(b))
    .then((d) => {
      part.decoded = d;
    })
    .catch((e) => {
      part.failed = `${part.name}: cannot be decoded (${e.message || e})`;
    })
    .finally(() => {
      renderParts();
      history.replaceState(null, "", toAddress());
      redraw();
    });
}

function fetchSound(part) {
  load(part, fetch(part.src).then((r) => {
    if (!r.ok) throw new Error(`${r.status} ${r.statusText}`);
    return r.arrayBuffer();
  }));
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

function setStatus(text, error) {
  const s = $("status");
  s.textContent = text;
  s.className = error ? "error" : "";
}

function redraw() {
  const t0 = performance.now();
  let patterns = [];
  try {
    for (const k of state.kept) {
      const p = computePattern(k.field, k.parts, state.eardrum);
      p.name = k.name;
      patterns.push(p);
    }
    current = null;
    $("pattern-csv").textContent = "";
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
    setStatus(`${current.components} components, ${state.field} field` +
      (warnings.length ? `; ${warnings.join("; ")}` : ""), false);
  } catch (e) {
    setStatus(e.message, true);
    if (patterns.length === 0) {
      $("chart").replaceChildren();
      return;
    }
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
// redraw N times and reports the median.
function bench(n) {
  const times = [], computes = [], draws = [];
  for (let i = 0; i < n; ++i) {
    const t0 = performance.now();
    const part = redraw() || { compute: 0, draw: 0 };
    times.push(performance.now() - t0);
    computes.push(part.compute);
    draws.push(part.draw);
  }
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const m = median(times);
  $("timing").textContent += `; median of ${n} redraws ${m.toFixed(1)} ms`;
  $("timing").dataset.median = `${m.toFixed(1)} (pattern ${median(computes).toFixed(1)}, chart ${median(draws).toFixed(1)})`;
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
      state.parts.push({ kind: b.dataset.add, values: [] });
      renderParts();
      changed();
    });
  $("eardrum").addEventListener("change", async () => {
    const file = $("eardrum").files[0];
    state.eardrum = file ? { name: file.name, text: await file.text() } : null;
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
  fromAddress();
  if (state.parts.length === 0 && !location.search) state.parts.push({ kind: "harmonics", values: [] });
  renderParts();
  wire();
  for (const p of [...state.parts, ...state.kept.flatMap((k) => k.parts)])
    if (p.kind === "sound" && p.src) fetchSound(p);
  redraw();
  const n = Number(new URLSearchParams(location.search).get("bench"));
  if (n > 0) bench(Math.min(n, 1000));
  document.body.dataset.ready = "yes";
});
