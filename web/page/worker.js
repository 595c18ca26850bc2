// The page's computation, off its main thread: the library in WebAssembly,
// the stimulus's components pooled, the patterns (the current one, the
// kept ones, a moment of a sound over time), the chart, a sound's
// patterns over time and their heat map.  The page sends what it shows
// (a job) and draws what comes back; while a pattern is computed here its
// controls stay responsive.
"use strict";
importScripts("sonabrik.js", "stimulus.js");

let lib = null;
const ready = createSonabrik().then((m) => {
  lib = m;
});

// Decoded sound files by the page's id: {samples, channels, rate, analysis,
// frames}, each analysis kept until its settings change.
const sounds = new Map();
// Patterns computed so far (the page's tests count them).
let computed = 0;
// Kept patterns' results by the page's id, and the current pattern's.
const keptResults = new Map();
let currentResult = null;

// An error of a part: its message in sonabrik-pattern's form, and the
// part and field it is about.
function partError(e, index, p) {
  const out = new Error(`${partWhere(p)}: ${e.message}`);
  out.part = index;
  if (e.field !== undefined) out.field = e.field;
  return out;
}

// A sound part's components: its samples analysed with the sound
// settings, computed again only when the settings change (every part and
// kept pattern of the same file shares the analysis).
function soundPart(part, settings) {
  if (part.failed) throw new Error(part.failed);
  const d = sounds.get(part.id);
  if (!d) throw new Error(part.name ? "still loading" : "no file: choose or drop one");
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
  return d.analysis;
}

function buildPart(part, settings) {
  if (part.kind === "sound") return soundPart(part, settings).comps;
  const v = partNumbers(part);
  let r;
  switch (part.kind) {
    case "tone":
      // As sonabrik-pattern checks a tone's frequency, with its message.
      if (!(v[0] >= 20 && v[0] <= 18000))
        throw fieldError(`the frequency '${part.values[0]}' Hz is outside 20 to 18000 Hz`, 0);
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
      if (!Number.isInteger(v[0]) || v[0] < 1 || v[0] > 26) throw fieldError("the band is not 1 to 26", 0);
      r = lib.third_octave(v[0], v[1]);
      break;
  }
  if (r.error) throw new Error(r.error);
  return r;
}

// The components of a stimulus, pooled in the order of its parts, at most
// the library's max_components in all.  Every part is read, so that each
// part's error is known; the first is thrown, with the others beside it
// (errors).
function pooled(parts, soundText) {
  const f = [];
  const l = [];
  const errors = [];
  let settings = null;
  if (parts.some((p) => p.kind === "sound")) {
    try {
      settings = soundSettings(soundText);
    } catch (e) {
      e.setting = e.field;
      errors.push(e);
    }
  }
  const most = lib.max_components();
  parts.forEach((p, index) => {
    if (p.kind === "sound" && !settings) return;
    let c;
    try {
      c = buildPart(p, settings);
    } catch (e) {
      errors.push(partError(e, index, p));
      return;
    }
    if (errors.length) return;
    if (f.length + c.frequency_hz.length > most) {
      errors.push(partError(new Error(`more than ${most} components in all`), index, p));
      return;
    }
    f.push(...c.frequency_hz);
    l.push(...c.level_db);
  });
  if (errors.length) {
    const first = errors[0];
    first.all = errors;
    throw first;
  }
  return { f, l };
}

function computePattern(field, parts, soundText, eardrum) {
  const { f, l } = pooled(parts, soundText);
  if (f.length === 0) throw new Error("no component: add a tone, a band or harmonics");
  ++computed;
  const r = lib.pattern(f, l, field, field === "headphones" && eardrum ? eardrum.text : "");
  if (r.error) throw new Error(r.error);
  r.components = f.length;
  return r;
}

// What a pattern depends on beyond its parts: its sound files and the
// sound settings, and under headphones the eardrum file.
function inputsKey(field, parts, job) {
  const sounds = parts.filter((p) => p.kind === "sound");
  const eardrum = field === "headphones" && job.eardrum ? job.eardrum.load : 0;
  return JSON.stringify([eardrum, sounds.length ? job.sound : null, sounds.map((p) => [p.id ?? 0, p.failed ?? ""])]);
}

// A kept pattern, computed once and again only when what it depends on
// changes (its field and its parts never change).
function keptPattern(k, job) {
  const key = inputsKey(k.field, k.parts, job);
  let r = keptResults.get(k.id);
  if (!r || r.key !== key) {
    try {
      r = { key, pattern: computePattern(k.field, k.parts, job.sound, job.eardrum) };
    } catch (e) {
      r = { key, error: `${k.name}: ${e.message}` };
    }
    keptResults.set(k.id, r);
  }
  if (r.error) throw new Error(r.error);
  return r.pattern;
}

// The current pattern, computed again when its parts or inputs change
// (always when timed).
function currentPattern(job) {
  const key = JSON.stringify([job.field, job.parts, inputsKey(job.field, job.parts, job)]);
  if (job.fresh || !currentResult || currentResult.key !== key) {
    currentResult = null;
    const pattern = computePattern(job.field, job.parts, job.sound, job.eardrum);
    currentResult = { key, pattern, csv: null };
  }
  return currentResult;
}

// A sound's label in the library's messages, as sonabrik-pattern names the
// file.
const relabelled = (message, name) => message.replace(/^the samples: /, `${name}: `);

