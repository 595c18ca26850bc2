"""The package as `cmake --install` puts it in a prefix, found through
PYTHONPATH as docs/python.md says, running that page's example."""

import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

from support import TempDirCase


def docs_example(page):
    """The Python lines between <!-- python example --> and its end marker."""
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index("<!-- python example -->")
    end = lines.index("<!-- /python example -->")
    return "\n".join(line for line in lines[start + 1:end] if not line.startswith("```"))


class Installed(TempDirCase):
    def setUp(self):
        super().setUp()
        for name in ("SONABRIK_BUILD_DIR", "CMAKE_COMMAND", "SONABRIK_SOURCE_DIR"):
            if name not in os.environ:
                raise unittest.SkipTest(f"{name} is not set (CTest sets it)")

    def test_install_and_run_the_docs_example(self):
        prefix = os.path.join(self.tmp, "prefix")
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["SONABRIK_BUILD_DIR"],
                        "--component", "python", "--prefix", prefix],
                       check=True, capture_output=True)
        site = os.path.join(prefix, os.environ["SONABRIK_PYTHON_INSTALL_DIR"])
        example = docs_example(os.path.join(os.environ["SONABRIK_SOURCE_DIR"], "docs", "python.md"))
        work = os.path.join(self.tmp, "work")
        os.mkdir(work)
        env = dict(os.environ, PYTHONPATH=site)
        run = subprocess.run(
            [sys.executable, "-c",
             "import sonabrik, sys; print(sonabrik.__file__, file=sys.stderr)\n" + example],
            cwd=work, env=env, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr.strip(), os.path.join(site, "sonabrik", "__init__.py"))
        with open(os.path.join(work, "tone.svg"), encoding="utf-8") as f:
            root = ET.fromstring(f.read())
        self.assertTrue(root.tag.endswith("svg"))


if __name__ == "__main__":
    unittest.main()
