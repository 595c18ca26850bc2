"""The package made from the CMake build these tests run in: a wheel of
its module as it is, an editable install that imports from it; and the
source archive."""

import glob
import os
import subprocess
import sys
import tarfile
import unittest
import zipfile

import sonabrik as sb
from support import run_env
from test_wheel import Installing


class WheelFromTree(Installing):
    def test_a_configured_build_folder_gives_its_module(self):
        # The CMake build these tests run in, built already: the wheel packs
        # its module as it is.
        build_dir = os.environ.get("SONABRIK_BUILD_DIR")
        if not build_dir:
            raise unittest.SkipTest("SONABRIK_BUILD_DIR is not set (CTest sets it)")
        dist = os.path.join(self.tmp, "dist")
        self.run_ok([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", dist,
                     f"-Cbuild-dir={build_dir}", self.source], cwd=self.tmp)
        wheels = glob.glob(os.path.join(dist, "*.whl"))
        self.assertEqual(len(wheels), 1, wheels)
        module = os.path.basename(sb._core.__file__)
        with zipfile.ZipFile(wheels[0]) as wheel, open(sb._core.__file__, "rb") as built:
            self.assertEqual(wheel.read(f"sonabrik/{module}"), built.read())

    def test_editable_install(self):
        # pip install -e on the CMake build these tests run in: the package
        # is imported from there.
        build_dir = os.environ.get("SONABRIK_BUILD_DIR")
        if not build_dir:
            raise unittest.SkipTest("SONABRIK_BUILD_DIR is not set (CTest sets it)")
        venv = os.path.join(self.tmp, "venv")
        self.run_ok([sys.executable, "-m", "venv", "--system-site-packages", venv])
        python = os.path.join(venv, "bin", "python")
        self.run_ok([python, "-m", "pip", "install", "--no-build-isolation", "--config-settings",
                     f"build-dir={build_dir}", "-e", self.source], cwd=self.elsewhere)
        # The build tree's module is a sanitized one in a sanitized build.
        env = run_env()
        run = self.run_ok([python, "-c", "import sonabrik; print(sonabrik.__file__)"],
                          cwd=self.elsewhere, env=env)
        self.assertEqual(os.path.realpath(run.stdout.strip()),
                         os.path.realpath(os.path.join(build_dir, "python", "sonabrik",
                                                       "__init__.py")))
        self.run_ok([python, "-m", "pip", "uninstall", "-y", "sonabrik"])
        run = subprocess.run([python, "-c", "import sonabrik"], cwd=self.elsewhere,
                             capture_output=True, text=True, env=env)
        self.assertIn("No module named 'sonabrik'", run.stderr)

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
                         "lib/sonabrik.cpp", "docs/python.md", "PKG-INFO"):
                self.assertIn(f"{top}/{name}", names)
            self.assertFalse(any(n.startswith(f"{top}/build/") for n in names))
            info = tar.extractfile(f"{top}/PKG-INFO").read().decode()
            self.assertIn(f"Version: {sb.__version__}", info)


if __name__ == "__main__":
    unittest.main()
