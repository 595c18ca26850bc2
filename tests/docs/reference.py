#!/usr/bin/env python3
"""A second computation of the model, written from docs/model.md alone.

Every step below is the page's equation, in the page's order of
operations, with the page's constants (those it says are held in single
precision are rounded to single precision here, as the page says the code
does).  It shares nothing with the programs: plain Python floats (IEEE
doubles, the C library's exp, log10 and pow).

It checks three things against each other:

- the page: every row of the Validation table (the stated one-decimal value
  and the computed full value), the stimulus figures and the figures the
  page's prose gives (the scale, the grid, the filters, the corrections);
- the program: sonabrik-pattern's CSV for every stimulus of the table and
  for more stimuli that reach every step (all 372 points of each), and the
  Python package's ERB-number scale and stimulus builders, where that
  package is built;
- and so the page against the program through a computation that neither
  made, so that an error present in both the code and the page's numbers
  since they were written shows.

Tolerances.  The programs and this computation follow the same equations
in doubles, so they can differ only by the rounding of operations whose
order or form the page leaves open (the form of the interpolating
quadratic, the grouping of the terms of a long sum in the programs' vector
path): a few units of the last place of a sum.  On the
stimuli below the patterns of single components agree bit for bit and
those of combs within 1.5e-14 dB.  LEVEL_TOL is 1e-11 dB and FREQUENCY_TOL
1e-12 (relative): hundreds of times that, yet far below what a constant
held in double where the page says single (or the reverse) makes: 4.368 in
double moves the grid's frequencies by 7e-9 (relative), 0.35 in single the
flanks' levels by 2.5e-7 dB, the slope bound 0.1 in single the 140 dB
pattern by 5e-10 dB.  A figure the page rounds is compared after rounding
the reference the same way; a reference value within LEVEL_TOL of a
rounding boundary accepts either neighbour.

  reference.py MODEL_MD SONABRIK_PATTERN

The Python package is used where `import sonabrik` finds it (PYTHONPATH);
without it its checks are reported as skipped (status 77) once everything
else has passed.
"""

import atexit
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from decimal import Decimal

LEVEL_TOL = 1e-11  # dB
FREQUENCY_TOL = 1e-12  # relative


def single(x):
    """x rounded to single precision and widened again."""
    return struct.unpack("f", struct.pack("f", x))[0]


# ---- The ERB-number scale and the grid ("The ERB-number scale and the grid").

C1000, C4368, C24673, C10, CMINUS1 = (single(v) for v in (1000.0, 4.368, 24.673, 10.0, -1.0))
SCALE = 21.365542339963948


def erb(f):
    return (f / C1000 * C4368 + 1) * C24673


def erb_number(f):
    return math.log10(f / C1000 * C4368 + 1) * SCALE


def erb_frequency(e):
    return (C10 ** (e / SCALE) + CMINUS1) * C1000 / C4368


POINTS = int(((38.9 + 0.05) - (1.8 - 0.1)) / 0.1)
GRID = []
_e = 1.8
for _ in range(POINTS):
    GRID.append(_e)
    _e += 0.1
CENTRES = [erb_frequency(e) for e in GRID]


# ---- The filters.

def slope(f):
    return 4 * f / erb(f)


def weight(p, g):
    return (1 + p * g) * math.exp(-p * g)


P1000 = 30.20129163404305  # the page's stored double
DISTANCE = single(4.0)
REFERENCE_LEVEL = single(51.0)
K_FACTOR = 0.35
SLOPE_BOUND = 0.1
FLOOR = 1e-10


def intensity(level):
    return C10 ** (level / C10)


def level_per_erb(comps):
    """X_i of each component of a sorted list of (f, L)."""
    xs = []
    for fi, _ in comps:
        p = slope(fi)
        s = 0.0
        for fj, lj in comps:
            g = abs(fi - fj) / fi
            if g > DISTANCE:
                break
            s += weight(p, g) * intensity(lj)
        xs.append(10 * math.log10(s))
    return xs


