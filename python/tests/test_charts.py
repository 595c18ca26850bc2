"""The chart options of Pattern, Patterns and chart(): sonabrik-pattern's
chart options under the same names, each case the very bytes the command
writes for the same options, in SVG, PNG and PDF; the axis titles, which
the command does not set, against the library's own text in the document."""

import os
import subprocess
import unittest
import xml.etree.ElementTree as ET

import sonabrik as sb
from support import TempDirCase, pattern_command

# (name, the keyword arguments, the command's options).
CASES = [
    ("defaults", {}, []),
    ("log axis and title", {"axis": "log", "title": "Two tones"},
     ["--axis", "log", "--title", "Two tones"]),
    ("level range as a pair", {"level_range": (0, 80)}, ["--level-range", "0:80"]),
    ("level range of fractions", {"level_range": (-12.5, 77.25)},
     ["--level-range", "-12.5:77.25"]),
    ("level range as text, one end", {"level_range": "20:"}, ["--level-range", "20:"]),
    ("frequency range on the ERB axis", {"frequency_range": (100, 5000)},
     ["--frequency-range", "100:5000"]),
    ("ERB range on the linear axis, one end", {"axis": "lin", "erb_range": (None, 30.5)},
     ["--axis", "lin", "--erb-range", ":30.5"]),
    ("frequency range on the log axis", {"axis": "log", "frequency_range": "200:8000"},
     ["--axis", "log", "--frequency-range", "200:8000"]),
    ("legend right, ramp", {"legend": "right", "colours": "ramp"},
     ["--legend", "right", "--colours", "ramp"]),
    ("legend below, set", {"legend": "below", "colours": "set"},
     ["--legend", "below", "--colours", "set"]),
    ("no legend", {"legend": "none"}, ["--legend", "none"]),
    ("names at the curves' ends", {"legend": "ends"}, ["--legend", "ends"]),
    ("size", {"width": 1000, "height": 400}, ["--width", "1000", "--height", "400"]),
    ("every option at once",
     {"axis": "lin", "title": "All", "level_range": (10, 90), "frequency_range": (50, 9000),
      "legend": "below", "colours": "ramp", "width": 640, "height": 480},
     ["--axis", "lin", "--title", "All", "--level-range", "10:90", "--frequency-range",
      "50:9000", "--legend", "below", "--colours", "ramp", "--width", "640", "--height", "480"]),
]

TONES = ["--tone", "1000:60", "--tone", "3000:50"]
BATCH = {"40 dB": ([1000.0], [40.0]), "60 dB": ([1000.0], [60.0]), "80 dB": ([1000.0], [80.0])}


def command_bytes(*args):
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    run = subprocess.run([pattern_command(), *args], capture_output=True, env=env, check=False)
    if run.returncode != 0:
        raise AssertionError(f"sonabrik-pattern {' '.join(args)}: status {run.returncode}: "
                             f"{run.stderr.decode(errors='replace')}")
    return run.stdout


class SameBytesAsTheCommand(TempDirCase):
    def setUp(self):
        super().setUp()
        self.pattern = sb.pattern([1000.0, 3000.0], [60.0, 50.0])
        self.patterns = sb.patterns(BATCH, jobs=2)
        self.batch = os.path.join(self.tmp, "batch.csv")
        with open(self.batch, "w", encoding="utf-8") as f:
            f.write("stimulus,frequency_hz,level_db\n")
            for name, (hz, db) in BATCH.items():
                f.write(f"{name},{hz[0]!r},{db[0]!r}\n")
        try:
            self.pattern.to_png()
            self.images = True
        except ValueError as e:
            if "left out of this build" not in str(e):
                raise
            self.images = False

    def formats(self):
        return ("svg", "png", "pdf") if self.images else ("svg",)

    def test_every_option_in_every_format(self):
        for name, options, arguments in CASES:
            for fmt in self.formats():
                with self.subTest(name, format=fmt):
                    single = command_bytes(*TONES, *arguments, "--format", fmt)
                    batch = command_bytes("--components", self.batch, *arguments,
                                          "--format", fmt)
                    method = {"svg": "to_svg", "png": "to_png", "pdf": "to_pdf"}[fmt]
                    for got, want in (
                            (getattr(self.pattern, method)(**options), single),
                            (getattr(self.patterns, method)(**options), batch),
                            (sb.chart(self.patterns, format=fmt, **options), batch)):
                        if fmt == "svg":
                            self.assertIsInstance(got, str)
                            got = got.encode("utf-8")
                        else:
                            self.assertIsInstance(got, bytes)
                        self.assertTrue(got == want, f"{len(got)} bytes against {len(want)}")

    def test_a_png_at_a_resolution(self):
        if not self.images:
            self.skipTest("PNG and PDF were left out of this build")
        options, arguments = CASES[-1][1:]
        want = command_bytes("--components", self.batch, *arguments, "--dpi", "150",
                             "--format", "png")
        self.assertTrue(self.patterns.to_png(dpi=150, **options) == want)
        self.assertTrue(sb.chart(self.patterns, format="png", dpi=150, **options) == want)

    def test_the_format_follows_the_file_name(self):
        # As the command's -o tells the format by the name's extension.
        for fmt in self.formats():
            with self.subTest(format=fmt):
                path = os.path.join(self.tmp, f"chart.{fmt.upper()}")
                self.assertIsNone(sb.chart(self.patterns, path=path, legend="below"))
                out = os.path.join(self.tmp, f"command.{fmt}")
                command_bytes("--components", self.batch, "--legend", "below", "-o", out)
                with open(path, "rb") as a, open(out, "rb") as b:
                    self.assertTrue(a.read() == b.read())
        # Another name, or none, is SVG.
        path = os.path.join(self.tmp, "chart.txt")
        sb.chart(self.patterns, path=path)
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), self.patterns.to_svg())


