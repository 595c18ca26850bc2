"""The package as Python users install it: docs/python.md's commands run
in a copy of the source tree build a wheel with `python -m build` and
install it with pip into a fresh virtual environment; the package is
imported from another folder, the Python tests run against it, and
`pip uninstall` removes it."""

import base64
import csv
import glob
import hashlib
import io
import os
import subprocess
import sys
import unittest
import zipfile

import sonabrik as sb
from support import TempDirCase, clean_env, copy_tree, docs_block, run_env

TESTS = os.path.dirname(os.path.abspath(__file__))
# Set while the tests run against the installed package, so that the
# installing tests do not install again from inside themselves.
INSIDE = "SONABRIK_TESTING_INSTALLED_PACKAGE"


class Installing(TempDirCase):
    """Helpers of the tests that install the package."""

    def setUp(self):
        super().setUp()
        if os.environ.get(INSIDE):
            raise unittest.SkipTest("run by the installed package's own test run")
        self.source = os.environ.get("SONABRIK_SOURCE_DIR")
        if not self.source:
            raise unittest.SkipTest("SONABRIK_SOURCE_DIR is not set (CTest sets it)")
        self.elsewhere = os.path.join(self.tmp, "elsewhere")
        os.mkdir(self.elsewhere)

    def run_ok(self, args, **kwargs):
        kwargs.setdefault("env", clean_env())
        run = subprocess.run(args, capture_output=True, text=True, **kwargs)
        self.assertEqual(run.returncode, 0,
                         f"{' '.join(args)}: status {run.returncode}\n{run.stdout}\n{run.stderr}")
        return run

    def run_docs_block(self, name):
        """docs/python.md's block `name`, run in a copy of the source tree;
        the copy's folder is returned."""
        tree = os.path.join(self.tmp, "tree")
        copy_tree(self.source, tree)
        commands = docs_block(os.path.join(self.source, "docs", "python.md"), name)
        self.assertTrue(commands.strip())
        self.run_ok(["bash", "-e", "-o", "pipefail", "-c", commands], cwd=tree)
        return tree

    def site_packages(self, python):
        """Where pip installs for that interpreter, as it says."""
        return self.run_ok([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"]
                           ).stdout.strip()

    def check_imported_from(self, python, venv):
        """The package imports from another folder out of the environment;
        its folder is returned."""
        site = self.site_packages(python)
        self.assertTrue(site.startswith(venv + os.sep), site)
        run = self.run_ok([python, "-c", "import sonabrik; print(sonabrik.__file__, "
                           "sonabrik.__version__)"], cwd=self.elsewhere)
        package = os.path.join(site, "sonabrik")
        self.assertEqual(run.stdout.split(), [os.path.join(package, "__init__.py"), sb.__version__])
        return package

    def check_uninstalled(self, python, package):
        self.run_ok([python, "-m", "pip", "uninstall", "-y", "sonabrik"])
        self.assertFalse(os.path.exists(package))
        self.assertEqual(glob.glob(os.path.join(os.path.dirname(package), "sonabrik*")), [])
        run = subprocess.run([python, "-c", "import sonabrik"], cwd=self.elsewhere,
                             capture_output=True, text=True, env=clean_env())
        self.assertIn("No module named 'sonabrik'", run.stderr)


class Wheel(Installing):
    def check_wheel(self, path):
        """The wheel's name, files, metadata and record."""
        tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
        self.assertRegex(os.path.basename(path),
                         rf"^sonabrik-{sb.__version__}-{tag}-{tag}-linux_\w+\.whl$")
        with zipfile.ZipFile(path) as wheel:
            names = set(wheel.namelist())
            for name in ("sonabrik/__init__.py", "sonabrik/__init__.pyi", "sonabrik/py.typed"):
                self.assertIn(name, names)
            self.assertTrue(any(n.startswith("sonabrik/_core.") and n.endswith(".so")
                                for n in names), names)
            info = f"sonabrik-{sb.__version__}.dist-info"
            metadata = wheel.read(f"{info}/METADATA").decode("utf-8")
            head = metadata.split("\n\n", 1)[0].split("\n")
            for line in ("Name: sonabrik", f"Version: {sb.__version__}", "License: MIT",
                         "Classifier: License :: OSI Approved :: MIT License",
                         "Requires-Dist: numpy>=1.21", "Provides-Extra: pandas",
                         'Requires-Dist: pandas; extra == "pandas"',
                         "Description-Content-Type: text/markdown"):
                self.assertIn(line, head)
            self.assertTrue(any(line.startswith("Summary: Excitation patterns") for line in head))
            # The description is docs/python.md.
            self.assertTrue(metadata.split("\n\n", 1)[1].startswith("# sonabrik for Python"))
            self.assertIn("Root-Is-Purelib: false", wheel.read(f"{info}/WHEEL").decode())
            # Every file but the record itself is in the record, with its
            # hash and size.
            rows = list(csv.reader(io.StringIO(wheel.read(f"{info}/RECORD").decode())))
            recorded = {row[0]: row[1:] for row in rows}
            self.assertEqual(set(recorded), names)
            for name, (digest, size) in recorded.items():
                if name.endswith("/RECORD"):
                    self.assertEqual((digest, size), ("", ""))
                    continue
                data = wheel.read(name)
                want = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
                self.assertEqual((digest, size), (f"sha256={want.decode()}", str(len(data))), name)

    def test_built_installed_tested_and_uninstalled(self):
        tree = self.run_docs_block("python wheel")
        wheels = glob.glob(os.path.join(tree, "dist", "*.whl"))
        self.assertEqual(len(wheels), 1, wheels)
        self.check_wheel(wheels[0])
        venv = os.path.join(tree, ".venv")
        python = os.path.join(venv, "bin", "python")
        package = self.check_imported_from(python, venv)

        # The Python tests against the installed package, from elsewhere,
        # each file in a process of its own, all at once.
        try:
            import pytest  # noqa: F401
            with_pytest = True
        except ImportError:
            with_pytest = False
        # A sanitized build's own tests are among them (the installed
        # prefix's).
        env = run_env(**{INSIDE: "1"})
        runs = {}
        for test_file in sorted(glob.glob(os.path.join(TESTS, "test_*.py"))):
            if with_pytest:
                runner = ["-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", test_file]
            else:
                runner = ["-m", "unittest", "discover", "-s", TESTS, "-p",
                          os.path.basename(test_file)]
            runs[test_file] = subprocess.Popen([python, *runner], cwd=self.elsewhere, env=env,
                                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                               text=True)
        self.assertTrue(runs)
        skips = []
        for test_file, process in runs.items():
            out, err = process.communicate()
            self.assertEqual(process.returncode, 0, f"{test_file}:\n{out}\n{err}")
            if with_pytest:
                lines = out.strip().splitlines()
                self.assertRegex(lines[-1], r"^(\d+ passed|\d+ skipped|\d+ passed, \d+ skipped) in ",
                                 test_file)
                skips += [line for line in lines if line.startswith("SKIPPED")]
        if with_pytest:
            # Only the installing tests are skipped there.
            self.assertTrue(skips)
            for line in skips:
                self.assertIn("run by the installed package's own test run", line)

        self.check_uninstalled(python, package)


if __name__ == "__main__":
    unittest.main()