def level_dependence(p):
    return p / P1000 * K_FACTOR


def excitation(comps):
    """The 372 excitation levels of a sorted list of (f, L) at the eardrum side."""
    xs = level_per_erb(comps)
    out = []
    for fc in CENTRES:
        p = slope(fc)
        k = level_dependence(p)
        s = 0.0
        for (fj, lj), xj in zip(comps, xs):
            g = abs(fj - fc) / fc
            if g > DISTANCE:
                break
            pj = p - (xj - REFERENCE_LEVEL) * k if fj < fc else p
            if pj < SLOPE_BOUND:
                pj = SLOPE_BOUND
            s += weight(pj, g) * intensity(lj)
        out.append(10 * math.log10(max(s, FLOOR)))
    return out


# ---- Transmission corrections ("The built-in tables", "Interpolation").

TABLE = """0 -50 0 0
20 -39.15 0 0
25 -31.4 0 0
31.5 -25.4 0 0
40 -20.9 0 0
50 -18 0 0
63 -16.1 0 0
80 -14.2 0 0
100 -12.5 0 0
125 -11.13 0.1 0.1
160 -9.71 0.3 0.3
200 -8.42 0.5 0.4
250 -7.2 0.9 0.5
315 -6.1 1.4 1
400 -4.7 1.6 1.6
500 -3.7 1.7 1.7
630 -3 2.5 2.2
750 -2.7 2.7 2.7
800 -2.6 2.6 2.9
1000 -2.6 2.6 3.8
1250 -2.7 3.2 5.3
1500 -3.7 5.2 6.8
1600 -4.6 6.6 7.2
2000 -8.5 12 10.2
2500 -10.8 16.8 14.9
3000 -7.3 15.3 14.5
3150 -6.7 15.2 14.4
4000 -5.7 14.2 12.7
5000 -5.7 10.7 10.8
6000 -7.6 7.1 8.9
6300 -8.4 6.4 8.7
8000 -11.3 1.8 8.5
9000 -10.6 -0.9 6.2
10000 -9.9 -1.6 5
11200 -11.9 1.9 4.5
12500 -13.9 4.9 4
14000 -16 2 3.3
15000 -17.3 -2 2.6
16000 -17.8 2.5 2
20000 -20 2.5 2"""
TABLE_HZ = [float(r.split()[0]) for r in TABLE.split("\n")]
COLUMN = {name: [single(float(r.split()[i])) for r in TABLE.split("\n")]
          for i, name in ((1, "middle"), (2, "free"), (3, "diffuse"))}


def quadratic(xs, ys, f):
    """The quadratic through three points at f, in Lagrange's form."""
    (x0, x1, x2), (y0, y1, y2) = xs, ys
    return (y0 * (f - x1) * (f - x2) / ((x0 - x1) * (x0 - x2))
            + y1 * (f - x0) * (f - x2) / ((x1 - x0) * (x1 - x2))
            + y2 * (f - x0) * (f - x1) / ((x2 - x0) * (x2 - x1)))


def window(hz, f):
    """The first of three consecutive points: j - 1 counted from 1, moved inside."""
    j = sum(1 for x in hz if x < f)
    return min(max(j - 2, 0), len(hz) - 3)


def builtin(column, f):
    ys = COLUMN[column]
    if f <= 31.5:
        j = sum(1 for x in TABLE_HZ if x < f)
        x0, x1, y0, y1 = TABLE_HZ[j - 1], TABLE_HZ[j], ys[j - 1], ys[j]
        return y0 + (y1 - y0) * (f - x0) / (x1 - x0)
    w = window(TABLE_HZ, f)
    return quadratic(TABLE_HZ[w:w + 3], ys[w:w + 3], f)


def eardrum(points, f):
    hz, db = points
    w = window(hz, f)
    return quadratic(hz[w:w + 3], db[w:w + 3], f)


