"""Bad input raises a clear exception: ValueError with the library's message
for a value it refuses, TypeError for what is not numbers, OSError for a
file that cannot be read; never a crash or a NaN in the result."""

import math
import os
import unittest

import numpy as np

import sonabrik as sb
from support import TempDirCase

NAN = float("nan")
TONE = ([1000.0], [60.0])


def pattern_of(*args, **kwargs):
    return lambda: sb.pattern(*args, **kwargs)


# (name, call, exception, text the message holds).
CASES = [
    # Lists from Python.
    # A count of 1 is said in the singular; a single level (a number)
    # applies to every frequency, but a list of one level is a list.
    ("unequal lengths", pattern_of([1000, 2000], [60]), ValueError,
     "pattern: 2 frequencies but 1 level"),
    ("one frequency, two levels", pattern_of(1000, [60, 70]), ValueError,
     "pattern: 1 frequency but 2 levels"),
    ("three frequencies, two levels", pattern_of([1000, 2000, 3000], [60, 70]), ValueError,
     "pattern: 3 frequencies but 2 levels"),
    ("a level that is a text", pattern_of([1000, 2000], "60"), TypeError,
     "level_db must be numbers"),
    ("NaN level", pattern_of([1000, 2000], [60, NAN]), ValueError,
     "a tone's level is not a finite number: nan"),
    ("NaN frequency", pattern_of(np.array([NAN]), [60]), ValueError,
     "a tone's frequency is not a finite number: nan"),
    ("infinite level", pattern_of([1000], [math.inf]), ValueError, "not a finite number: inf"),
    ("string list", pattern_of(["1000"], [60]), TypeError, "must be real numbers, not texts"),
    ("string", pattern_of("1000", 60), TypeError, "not the text '1000'"),
    ("mixed list", pattern_of([1000, "a"], [60, 60]), TypeError, "must be real numbers"),
    ("None inside", pattern_of([1000, None], [60, 60]), TypeError, "must be real numbers"),
    ("booleans", pattern_of([True], [60]), TypeError, "not booleans"),
    ("complex", pattern_of([1000j], [60]), TypeError, "not complex numbers"),
    ("ragged", pattern_of([[1000], [2000, 3000]], [60]), TypeError, "must be numbers"),
    ("two-dimensional", pattern_of([[1000, 2000]], [[60, 60]]), ValueError,
     "must be a flat sequence of numbers, not an array of shape (1, 2)"),
    # The capacity.
    ("3000 components", pattern_of(np.full(3000, 1000.0), np.full(3000, 60.0)), ValueError,
     "component list: 3000 components, more than the capacity of 2048"),
    ("harmonics over capacity", lambda: sb.harmonics(20, 18000, 5, 60), ValueError,
     "harmonics: more than 2048 components"),
    ("two full white bands", lambda: sb.concat(sb.white_band(20, 18000, 0),
                                               sb.white_band(20, 18000, 0)), ValueError,
     "more than 2048 components"),
    # The range check of the stimulus.
    ("component below 20 Hz", pattern_of([10, 1000], [60, 60]), ValueError,
     "the lowest component is 10 Hz: the lowest allowed is 20 Hz"),
    ("component above 18000 Hz", pattern_of([18000.5], [60]), ValueError,
     "the highest component is 18000.5 Hz: the highest allowed is 18000 Hz"),
    ("no component", pattern_of([], []), ValueError, "the stimulus has no component"),
    ("level out of range", pattern_of([1000], [1e300]), ValueError,
     "outside -1000 to 1000 dB"),
    # The builders.
    ("zero fundamental", lambda: sb.harmonics(200, 1000, 0, 60), ValueError,
     "the fundamental must be above 0 Hz"),
    ("51 removals", lambda: sb.harmonics(200, 1000, 200, 60, remove=range(51)), ValueError,
     "more than 50 removals"),
    ("NaN harmonic", lambda: sb.harmonics(NAN, 1000, 200, 60), ValueError,
     "the first harmonic is not a finite number"),
    ("string fundamental", lambda: sb.harmonics(200, 1000, "200", 60), TypeError,
     "f0 must be numbers, not the text '200'"),
    ("array as a level", lambda: sb.harmonics(200, 1000, 200, [60, 70]), TypeError,
     "level must be one number"),
    ("white band upside down", lambda: sb.white_band(1000, 100, 30), ValueError,
     "the lower limit must be below the upper one"),
    ("white band below 20 Hz", lambda: sb.white_band(19.9, 100, 30), ValueError,
     "white band from 19.9 Hz: the lowest allowed is 20 Hz"),
    ("pink band above 18000 Hz", lambda: sb.pink_band(100, 20000, 30), ValueError,
     "pink band to 20000 Hz: the highest allowed is 18000 Hz"),
    ("pink reference of 0 Hz", lambda: sb.pink_band(100, 1000, 30, ref=0), ValueError,
     "the reference frequency must be above 0 Hz"),
    ("25 third-octave levels", lambda: sb.third_octaves([60] * 25), ValueError,
     "25 band levels given, 26 needed"),
    ("third-octave band 27", lambda: sb.third_octaves({27: 60}), ValueError,
     "band 27 is not one of 1 to 26"),
    ("third-octave NaN", lambda: sb.third_octaves([NAN] * 26), ValueError,
     "a band level is not a number"),
    ("concat of a single array", lambda: sb.concat([1000, 2000, 3000]), TypeError,
     "must be a pair"),
    ("concat of unequal lists", lambda: sb.concat(([1000, 2000], [60])), ValueError,
     "stimulus 1: 2 frequencies but 1 level"),
    # The field and the eardrum correction.
    ("unknown field", pattern_of(*TONE, field="hp"), ValueError,
     "sound field 'hp' is not one of free, diffuse, headphones"),
    ("field not a text", pattern_of(*TONE, field=1), TypeError, "field must be one of"),
    ("eardrum without headphones", pattern_of(*TONE, eardrum=([1, 2, 3], [0, 0, 0])),
     ValueError, "an eardrum correction is used only with headphones"),
    ("eardrum of two points", pattern_of(*TONE, field="headphones", eardrum=([1, 2], [0, 0])),
     ValueError, "eardrum table: 2 points, 3 to 100 needed"),
    ("eardrum not monotonic",
     pattern_of(*TONE, field="headphones", eardrum=([100, 300, 200], [0, 0, 0])), ValueError,
     "not strictly monotonic at 200 Hz"),
    ("eardrum of another kind", pattern_of(*TONE, field="headphones", eardrum=3), TypeError,
     "eardrum must be a correction file's path or a pair"),
    ("ERB number of NaN", lambda: sb.erb_number([1000, NAN]), ValueError,
     "erb_number: nan Hz is not a finite number"),
    ("ERB number off the scale", lambda: sb.erb_number(-1000), ValueError,
     "erb_number: -1000 Hz lies outside the scale"),
    ("frequency of a huge ERB number", lambda: sb.erb_frequency_hz(1e6), ValueError,
     "erb_frequency_hz: 1e+06 lies outside the scale"),
    ("ERB number of a text", lambda: sb.erb_number("1000"), TypeError, "hz must be numbers"),
    # Pictures.
    ("unknown axis", lambda: sb.pattern(*TONE).to_svg(axis="mel"), ValueError,
     "erb, lin or log"),
    ("chart of a non-pattern", lambda: sb.chart([TONE]), TypeError, "is not a Pattern"),
]

