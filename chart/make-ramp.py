#!/usr/bin/env python3
"""Prints the table of chart/ramp.cpp: the sequential colour ramp.

Thirty-three colours, equally spaced in t from 0 to 1, laid out in the
OKLab colour space (Ottosson 2020): the lightness L rises linearly from 0.25
to 0.82 while the hue turns from 285 degrees (indigo) through blue, teal and
green to 95 degrees (golden yellow); the chroma is the largest up to 0.13
that keeps the colour inside sRGB.  Rising lightness orders the colours for
every viewer, dichromats included (their confusion lines run across the
blue-yellow axis the ramp follows), and the light end stays dark enough to
be seen on white.  chart/chart_test.cpp checks the table's CIELAB lightness
for trichromats and under the protanope and deuteranope simulation of
Vienot, Brettel and Mollon (1999).

Run: python3 chart/make-ramp.py
"""
import math


def oklab_to_linear_srgb(L, a, b):
    l_ = L + 0.3963377774 * a + 0.2158037573 * b
    m_ = L - 0.1055613458 * a - 0.0638541728 * b
    s_ = L - 0.0894841775 * a - 1.2914855480 * b
    l, m, s = l_ ** 3, m_ ** 3, s_ ** 3
    return (4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)


def encode(c):
    c = min(1.0, max(0.0, c))
    return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def colour(t):
    L = 0.25 + 0.57 * t
    h = math.radians(285 - 190 * t)
    C = 0.13
    while True:
        rgb = oklab_to_linear_srgb(L, C * math.cos(h), C * math.sin(h))
        if all(-1e-9 <= x <= 1 + 1e-9 for x in rgb):
            return tuple(round(255 * encode(x)) for x in rgb)
        C -= 0.001


if __name__ == "__main__":
    N = 32
    print(",\n".join("    {0x%02x, 0x%02x, 0x%02x}" % colour(k / N) for k in range(N + 1)))
