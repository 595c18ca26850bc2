"""What the package refuses as Python's own functions would, and the numbers
as a reader looks them up: the ERB numbers of a pattern are the grid's
decimals, a path with a NUL byte is refused, a number beyond the doubles or
a text that is not valid Unicode is a ValueError that names the argument,
and a correction file that ends early is reported at the line the
interactive program names."""

import unittest

import numpy as np

import sonabrik as sb
from support import TempDirCase

TONE = ([1000.0], [60.0])

# (name, call, exception, text the message holds)
CASES = [
    ("NUL in an eardrum path", lambda: sb.read_eardrum("a\0.b"), ValueError, "null byte"),
    ("NUL in a pattern's eardrum path",
     lambda: sb.pattern(*TONE, field="headphones", eardrum=b"a\0.b"), ValueError, "null byte"),
    ("NUL in a CSV path", lambda: sb.pattern(*TONE).to_csv("a\0.csv"), ValueError, "null"),
    ("first beyond the doubles", lambda: sb.harmonics(10**400, 1000, 100, 60), ValueError,
     "first: a number of 401 digits is beyond the range of numbers"),
    ("level beyond the doubles", lambda: sb.white_band(100, 1000, -10**400), ValueError,
     "spectrum_level: a number of 401 digits is beyond the range of numbers"),
    ("band beyond the integers", lambda: sb.third_octave_centre_hz(2**70), ValueError,
     "band 1180591620717411303424 is not one of 1 to 26"),
    ("band 0", lambda: sb.third_octave_centre_hz(0), ValueError, "band 0 is not one of 1 to 26"),
    ("band of a text", lambda: sb.third_octave_centre_hz("3"), TypeError, "band must be"),
    ("lone surrogate in a name",
     lambda: sb.chart([sb.pattern(*TONE)], names=["a\ud800"]), ValueError,
     "chart: the name 'a\\ud800' is not valid text"),
    ("lone surrogate in a title", lambda: sb.pattern(*TONE).to_svg(title="\udc00"), ValueError,
     "the title '\\udc00' is not valid text"),
    ("lone surrogate in a field", lambda: sb.pattern(*TONE, field="\ud800"), ValueError,
     "field '\\ud800' is not valid text"),
]


class Refusals(unittest.TestCase):
    def test_refused(self):
        for name, call, exception, text in CASES:
            with self.subTest(name):
                with self.assertRaises(exception) as caught:
                    call()
                self.assertIn(text, str(caught.exception))


class ErbDecimals(unittest.TestCase):
    def test_grid_decimals(self):
        # Point k lies at ERB number 1.8 + k / 10: the double float() reads
        # from that decimal, not the sum of k steps of 0.1.
        p = sb.pattern(*TONE)
        expected = [float(f"{(18 + k) // 10}.{(18 + k) % 10}") for k in range(372)]
        self.assertEqual(list(p.erb_number), expected)
        self.assertEqual(int(np.sum(p.erb_number == 15.6)), 1)
        self.assertEqual(p.erb_number[138], 15.6)


class CorrectionFileLines(TempDirCase):
    def test_ends_early_at_the_line_after_the_last(self):
        # The golden case corrfile-short: four frequencies announced, three
        # given on line 2; the interactive program reports line 3.
        for contents, line in [("4\r\n125 250 500\r\n", 3), ("", 1),
                               ("4\n125 250 500 1000\n0 1 3\n", 4)]:
            with self.subTest(contents=contents):
                path = self.write("short.txt", contents)
                with self.assertRaises(ValueError) as caught:
                    sb.read_eardrum(path)
                self.assertIn(f", line {line}: the file ends before all its values are read",
                              str(caught.exception))


if __name__ == "__main__":
    unittest.main()
