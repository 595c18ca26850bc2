"""The package as Python users install it: a wheel built from the source
tree with `python3 -m build`, installed with pip into a fresh virtual
environment, imported from another folder, the Python tests run against it,
then removed by `pip uninstall`; and `pip install .` from the tree."""

import base64
import csv
import glob
import hashlib
import io
import os
import subprocess
import sys
import tarfile
import unittest
import zipfile

import sonabrik as sb
from support import TempDirCase

TESTS = os.path.dirname(os.path.abspath(__file__))
# Set while the tests run against the installed package, so that this file
# does not build and install again from inside itself.
INSIDE = "SONABRIK_TESTING_INSTALLED_WHEEL"


def clean_env(**more):
    """The environment of the builds and the installed package: nothing of
    the build tree's package, no sanitizer preload (the wheel is a plain
    build), the build on up to six jobs unless told otherwise."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS")}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(min(6, os.cpu_count() or 1)))
    env.update(more)
    return env


@unittest.skipIf(os.environ.get(INSIDE), "run by the installed package's own test run")
class Wheel(TempDirCase):
    def setUp(self):
        super().setUp()
        self.source = os.environ.get("SONABRIK_SOURCE_DIR")
        if not self.source:
            raise unittest.SkipTest("SONABRIK_SOURCE_DIR is not set (CTest sets it)")

    def run_ok(self, args, **kwargs):
        kwargs.setdefault("env", clean_env())
        run = subprocess.run(args, capture_output=True, text=True, **kwargs)
        self.assertEqual(run.returncode, 0,
                         f"{' '.join(args)}: status {run.returncode}\n{run.stdout}\n{run.stderr}")
        return run

    def venv_python(self, venv):
        return os.path.join(venv, "bin", "python")

    def site_packages(self, venv):
        """Where the environment's pip installs, as its interpreter says."""
        return self.run_ok([self.venv_python(venv), "-c",
                            "import sysconfig; print(sysconfig.get_path('platlib'))"]).stdout.strip()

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
                         "Description-Content-Type: text/markdown"):
                self.assertIn(line, head)
            self.assertTrue(any(line.startswith("Summary: Excitation patterns") for line in head))
            self.assertIn("Root-Is-Purelib: false", wheel.read(f"{info}/WHEEL").decode())
            # Every file but the record itself is in the record, with its
            # hash and size.
            rows = list(csv.reader(io.StringIO(wheel.read(f"{info}/RECORD").decode())))
            recorded = {row[0]: row[1:] for row in rows}
            self.assertEqual(set(recorded), names)
            for name, (digest, size) in recorded.items():
                if name.endswith("/RECORD"):
                    continue
                data = wheel.read(name)
                want = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
                self.assertEqual((digest, size), (f"sha256={want.decode()}", str(len(data))), name)

    def test_build_install_test_uninstall(self):
        dist = os.path.join(self.tmp, "dist")
        build_dir = os.path.join(self.tmp, "build")
        self.run_ok([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", dist,
                     f"-Cbuild-dir={build_dir}", self.source], cwd=self.tmp)
        wheels = glob.glob(os.path.join(dist, "*.whl"))
        self.assertEqual(len(wheels), 1, wheels)
        self.check_wheel(wheels[0])

        venv = os.path.join(self.tmp, "venv")
        self.run_ok([sys.executable, "-m", "venv", "--system-site-packages", venv])
        python = self.venv_python(venv)
        self.run_ok([python, "-m", "pip", "install", "--no-index", "--no-deps", wheels[0]])
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.mkdir(elsewhere)
        run = self.run_ok([python, "-c", "import sonabrik; print(sonabrik.__file__)"],
                          cwd=elsewhere)
        site = self.site_packages(venv)
        self.assertTrue(site.startswith(venv + os.sep), site)
        package = os.path.join(site, "sonabrik")
        self.assertEqual(run.stdout.strip(), os.path.join(package, "__init__.py"))

        # The Python tests, this one aside, against the installed package.
        try:
            import pytest  # noqa: F401
            runner = ["-m", "pytest", "-q", "-p", "no:cacheprovider", TESTS]
        except ImportError:
            runner = ["-m", "unittest", "discover", "-s", TESTS, "-p", "test_*.py"]
        run = self.run_ok([python, *runner], cwd=elsewhere, env=clean_env(**{INSIDE: "1"}))
        if runner[1] == "pytest":
            # Only this file's two tests are skipped there.
            self.assertRegex(run.stdout.strip().splitlines()[-1], r"^\d+ passed, 2 skipped in ")

        self.run_ok([python, "-m", "pip", "uninstall", "-y", "sonabrik"])
        self.assertFalse(os.path.exists(package))
        self.assertEqual(glob.glob(os.path.join(site, "sonabrik*")), [])
        run = subprocess.run([python, "-c", "import sonabrik"], cwd=elsewhere,
                             capture_output=True, text=True, env=clean_env())
        self.assertIn("No module named 'sonabrik'", run.stderr)

        # pip install . in the source tree, on the build folder made above
        # (built already, so it is only packed and installed).
        self.run_ok([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                     "--no-deps", "--config-settings", f"build-dir={build_dir}", self.source],
                    cwd=elsewhere)
        run = self.run_ok([python, "-c", "import sonabrik; print(sonabrik.__version__)"],
                          cwd=elsewhere)
        self.assertEqual(run.stdout.strip(), sb.__version__)
        self.run_ok([python, "-m", "pip", "uninstall", "-y", "sonabrik"])
        self.assertFalse(os.path.exists(package))

    def test_source_archive(self):
        dist = os.path.join(self.tmp, "dist")
        self.run_ok([sys.executable, "-m", "build", "--sdist", "--no-isolation", "--outdir", dist,
                     self.source], cwd=self.tmp)
        archive = os.path.join(dist, f"sonabrik-{sb.__version__}.tar.gz")
        with tarfile.open(archive) as tar:
            names = set(tar.getnames())
            top = f"sonabrik-{sb.__version__}"
            for name in ("pyproject.toml", "CMakeLists.txt", "python/core.cpp",
                         "python/backend/sonabrik_build.py", "python/sonabrik/__init__.py",
                         "lib/sonabrik.cpp", "PKG-INFO"):
                self.assertIn(f"{top}/{name}", names)
            self.assertFalse(any("/build/" in n for n in names))
            info = tar.extractfile(f"{top}/PKG-INFO").read().decode()
            self.assertIn(f"Version: {sb.__version__}", info)


if __name__ == "__main__":
    unittest.main()
