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
erb: float = sonabrik.erb_number(1000.0)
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
]


def run_mypy(args, cwd):
    return subprocess.run([sys.executable, "-m", *args], cwd=cwd, capture_output=True,
                          text=True)


@unittest.skipUnless(HAVE_MYPY, "mypy is not installed (python3-mypy)")
class Stubs(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def test_the_stubs_agree_with_the_package(self):
        # stubtest compares every name, signature and default of the stubs
        # with the imported package.
        run = run_mypy(["mypy.stubtest", "sonabrik"], self.tmp)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_type_checking_uses_them(self):
        path = os.path.join(self.tmp, "use.py")
        with open(path, "w", encoding="utf-8") as f:
            f.write(GOOD_USE)
        run = run_mypy(["mypy", "--cache-dir=/dev/null", "use.py"], self.tmp)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with open(path, "w", encoding="utf-8") as f:
            f.write("import sonabrik\n" + "".join(line + "\n" for line, _ in BAD_USES))
        run = run_mypy(["mypy", "--cache-dir=/dev/null", "use.py"], self.tmp)
        for k, (line, complaint) in enumerate(BAD_USES, start=2):
            with self.subTest(line):
                found = [out for out in run.stdout.splitlines() if out.startswith(f"use.py:{k}:")]
                self.assertTrue(found, run.stdout)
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
