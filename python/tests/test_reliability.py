"""What the package refuses as Python's own functions would, and the numbers
as a reader looks them up: the ERB numbers of a pattern are the grid's
decimals, a path with a NUL byte is refused, a number beyond the doubles or
a text that is not valid Unicode is a ValueError that names the argument,
a pattern holds finite numbers only, a correction file that ends early is
reported at the line the interactive program names and one that begins
with a byte-order mark is read, and a writer that fails part-way leaves the
file it would have replaced as it was."""

import errno
import os
import resource
import unittest

import numpy as np

import sonabrik as sb
from support import TempDirCase

TONE = ([1000.0], [60.0])
P = sb.pattern(*TONE)


def with_values(*changes):
    """The three columns of P with each (column, point, value) of changes."""
    columns = [np.array(P.frequency_hz), np.array(P.erb_number), np.array(P.level_db)]
    for column, point, value in changes:
        columns[column][point] = value
    return columns


def two_patterns_with(pattern, point, column, value):
    points = np.array(sb.patterns([TONE, ([500.0], [50.0])]))
    points[pattern, point, column] = value
    return points

# (name, call, exception, text the message holds)
CASES = [
    ("NUL in an eardrum path", lambda: sb.read_eardrum("a\0.b"), ValueError, "null byte"),
    ("NUL in a pattern's eardrum path",
     lambda: sb.pattern(*TONE, field="headphones", eardrum=b"a\0.b"), ValueError, "null byte"),
    ("NUL in a CSV path", lambda: sb.pattern(*TONE).to_csv("a\0.csv"), ValueError, "null"),
    ("NUL in a sound path", lambda: sb.read_sound("good16.wav\0junk", rms_level_db=60),
     ValueError, "read_sound: embedded null byte in the path"),
    ("NUL in a sound path of bytes", lambda: sb.read_sound(b"a.wav\0", full_scale_level_db=90),
     ValueError, "read_sound: embedded null byte in the path"),
    # A pattern made by hand holds finite numbers, as a computed one does:
    # the first point that does not is named, counted from 0 as it is
    # indexed.
    ("NaN frequencies", lambda: sb.Pattern(np.full(372, np.nan), P.erb_number, P.level_db),
     ValueError, "Pattern: point 0 (from 0) has the frequency_hz nan; a pattern's values are "
     "finite numbers"),
    ("an infinite level at the last point", lambda: sb.Pattern(*with_values((2, 371, np.inf))),
     ValueError, "Pattern: point 371 (from 0) has the level_db inf"),
    ("the first of two bad points",
     lambda: sb.Pattern(*with_values((0, 40, np.nan), (1, 9, -np.inf))), ValueError,
     "Pattern: point 9 (from 0) has the erb_number -inf"),
    ("unpickled patterns with a NaN",
     lambda: sb._patterns_of(two_patterns_with(1, 7, 2, np.nan), ("a", "b"), "free"), ValueError,
     "Patterns: pattern 1, point 7 (from 0) has the level_db nan"),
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


class CorrectionFileMark(TempDirCase):
    def test_a_byte_order_mark_is_passed_over(self):
        # As the components reader passes it over; the interactive program,
        # whose reader the package's is not, refuses it at line 1 as before
        # (tests/reliability_test.cpp).
        values = "3\r\n125 1000 8000\r\n1.5 -2 4\r\n"
        plain = sb.read_eardrum(self.write("plain.txt", values))
        np.testing.assert_array_equal(plain[0], [125, 1000, 8000])
        np.testing.assert_array_equal(plain[1], [1.5, -2, 4])
        cases = [
            ("a mark", b"\xef\xbb\xbf" + values.encode(), None),
            ("a mark alone", b"\xef\xbb\xbf",
             "line 1: the file ends before all its values are read"),
            ("two bytes of a mark", b"\xef\xbb" + values.encode(),
             "line 1: the count is not an integer"),
            ("a mark twice", b"\xef\xbb\xbf" * 2 + values.encode(),
             "line 1: the count is not an integer"),
        ]
        for what, data, refusal in cases:
            with self.subTest(what):
                path = os.path.join(self.tmp, "marked.txt")
                with open(path, "wb") as f:
                    f.write(data)
                if refusal is None:
                    read = sb.read_eardrum(path)
                    np.testing.assert_array_equal(read[0], plain[0])
                    np.testing.assert_array_equal(read[1], plain[1])
                    marked = sb.pattern(*TONE, field="headphones", eardrum=path)
                    unmarked = sb.pattern(*TONE, field="headphones", eardrum=plain)
                    self.assertEqual(marked.level_db.tolist(), unmarked.level_db.tolist())
                else:
                    with self.assertRaises(ValueError) as caught:
                        sb.read_eardrum(path)
                    self.assertIn(refusal, str(caught.exception))


def has_png():
    try:
        P.to_png()
    except ValueError as e:
        if "left out of this build" in str(e):
            return False
        raise
    return True


class WritersLeaveTheOldFileWhole(TempDirCase):
    """Every writer of the package writes a new file beside the old one and
    renames it over it: a write the system refuses part-way (the file-size
    limit, which the interpreter turns into EFBIG by ignoring SIGXFSZ)
    leaves the old file as it was and nothing beside it."""

    LIMIT = 4096

    def test_a_refused_write_leaves_the_old_file(self):
        ps = sb.patterns([TONE, ([500.0], [50.0])])
        writers = [
            ("Pattern.to_svg", P.to_svg),
            ("chart", lambda path=None: sb.chart([P, P], path=path)),
            ("Pattern.to_csv", P.to_csv),
            ("Patterns.to_json", ps.to_json),
        ]
        # A build without PNG shows as skipped in test_png.
        if has_png():
            writers += [("Pattern.to_png", P.to_png), ("Patterns.to_png", ps.to_png),
                        ("Pattern.to_png at 300 dpi", lambda path=None: P.to_png(path, dpi=300))]
        soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
        for what, write in writers:
            with self.subTest(what):
                # More than the limit, so that the write fails part-way.
                self.assertGreater(len(write()), self.LIMIT)
                path = self.write("old.out", "the old file\n")
                resource.setrlimit(resource.RLIMIT_FSIZE, (self.LIMIT, hard))
                try:
                    with self.assertRaises(OSError) as caught:
                        write(path)
                finally:
                    resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
                self.assertEqual(caught.exception.errno, errno.EFBIG)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"the old file\n")
                self.assertEqual(os.listdir(self.tmp), ["old.out"])
                # Without the limit the same call replaces it.
                self.assertIsNone(write(path))
                with open(path, "rb") as f:
                    written = f.read()
                self.assertEqual(written, write() if isinstance(write(), bytes)
                                 else write().encode("utf-8"))


if __name__ == "__main__":
    unittest.main()
