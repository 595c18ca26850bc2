"""The builders, the pattern object, the pictures and the ERB-number scale,
with values worked out by hand from the definitions of the stimuli and the
scale."""

import json
import math
import os
import subprocess
import sys
import unittest
import warnings
import xml.etree.ElementTree as ET

import numpy as np

import sonabrik as sb
from support import TempDirCase, bits, pattern_command


class Builders(unittest.TestCase):
    def assertStimulus(self, stimulus, freqs, level):
        f, l = stimulus
        for a in (f, l):
            self.assertIsInstance(a, np.ndarray)
            self.assertEqual(a.dtype, np.float64)
        np.testing.assert_array_equal(f, freqs)
        np.testing.assert_array_equal(l, np.full(len(freqs), level))

    def test_harmonics(self):
        # (arguments, frequencies): the count is (last - first) / f0 + 1.5
        # truncated, so the last harmonic is the one nearest to `last`.
        cases = [
            ((200, 1000, 200, 60), [200, 400, 600, 800, 1000]),
            ((100, 1050, 100, 60), [100 * k for k in range(1, 12)]),
            ((100, 1049, 100, 60), [100 * k for k in range(1, 11)]),
            ((200, 1000, 200, 60, [600], [1250, 150]), [200, 400, 800, 1000, 1250, 150]),
            ((np.float32(200), 1000, 200, 60), [200, 400, 600, 800, 1000]),
            ((1000, 200, 200, 60), []),
        ]
        for args, freqs in cases:
            with self.subTest(args=args):
                self.assertStimulus(sb.harmonics(*args), freqs, 60.0)

    def test_a_removal_that_matches_nothing_warns(self):
        # 650 Hz is no harmonic; of 600 given twice only one removes.
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            stimulus = sb.harmonics(200, 1000, 200, 60, remove=[650, 600, 600])
        self.assertStimulus(stimulus, [200, 400, 800, 1000], 60.0)
        self.assertEqual([str(w.message) for w in caught],
                         ["harmonics: no harmonic at 650.0 Hz to remove",
                          "harmonics: no harmonic at 600.0 Hz to remove"])
        self.assertTrue(all(issubclass(w.category, sb.SonabrikWarning) for w in caught))

    def test_white_band(self):
        # 100 to 1000 Hz at 30 dB: 90 slices of 10 Hz, components at their
        # centres, each 30 + 10 log10(10) = 40 dB.
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            self.assertStimulus(sb.white_band(100, 1000, 30), np.arange(105, 1000, 10), 40.0)
            # 30 Hz wide: a 1 Hz comb at the spectrum level itself.
            self.assertStimulus(sb.white_band(1000, 1030, 40), np.arange(1000.5, 1030, 1.0), 40.0)

    def test_white_band_missing_its_power_warns(self):
        # 1000 to 1031 Hz: three 10 Hz slices; 40 + 10 log10(31) = 54.91 dB
        # wanted, 50 + 10 log10(3) = 54.77 dB carried.
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            stimulus = sb.white_band(1000, 1031, 40)
        self.assertStimulus(stimulus, [1005, 1015, 1025], 50.0)
        self.assertEqual(len(caught), 1)
        self.assertIn("54.77 dB of the band's 54.91 dB", str(caught[0].message))

    def test_pink_band(self):
        # 100 to 10000 Hz, 30 dB at 1000 Hz: 990 components 105 to 9995 Hz,
        # each 30 + 10 log10(10) - 10 (log10 f - log10 1000) dB.
        f, l = sb.pink_band(100, 10000, 30)
        np.testing.assert_array_equal(f, np.arange(105, 10000, 10))
        np.testing.assert_allclose(l, 40 - 10 * (np.log10(f) - 3), rtol=0, atol=1e-12)
        self.assertAlmostEqual(l[0], 49.79, places=2)
        self.assertAlmostEqual(l[-1], 30.00, places=2)
        # The reference moves the levels: 20 dB at 500 Hz, from 20 Hz.
        f, l = sb.pink_band(20, 18000, 20, ref=500)
        self.assertEqual((len(f), f[0]), (1798, 25.0))
        self.assertAlmostEqual(l[0], 43.01, places=2)

    def test_third_octaves(self):
        # Band 14 (1000 Hz) at 60 dB: 20 slices of 11.578 Hz from 896.688 Hz
        # on, each 60 - 10 log10(20) = 46.99 dB.
        by_map = sb.third_octaves({14: 60})
        by_list = sb.third_octaves([60 if b == 14 else -100 for b in range(1, 27)])
        for f, l in (by_map, by_list):
            self.assertEqual(len(f), 20)
            self.assertAlmostEqual(f[0], 896.688, places=3)
            np.testing.assert_allclose(np.diff(f), 11.578, atol=5e-4)
            np.testing.assert_allclose(l, 60 - 10 * math.log10(20), atol=1e-12)
        np.testing.assert_array_equal(by_map[0], by_list[0])
        # -99.99999 is still a band; below it the band is left out.
        self.assertEqual(len(sb.third_octaves({2: -99.99999})[0]), 10)
        self.assertEqual(len(sb.third_octaves({2: -99.999995})[0]), 0)
        self.assertAlmostEqual(sb.third_octave_centre_hz(1), 49.6, places=1)
        self.assertAlmostEqual(sb.third_octave_centre_hz(14), 1000.0, places=9)

    def test_concat_pools_in_order(self):
        f, l = sb.concat(([300, 100], [50, 60]), ([200], [70]), sb.harmonics(1000, 2000, 1000, 40))
        np.testing.assert_array_equal(f, [300, 100, 200, 1000, 2000])
        np.testing.assert_array_equal(l, [50, 60, 70, 40, 40])
        f, l = sb.concat()
        self.assertEqual((len(f), len(l)), (0, 0))