# Correction files: (name, contents, text the message holds).
BAD_FILES = [
    ("101 points", "       101\n", "more than 100 points (101)"),
    ("2 points", "         2\n100 200\n0 0\n", "fewer than 3 points (2)"),
    ("a value that is no number", "         3\n100 x 300\n0 0 0\n", "a value is not a number"),
    ("ends early", "         3\n100 200 300\n0 0\n",
     "the file ends before all its values are read"),
    ("count not an integer", "abc\n", "the count is not an integer"),
    ("frequencies out of order", "         3\n100 300 200\n0 0 0\n", "not strictly monotonic"),
]


class BadInput(TempDirCase):
    def test_refused(self):
        for name, call, exception, text in CASES:
            with self.subTest(name):
                with self.assertRaises(exception) as caught:
                    call()
                self.assertIn(text, str(caught.exception))

    def test_bad_correction_files(self):
        for name, contents, text in BAD_FILES:
            with self.subTest(name):
                path = self.write("corr.txt", contents)
                with self.assertRaises(ValueError) as caught:
                    sb.pattern(*TONE, field="headphones", eardrum=path)
                message = str(caught.exception)
                self.assertIn(text, message)
                self.assertIn("correction file " + path, message)

    def test_missing_correction_file(self):
        path = os.path.join(self.tmp, "none.txt")
        with self.assertRaises(OSError) as caught:
            sb.pattern(*TONE, field="headphones", eardrum=path)
        self.assertIn("cannot open correction file " + path, str(caught.exception))

    def test_the_extreme_levels_accepted_give_finite_patterns(self):
        # Levels from -1000 to 1000 dB after the corrections (which stay
        # well within 100 dB) are computed; every excitation level then
        # lies from -100 to 1033.1 dB.
        for level in (-900.0, 900.0):
            with self.subTest(level=level):
                p = sb.pattern([20.0, 1000.0, 18000.0], [level] * 3)
                self.assertTrue(np.isfinite(p.level_db).all())
                self.assertGreaterEqual(p.level_db.min(), -100.0)
                self.assertLessEqual(p.level_db.max(), 1033.1)

    def test_a_refusal_leaves_the_module_working(self):
        with self.assertRaises(ValueError):
            sb.pattern(np.full(3000, 1000.0), np.full(3000, 60.0))
        p = sb.pattern(*TONE)
        self.assertFalse(np.isnan(p.level_db).any())


if __name__ == "__main__":
    unittest.main()
