// What the page and its worker share: the kinds of stimulus part, the
// sound settings, and numbers read as sonabrik-pattern reads them, with
// its messages.  Loaded by the page (a script) and by the worker
// (importScripts), so that both read a field the same way.
"use strict";

// What a stimulus and the address may ask for: generous for any figure,
// and small enough that no link can keep the tab busy for long (a kept
// pattern costs at most a stimulus's redraw, once).  A stimulus pools at
// most the library's max_components, as sonabrik-pattern does.
const LIMITS = { parts: 100, kept: 20, bench: 100 };

// Each kind's fields: the label and the default.  The pink band's last
// field is optional (its reference frequency, 1000 Hz when left out).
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
// stretch and the analysis's resolution; and over time the frame and the
// hop (--frame, --hop).
const SOUND_SETTINGS = [
  ["level", "Level (dB SPL)", "70"],
  ["channel", "Channel (empty: the only one)", ""],
  ["start", "Start (s)", "0"],
  ["duration", "Duration (s, empty: to the end)", ""],
  ["resolution", "Resolution (Hz)", "1.5"],
  ["frame", "Frame over time (s)", "0.04"],
  ["hop", "Hop over time (s)", "0.01"],
];
const SOUND_DEFAULTS = Object.fromEntries(SOUND_SETTINGS.map(([k, , v]) => [k, v]));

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

// An Error that names the field it is about (the setting's key, or a
// part's field).
function fieldError(message, field) {
  const e = new Error(message);
  e.field = field;
  return e;
}

// One sound setting read as sonabrik-pattern reads its option: its value,
// or an Error with the option's message.
function readSoundSetting(t, key) {
  const text = t[key];
  const option = (name, read) => {
    try {
      return read(text);
    } catch (e) {
      throw fieldError(`--${name} ${text}: ${e.message}`, key);
    }
  };
  const check = (ok, why) => {
    if (!ok) throw new Error(why);
  };
  switch (key) {
    case "level":
      return option(t.calibration === "rms" ? "rms-level" : "full-scale-level", readNumber);
    case "channel":
      return text === "" ? null : option("channel", (s) => {
        try {
          return readInteger(s, 1, 1000000);
        } catch (e) {
          throw new Error(`the channel ${e.message}`);
        }
      });
    case "start":
      return option("start", (s) => {
        const v = readNumber(s);
        check(v >= 0, "the start must be 0 s or later");
        return v;
      });
    case "duration":
      return text === "" ? null : option("duration", (s) => {
        const v = readNumber(s);
        check(v > 0, "the duration must be above 0 s");
        return v;
      });
    case "resolution":
      return option("resolution", (s) => {
        const v = readNumber(s);
        check(v >= 0.1 && v <= 10, "the resolution must be from 0.1 to 10 Hz");
        return v;
      });
    case "frame":
    case "hop":
      // As sonabrik-pattern reads --frame and --hop: a number; what the
      // analysis refuses it says itself.
      return option(key, readNumber);
  }
  throw new Error(`no sound setting '${key}'`);
}

// The sound settings of the long-term analysis (the calibration level, the
// channel (none: every channel), the start, the duration (none: to the end)
// and the resolution), each refused with its message.
function soundSettings(t) {
  const s = { calibration: t.calibration };
  for (const key of ["level", "channel", "start", "duration", "resolution"]) s[key] = readSoundSetting(t, key);
  return s;
}

// The settings of a sound over time: the same but the resolution, and
// the frame and the hop.
function overTimeSettings(t) {
  const s = { calibration: t.calibration };
  for (const key of ["level", "channel", "start", "duration", "frame", "hop"]) s[key] = readSoundSetting(t, key);
  return s;
}

// A part's fields read as numbers, each error naming its field (its
// index); the pink band's last field may be left out.
function partNumbers(part) {
  const need = KINDS[part.kind].fields.length;
  const optional = part.kind === "pink" ? 1 : 0;
  if (part.values.length < need - optional || part.values.length > need)
    throw new Error(`--${part.kind} takes ${need} fields`);
  return part.values.map((text, k) => {
    try {
      return readNumber(text);
    } catch (e) {
      throw fieldError(e.message, k);
    }
  });
}

// A part as sonabrik-pattern's option shows it.
function partWhere(p) {
  return `--${p.kind} ${p.kind === "sound" ? p.name ?? "" : p.values.join(":")}`;
}