class PatternObject(TempDirCase):
    def setUp(self):
        super().setUp()
        self.p = sb.pattern([1000.0], [60.0])

    def test_arrays(self):
        p = self.p
        for a in (p.frequency_hz, p.erb_number, p.level_db):
            self.assertEqual((a.shape, a.dtype), ((372,), np.float64))
            with self.assertRaises(ValueError):
                a[0] = 0.0  # read-only
        self.assertEqual(len(p), 372)
        self.assertEqual(p.field, "free")
        # The grid: ERB number 1.8 to 38.9 in steps of 0.1, each frequency
        # on the scale, levels never below the -100 dB floor.
        np.testing.assert_allclose(p.erb_number, 1.8 + 0.1 * np.arange(372), atol=1e-12)
        np.testing.assert_allclose(sb.erb_number(p.frequency_hz), p.erb_number, atol=1e-9)
        self.assertGreaterEqual(p.level_db.min(), -100.0)
        # A 1000 Hz tone peaks at the grid point next above 1000 Hz, 15.6.
        self.assertAlmostEqual(p.erb_number[np.argmax(p.level_db)], 15.6, places=9)
        self.assertIn("at ERB number 15.6", repr(p))

    def test_the_same_stimulus_in_any_order_and_form(self):
        a = sb.pattern([1000, 500], [60, 50])
        b = sb.pattern(np.array([500.0, 1000.0]), (50, 60))
        np.testing.assert_array_equal(a.level_db, b.level_db)

    def test_a_single_level_applies_to_every_frequency(self):
        # The same pattern as the level written out once a frequency, in
        # any form a number comes in, for pattern(), patterns() and concat().
        frequencies = [1000.0, 2000.0, 3150.0]
        written_out = sb.pattern(frequencies, [60.0] * 3)
        for level in (60, 60.0, np.float32(60), np.array(60.0)):
            with self.subTest(level=repr(level)):
                p = sb.pattern(frequencies, level)
                np.testing.assert_array_equal(bits(p.level_db), bits(written_out.level_db))
        ps = sb.patterns({"three": (frequencies, 60), "one": (1000.0, 60)}, jobs=2)
        np.testing.assert_array_equal(bits(ps.level_db[0]), bits(written_out.level_db))
        np.testing.assert_array_equal(bits(ps.level_db[1]),
                                      bits(sb.pattern([1000.0], [60.0]).level_db))
        f, l = sb.concat((frequencies, 60), ([500.0], [40.0]))
        np.testing.assert_array_equal(l, [60.0, 60.0, 60.0, 40.0])

    def test_fields_differ(self):
        free = sb.pattern([1000.0], [60.0])
        diffuse = sb.pattern([1000.0], [60.0], field="diffuse")
        headphones = sb.pattern([1000.0], [60.0], field="headphones")
        self.assertFalse(np.array_equal(free.level_db, diffuse.level_db))
        self.assertFalse(np.array_equal(free.level_db, headphones.level_db))
        self.assertEqual(diffuse.field, "diffuse")

    def test_eardrum_as_file_path_or_arrays(self):
        path = self.write("eardrum.txt", "         3\n500 1000 2000\n5 5 5\n")
        flat = sb.pattern([1000.0], [60.0], field="headphones", eardrum=path)
        arrays = sb.pattern([1000.0], [60.0], field="headphones",
                            eardrum=([500, 1000, 2000], [5, 5, 5]))
        from_pathlike = sb.pattern([1000.0], [60.0], field="headphones",
                                   eardrum=__import__("pathlib").Path(path))
        np.testing.assert_array_equal(flat.level_db, arrays.level_db)
        np.testing.assert_array_equal(flat.level_db, from_pathlike.level_db)
        # A flat 5 dB correction is the same as 5 dB more at the headphone.
        louder = sb.pattern([1000.0], [65.0], field="headphones")
        np.testing.assert_array_equal(flat.level_db, louder.level_db)
        f, c = sb.read_eardrum(path)
        np.testing.assert_array_equal(f, [500, 1000, 2000])
        np.testing.assert_array_equal(c, [5, 5, 5])

    def test_to_csv(self):
        text = self.p.to_csv()
        lines = text.split("\n")
        self.assertEqual(lines[0], "frequency_hz,erb_number,level_db")
        self.assertEqual((len(lines), lines[-1]), (374, ""))
        self.assertNotIn("\r", text)
        # Every number reads back as the same double.
        values = np.array([[float(x) for x in line.split(",")] for line in lines[1:-1]])
        np.testing.assert_array_equal(values[:, 0], self.p.frequency_hz)
        np.testing.assert_array_equal(values[:, 2], self.p.level_db)
        # The floor is written as the command writes it, not as Python's
        # repr would ("-100.0").
        self.assertTrue(lines[1].endswith(",-100"), lines[1])

    def test_svg(self):
        for axis in sb.AXES:
            with self.subTest(axis=axis):
                svg = self.p.to_svg(axis=axis)
                root = ET.fromstring(svg)
                self.assertTrue(root.tag.endswith("svg"), root.tag)
        self.assertEqual(self.p._repr_svg_(), self.p.to_svg())
        # A title with markup stays text.
        svg = self.p.to_svg(title="<b> & 'tone'")
        texts = [e.text for e in ET.fromstring(svg).iter() if e.text]
        self.assertIn("<b> & 'tone'", texts)
        path = os.path.join(self.tmp, "p.svg")
        self.assertIsNone(self.p.to_svg(path, axis="log"))
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), self.p.to_svg(axis="log"))

    def test_chart_of_several_patterns(self):
        quiet = sb.pattern([1000.0], [40.0])
        svg = sb.chart([quiet, self.p], names=["40 dB", "60 dB"], title="Level")
        texts = [e.text for e in ET.fromstring(svg).iter() if e.text]
        for text in ("40 dB", "60 dB", "Level"):
            self.assertIn(text, texts)


