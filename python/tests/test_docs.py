"""Every Python example of docs/python.md runs as shown, and its table of
the package's public names holds every one of them."""

import os
import re
import unittest

import sonabrik as sb
from support import TempDirCase, docs_block


def python_page():
    source = os.environ.get("SONABRIK_SOURCE_DIR")
    if not source:
        raise unittest.SkipTest("SONABRIK_SOURCE_DIR is not set (CTest sets it)")
    return os.path.join(source, "docs", "python.md")


class DocsExamples(TempDirCase):
    def test_every_python_block_runs(self):
        with open(python_page(), encoding="utf-8") as f:
            blocks = re.findall(r"^```python\n(.*?)^```$", f.read(), re.MULTILINE | re.DOTALL)
        self.assertGreaterEqual(len(blocks), 3)
        here = os.getcwd()
        os.chdir(self.tmp)  # the examples write their files here
        try:
            for k, block in enumerate(blocks):
                with self.subTest(block=k):
                    exec(compile(block, f"docs/python.md block {k + 1}", "exec"), {})
        finally:
            os.chdir(here)
        for name in ("tone.svg", "sweep.csv", "sweep.svg", "levels.svg", "levels.pdf"):
            self.assertTrue(os.path.isfile(os.path.join(self.tmp, name)), name)

    def test_the_table_names_every_public_name(self):
        # Each row's first cell names one or more public names, each in
        # backquotes, a function with its arguments.
        names = []
        for row in docs_block(python_page(), "public names").split("\n")[2:]:
            first = row.split("|")[1]
            names += re.findall(r"`([A-Za-z_][A-Za-z0-9_]*)", first)
        self.assertEqual(sorted(names), sorted(sb.__all__))
        for name in names:
            self.assertTrue(hasattr(sb, name), name)


if __name__ == "__main__":
    unittest.main()
