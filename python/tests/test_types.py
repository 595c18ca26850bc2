"""The package's type stubs agree with it, and type checkers use them; every
public function, class, method and property explains itself."""

import importlib.util
import inspect
import os
import subprocess
import sys
import tempfile
import unittest

import sonabrik as sb

# The Python tests run under the interpreter the module is built for, which
# has mypy from the set-up (python3-mypy).
HAVE_MYPY = importlib.util.find_spec("mypy") is not None

GOOD_USE = """
from typing import Optional

import numpy as np
import sonabrik

p = sonabrik.pattern(*sonabrik.harmonics(200, 1000, 200, 60), field="diffuse")
point: sonabrik.Point = p[-1]
level: float = p[0].level_db
points: list[sonabrik.Point] = p[10:20]
rows = np.asarray(p)
ps = sonabrik.patterns({"a": ([1000.0], [60.0]), "b": sonabrik.white_band(100, 1000, 30)},
                       field="headphones", eardrum=([100, 1000, 5000], [0, 1, 2]), jobs=2)
first: sonabrik.Pattern = ps[0]
some: sonabrik.Patterns = ps[1:]
names: tuple[str, ...] = ps.names
text: str = ps.to_csv()
written: None = ps.to_json("ps.json")
svg: str = sonabrik.chart(list(ps), names=["a", "b"], title="two")
png: bytes = sonabrik.chart(ps, format="png", dpi=150, level_range=(0, None), legend="below")
pdf: bytes = ps[0].to_pdf(erb_range="5:30", colours="ramp", width=640, x_label="Place")
one_level = sonabrik.pattern([1000.0, 2000.0], 60)
erb: float = sonabrik.erb_number(1000.0)
frames = sonabrik.excitation_over_time(np.zeros(4800), 48000, full_scale_level_db=90, hop_s=0.02)
heat: bytes = frames.to_png(title="frames")
heat_pdf: bytes = frames.to_pdf(time_range=(0.0, 0.05), level_label="dB")
rms: Optional[float] = frames.rms_level_db
"""

# Each a line that a type checker refuses, with the text of its complaint.
BAD_USES = [
    ('sonabrik.pattern([1000.0], [60.0], field="hp")', 'incompatible type "Literal[\'hp\']"'),
    ("a: int = sonabrik.pattern([1000.0], [60.0]).to_csv()", "Incompatible types in assignment"),
    ("b: str = sonabrik.pattern([1000.0], [60.0]).to_csv('p.csv')",
     "Incompatible types in assignment"),
    ("sonabrik.patterns([([1000.0], [60.0])], jobs='8')", 'incompatible type "str"'),
    ("sonabrik.pattern([1000.0], [60.0]).levels", 'has no attribute "levels"'),
    ("p: sonabrik.Pattern = sonabrik.patterns([])[0:2]", "Incompatible types in assignment"),
    ("sonabrik.pattern([1000.0], [60.0]).to_svg(legend='left')",
     'No overload variant of "to_svg"'),
    ("c: str = sonabrik.chart([], format='png')", "Incompatible types in assignment"),
]


def start_mypy(args, cwd):
    return subprocess.Popen([sys.executable, "-m", *args], cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


@unittest.skipUnless(HAVE_MYPY, "mypy is not installed (python3-mypy)")
class Stubs(unittest.TestCase):
    # The three checks, each slow to start, run side by side from the
    # start, each in a folder of its own; each test waits for its own.
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory()
        cls.runs = {}
        for name, text in (("stubtest", None), ("good", GOOD_USE),
                           ("bad", "import sonabrik\n" + "".join(line + "\n"
                                                                  for line, _ in BAD_USES))):
            folder = os.path.join(cls._tmp.name, name)
            os.mkdir(folder)
            if text is None:
                cls.runs[name] = start_mypy(["mypy.stubtest", "sonabrik"], folder)
                continue
            with open(os.path.join(folder, "use.py"), "w", encoding="utf-8") as f:
                f.write(text)
            cls.runs[name] = start_mypy(["mypy", "--cache-dir=/dev/null", "use.py"], folder)
        cls.results = {}

    @classmethod
    def tearDownClass(cls):
        for process in cls.runs.values():
            process.communicate()
        cls._tmp.cleanup()

    def result(self, name):
        """(status, standard output, standard error) of the check `name`."""
        if name not in self.results:
            out, err = self.runs[name].communicate()
            self.results[name] = (self.runs[name].returncode, out, err)
        return self.results[name]

    def test_the_stubs_agree_with_the_package(self):
        # stubtest compares every name, signature and default of the stubs
        # with the imported package.
        status, out, err = self.result("stubtest")
        self.assertEqual(status, 0, out + err)

    def test_type_checking_uses_them(self):
        status, out, err = self.result("good")
        self.assertEqual(status, 0, out + err)
        status, out, err = self.result("bad")
        for k, (line, complaint) in enumerate(BAD_USES, start=2):
            with self.subTest(line):
                found = [o for o in out.splitlines() if o.startswith(f"use.py:{k}:")]
                self.assertTrue(found, out)
                self.assertIn(complaint, found[0])


class Documented(unittest.TestCase):
    def public_members(self):
        """(name, object) of every public name and of the public methods
        and properties of every public class."""
        for name in sb.__all__:
            obj = getattr(sb, name)
            yield name, obj
            if inspect.isclass(obj) and obj.__module__ == "sonabrik":
                for attr, member in vars(obj).items():
                    if attr.startswith("__") and attr not in ("__getitem__", "__len__",
                                                               "__iter__", "__array__"):
                        continue
                    if attr.startswith("_") and not attr.startswith("__") and attr != "_repr_svg_":
                        continue
                    if callable(member) or isinstance(member, property):
                        yield f"{name}.{attr}", member

    def test_every_public_name_has_a_docstring(self):
        for name, obj in self.public_members():
            with self.subTest(name):
                doc = inspect.getdoc(obj)
                self.assertTrue(doc and len(doc) > 20, f"{name} has no docstring")

    def test_help_of_pattern_tells_arguments_units_and_errors(self):
        doc = inspect.getdoc(sb.pattern)
        for text in ("frequency_hz", "level_db", "field", "eardrum", "Hz", "ValueError",
                     "TypeError", "OSError", "Pattern"):
            self.assertIn(text, doc)
        doc = inspect.getdoc(sb.patterns)
        for text in ("stimuli", "jobs", "names", "ValueError", "Patterns", "sonabrik-pattern"):
            self.assertIn(text, doc)

    def test_the_typed_marker_and_stubs_lie_beside_the_module(self):
        folder = os.path.dirname(sb.__file__)
        for name in ("py.typed", "__init__.pyi"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)


if __name__ == "__main__":
    unittest.main()
