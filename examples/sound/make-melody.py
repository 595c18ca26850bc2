#!/usr/bin/env python3
"""Writes the over-time example sound file of docs/sound.md: a short tune for the excitation over time.

Five notes of a harmonic tone (the first twelve harmonics, falling 6 dB an
octave, each note rising in 10 ms and dying away over its 0.4 s), a short
hiss between the third and the fourth note, and a pause; 2.5 s at
48 kHz, 16 bits, one channel.  Only Python's standard library is used, and
the noise comes from a fixed linear congruential generator, so the file is
the same wherever it is made.

    python3 examples/sound/make-melody.py examples/sound/melody.wav
"""
import math
import struct
import sys
import wave

RATE = 48000
NOTES = [(0.10, 220.0), (0.55, 277.18), (1.00, 329.63), (1.70, 440.0), (2.05, 329.63)]
NOTE_S = 0.40
HISS = (1.45, 1.55)  # seconds
LENGTH_S = 2.5


def samples():
    n = int(LENGTH_S * RATE)
    x = [0.0] * n
    for start, f0 in NOTES:
        first = int(start * RATE)
        for i in range(int(NOTE_S * RATE)):
            t = i / RATE
            envelope = min(1.0, t / 0.01) * math.exp(-t / 0.15)
            v = 0.0
            for h in range(1, 13):
                if h * f0 < 0.45 * RATE:
                    v += math.sin(2.0 * math.pi * h * f0 * t) / h
            x[first + i] += 0.25 * envelope * v
    seed = 20270103
    for i in range(int(HISS[0] * RATE), int(HISS[1] * RATE)):
        seed = (seed * 1103515245 + 12345) % 2**31
        x[i] += 0.08 * (seed / 2**30 - 1.0)
    return x


def main(path):
    data = b"".join(
        struct.pack("<h", max(-32767, min(32767, round(v * 32767)))) for v in samples())
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-melody.py OUTPUT.wav")
    main(sys.argv[1])
