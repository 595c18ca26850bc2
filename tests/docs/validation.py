#!/usr/bin/env python3
"""The Validation table of docs/model.md against the program.

Each row between <!-- validation --> and <!-- /validation --> names a
stimulus by its sonabrik-pattern options, a quantity, the stated value (the
one a golden case pins, worked out by hand or given with the model) and the
computed value the page shows beside it:

  | `--tone 1000:60` | level at 15.6 | 60.0 | 59.9963 |
  | `--tone 1000:60` | frequency at 8.7 | 355.7 | 355.694 |
  | `--tone 1000:60` | points at -100.0 | 70 | 70 |

For each row the stimulus is computed again: the stated value must be what
the table file shows (a level or frequency with one decimal, or the number
of points whose level reads so), and the computed value must be the full
value rounded as the page shows it (4 decimals for a level, 3 for a
frequency).  So the page cannot keep a number the program no longer gives.

  validation.py MODEL_MD SONABRIK_PATTERN
"""

import re
import shlex
import subprocess
import sys

page, program = sys.argv[1], sys.argv[2]
lines = open(page, encoding="utf-8").read().split("\n")
try:
    start, end = lines.index("<!-- validation -->"), lines.index("<!-- /validation -->")
except ValueError:
    sys.exit(f"{page}: no <!-- validation --> ... <!-- /validation --> block")

cache = {}


def outputs(options):
    """The table file's rows and the CSV rows of one stimulus."""
    if options not in cache:
        args = [program] + shlex.split(options)
        table = subprocess.run(args + ["--format", "table"], check=True, capture_output=True,
                               text=True).stdout.replace("\r", "").split("\n")[2:374]
        csv = subprocess.run(args, check=True, capture_output=True,
                             text=True).stdout.split("\n")[1:373]
        cache[options] = ([r.split() for r in table], [r.split(",") for r in csv])
    return cache[options]


def index_of(erb):
    k = round((float(erb) - 1.8) * 10)
    if not 0 <= k < 372 or abs(1.8 + k / 10 - float(erb)) > 1e-9:
        raise ValueError(f"{erb} is not a grid point")
    return k


failed = checked = 0
for n, line in enumerate(lines[start + 1:end], start + 2):
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) != 4 or not cells[0].startswith("`"):
        continue
    options, quantity, stated, computed = cells[0].strip("`"), cells[1], cells[2], cells[3]
    stated = stated.replace("\u2212", "-")
    computed = computed.replace("\u2212", "-")
    table, csv = outputs(options)
    m = re.fullmatch(r"(level|frequency) at ([0-9.]+)", quantity)
    c = re.fullmatch(r"points at (-?[0-9.]+)", quantity.replace("\u2212", "-"))
    if m:
        k = index_of(m.group(2))
        column, decimals = (2, 4) if m.group(1) == "level" else (0, 3)
        shown = table[k][column]
        full = f"{float(csv[k][column]):.{decimals}f}"
        if table[k][1] != m.group(2):
            problems = [f"row {k + 1} is ERB number {table[k][1]}"]
        else:
            problems = []
    elif c:
        shown = str(sum(1 for r in table if r[2] == c.group(1)))
        full = shown
        problems = []
    else:
        print(f"{page}:{n}: unknown quantity '{quantity}'")
        failed += 1
        continue
    if stated != shown:
        problems.append(f"stated {stated}, the program shows {shown}")
    if computed != full:
        problems.append(f"computed {computed} on the page, {full} now")
    checked += 1
    if problems:
        failed += 1
        print(f"{page}:{n}: {options}, {quantity}: " + "; ".join(problems))

if checked == 0:
    sys.exit(f"{page}: the validation block has no rows")
print(f"{checked} stated values checked, {failed} wrong")
sys.exit(1 if failed else 0)