class PatternAsSequence(unittest.TestCase):
    def setUp(self):
        self.p = sb.pattern([1000.0], [60.0])

    def test_points_by_index(self):
        p = self.p
        # (index, the point's position from the start): ERB number 1.8 at
        # the start, 15.6 at 138, 38.9 at the end.
        for index, k, erb in ((0, 0, 1.8), (138, 138, 15.6), (-234, 138, 15.6),
                              (371, 371, 38.9), (-1, 371, 38.9), (-372, 0, 1.8),
                              (np.int64(5), 5, 2.3)):
            with self.subTest(index=index):
                point = p[index]
                self.assertIsInstance(point, sb.Point)
                self.assertAlmostEqual(point.erb_number, erb, places=9)
                self.assertEqual(point, (p.frequency_hz[k], p.erb_number[k], p.level_db[k]))
                self.assertEqual(type(point.level_db), float)
        for index in (372, -373):
            with self.subTest(index=index), self.assertRaises(IndexError):
                p[index]
        for index in ("0", 1.0, None):
            with self.subTest(index=index), self.assertRaises(TypeError):
                p[index]

    def test_slices_and_iteration(self):
        p = self.p
        points = list(p)
        self.assertEqual(len(points), 372)
        self.assertEqual(points[0], p[0])
        self.assertEqual(points[-1], p[-1])
        self.assertEqual(p[1:4], points[1:4])
        self.assertEqual(p[::-1][0], p[-1])
        self.assertEqual(list(reversed(p))[0], p[-1])
        self.assertIn(p[10], p)
        self.assertEqual([q.level_db for q in p], p.level_db.tolist())
        frequency_hz, erb_number, level_db = p[200]
        self.assertEqual(frequency_hz, p.frequency_hz[200])

    def test_as_an_array(self):
        a = np.asarray(self.p)
        self.assertEqual((a.shape, a.dtype), ((372, 3), np.float64))
        for column, name in enumerate(("frequency_hz", "erb_number", "level_db")):
            self.assertTrue(np.array_equal(a[:, column], getattr(self.p, name)))
        with self.assertRaises(ValueError):
            a[0, 0] = 1.0  # read-only, as the pattern's arrays are
        copy = np.array(self.p)
        copy[0, 0] = 1.0  # a copy may be changed
        self.assertNotEqual(self.p.frequency_hz[0], 1.0)
        self.assertEqual(np.asarray(self.p, dtype=np.float32).dtype, np.float32)

    def test_to_dataframe(self):
        import pandas as pd

        df = self.p.to_dataframe()
        self.assertEqual(list(df.columns), ["frequency_hz", "erb_number", "level_db"])
        self.assertEqual(df.shape, (372, 3))
        self.assertTrue(np.array_equal(df["level_db"].to_numpy(), self.p.level_db))
        self.assertEqual(df.attrs["field"], "free")
        # pandas makes the same frame from the pattern itself.
        pd.testing.assert_frame_equal(pd.DataFrame(self.p), df, check_exact=True,
                                      check_flags=False)

    def test_pandas_is_imported_only_for_a_dataframe(self):
        code = ("import sys, sonabrik\n"
                "p = sonabrik.pattern([1000.0], [60.0]); p.to_csv(); p.to_json(); p.to_svg()\n"
                "assert 'pandas' not in sys.modules, 'pandas imported early'\n"
                "p.to_dataframe()\n"
                "assert 'pandas' in sys.modules\n")
        run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)

    def test_to_json(self):
        # The pattern document of docs/pattern.md: an array of one unnamed
        # object, its members in the schema's order.
        text = self.p.to_json()
        data = json.loads(text)
        self.assertIsInstance(data, list)
        self.assertEqual(len(data), 1)
        d = data[0]
        self.assertEqual(list(d), ["stimulus", "sonabrik_version", "field", "eardrum_file",
                                   "options", "frequency_hz", "erb_number", "level_db"])
        self.assertEqual((d["stimulus"], d["sonabrik_version"], d["field"], d["eardrum_file"],
                          d["options"]), (None, sb.__version__, "free", None, []))
        for name in ("frequency_hz", "erb_number", "level_db"):
            self.assertTrue(np.array_equal(np.array(d[name]), getattr(self.p, name)))
        # The floor is the integer -100, as in the CSV.
        self.assertIn(", -100,", text)
        # sonabrik-pattern's bytes for the same stimulus, but for the
        # options it was given.
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        command = subprocess.run([pattern_command(), "--tone", "1000:60", "--format", "json"],
                                 capture_output=True, check=True, env=env).stdout.decode("utf-8")
        self.assertEqual(text, command.replace('"options": ["--tone 1000:60"]', '"options": []'))
        # A pattern made by hand with a value that is not finite is refused
        # where it is made, at its first such point, so that neither its
        # JSON nor its CSV is ever written.
        levels = np.where(self.p.level_db > 0, np.nan, self.p.level_db)
        first = int(np.flatnonzero(np.isnan(levels))[0])
        with self.assertRaises(ValueError) as caught:
            sb.Pattern(self.p.frequency_hz, self.p.erb_number, levels)
        self.assertIn(f"Pattern: point {first} (from 0) has the level_db nan",
                      str(caught.exception))

    def test_made_from_arrays(self):
        made = sb.Pattern(self.p.frequency_hz, self.p.erb_number, self.p.level_db, field="free")
        self.assertEqual(made.to_csv(), self.p.to_csv())
        with self.assertRaises(ValueError):
            sb.Pattern(self.p.frequency_hz[:10], self.p.erb_number, self.p.level_db)


