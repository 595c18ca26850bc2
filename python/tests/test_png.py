"""Pictures as PNG: a pattern's to_png() and _repr_png_, the chart of
to_svg() rendered by the library, the very bytes sonabrik-pattern writes for
the same pattern."""

import os
import struct
import subprocess
import unittest

import sonabrik as sb
from support import TempDirCase, pattern_command

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def size(png):
    """Width and height from the header chunk that follows the signature."""
    assert png[:8] == SIGNATURE and png[12:16] == b"IHDR"
    return struct.unpack(">II", png[16:24])


class Png(TempDirCase):
    def setUp(self):
        super().setUp()
        self.p = sb.pattern([1000], [60])
        try:
            self.png = self.p.to_png()
        except ValueError as e:
            if "left out of this build" in str(e):
                self.skipTest(str(e))
            raise

    def test_size_follows_the_resolution(self):
        # The chart is 800 by 500 pixels; at 192 dpi each is two.
        self.assertIsInstance(self.png, bytes)
        self.assertEqual(size(self.png), (800, 500))
        self.assertEqual(size(self.p.to_png(dpi=192)), (1600, 1000))
        self.assertEqual(size(self.p.to_png(dpi=48)), (400, 250))

    def test_notebook_and_file(self):
        self.assertEqual(self.p._repr_png_(), self.png)
        path = os.path.join(self.tmp, "p.png")
        self.assertIsNone(self.p.to_png(path, axis="log", title="tone"))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), self.p.to_png(axis="log", title="tone"))

    def test_same_bytes_as_the_command(self):
        out = os.path.join(self.tmp, "tone.png")
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        subprocess.run([pattern_command(), "--tone", "1000:60", "--dpi", "150", "-o", out],
                       check=True, env=env)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), self.p.to_png(dpi=150))

    def test_refused(self):
        with self.assertRaisesRegex(ValueError, "the resolution 5 dpi is outside 10 to 2400"):
            self.p.to_png(dpi=5)
        with self.assertRaises(TypeError):
            self.p.to_png(dpi="300")


if __name__ == "__main__":
    unittest.main()
