"""Every Python example of docs/python.md runs as shown."""

import os
import re
import unittest

from support import TempDirCase


class DocsExamples(TempDirCase):
    def test_every_python_block_runs(self):
        source = os.environ.get("SONABRIK_SOURCE_DIR")
        if not source:
            raise unittest.SkipTest("SONABRIK_SOURCE_DIR is not set (CTest sets it)")
        with open(os.path.join(source, "docs", "python.md"), encoding="utf-8") as f:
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
        for name in ("tone.svg", "sweep.csv", "sweep.svg"):
            self.assertTrue(os.path.isfile(os.path.join(self.tmp, name)), name)


if __name__ == "__main__":
    unittest.main()