def selection_sorted(comps):
    """Straight selection: each place in turn takes the first of the lowest
    frequencies at or after it, by exchange."""
    c = list(comps)
    for i in range(len(c)):
        m = i
        for j in range(i + 1, len(c)):
            if c[j][0] < c[m][0]:
                m = j
        c[i], c[m] = c[m], c[i]
    return c


def corrected(comps, field="free", eardrum_points=None, order=selection_sorted):
    """The components, sorted by frequency, with the field's correction added."""
    out = []
    for f, level in order(comps):
        if field == "headphones":
            v = level + builtin("middle", f)
            if eardrum_points:
                v = v + eardrum(eardrum_points, f)
        else:
            v = builtin(field, f) + level + builtin("middle", f)
        out.append((f, v))
    return out


def pattern(comps, field="free", eardrum_points=None, order=selection_sorted):
    return excitation(corrected(comps, field, eardrum_points, order))


# ---- Stimuli as components.

def comb(lo, spacing, n):
    """n frequencies from lo + spacing/2, each the one before plus the spacing."""
    f, out = lo + spacing / 2, []
    for _ in range(n):
        out.append(f)
        f = f + spacing
    return out


WARN_ABOVE = single(0.1)


def white(lo, hi, spectrum_level):
    spacing = 1.0 if hi - lo <= 30 else 10.0
    n = math.floor((hi - lo) / spacing)
    level = spectrum_level + 10 * math.log10(spacing)
    comps = [(f, level) for f in comb(lo, spacing, n)]
    required = spectrum_level + 10 * math.log10(hi - lo)
    return comps, required, power_db(comps)


def pink(lo, hi, level_ref, ref=1000.0):
    spacing = 1.0 if hi - lo < 30 else 10.0
    n = math.floor((hi - lo) / spacing)
    comps = []
    for f in comb(lo, spacing, n):
        comps.append((f, level_ref + 10 * math.log10(spacing)
                      - 10 * (math.log10(f) - math.log10(ref))))
    return comps


def third_edges():
    e = [62.5 / math.sqrt(2)]
    for _ in range(26):
        e.append(e[-1] * 2 ** (1 / 3))
    return e


THIRD_LEFT_OUT_BELOW = single(-99.99999)


def third(band, level):
    if level < THIRD_LEFT_OUT_BELOW:
        return []
    e = third_edges()
    lo, hi = e[band - 1], e[band]
    n = 10 if band <= 10 else 20
    w = (hi - lo) / n
    each = level - 10 * math.log10(hi - lo) + 10 * math.log10(w)
    return [(lo + (i - 1 + 0.5) * w, each) for i in range(1, n + 1)]


def third_centre(band):
    e = third_edges()
    return math.sqrt(e[band - 1] * e[band])


def power_db(comps):
    return 10 * math.log10(sum(10 ** (lv / 10) for _, lv in comps))


# ---- The checks.

failures = []
checked = 0


def check(ok, what):
    global checked
    checked += 1
    if not ok:
        failures.append(what)
        print("FAIL " + what)


def near(a, b, tol):
    return abs(a - b) <= tol


def rounds_to(value, text, tol=LEVEL_TOL):
    """Whether value, rounded as text is written, gives text (either neighbour
    when value lies within tol of a rounding boundary)."""
    text = text.replace("\u2212", "-")
    decimals = len(text.split(".")[1]) if "." in text else 0
    return text in {f"{value + d:.{decimals}f}" for d in (-tol, 0.0, tol)}


def table_reading(level):
    return f"{level:.1f}"