// A sound's patterns over time, computed again only when its settings
// change: {frames} or {error}.
function overTime(part, job) {
  const d = sounds.get(part.id);
  if (!d) return null;
  let t;
  try {
    t = overTimeSettings(job.sound);
  } catch (e) {
    return { error: e.message, setting: e.field };
  }
  const eardrum = job.field === "headphones" && job.eardrum ? job.eardrum : null;
  const key = JSON.stringify([t, job.field, eardrum ? eardrum.load : 0]);
  if (!d.frames || d.frames.key !== key) {
    const r = lib.over_time(d.samples, d.channels, d.rate, t.calibration, t.level, t.channel, t.start, t.duration,
      t.frame, t.hop, job.field, eardrum ? eardrum.text : "");
    // What the analysis refuses of the frame or the hop is said beside it.
    const setting = !r.error ? undefined : /\bhop\b/.test(r.error) ? "hop" : /\bframe\b/.test(r.error) ? "frame" : undefined;
    d.frames = { key, result: r.error ? { error: relabelled(r.error, part.name), setting } : { frames: r }, maps: new Map() };
  }
  return d.frames;
}

// The heat map of a sound over time at the job's axis, title and size,
// drawn once for each.
function heatMap(frames, job) {
  const key = JSON.stringify([job.axis, job.title, job.heatWidth, job.heatHeight]);
  if (!frames.maps.has(key)) {
    frames.maps.clear();
    const r = lib.heatmap(frames.result.frames, job.axis, job.title, job.heatWidth, job.heatHeight);
    frames.maps.set(key, r);
  }
  return { key: frames.key + key, map: frames.maps.get(key) };
}

// The index of the time nearest t among rising times (the earlier of two
// as near).
function nearest(times, t) {
  let lo = 0;
  let hi = times.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (times[mid] <= t) lo = mid;
    else hi = mid;
  }
  return Math.abs(times[hi] - t) < Math.abs(t - times[lo]) ? hi : lo;
}

// One frame's pattern, as pattern() gives one.
function moment(frames, k) {
  const f = frames.result.frames;
  const n = f.frequency_hz.length;
  const level = Array.from(f.level_db.subarray(k * n, (k + 1) * n));
  return { frequency_hz: f.frequency_hz, erb_number: f.erb_number, level_db: level };
}

// The message a job's answer carries for an error.
function failure(e) {
  return { message: e.message, part: e.part, field: e.field, setting: e.setting };
}

// The chart of the kept patterns, the current one and the moment; what
// cannot be computed is left out, and said why.  The answer comes at once
// with the chart; the current pattern's CSV after it.
function redraw(job, seq) {
  const t0 = performance.now();
  const patterns = [];
  const failures = [];
  for (const k of job.kept) {
    try {
      const p = keptPattern(k, job);
      patterns.push({ ...p, name: k.name });
    } catch (e) {
      failures.push({ message: e.message, kept: k.id });
    }
  }
  let current = null;
  let status = "";
  try {
    current = currentPattern(job);
    patterns.push({ ...current.pattern, name: job.kept.length || job.moment ? "current" : "" });
    const warnings = job.parts.filter((p) => p.kind === "sound" && sounds.get(p.id)?.analysis)
      .flatMap((p) => sounds.get(p.id).analysis.warnings);
    status = `${current.pattern.components} components, ${job.field} field` +
      (warnings.length ? `; ${warnings.join("; ")}` : "");
  } catch (e) {
    for (const one of (e.all || [e]).reverse()) failures.unshift(failure(one));
  }

  // The sound over time, and the moment chosen in it.
  let heat = null;
  let shownMoment = null;
  if (job.overTime) {
    const frames = overTime(job.overTime, job);
    if (frames && frames.error) heat = { error: frames.error, setting: frames.setting };
    else if (frames && frames.result.error) heat = { error: frames.result.error, setting: frames.result.setting };
    else if (frames) {
      const f = frames.result.frames;
      const { key, map } = heatMap(frames, job);
      heat = { key, times: f.time_s, warnings: f.warnings, frameLength: f.frame_length, hop: f.hop,
        rate: f.sample_rate_hz, error: map.error };
      if (!map.error && key !== job.heatShown) heat.svg = map.svg;
      if (job.moment !== null && job.moment !== undefined) {
        const k = nearest(f.time_s, job.moment);
        const m = moment(frames, k);
        shownMoment = { index: k, time: f.time_s[k], csv: lib.csv(m.frequency_hz, m.erb_number, m.level_db) };
        patterns.push({ ...m, name: `${job.overTime.name} at ${Number(f.time_s[k].toFixed(4))} s` });
      }
    }
  }
  const t1 = performance.now();
  let chart = null;
  if (patterns.length) {
    chart = lib.chart(patterns, job.axis, job.title, job.width, job.height);
    if (chart.error) failures.unshift({ message: chart.error });
  }
  const t2 = performance.now();
  postMessage({
    type: "drawn", seq, failures, status, svg: chart && !chart.error ? chart.svg : null, heat, moment: shownMoment,
    computed, timing: { compute: t1 - t0, draw: t2 - t1 }, csvFollows: current !== null,
  });
  // Its text once the chart is up: only downloads and readers need it.
  if (current) {
    current.csv ??= lib.csv(current.pattern.frequency_hz, current.pattern.erb_number, current.pattern.level_db);
    postMessage({ type: "csv", seq, csv: current.csv });
  }
}

onmessage = async (event) => {
  await ready;
  const m = event.data;
  try {
    switch (m.type) {
      case "hello":
        postMessage({ type: "hello", version: lib.version(), maxComponents: lib.max_components(),
          defaults: lib.defaults() });
        break;
      case "sound":
        sounds.set(m.id, { samples: m.samples, channels: m.channels, rate: m.rate });
        break;
      case "redraw":
        redraw(m.job, m.seq);
        break;
      case "call":
        // The library's functions by name, for the page's tests.
        postMessage({ type: "called", seq: m.seq, value: lib[m.name](...m.args) });
        break;
    }
  } catch (e) {
    postMessage({ type: "failed", seq: m.seq, message: e && e.message ? e.message : String(e) });
  }
};
