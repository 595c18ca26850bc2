"""The module's patterns against sonabrik-pattern's CSV for the same
description: the same doubles, and to_csv the same bytes."""

import os
import unittest

import numpy as np

import sonabrik as sb
from support import TempDirCase, bits, command_csv, parse_csv

# The eardrum correction file of the headphone cases: four points, the
# corrections on the line after the frequencies.
EARDRUM = "         4\n125 250 500 1000\n0 1 3 6.5\n"
EARDRUM_PAIR = ([125.0, 250.0, 500.0, 1000.0], [0.0, 1.0, 3.0, 6.5])


def harmonic_tone():
    return sb.harmonics(200, 1000, 200, 62.5)


# (name, the stimulus and keyword arguments of pattern(), the command's
# options); "{eardrum}" stands for the correction file's path.
CASES = [
    ("tones", lambda: (([1000, 2500, 440], [60, 40.25, 70]), {}),
     ["--tone", "1000:60", "--tone", "2500:40.25", "--tone", "440:70"]),
    ("harmonics", lambda: (harmonic_tone(), {}), ["--harmonics", "200:1000:200:62.5"]),
    # One harmonic removed and one component added: the same list as tones.
    ("harmonics with removal and addition",
     lambda: (sb.harmonics(200, 1000, 200, 60, remove=[600], add=[1250]), {}),
     ["--tone", "200:60", "--tone", "400:60", "--tone", "800:60", "--tone", "1000:60",
      "--tone", "1250:60"]),
    ("white band", lambda: (sb.white_band(100, 1000, 30), {}), ["--white", "100:1000:30"]),
    ("narrow white band, 1 Hz comb", lambda: (sb.white_band(1000, 1030, 40), {}),
     ["--white", "1000:1030:40"]),
    ("pink band", lambda: (sb.pink_band(100, 10000, 30), {}), ["--pink", "100:10000:30"]),
    ("pink band with a reference", lambda: (sb.pink_band(20, 18000, 20, ref=500), {}),
     ["--pink", "20:18000:20:500"]),
    ("one third-octave band", lambda: (sb.third_octaves({14: 60}), {}), ["--third", "14:60"]),
    ("three third-octave bands",
     lambda: (sb.third_octaves([50 if b == 2 else 60 if b == 14 else 45.5 if b == 20 else -100
                                for b in range(1, 27)]), {}),
     ["--third", "2:50", "--third", "14:60", "--third", "20:45.5"]),
    ("tone in noise",
     lambda: (sb.concat(sb.harmonics(200, 1000, 200, 60, remove=[600], add=[1250]),
                        sb.white_band(100, 1000, 20)), {}),
     ["--tone", "200:60", "--tone", "400:60", "--tone", "800:60", "--tone", "1000:60",
      "--tone", "1250:60", "--white", "100:1000:20"]),
    ("full list of 2048 components",
     lambda: (sb.concat(sb.white_band(20, 18000, 0), sb.white_band(1000, 3500, 10)), {}),
     ["--white", "20:18000:0", "--white", "1000:3500:10"]),
    ("diffuse field", lambda: (harmonic_tone(), {"field": "diffuse"}),
     ["--harmonics", "200:1000:200:62.5", "--field", "diffuse"]),
    ("headphones", lambda: (harmonic_tone(), {"field": "headphones"}),
     ["--harmonics", "200:1000:200:62.5", "--field", "headphones"]),
    ("headphones, eardrum file",
     lambda: (harmonic_tone(), {"field": "headphones", "eardrum": "{eardrum}"}),
     ["--harmonics", "200:1000:200:62.5", "--field", "headphones", "--eardrum", "{eardrum}"]),
    ("headphones, eardrum arrays",
     lambda: (harmonic_tone(), {"field": "headphones", "eardrum": EARDRUM_PAIR}),
     ["--harmonics", "200:1000:200:62.5", "--field", "headphones", "--eardrum", "{eardrum}"]),
]


class AgainstCommand(TempDirCase):
    def setUp(self):
        super().setUp()
        self.eardrum = self.write("eardrum.txt", EARDRUM)

    def fill(self, value):
        return self.eardrum if value == "{eardrum}" else value

    def test_every_stimulus_kind(self):
        for name, make, options in CASES:
            with self.subTest(name):
                (f, l), kwargs = make()
                kwargs = {k: self.fill(v) for k, v in kwargs.items()}
                csv = command_csv(*[self.fill(o) for o in options])
                p = sb.pattern(f, l, **kwargs)
                expected = parse_csv(csv)
                self.assertEqual(len(expected[0]), 372)
                for column, want in zip(("frequency_hz", "erb_number", "level_db"), expected):
                    got = getattr(p, column)
                    self.assertEqual(got.dtype, np.float64)
                    self.assertTrue(np.array_equal(bits(got), bits(want)),
                                    f"{column} differs at {np.flatnonzero(got != want)[:5]}")
                self.assertEqual(p.to_csv(), csv.decode("ascii"))

    def test_to_csv_file_is_the_command_output(self):
        csv = command_csv("--pink", "100:10000:30", "--field", "diffuse")
        path = os.path.join(self.tmp, "pattern.csv")
        self.assertIsNone(sb.pattern(*sb.pink_band(100, 10000, 30), field="diffuse").to_csv(path))
        with open(path, "rb") as written:
            self.assertEqual(written.read(), csv)


if __name__ == "__main__":
    unittest.main()