class Files(TempDirCase):
    def test_written_whole_replacing_the_old_file(self):
        p = sb.pattern([1000.0], [60.0])
        path = self.write("p.csv", "old contents")
        link = os.path.join(self.tmp, "link.csv")
        os.symlink(path, link)
        self.assertIsNone(p.to_csv(link))
        self.assertTrue(os.path.islink(link))  # the file it names is replaced
        with open(path, encoding="ascii") as f:
            self.assertEqual(f.read(), p.to_csv())
        self.assertEqual(sorted(os.listdir(self.tmp)), ["link.csv", "p.csv"])  # no leftover
        p.to_json(os.fsencode(path))  # a path in bytes
        with open(path, encoding="ascii") as f:
            self.assertEqual(f.read(), p.to_json())
        p.to_csv(os.devnull)  # a device is written directly
        with self.assertRaises(OSError):
            p.to_csv(os.path.join(self.tmp, "no such folder", "p.csv"))
        self.assertEqual(sorted(os.listdir(self.tmp)), ["link.csv", "p.csv"])


class ErbScale(unittest.TestCase):
    def test_known_values(self):
        self.assertEqual(sb.erb_number(0), 0.0)
        self.assertEqual(sb.erb_frequency_hz(0), 0.0)
        self.assertTrue(15.59 < sb.erb_number(1000) < 15.60)
        self.assertAlmostEqual(sb.erb_width_hz(1000), 132.44, places=2)
        self.assertAlmostEqual(sb.erb_number(20), 0.78, places=2)
        self.assertAlmostEqual(sb.erb_number(18000), 40.62, places=2)
        self.assertAlmostEqual(sb.erb_frequency_hz(sb.erb_number(1000)), 1000, delta=1e-9)
        # log10(f / 1000 * 4.368 + 1) * 21.365542339963948, with 4.368 as a
        # single-precision constant.
        c = float(np.float32(4.368))
        self.assertAlmostEqual(sb.erb_number(2000), math.log10(2 * c + 1) * 21.365542339963948,
                               delta=1e-13)

    def test_shapes(self):
        self.assertIsInstance(sb.erb_number(1000), float)
        self.assertIsInstance(sb.erb_number(np.float64(1000)), float)
        hz = np.array([[100.0, 1000.0], [2000.0, 4000.0]])
        erb = sb.erb_number(hz)
        self.assertEqual(erb.shape, (2, 2))
        self.assertEqual(erb[1, 0], sb.erb_number(2000.0))
        np.testing.assert_allclose(sb.erb_frequency_hz(erb), hz, rtol=1e-13)
        self.assertEqual(sb.erb_width_hz([1000, 1000]).tolist(), [sb.erb_width_hz(1000)] * 2)
        self.assertEqual(sb.erb_number([]).shape, (0,))


if __name__ == "__main__":
    unittest.main()
