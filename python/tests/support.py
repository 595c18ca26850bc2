"""Helpers shared by the Python tests: the command's CSV, files in a
temporary folder."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import numpy as np


def pattern_command():
    """The path of sonabrik-pattern, as CTest passes it; the test is skipped
    when run by hand without it, and fails when CTest names a missing one."""
    path = os.environ.get("SONABRIK_PATTERN")
    if not path:
        raise unittest.SkipTest("SONABRIK_PATTERN is not set (CTest sets it)")
    if not os.access(path, os.X_OK):
        raise AssertionError(f"SONABRIK_PATTERN names no program: {path}")
    return path


def command_csv(*args):
    """The bytes sonabrik-pattern writes for args in CSV."""
    # The preload that a sanitized interpreter needs is not the command's:
    # built with clang, it carries its own sanitizer runtime.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    run = subprocess.run([pattern_command(), *args, "--format", "csv"],
                         capture_output=True, check=False, env=env)
    if run.returncode != 0:
        raise AssertionError(f"sonabrik-pattern {' '.join(args)}: status {run.returncode}: "
                             f"{run.stderr.decode(errors='replace')}")
    return run.stdout


def parse_csv(data):
    """The three columns of the command's CSV as float64 arrays; the numbers
    are read back by float(), which gives exactly the double written."""
    lines = data.decode("ascii").split("\n")
    assert lines[0] == "frequency_hz,erb_number,level_db", lines[0]
    assert lines[-1] == "", "the CSV does not end with a line end"
    rows = [tuple(float(x) for x in line.split(",")) for line in lines[1:-1]]
    return tuple(np.array(column) for column in zip(*rows))


def bits(a):
    """The bit patterns of a float64 array, so that equality is exact (and
    tells -0.0 from 0.0)."""
    return np.ascontiguousarray(a, dtype=np.float64).view(np.uint64)


def interrupted_call(case, call, after=0.2):
    """The seconds from a SIGINT sent to this process `after` seconds into
    call() (as Ctrl-C sends it) to the KeyboardInterrupt it ends with; the
    case fails when no KeyboardInterrupt comes."""
    sent = {}

    def interrupt():
        sent["at"] = time.perf_counter()
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(after, interrupt)
    timer.start()
    try:
        with case.assertRaises(KeyboardInterrupt):
            call()
            time.sleep(2.0)  # where an interrupt that came after the call would land
        ended = time.perf_counter()
    finally:
        timer.cancel()
    case.assertIn("at", sent, "the call ended before the interrupt was sent")
    return ended - sent["at"]


class TempDirCase(unittest.TestCase):
    """A test case with a temporary folder, removed afterwards."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w", encoding="ascii", newline="") as f:
            f.write(text)
        return path


def docs_block(page, name):
    """The lines of the fenced block between <!-- name --> and <!-- /name -->
    of a documentation page, without the fences."""
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index(f"<!-- {name} -->")
    end = lines.index(f"<!-- /{name} -->")
    return "\n".join(line for line in lines[start + 1:end] if not line.startswith("```"))


def clean_env(**more):
    """The environment for building and installing the package as a user
    would: nothing of the build tree's package, no sanitizer preload (those
    builds are plain ones), the build on up to six jobs unless told
    otherwise, no package index."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS")}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(min(6, os.cpu_count() or 1)))
    # pip takes what the system has and asks no package index.
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.update(more)
    return env


def run_env(**more):
    """clean_env for running the package once it is built: a sanitized
    build's module (or its own tests) still needs the sanitizer preloaded,
    and a plain module runs with it as well as without."""
    env = clean_env(**more)
    env.update({k: os.environ[k] for k in ("LD_PRELOAD", "ASAN_OPTIONS") if k in os.environ})
    return env


def copy_tree(source, into):
    """The source tree's files (git's tracked and untracked ones, not the
    ignored build folders) copied into the folder `into`."""
    if os.path.exists(os.path.join(source, ".git")) and shutil.which("git"):
        out = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], capture_output=True, check=True).stdout
        names = [n for n in out.decode("utf-8").split("\0") if n]
    else:
        names = []
        for folder, dirs, files in os.walk(source):
            dirs[:] = [d for d in dirs if d not in ("build", ".git", "__pycache__")]
            names += [os.path.relpath(os.path.join(folder, f), source) for f in files]
    for name in names:
        src = os.path.join(source, name)
        if not os.path.isfile(src):
            continue  # deleted but not yet committed
        dst = os.path.join(into, name)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy2(src, dst)
