// Sound files for the page: WAV files decoded here exactly as the native
// programs' reader decodes them (integer samples scaled by a power of two,
// floating-point samples as they are), so that their patterns are the same
// bits; every other format the browser decodes itself, at the rate of its
// audio context, which is close but not the same.  What is wrong with a
// file is said in the file's terms: its header cut short, a chunk missing,
// a format neither reader takes.
"use strict";

// The sample formats read here: a WAV format code and bits per sample.
const WAV_FORMATS = { 1: [8, 16, 24, 32], 3: [32, 64] };
const WAV_FORMAT_NAMES = {
  1: "integer", 2: "Microsoft ADPCM", 3: "floating point", 6: "A-law", 7: "µ-law",
  0x11: "IMA ADPCM", 0x55: "MPEG layer 3", 0xfffe: "extensible",
};

// A chunk's four-letter name as a message shows it.
function chunkName(bytes) {
  return "'" + [...bytes].map((c) => (c >= 0x20 && c < 0x7f ? String.fromCharCode(c) : "?")).join("") + "'";
}

// A WAV file's bytes as {samples: Float64Array interleaved, channels, rate,
// exact, note}; {unsupported: what} when its samples are stored in a format
// not read here; null when the bytes are not a WAV file at all (no RIFF
// WAVE header).  A file that is a WAV file but a broken one throws an Error
// saying what is wrong with it.  A data chunk that says it is longer than
// the file is read to the file's end, as the native reader reads it, and
// the note says so.
function decodeWav(buffer) {
  const length = buffer.byteLength;
  const bytes = new Uint8Array(buffer);
  const d = new DataView(buffer);
  const text = (at, n) => String.fromCharCode(...bytes.subarray(at, at + n));
  if (length < 4 || text(0, 4) !== "RIFF") return null;
  const cut = (why) => new Error(`the WAV header is cut short: ${why}`);
  if (length < 12) throw cut(`the file is ${length} bytes, shorter than the 12 bytes of a RIFF header`);
  if (text(8, 4) !== "WAVE") return null;
  let fmt = null;
  let data = null;
  for (let at = 12; at < length;) {
    if (at + 8 > length) {
      if (fmt && data) break; // a stray byte or two after the chunks
      throw cut(`the file ends at byte ${length}, inside the 8-byte header of a chunk at byte ${at}`);
    }
    const id = text(at, 4);
    const name = chunkName(bytes.subarray(at, at + 4));
    const size = d.getUint32(at + 4, true);
    const body = at + 8;
    const past = body + size > length;
    if (id === "fmt ") {
      if (past)
        throw cut(`its fmt chunk of ${size} bytes at byte ${at} runs past the end of the file (${length} bytes)`);
      if (size < 16) throw new Error(`its fmt chunk is ${size} bytes, shorter than the 16 bytes of a WAV format`);
      let format = d.getUint16(body, true);
      const channels = d.getUint16(body + 2, true);
      const rate = d.getUint32(body + 4, true);
      const bits = d.getUint16(body + 14, true);
      if (format === 0xfffe && size >= 26) format = d.getUint16(body + 24, true);
      fmt = { format, channels, rate, bits };
    } else if (id === "data") {
      data = { at: body, size: Math.min(size, length - body), claimed: size };
    } else if (past && !(fmt && data)) {
      throw cut(`its ${name} chunk of ${size} bytes at byte ${at} runs past the end of the file (${length} bytes)`);
    }
    at = body + size + (size & 1);
  }
  if (!fmt) throw new Error("the WAV file has no fmt chunk, which says how its samples are stored");
  if (!data) throw new Error("the WAV file has no data chunk: it holds no samples");
  const { format, channels, rate, bits } = fmt;
  if (channels < 1) throw new Error("its fmt chunk says the file has 0 channels");
  if (rate < 1) throw new Error("its fmt chunk says the sample rate is 0 Hz");
  if (!(WAV_FORMATS[format] || []).includes(bits)) {
    const name = WAV_FORMAT_NAMES[format] ? `, ${WAV_FORMAT_NAMES[format]}` : "";
    return { unsupported: `its samples are stored in a format the page does not read (WAV format ${format}${name}, ` +
      `${bits} bits a sample; it reads integer samples of 8, 16, 24 and 32 bits and floating-point ones of 32 and 64)` };
  }
  const width = bits / 8;
  const n = Math.floor(data.size / width / channels) * channels;
  const x = new Float64Array(n);
  const at = data.at;
  if (format === 1 && bits === 16) for (let i = 0; i < n; ++i) x[i] = d.getInt16(at + 2 * i, true) / 0x8000;
  else if (format === 1 && bits === 8) for (let i = 0; i < n; ++i) x[i] = (d.getUint8(at + i) - 128) / 0x80;
  else if (format === 1 && bits === 24)
    for (let i = 0; i < n; ++i) {
      const p = at + 3 * i;
      const v = (d.getInt8(p + 2) << 16) | (d.getUint8(p + 1) << 8) | d.getUint8(p);
      x[i] = v / 0x800000;
    }
  else if (format === 1 && bits === 32) for (let i = 0; i < n; ++i) x[i] = d.getInt32(at + 4 * i, true) / 0x80000000;
  else if (format === 3 && bits === 32) for (let i = 0; i < n; ++i) x[i] = d.getFloat32(at + 4 * i, true);
  else for (let i = 0; i < n; ++i) x[i] = d.getFloat64(at + 8 * i, true);
  const note = data.claimed > data.size ?
    `its data chunk says ${data.claimed} bytes but the file holds ${data.size} of them: the samples up to the file's end are read` : "";
  return { samples: x, channels, rate, exact: true, note };
}

// The same from any file the browser can decode.
async function decodeSound(buffer) {
  const wav = decodeWav(buffer);
  if (wav && !wav.unsupported) return wav;
  const context = new (window.AudioContext || window.webkitAudioContext)();
  try {
    const audio = await context.decodeAudioData(buffer.slice(0));
    const channels = audio.numberOfChannels;
    const frames = audio.length;
    const x = new Float64Array(frames * channels);
    for (let c = 0; c < channels; ++c) {
      const data = audio.getChannelData(c);
      for (let i = 0; i < frames; ++i) x[i * channels + c] = data[i];
    }
    return { samples: x, channels, rate: audio.sampleRate, exact: false, note: "" };
  } catch (e) {
    const why = e && e.message ? e.message : String(e);
    if (wav) throw new Error(`${wav.unsupported}, and the browser cannot decode it either (${why})`);
    throw new Error(`neither a WAV file nor a sound the browser can decode (${why})`);
  } finally {
    context.close();
  }
}
