// Sound files for the page: WAV files decoded here exactly as the native
// programs' reader decodes them (integer samples scaled by a power of two,
// floating-point samples as they are), so that their patterns are the same
// bits; every other format the browser decodes itself, at the rate of its
// audio context, which is close but not the same.
"use strict";

// {samples: Float64Array interleaved, channels, rate, exact} from a WAV
// file's bytes, or null when the bytes are not a WAV file this reads.
function decodeWav(buffer) {
  const d = new DataView(buffer);
  const text = (at, n) => String.fromCharCode(...new Uint8Array(buffer, at, n));
  if (buffer.byteLength < 12 || text(0, 4) !== "RIFF" || text(8, 4) !== "WAVE") return null;
  let fmt = null;
  let data = null;
  for (let at = 12; at + 8 <= buffer.byteLength;) {
    const id = text(at, 4);
    const size = d.getUint32(at + 4, true);
    const body = at + 8;
    if (id === "fmt ") {
      let format = d.getUint16(body, true);
      const channels = d.getUint16(body + 2, true);
      const rate = d.getUint32(body + 4, true);
      const bits = d.getUint16(body + 14, true);
      if (format === 0xfffe && size >= 26) format = d.getUint16(body + 24, true);
      fmt = { format, channels, rate, bits };
    } else if (id === "data") {
      data = { at: body, size: Math.min(size, buffer.byteLength - body) };
    }
    at = body + size + (size & 1);
  }
  if (!fmt || !data || fmt.channels < 1) return null;
  const { format, channels, rate, bits } = fmt;
  const width = bits / 8;
  if (!Number.isInteger(width)) return null;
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
  else if (format === 3 && bits === 64) for (let i = 0; i < n; ++i) x[i] = d.getFloat64(at + 8 * i, true);
  else return null;
  return { samples: x, channels, rate, exact: true };
}

// The same from any file the browser can decode.
async function decodeSound(buffer) {
  const wav = decodeWav(buffer);
  if (wav) return wav;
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
    return { samples: x, channels, rate: audio.sampleRate, exact: false };
  } finally {
    context.close();
  }
}