def options_to_stimulus(options):
    """The page's sonabrik-pattern options as (components, field, eardrum)."""
    comps, field, points = [], "free", None
    words = options.split()
    i = 0
    while i < len(words):
        w, v = words[i], words[i + 1]
        if w == "--tone":
            f, level = v.split(":")
            comps.append((float(f), float(level)))
        elif w == "--pink":
            a = [float(x) for x in v.split(":")]
            comps += pink(*a)
        elif w == "--harmonics":
            first, last, f0, level = (float(x) for x in v.split(":"))
            count = int((last - first) / f0 + 1.5)
            comps += [(first + h * f0, level) for h in range(count)]
        elif w == "--white":
            comps += white(*(float(x) for x in v.split(":")))[0]
        elif w == "--third":
            b, level = v.split(":")
            comps += third(int(b), float(level))
        elif w == "--field":
            field = v
        elif w == "--eardrum":
            points = EARDRUM
        else:
            raise ValueError(f"the reference knows no option {w}")
        i += 2
    return comps, field, points


# Three components at one frequency, given in an order the sort reverses.
TIES = "--tone 1000:61.3 --tone 1000:47.9 --tone 700:50 --tone 1000:55.1"

# The eardrum file of the page ("With the eardrum file of the points 125,
# 250, 500, 1000 Hz and 0, 1, 3, 6 dB").
EARDRUM = ([125.0, 250.0, 500.0, 1000.0], [0.0, 1.0, 3.0, 6.0])


def program_pattern(program, options, tmp):
    args = [program] + [a.replace("EARDRUM", os.path.join(tmp, "eardrum.txt"))
                        for a in options.split()]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    rows = [r.split(",") for r in out.strip().split("\n")[1:]]
    return [(float(r[0]), float(r[1]), float(r[2])) for r in rows]


def grid_index(text):
    k = round((float(text) - 1.8) * 10)
    if not 0 <= k < POINTS or abs(1.8 + k / 10 - float(text)) > 1e-9:
        raise ValueError(f"{text} is not a grid point")
    return k


