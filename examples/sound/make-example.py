#!/usr/bin/env python3
"""Writes the example sound file of docs/sound.md: 1.5 seconds of a steady
vowel-like sound at 48 kHz, 16-bit, one channel.

It is a harmonic complex on 125 Hz (harmonics 1 to 40, up to 5 kHz) whose
amplitudes fall by 6 dB per octave with two broad peaks, near 700 and
1200 Hz, as an open vowel has; the largest sample is at half of full
scale.  Only Python's standard library is used, and the bytes are the same
each time.

    python3 examples/sound/make-example.py examples/sound/vowel.wav
"""

import math
import struct
import sys
import wave

RATE = 48000
SECONDS = 1.5
F0 = 125.0


def amplitude(k):
    f = k * F0
    peaks = 1 + 3 * math.exp(-((f - 700) / 150) ** 2) + 2 * math.exp(-((f - 1200) / 200) ** 2)
    return peaks / k


def main(path):
    n = int(RATE * SECONDS)
    harmonics = range(1, 41)
    # Phases spread as k^2, so that the peaks of the harmonics do not line up.
    x = [sum(amplitude(k) * math.sin(2 * math.pi * k * F0 * i / RATE + 0.1 * k * k)
             for k in harmonics) for i in range(n)]
    scale = 0.5 / max(abs(v) for v in x)
    samples = [max(-32768, min(32767, round(v * scale * 32768))) for v in x]
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack(f"<{n}h", *samples))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-example.py OUTPUT.wav")
    main(sys.argv[1])
