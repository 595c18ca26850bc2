// The page: stimulus controls, the chart redrawn as a control moves, a
// sound's patterns over time as a heat map, patterns kept for comparison,
// downloads, and the whole state in the address, so that a link
// reproduces a figure.  The stimulus parameters in the address use
// sonabrik-pattern's option syntax: ?field=free&tone=1000:60&white=500:1500:40
// The library runs in the page's worker (worker.js): this thread only
// reads the controls, sends what is to be shown and draws what comes back,
// so that the controls answer while a pattern is computed.
"use strict";

const state = {
  field: "free", axis: "erb", title: "", parts: [], kept: [], eardrum: null, moment: null, present: false,
  sound: { calibration: "rms", ...SOUND_DEFAULTS },
};
const $ = (id) => document.getElementById(id);

let loads = 0; // sound files and eardrum files taken so far, each a new input
let keptIds = 0; // each kept pattern's own id
let soundIds = 0; // each decoded sound's id in the worker
let current = null; // the last pattern drawn: {csv}
let heat = null; // the heat map shown: {key, times, svg}

// ---- the worker

const worker = new Worker("worker.js");
let hello = null; // the worker's greeting resolved
let info = null; // what the worker says of the library: {version, maxComponents, defaults}
const greeted = new Promise((resolve) => {
  hello = resolve;
});
const calls = new Map();
let callSeq = 0;
// A function of the library run in the worker, by name: its value.
function compute(name, ...args) {
  const seq = ++callSeq;
  return new Promise((resolve, reject) => {
    calls.set(seq, { resolve, reject });
    worker.postMessage({ type: "call", seq, name, args });
  });
}

// Redraws: one job in the worker at a time; a change while it computes
// sends the latest state once it is done, so that fast typing never
// queues work.
let drawSeq = 0;
let inFlight = null; // {seq, sent, fresh}
let wanted = false;
let idle = [];
function whenDrawn() {
  return !inFlight && !wanted ? Promise.resolve() : new Promise((r) => idle.push(r));
}

worker.onmessage = (event) => {
  const m = event.data;
  if (m.type === "hello") hello(m);
  else if (m.type === "called" || (m.type === "failed" && calls.has(m.seq))) {
    const c = calls.get(m.seq);
    calls.delete(m.seq);
    if (m.type === "called") c.resolve(m.value);
    else c.reject(new Error(m.message));
  } else if (m.type === "drawn" && inFlight && m.seq === inFlight.seq) {
    drawn(m);
  } else if (m.type === "csv" && inFlight && m.seq === inFlight.seq) {
    current = { csv: m.csv };
    $("pattern-csv").textContent = m.csv;
    finished();
  } else if (m.type === "failed" && inFlight && m.seq === inFlight.seq) {
    setStatus(m.message, true);
    finished();
  }
};

// A job's answer is complete: the next one, if the state changed meanwhile.
function finished() {
  const done = inFlight;
  inFlight = null;
  if (done && done.then) done.then(done);
  if (wanted) {
    wanted = false;
    send();
    return;
  }
  const waiting = idle;
  idle = [];
  for (const r of waiting) r();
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
    for (const k of ["channel", "start", "duration", "resolution", "frame", "hop"])
      if (t[k] !== SOUND_DEFAULTS[k]) q.append(k, t[k]);
    if (state.moment !== null) q.append("moment", state.moment);
  }
  if (state.present) q.append("present", "yes");
  for (const k of state.kept)
    q.append("kept", JSON.stringify({ name: k.name, field: k.field, parts: k.parts.map((p) => p.kind + ":" + partText(p)) }));
  return "?" + q.toString();
}