def main():
    page_path, program = sys.argv[1], sys.argv[2]
    page = open(page_path, encoding="utf-8").read()
    flat = re.sub(r"\s+", " ", page.replace("\u2212", "-"))
    lines = page.split("\n")
    tmp = tempfile.mkdtemp(prefix="reference.")
    atexit.register(shutil.rmtree, tmp, True)
    with open(os.path.join(tmp, "eardrum.txt"), "w") as f:
        f.write("4\n125 250 500 1000\n0 1 3 6\n")

    def says(text, what):
        check(text in flat, f"the page should say '{text}' ({what})")

    # -- The Validation table: each row against the reference, and each
    #    stimulus's whole pattern against the program.
    start, end = lines.index("<!-- validation -->"), lines.index("<!-- /validation -->")
    reference_of, program_of = {}, {}
    worst = {}
    rows = 0
    for n, line in enumerate(lines[start + 1:end], start + 2):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 4 or not cells[0].startswith("`"):
            continue
        rows += 1
        options, quantity, stated, computed = cells[0].strip("`"), cells[1], cells[2], cells[3]
        if options not in reference_of:
            reference_of[options] = pattern(*options_to_stimulus(options))
            program_of[options] = program_pattern(program, options, tmp)
        ref, prog = reference_of[options], program_of[options]
        where = f"{page_path}:{n}: {options}, {quantity}"
        m = re.fullmatch(r"(level|frequency) at ([0-9.]+)", quantity)
        c = re.fullmatch(r"points at (-?[0-9.]+)", quantity.replace("\u2212", "-"))
        if m:
            k = grid_index(m.group(2))
            if m.group(1) == "level":
                value, tol = ref[k], LEVEL_TOL
            else:
                value, tol = CENTRES[k], FREQUENCY_TOL * CENTRES[k]
            check(rounds_to(value, stated, tol), f"{where}: stated {stated}, the reference "
                  f"gives {value!r}")
            check(rounds_to(value, computed, tol), f"{where}: computed {computed}, the "
                  f"reference gives {value!r}")
        elif c:
            count = sum(1 for v in ref if table_reading(v) == c.group(1))
            check(stated == computed == str(count),
                  f"{where}: {stated} and {computed} on the page, {count} by the reference")
        else:
            check(False, f"{where}: unknown quantity")
    check(rows > 0, f"{page_path}: the validation block has no rows")

    # More stimuli, each reaching a step the table's do not: the other
    # fields and the eardrum file (whose page says they reach the same
    # 60 dB pattern), corrections interpolated at the ends of the table
    # and between its points, combs of every kind, several components
    # ahead of and behind each other.
    more = [
        "--tone 1000:58.8 --field diffuse",
        "--tone 1000:62.6 --field headphones",
        "--tone 1000:56.6 --field headphones --eardrum EARDRUM",
        "--tone 200:70 --tone 750:50 --tone 2000:40 --tone 20:90 --field headphones"
        " --eardrum EARDRUM",
        "--tone 18000:80 --tone 25:100 --tone 31.5:95 --tone 16000:70",
        "--tone 3150:75 --tone 1050:45 --tone 63:85 --field diffuse",
        "--pink 100:10000:30",
        "--pink 20:18000:20:500",
        "--white 100:1000:30 --tone 500:80",
        "--white 1000:1031:40 --field diffuse",
        "--third 1:70 --third 14:60 --third 26:50",
        TIES,
    ] + [
        # A component between every two points of the tables: every point
        # of every column enters some correction.
        "--harmonics 50:18000:50:40 --tone 22:60 --tone 28:60 --tone 35:60" + field
        for field in ("", " --field diffuse", " --field headphones")
    ]
    for options in more:
        reference_of[options] = pattern(*options_to_stimulus(options))
        program_of[options] = program_pattern(program, options, tmp)
    for options in more[:3]:
        same = [table_reading(v) for v in reference_of[options]]
        check(same == [table_reading(v) for v in reference_of["--tone 1000:60"]],
              f"{options}: the page says it reaches the 60 dB pattern")

    # Components of equal frequency: the page's example (500, 500 and 100 Hz
    # at a, b, c come out as c, b, a), and the sort's order, not the order
    # given, is the one the program's sums take, to the last bit.
    example = selection_sorted([(500.0, "a"), (500.0, "b"), (100.0, "c")])
    check([lv for _, lv in example] == ["c", "b", "a"], f"the sort's example gives {example}")
    says("500, 500 and 100 Hz at levels a, b and c come out as 100 Hz at c, 500 Hz at b, "
         "500 Hz at a", "the sort's example")
    given = pattern(*options_to_stimulus(TIES)[:2], order=lambda c: sorted(c, key=lambda x: x[0]))
    ties = reference_of[TIES]
    changed = [k for k in range(POINTS) if ties[k] != given[k]]
    check(changed, "the tie case: both orders give the same bits (choose another)")
    check(all(program_of[TIES][k][2] == ties[k] for k in changed),
          "the tie case: the program's sums do not take the sort's order")

    for options, ref in reference_of.items():
        prog = program_of[options]
        check(len(prog) == POINTS, f"{options}: {len(prog)} points from the program")
        dl = max(abs(a - b[2]) for a, b in zip(ref, prog))
        df = max(abs(a - b[0]) / a for a, b in zip(CENTRES, prog))
        de = [b[1] for b in prog] != [round(a, 1) for a in GRID]
        worst[options] = (dl, df)
        check(dl <= LEVEL_TOL, f"{options}: levels differ from the program's by {dl:.3g} dB")
        check(df <= FREQUENCY_TOL, f"{options}: frequencies differ by {df:.3g} (relative)")
        check(not de, f"{options}: the ERB numbers are not the grid's")

    # -- The scale, the grid and the filters, as the page's prose gives them.
    says(f"(4.368 is {Decimal(C4368)})", "4.368 in single precision")
    product = SCALE / math.log(10) * (C4368 / C1000) * C24673
    says(f"dE/df · ERB(f) = {product:.7f} at every frequency", "one ERB per unit")
    says(f"within {math.ceil((product - 1) * 1e6)} parts per million", "one ERB per unit")
    says(f"At 1000 Hz: E = {erb_number(1000):.4f}, ERB = {erb(1000):.2f} Hz", "E and ERB at 1 kHz")
    says(f"between E = {erb_number(20):.2f} and E = {erb_number(18000):.2f}",
         "E of 20 and 18000 Hz")
    says(f"that is from {CENTRES[0]:.1f} Hz to {CENTRES[-1]:.1f} Hz", "the grid's ends")
    says(f"The pattern is sampled at {POINTS} points, E = 1.8, 1.9, …, 38.9", "the grid")
    check(f"{GRID[-1]:.1f}" == "38.9" and f"{GRID[0]:.1f}" == "1.8", "the grid's ends")
    below = 15.6 - GRID[138]
    check(f"{GRID[138]:.1f}" == "15.6" and 1e-15 < below < 1e-13,
          f"15.6 lies {below!r} above the point written so; the page says a few units of "
          "the fourteenth decimal")
    says(f"p = {4000 / erb(1000)!r} (a stored double: 4000 / ERB(1000)", "p at 1 kHz")
    check(4000 / erb(1000) == P1000 == slope(1000.0), "p(1000) is the stored double")
    x = level_per_erb([(1000.0, 60.0), (1050.0, 60.0)])
    says(f"X is {x[0]:.2f} and {x[1]:.2f} dB", "X of two components")
    says(f"by p / 30.2 · 3.5 ({10 * level_dependence(P1000):.1f} at 1 kHz)", "k at 1 kHz")
    says("k = p / 30.20129163404305 · 0.35", "k's order")
    bound = REFERENCE_LEVEL + (P1000 - SLOPE_BOUND) / level_dependence(P1000)
    says(f"ERB of {bound:.1f} dB", "the level at which the slope reaches its bound")
    says(f"at 49 Hz, is {erb(CENTRES[0]):.0f} Hz wide", "the narrowest filter of the range")
    lone = excitation([(18000.0, 0.0)])
    check(lone[0] == 10 * math.log10(FLOOR), "a point no component reaches reads the floor")

    # -- Corrections.
    says(f"(-39.15 is held as {single(-39.15)!r})", "-39.15 in single")
    says(f"correction at 18000 Hz is {builtin('free', 18000.0):.1f} dB", "free field at 18 kHz")
    says(f"at 1000 Hz the middle ear {builtin('middle', 1000.0):.1f}, the free field "
         f"+{builtin('free', 1000.0):.1f}, the diffuse field +{builtin('diffuse', 1000.0):.1f}",
         "corrections at 1000 Hz")
    says(f"at 1050 Hz {builtin('middle', 1050.0):.5f}, +{builtin('free', 1050.0):.5f} and "
         f"+{builtin('diffuse', 1050.0):.5f}", "corrections at 1050 Hz")
    values = {f: eardrum(EARDRUM, f) for f in (200.0, 750.0, 1000.0, 20.0, 2000.0)}
    check(near(values[750.0], 14 / 3, 1e-12), f"eardrum at 750 Hz: {values[750.0]!r}, 14/3 "
          "on the page")
    says(f"{values[200.0]:g} at 200 Hz, 14/3 at 750 Hz, {values[1000.0]:g} at 1000 Hz, "
         f"{values[20.0]:g} at 20 Hz and {values[2000.0]:g} at 2000 Hz", "the eardrum file")
    both = builtin("middle", 1050.0) + builtin("free", 1050.0)
    check(near(both, 1 / 18, 1e-6) and near(59.944444 + both, 60.0, 1e-6),
          f"1050 Hz: the corrections add to {both!r}, the page says +1/18 dB")
    check(near(119.15 + builtin("middle", 20.0), 80.0, 1e-5), "20 Hz at 119.15 dB reaches 80 dB")
    says(f"falls only to {reference_of['--tone 1000:140'][-1]:.2f} at E = 38.9", "140 dB at 38.9")

    # -- The stimulus figures.
    figures = {}
    head = "| Stimulus | Stated | Computed |"
    at = lines.index(head)
    for line in lines[at + 2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        figures[cells[0]] = (cells[1], cells[2])

    def figure(stimulus, stated, computed):
        got = figures.pop(stimulus, None)
        check(got == (stated, computed),
              f"stimulus figures, {stimulus}: the page has {got}, the reference "
              f"{(stated, computed)}")

    def warns(required, actual):
        return required - actual > WARN_ABOVE

    c = pink(100, 10000, 30)
    figure("pink noise 100 to 10000 Hz, 30 dB at 1000 Hz",
           f"{len(c)} components, {power_db(c):.1f} dB overall",
           f"{len(c)}, {power_db(c):.4f} dB; first component {c[0][1]:.4f} dB, last "
           f"({c[-1][0]:g} Hz) {c[-1][1]:.4f} dB")
    c = pink(20, 18000, 20, 500)
    figure("pink noise 20 to 18000 Hz, 20 dB at 500 Hz",
           f"{len(c)} components, {power_db(c):.1f} dB overall",
           f"{len(c)}, {power_db(c):.4f} dB; first at {c[0][0]:g} Hz, {c[0][1]:.4f} dB")
    c = pink(1000, 1030, 30)
    figure("pink noise 1000 to 1030 Hz, 30 dB at 1000 Hz",
           ", ".join(f"{lv:.2f}" for _, lv in c) + f" dB; {power_db(c):.1f} dB overall",
           ", ".join(f"{lv:.4f}" for _, lv in c) + f" dB; {power_db(c):.4f} dB")
    c, req, act = white(100, 1000, 30)
    check(not warns(req, act), "white 100 to 1000 Hz warns")
    figure("white band 100 to 1000 Hz, 30 dB",
           f"{len(c)} components at {c[0][1]:.0f} dB, power {act:.1f} dB",
           f"{len(c)} at {c[0][1]:.4f} dB, {act:.4f} dB")
    for lo, hi, sl in ((1000, 1031, 40), (100, 135, 20), (500, 520.5, 30)):
        c, req, act = white(lo, hi, sl)
        check(warns(req, act), f"white {lo} to {hi} Hz: no warning")
        figure(f"white band {lo:g} to {hi:g} Hz, {sl} dB",
               f"required {req:.2f}, actual {act:.2f} dB (warning)", f"{req:.4f}, {act:.4f}")
    c, req, act = white(500, 525.5, 30)
    check(not warns(req, act), "white 500 to 525.5 Hz warns")
    figure("white band 500 to 525.5 Hz, 30 dB", f"power {req:.1f} dB, no warning",
           f"{req:.4f} required, {act:.4f} actual")
    c, req, act = white(1000, 1030, 40)
    check(not warns(req, act) and c[1][0] - c[0][0] == 1.0, "white 1000 to 1030 Hz")
    figure("white band 1000 to 1030 Hz, 40 dB", f"1 Hz spacing, power {act:.1f} dB, no warning",
           f"{len(c)} components, {act:.4f} dB")
    bands = (1, 2, 14, 26)
    figure("third-octave band centres 1, 2, 14, 26",
           ", ".join(f"{third_centre(b):.1f}" for b in bands) + " Hz",
           ", ".join(f"{third_centre(b):.4f}" for b in bands) + " Hz")
    wide = len(white(20, 18000, 0)[0])
    figure("two white bands 20 to 18000 Hz", "the 2049th component ends the run",
           f"{wide} + {wide} > 2048")
    check(not figures, f"stimulus figures the reference does not know: {sorted(figures)}")
    two = subprocess.run([program, "--white", "20:18000:0", "--white", "20:18000:0"],
                         capture_output=True, text=True)
    check(two.returncode == 2 and 2 * wide > 2048, "two white bands 20 to 18000 Hz: status "
          f"{two.returncode}")

    # -- The Python package: the scale and the builders, where it is built.
    skipped = False
    try:
        import numpy as np
        import sonabrik as sb
        import warnings
    except ImportError as e:
        print(f"the Python package's checks skipped: {e}")
        skipped = True
    if not skipped:
        probe = [20.0, 49.0, 100.0, 1000.0, 1050.0, 4321.5, 18000.0]
        for f in probe:
            check(near(sb.erb_number(f), erb_number(f), 1e-13), f"erb_number({f})")
            check(near(sb.erb_width_hz(f), erb(f), 1e-12 * erb(f)), f"erb_width_hz({f})")
        for e in (GRID[0], GRID[138], GRID[-1], 0.78):
            check(near(sb.erb_frequency_hz(e), erb_frequency(e), FREQUENCY_TOL * erb_frequency(e)),
                  f"erb_frequency_hz({e!r})")

        def same_comps(name, got, ref):
            f, lv = got
            check(len(f) == len(ref), f"{name}: {len(f)} components, {len(ref)} by the reference")
            if len(f) == len(ref) and ref:
                dfreq = max(abs(a - b[0]) / b[0] for a, b in zip(f, ref))
                dlev = max(abs(a - b[1]) for a, b in zip(lv, ref))
                check(dfreq <= FREQUENCY_TOL and dlev <= LEVEL_TOL,
                      f"{name}: frequencies differ by {dfreq:.3g}, levels by {dlev:.3g} dB")

        for lo, hi, sl in ((100, 1000, 30), (1000, 1031, 40), (100, 135, 20), (500, 520.5, 30),
                           (500, 525.5, 30), (1000, 1030, 40), (20, 18000, 0)):
            c, req, act = white(lo, hi, sl)
            with warnings.catch_warnings(record=True) as w:
                warnings.simplefilter("always")
                got = sb.white_band(lo, hi, sl)
            same_comps(f"white_band({lo}, {hi}, {sl})", got, c)
            said = [str(x.message) for x in w]
            expect = [f"{act:.2f} dB of the band's {req:.2f} dB"] if warns(req, act) else []
            check(len(said) == len(expect) and all(e in s for e, s in zip(expect, said)),
                  f"white_band({lo}, {hi}, {sl}): warnings {said}, expected {expect}")
        for args in ((100, 10000, 30), (20, 18000, 20, 500), (1000, 1030, 30), (1000, 1029, 30)):
            same_comps(f"pink_band{args}", sb.pink_band(*args), pink(*args))
        for b in range(1, 27):
            check(near(sb.third_octave_centre_hz(b), third_centre(b), 1e-12 * third_centre(b)),
                  f"third_octave_centre_hz({b})")
            same_comps(f"third_octaves({{{b}: 60}})", sb.third_octaves({b: 60.0}), third(b, 60.0))
        # The threshold is held in single precision: -99.999991 lies between
        # it and -99.99999 in double.
        for level in (-99.99999, -99.999991, -99.999993):
            same_comps(f"third_octaves({{5: {level}}})", sb.third_octaves({5: level}),
                       third(5, level))
        p = sb.pattern(*sb.harmonics(200, 1000, 200, 60))
        ref = pattern([(200.0 * h, 60.0) for h in range(1, 6)])
        d = float(np.max(np.abs(p.level_db - np.array(ref))))
        check(d <= LEVEL_TOL, f"pattern of harmonics 200 to 1000 Hz: {d:.3g} dB")

    print("largest differences from the program, levels (dB) and frequencies (relative):")
    for options, (dl, df) in worst.items():
        print(f"  {dl:.3g}  {df:.3g}  {options}")
    print(f"{checked} checks, {len(failures)} failed")
    if failures:
        sys.exit(1)
    sys.exit(77 if skipped else 0)


if __name__ == "__main__":
    main()