class AxisTitles(unittest.TestCase):
    def test_the_titles_replace_the_chosen_ones(self):
        # The library writes an axis title as the text of its element,
        # escaped; the default ones are then gone.
        p = sb.pattern([1000.0], [60.0])
        for axis, default_x in (("erb", "ERB number"), ("log", "Frequency (Hz)")):
            with self.subTest(axis=axis):
                chosen = [e.text for e in ET.fromstring(p.to_svg(axis=axis)).iter()]
                self.assertIn(default_x, chosen)
                self.assertIn("Excitation level (dB)", chosen)
                svg = p.to_svg(axis=axis, x_label="Place <cochlea> & more",
                               y_label="Excitation, dB")
                texts = [e.text for e in ET.fromstring(svg).iter()]
                self.assertIn("Place <cochlea> & more", texts)
                self.assertIn("Excitation, dB", texts)
                self.assertNotIn(default_x, texts)
                self.assertNotIn("Excitation level (dB)", texts)
                self.assertIn("Place &lt;cochlea&gt; &amp; more", svg)

    def test_a_single_pattern_is_unnamed_as_the_commands(self):
        # Its legend, when asked for, names it as the command's does.
        p = sb.pattern([1000.0], [60.0])
        self.assertEqual(p.to_svg(legend="right").encode("utf-8"),
                         command_bytes("--tone", "1000:60", "--legend", "right", "--format", "svg"))


class Refused(unittest.TestCase):
    def test_bad_options(self):
        p = sb.pattern([1000.0], [60.0])
        ps = sb.patterns(BATCH)
        cases = [
            (lambda: p.to_svg(level_range="x:80"), ValueError, "level_range: 'x' is not a number"),
            (lambda: p.to_svg(level_range=(80, 20)), ValueError,
             "level_range: the range '80:20' is reversed"),
            (lambda: p.to_svg(erb_range=(None, None)), ValueError,
             "erb_range: ':' gives neither end of the range"),
            (lambda: p.to_svg(frequency_range=(100, 200), erb_range=(1, 2)), ValueError,
             "a frequency range and an ERB range: give one of them"),
            (lambda: p.to_svg(frequency_range=(-5, 200)), ValueError,
             "the frequency -5 Hz is below 0"),
            (lambda: p.to_svg(level_range=(0, 1, 2)), TypeError,
             "level_range must be a pair (lo, hi)"),
            (lambda: p.to_svg(level_range=(0, "1")), TypeError,
             "an end of the range must be a number or None"),
            (lambda: p.to_svg(width=100), ValueError,
             "the width 100 is not a whole number of pixels from 320 to 10000"),
            (lambda: p.to_svg(height=300.5), ValueError, "the height 300.5 is not a whole number"),
            (lambda: p.to_svg(width="800"), TypeError, "width must be a number"),
            (lambda: p.to_svg(legend="middle"), ValueError, "middle"),
            (lambda: p.to_svg(colours="rainbow"), ValueError, "rainbow"),
            (lambda: p.to_svg(x_label=3), TypeError, "x_label must be a text"),
            (lambda: sb.chart(ps, format="gif"), ValueError, "format 'gif' is not one of"),
            (lambda: sb.chart(ps, format="svg", dpi=300), ValueError,
             "dpi: a PNG's resolution, only for a PNG"),
            (lambda: sb.chart([p, p], names=["a"]), ValueError, "chart: 2 patterns but 1 name"),
        ]
        for call, exception, text in cases:
            with self.subTest(text):
                with self.assertRaises(exception) as caught:
                    call()
                self.assertIn(text, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