// A part of a stimulus from the address: a kind of KINDS (its own keys
// only) and its fields, or a sound file's name.
function addressPart(kind, text) {
  if (kind === "sound") return { kind, src: text, name: text, values: [], id: null };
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
  ...["channel", "start", "duration", "resolution", "frame", "hop"].map((k) => [k, (v) => { state.sound[k] = v; }]),
  // The moment of a sound over time shown in the chart: its time (s).
  ["moment", (v) => {
    readNumber(v);
    state.moment = v;
  }],
  ["present", (v) => {
    if (v !== "yes" && v !== "no") throw new Error("presentation mode is yes or no");
    state.present = v === "yes";
  }],
  ["kept", (v, count) => {
    if (count.kept++ >= LIMITS.kept) return;
    state.kept.push({ ...keptFromAddress(v), id: ++keptIds });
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

// The error beside a field (or a part, or a setting): an element of the
// page, filled after each redraw.
function errorBeside(id) {
  const e = document.createElement("span");
  e.id = `${id}-error`;
  e.className = "field-error";
  e.setAttribute("role", "alert");
  return e;
}

// A labelled text field: [label, input], in one cell so that a label
// never wraps apart from its field.
function textField(id, label, value, onInput, size = 8) {
  const cell = document.createElement("span");
  cell.className = "field";
  const l = document.createElement("label");
  l.htmlFor = id;
  l.textContent = label;
  const input = document.createElement("input");
  input.id = id;
  input.type = "text";
  input.inputMode = "decimal";
  input.size = size;
  input.value = value;
  input.setAttribute("aria-describedby", `${id}-error`);
  input.addEventListener("input", () => onInput(input.value.trim()));
  cell.append(l, input, errorBeside(id));
  return cell;
}

function renderParts() {
  renderSoundSettings();
  const box = $("parts");
  box.replaceChildren();
  state.parts.forEach((p, index) => {
    const set = document.createElement("fieldset");
    set.id = `part-${index}`;
    const legend = document.createElement("legend");
    legend.textContent = `${KINDS[p.kind].label} ${index + 1}`;
    set.append(legend);
    if (p.kind === "sound") renderSoundPart(p, index, set);
    KINDS[p.kind].fields.forEach(([label, fallback], k) => {
      // The pink band's reference frequency shows its default when left
      // out (and stays out of the address until it is typed).
      if (p.values[k] === undefined && !(p.kind === "pink" && k === 3)) p.values[k] = fallback;
      set.append(textField(`part-${index}-${k}`, label, p.values[k] ?? fallback, (text) => {
        p.values[k] = text;
        while (p.values.length && p.values[p.values.length - 1] === "" && p.kind === "pink") p.values.pop();
        changed();
      }));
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
    set.append(remove, errorBeside(`part-${index}`));
    box.append(set);
  });
}

// A sound part's file: its name and what became of it, or what to do.
function soundNote(p) {
  if (p.failed) return `${p.name}: ${p.failed}`;
  if (!p.decoded) return p.name ? `loading ${p.name}` : "no file chosen: choose or drop one";
  return `${p.name}: ${p.decoded.channels} channel${p.decoded.channels > 1 ? "s" : ""}, ${p.decoded.rate} Hz` +
    (p.decoded.exact ? "" : " (decoded by the browser)") + (p.decoded.note ? `; ${p.decoded.note}` : "");
}

// A sound part: a file to choose or drop, and what became of it.  The
// browser's own file control (which would say "No file chosen" beside a
// file the address loaded) is hidden behind a button of the page's.
function renderSoundPart(p, index, set) {
  const id = `part-${index}-file`;
  const input = document.createElement("input");
  input.type = "file";
  input.id = id;
  input.className = "file-picker";
  input.accept = "audio/*,.wav,.flac,.ogg,.aiff,.aif";
  input.tabIndex = -1;
  input.setAttribute("aria-hidden", "true");
  const choose = document.createElement("button");
  choose.type = "button";
  choose.id = `${id}-choose`;
  choose.textContent = p.name ? "Choose another file" : "Choose a file";
  choose.setAttribute("aria-describedby", `${id}-note`);
  choose.addEventListener("click", () => input.click());
  const note = document.createElement("span");
  note.className = "note";
  note.id = `${id}-note`;
  note.textContent = soundNote(p);
  const hint = document.createElement("span");
  hint.className = "hint";
  hint.textContent = "WAV, FLAC, Ogg, ...; or drop it here";
  const take = (file) => {
    if (!file) return;
    Object.assign(p, { name: file.name, src: null, decoded: null, failed: null, id: null });
    load(p, file.arrayBuffer().then(decodeSound));
    renderParts();
  };
  input.addEventListener("change", () => take(input.files[0]));
  set.addEventListener("dragover", (e) => e.preventDefault());
  set.addEventListener("drop", (e) => {
    e.preventDefault();
    take(e.dataTransfer.files[0]);
  });
  const row = document.createElement("span");
  row.className = "field";
  row.append(choose, input, note);
  set.append(row, hint);
}

// A decoded sound's samples go to the worker once (moved, not copied);
// this thread keeps what the note shows.
function toWorker(d) {
  if (d.id) return;
  d.id = ++soundIds;
  worker.postMessage({ type: "sound", id: d.id, samples: d.samples, channels: d.channels, rate: d.rate },
    [d.samples.buffer]);
  d.samples = null;
}

// Takes a sound part's decoded samples once they are there, then redraws.
function load(part, decoded) {
  decoded
    .then((d) => {
      toWorker(d);
      part.decoded = d;
      part.id = d.id;
    })
    .catch((e) => {
      part.failed = e.message || String(e);
    })
    .finally(() => {
      part.load = ++loads;
      renderParts();
      history.replaceState(null, "", toAddress());
      changed();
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
  legend.textContent = "Sound file settings";
  box.append(legend);
  const cell = document.createElement("span");
  cell.className = "field";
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
  cell.append(cl, select);
  box.append(cell);
  for (const [key, label] of SOUND_SETTINGS)
    box.append(textField(`sound-${key}`, label, state.sound[key], (text) => {
      state.sound[key] = text;
      changed();
    }, 6));
}

function showEardrumRow() {
  $("eardrum-row").hidden = state.field !== "headphones";
}

function changed() {
  history.replaceState(null, "", toAddress());
  redraw();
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

// ---- the redraw

// The chart's size: the width of its column, in the library's pixels (a
// larger text in presentation mode draws a smaller chart scaled up), and
// the height in proportion, or in presentation mode what the screen has
// left below the chart's top.
function chartSize(box) {
  const column = box.clientWidth || info.defaults.chart_width;
  // The library's text is 12 of its pixels: at least that on the screen,
  // more on a wide one, and about 20 in presentation mode.
  const zoom = state.present ? Math.max(1.6, column / 640) : Math.max(1, column / 1000);
  const side = (v, lo) => Math.max(lo, Math.min(info.defaults.largest_chart_side, Math.round(v)));
  const width = side(column / zoom, info.defaults.smallest_chart_width);
  let height = width * info.defaults.chart_height / info.defaults.chart_width;
  if (state.present) height = Math.min(height * 1.2, (window.innerHeight - 16) / zoom);
  return { width, height: side(height, info.defaults.smallest_chart_height) };
}

// The first sound part whose samples are there: its heat map is shown.
function soundOverTime() {
  const p = state.parts.find((q) => q.kind === "sound" && q.id && !q.failed);
  return p ? { id: p.id, name: p.name } : null;
}

// What the worker computes for the page as it stands.
function job(fresh) {
  const part = (p) => (p.kind === "sound" ? { kind: "sound", id: p.id, name: p.name, failed: p.failed ?? null } :
    { kind: p.kind, values: [...p.values] });
  const size = chartSize($("chart"));
  const heatSize = chartSize($("heatmap-box"));
  return {
    fresh, field: state.field, axis: state.axis, title: state.title, width: size.width, height: size.height,
    heatWidth: heatSize.width, heatHeight: heatSize.height,
    eardrum: state.eardrum ? { text: state.eardrum.text, load: state.eardrum.load } : null, sound: { ...state.sound },
    parts: state.parts.map(part), kept: state.kept.map((k) => ({ id: k.id, name: k.name, field: k.field, parts: k.parts.map(part) })),
    overTime: soundOverTime(), moment: state.moment === null ? null : Number(state.moment),
    heatShown: heat ? heat.key : null,
  };
}

// A redraw of everything: at once when the worker is free, else once it
// is (the latest state then).
function redraw() {
  if (!info) return;
  if (inFlight) {
    wanted = true;
    return;
  }
  send();
}

function send(fresh = false, then = null) {
  const seq = ++drawSeq;
  inFlight = { seq, sent: performance.now(), then };
  worker.postMessage({ type: "redraw", seq, job: job(fresh) });
}

// Every error beside its field, part or setting; the others cleared.
function showErrors(failures, heatError) {
  for (const e of document.querySelectorAll(".field-error")) e.textContent = "";
  const put = (id, text) => {
    const e = $(`${id}-error`);
    if (e && !e.textContent) e.textContent = text;
    return !!e;
  };
  for (const f of failures) {
    if (f.setting !== undefined) put(`sound-${f.setting}`, f.message);
    else if (f.part !== undefined) (f.field !== undefined && put(`part-${f.part}-${f.field}`, f.message)) || put(`part-${f.part}`, f.message);
  }
  if (heatError && heatError.setting !== undefined) put(`sound-${heatError.setting}`, heatError.error);
}

// The worker's answer to a redraw: the chart, the status, the errors
// beside their fields, the heat map and the moment.  A stimulus that
// cannot be computed keeps the last good chart, marked as such.
function drawn(m) {
  const currentFailures = m.failures.filter((f) => f.kept === undefined);
  const keptFailures = m.failures.filter((f) => f.kept !== undefined);
  const shown = [currentFailures[0], ...keptFailures].filter(Boolean).map((f) => f.message);
  setStatus(shown.length ? shown.join("; ") : m.status, shown.length > 0);
  showErrors(m.failures, m.heat && m.heat.error ? m.heat : null);
  const chart = $("chart");
  const stale = currentFailures.length > 0 && chart.querySelector("svg");
  if (!stale) {
    current = null;
    $("pattern-csv").textContent = "";
    if (m.svg) chart.innerHTML = m.svg; // the library escapes every text it writes
    else chart.replaceChildren();
  }
  chart.classList.toggle("stale", !!stale);
  $("chart-note").textContent = stale ? "The chart shows the last pattern that could be computed." : "";
  showHeat(m.heat, m.moment);
  document.body.dataset.patterns = m.computed;
  const t = performance.now() - inFlight.sent;
  inFlight.timing = { ...m.timing, whole: t };
  $("timing").textContent = t > 0 ?
    `computed in ${m.timing.compute.toFixed(1)} ms, drawn in ${m.timing.draw.toFixed(1)} ms (in the page's worker); ` +
    `shown ${t.toFixed(1)} ms after the change` : "";
  if (!m.csvFollows) finished();
}

// ---- the heat map

// The heat map's time axis from its SVG: two numbered ticks give where a
// time lies across; the frame bounds the plot area.
function timeAxis(svg) {
  const ticks = [...svg.querySelectorAll("#x-numbers text")].map((t) => [Number(t.getAttribute("x")), Number(t.textContent)]);
  const frame = svg.querySelector("#frame");
  if (ticks.length < 2 || !frame) return null;
  const [[x0, t0], [x1, t1]] = [ticks[0], ticks[ticks.length - 1]];
  const per = (t1 - t0) / (x1 - x0);
  const left = Number(frame.getAttribute("x"));
  const right = left + Number(frame.getAttribute("width"));
  return { time: (x) => t0 + (Math.max(left, Math.min(right, x)) - x0) * per, x: (t) => x0 + (t - t0) / per };
}

function showHeat(h, moment) {
  const section = $("over-time");
  section.hidden = !h;
  if (!h) {
    heat = null;
    return;
  }
  $("heatmap-status").textContent = h.error ? h.error : `${h.times.length} frames of ${h.frameLength} samples ` +
    `(${(h.frameLength / h.rate).toPrecision(3)} s), a hop of ${h.hop}` + (h.warnings.length ? `; ${h.warnings.join("; ")}` : "");
  $("heatmap-status").className = h.error ? "error" : "";
  if (h.error) {
    // The last good heat map stays, as the chart does.
    $("heatmap").classList.toggle("stale", !!$("heatmap").querySelector("svg"));
    return;
  }
  $("heatmap").classList.remove("stale");
  if (h.svg !== undefined) {
    heat = { key: h.key, times: h.times, svg: h.svg };
    $("heatmap").innerHTML = h.svg;
    $("heatmap").append(Object.assign(document.createElement("div"), { id: "moment-line", hidden: true }));
  }
  if (!heat) return;
  heat.times = h.times;
  const line = $("moment-line");
  $("moment-csv").textContent = moment ? moment.csv : "";
  $("moment-text").textContent = moment ? `In the chart: frame ${moment.index + 1} of ${h.times.length}, ` +
    `centred at ${Number(moment.time.toFixed(6))} s.` : "Click or drag along the heat map (or use the arrow keys) to see a moment's pattern in the chart.";
  heat.moment = moment;
  const svg = $("heatmap").querySelector("svg");
  const axis = svg && timeAxis(svg);
  if (line && axis && moment) {
    const scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
    line.style.left = `${axis.x(moment.time) * scale}px`;
    line.hidden = false;
  } else if (line) line.hidden = true;
}

// The moment at a point across the heat map, or a step of frames.
function pickMoment(clientX) {
  const svg = $("heatmap").querySelector("svg");
  const axis = svg && timeAxis(svg);
  if (!axis) return;
  const r = svg.getBoundingClientRect();
  const x = (clientX - r.left) * svg.viewBox.baseVal.width / r.width;
  state.moment = String(Number(axis.time(x).toFixed(4)));
  changed();
}

function stepMoment(by) {
  if (!heat || !heat.times.length) return;
  const k = heat.moment ? heat.moment.index + by : by > 0 ? 0 : heat.times.length - 1;
  state.moment = String(heat.times[Math.max(0, Math.min(heat.times.length - 1, k))]);
  changed();
}

// ---- downloads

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

// The heat map's document as the library wrote it.
function heatmapSvg() {
  return heat ? heat.svg : "";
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

// A measurement of the redraw time: ?bench=N runs the whole redraw N times
// in the worker (the current pattern computed afresh each time), one after
// another, and reports the median of the time from sending the job to the
// chart shown, and of the worker's pattern and chart.
function bench(n) {
  const times = [], computes = [], draws = [];
  const round = () => {
    if (inFlight) {
      setTimeout(round, 10);
      return;
    }
    send(true, (done) => {
      const t = done.timing;
      if (t) {
        times.push(t.whole);
        computes.push(t.compute);
        draws.push(t.draw);
      }
      if (times.length < n) {
        setTimeout(round, 0);
        return;
      }
      const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
      const m = median(times);
      $("timing").textContent += `; median of ${n} redraws ${m.toFixed(1)} ms`;
      $("timing").dataset.median = `${m.toFixed(1)} (pattern ${median(computes).toFixed(1)}, chart ${median(draws).toFixed(1)})`;
    });
  };
  round();
}

function setPresent(on) {
  state.present = on;
  document.body.classList.toggle("present", on);
  $("present").setAttribute("aria-pressed", on ? "true" : "false");
  $("present").textContent = on ? "Leave presentation mode" : "Presentation mode";
}

function wire() {
  $("field").value = state.field;
  $("axis").value = state.axis;
  $("title").value = state.title;
  showEardrumRow();
  $("field").addEventListener("change", () => { state.field = $("field").value; showEardrumRow(); changed(); });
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
    $("eardrum-name").textContent = state.eardrum ? state.eardrum.name : "no correction file";
    changed();
  });
  $("eardrum-choose").addEventListener("click", () => $("eardrum").click());
  $("eardrum-clear").addEventListener("click", () => {
    state.eardrum = null;
    $("eardrum").value = "";
    $("eardrum-name").textContent = "no correction file";
    changed();
  });
  $("keep").addEventListener("click", () => {
    if (!current) return;
    if (state.kept.length >= LIMITS.kept) {
      addNote(`the page keeps at most ${LIMITS.kept} patterns: clear them to keep others`);
      return;
    }
    const name = $("keep-name").value || `pattern ${state.kept.length + 1}`;
    // A sound part is kept with its decoded samples (in the worker).
    state.kept.push({ id: ++keptIds, name, field: state.field, parts: state.parts.map((p) =>
      p.kind === "sound" ? { ...p } : { kind: p.kind, values: [...p.values] }) });
    $("keep-name").value = `pattern ${state.kept.length + 1}`;
    changed();
  });
  $("clear-kept").addEventListener("click", () => { state.kept = []; changed(); });
  $("download-csv").addEventListener("click", () => {
    if (current) download("excitation-pattern.csv", "text/csv", current.csv);
  });
  $("download-svg").addEventListener("click", () => {
    const t = chartSvg();
    if (t) download("excitation-pattern.svg", "image/svg+xml", t);
  });
  $("download-png").addEventListener("click", downloadPng);
  $("download-heatmap").addEventListener("click", () => {
    const t = heatmapSvg();
    if (t) download("excitation-over-time.svg", "image/svg+xml", t);
  });
  const map = $("heatmap");
  map.addEventListener("pointerdown", (e) => {
    map.setPointerCapture?.(e.pointerId);
    pickMoment(e.clientX);
  });
  map.addEventListener("pointermove", (e) => {
    if (e.buttons & 1) pickMoment(e.clientX);
  });
  map.addEventListener("click", (e) => pickMoment(e.clientX));
  map.addEventListener("keydown", (e) => {
    const by = { ArrowLeft: -1, ArrowRight: 1, PageUp: -10, PageDown: 10 }[e.key];
    if (by === undefined) return;
    e.preventDefault();
    stepMoment(by);
  });
  $("present").addEventListener("click", () => {
    setPresent(!state.present);
    changed();
  });
  // The chart follows its column's width.
  let resizing = 0;
  new ResizeObserver(() => {
    cancelAnimationFrame(resizing);
    resizing = requestAnimationFrame(() => {
      const size = chartSize($("chart"));
      const svg = $("chart").querySelector("svg");
      if (svg && Number(svg.getAttribute("width")) !== size.width) redraw();
    });
  }).observe($("chart"));
}

greeted.then((m) => {
  info = m;
  $("version").textContent = "version " + m.version;
  const notes = fromAddress();
  const rounds = benchRounds(notes);
  for (const n of notes) addNote(n);
  if (state.parts.length === 0 && !location.search) state.parts.push({ kind: "harmonics", values: [] });
  for (const p of [...state.parts, ...state.kept.flatMap((k) => k.parts)])
    if (p.kind === "sound" && p.src) fetchSound(p);
  renderParts();
  setPresent(state.present);
  wire();
  redraw();
  if (rounds > 0) bench(rounds);
  document.body.dataset.ready = "yes";
});
worker.postMessage({ type: "hello" });
