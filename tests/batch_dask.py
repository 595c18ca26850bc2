"""examples/batch/dask_sweep.py on a local dask cluster of two worker processes.

The sweep's levels are those of one call over all the stimuli, bit for bit;
its command writes sonabrik-pattern's CSV of the same batch file, byte for
byte, and its levels as a NumPy array; a bad stimulus is named and leaves
no output; a Pattern comes back
from a worker process whole and read-only.

    python3 batch_dask.py SONABRIK_PATTERN SOURCE_DIR

with the package on PYTHONPATH.  Run from this file: the workers import the
main module.  Status 77 (skipped) when dask.distributed is not installed.
"""

import logging
import os
import pickle
import subprocess
import sys
import tempfile
import unittest
import warnings

try:
    from dask.distributed import Client, LocalCluster
except ImportError:
    Client = LocalCluster = None

import numpy as np
import sonabrik

PATTERN_BIN = SOURCE_DIR = None
cluster = client = dask_sweep = None


def one_call(stimuli, field="free", eardrum=None):
    """The levels of all the stimuli from one call of the package, no cluster."""
    if hasattr(sonabrik, "patterns"):
        return np.asarray(sonabrik.patterns(stimuli, field=field, eardrum=eardrum).level_db)
    return np.array([sonabrik.pattern(f, l, field=field, eardrum=eardrum).level_db
                     for f, l in stimuli])


def mixed_stimuli():
    """45 stimuli of every builder, from 1 to a few hundred components."""
    out = []
    for k in range(45):
        kind = k % 5
        if kind == 0:
            out.append(sonabrik.harmonics(100 + 10 * k, 4000, 100 + 10 * k, 30 + k))
        elif kind == 1:
            out.append(sonabrik.white_band(200 + 20 * k, 1200 + 50 * k, 10 + k / 3))
        elif kind == 2:
            out.append(sonabrik.pink_band(500, 900 + 100 * k, 25))
        elif kind == 3:
            out.append(sonabrik.third_octaves({1 + k % 26: 40 + k}))
        else:
            out.append(([250.0 * (1 + k % 9)], [20.0 + k]))
    return out


def setUpModule():
    global cluster, client
    # The tornado of Debian 12 under this dask warns of its own event loop.
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="tornado")
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                           dashboard_address=":0", silence_logs=logging.ERROR)
    client = Client(cluster)


def tearDownModule():
    client.close()
    cluster.close()


class Sweep(unittest.TestCase):
    def test_two_workers_processes(self):
        # The premise of the comparisons: two workers, each in a process
        # other than this one.
        self.assertEqual(len(client.nthreads()), 2)
        pids = set(client.run(os.getpid).values())
        self.assertEqual(len(pids), 2)
        self.assertNotIn(os.getpid(), pids)

    def test_levels_are_one_calls_bits(self):
        stimuli = mixed_stimuli()
        # Chunks of 7: 45 = 6 * 7 + 3, the last chunk short; and 1, one per
        # task; and more than all of them, a single task.
        cases = [("free", None, 7), ("diffuse", None, 1), ("headphones", None, 100),
                 ("headphones", ([100.0, 1000.0, 8000.0], [0.0, 3.5, -6.25]), 7)]
        for field, eardrum, chunk in cases:
            with self.subTest(field=field, eardrum=eardrum is not None, chunk=chunk):
                expected = one_call(stimuli, field, eardrum)
                got = dask_sweep.sweep(client, stimuli, field=field, eardrum=eardrum,
                                       chunk=chunk)
                self.assertEqual(got.shape, (45, 372))
                self.assertEqual(got.dtype, np.float64)
                self.assertEqual(got.tobytes(), expected.tobytes())

    def test_fields_differ(self):
        # The field reaches the workers: the diffuse field's corrections
        # change the levels.
        stimuli = mixed_stimuli()[:3]
        free = dask_sweep.sweep(client, stimuli, field="free", chunk=2)
        diffuse = dask_sweep.sweep(client, stimuli, field="diffuse", chunk=2)
        self.assertFalse(np.array_equal(free, diffuse))

    def test_bad_stimulus_is_named_by_its_number(self):
        stimuli = mixed_stimuli()[:10]
        stimuli[8] = ([1000.0, 19000.0], [60.0, 60.0])
        with self.assertRaises(ValueError) as caught:
            dask_sweep.sweep(client, stimuli, chunk=4)
        self.assertIn("stimulus number 9:", str(caught.exception))
        self.assertIn("19000", str(caught.exception))

    def test_bad_chunk(self):
        for chunk in (0, -3, 2.5, True):
            with self.subTest(chunk=chunk), self.assertRaises(ValueError):
                dask_sweep.sweep(client, mixed_stimuli()[:2], chunk=chunk)


class Pickling(unittest.TestCase):
    def check_same(self, p, q):
        self.assertIs(type(q), sonabrik.Pattern)
        self.assertEqual(q.field, p.field)
        for name in ("frequency_hz", "erb_number", "level_db"):
            a, b = getattr(p, name), getattr(q, name)
            self.assertEqual(a.tobytes(), b.tobytes(), name)
            self.assertFalse(b.flags.writeable, f"{name} is writeable after the trip")

    def test_pattern_round_trip(self):
        p = sonabrik.pattern(*sonabrik.harmonics(200, 1000, 200, 60), field="diffuse")
        for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1):
            with self.subTest(protocol=protocol):
                self.check_same(p, pickle.loads(pickle.dumps(p, protocol)))

    def test_pattern_from_a_worker(self):
        f, l = sonabrik.white_band(500, 1500, 20)
        here = sonabrik.pattern(f, l, field="headphones")
        there = client.submit(sonabrik.pattern, f, l, field="headphones", pure=False).result()
        self.check_same(here, there)


class Command(unittest.TestCase):
    def run_command(self, *args):
        return subprocess.run(
            [sys.executable, os.path.join(SOURCE_DIR, "examples", "batch", "dask_sweep.py"),
             *args], capture_output=True, text=True, timeout=120)

    @staticmethod
    def write_batch(batch):
        # 60 stimuli of 1 to 4 components, named out of order, the rows
        # going round the stimuli; a byte-order mark and CR LF.
        with open(batch, "w", encoding="utf-8", newline="") as f:
            f.write("\ufeffstimulus,frequency_hz,level_db\r\n")
            for j in range(4):
                for i in range(60):
                    if j <= i % 4:
                        f.write(f"s{(i * 37) % 60:02d},{100 + (i * 131 + j * 977) % 9000},"
                                f"{30 + (i * 17 + j * 5) % 50}.5\r\n")

    def test_csv_is_sonabrik_patterns_bytes(self):
        with tempfile.TemporaryDirectory() as tmp:
            batch = os.path.join(tmp, "batch.csv")
            self.write_batch(batch)
            one = os.path.join(tmp, "one.csv")
            subprocess.run([PATTERN_BIN, "--components", batch, "--field", "diffuse", "-o", one],
                           check=True)
            out = os.path.join(tmp, "dask.csv")
            r = self.run_command("--workers", "2", "--chunk", "9", "--field", "diffuse", batch,
                                 out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(one, "rb") as a, open(out, "rb") as b:
                expected, got = a.read(), b.read()
            self.assertEqual(expected.count(b"\n"), 1 + 60 * 372)  # the premise
            self.assertTrue(got == expected, "not the bytes of sonabrik-pattern's CSV")
            self.assertEqual(sorted(os.listdir(tmp)), ["batch.csv", "dask.csv", "one.csv"])

    def test_npy_holds_sonabrik_patterns_levels(self):
        with tempfile.TemporaryDirectory() as tmp:
            batch = os.path.join(tmp, "batch.csv")
            self.write_batch(batch)
            one = subprocess.run([PATTERN_BIN, "--components", batch, "--field", "headphones"],
                                 check=True, capture_output=True, text=True).stdout
            # The last column of each row: the shortest text of the double,
            # read back as that double.
            rows = one.splitlines()[1:]
            expected = np.array([float(r.rsplit(",", 1)[1]) for r in rows]).reshape(60, 372)
            out = os.path.join(tmp, "levels.npy")
            # On the running cluster of this test, through its scheduler.
            r = self.run_command("--scheduler", cluster.scheduler_address, "--chunk", "25",
                                 "--field", "headphones", "--format", "npy", batch, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            got = np.load(out)
            self.assertEqual(got.shape, (60, 372))
            self.assertEqual(got.tobytes(), expected.tobytes())

    def test_usage(self):
        with tempfile.TemporaryDirectory() as tmp:
            batch = os.path.join(tmp, "batch.csv")
            with open(batch, "w", encoding="utf-8") as f:
                f.write("stimulus,frequency_hz,level_db\na,1000,60\n")
            cases = [
                (["--help"], 0, "usage: dask_sweep.py"),
                (["--version"], 0, f"dask_sweep.py {sonabrik.__version__}"),
                ([batch], 2, "dask_sweep.py: the following arguments are required: output"),
                (["--workers", "0", batch, "x.csv"], 2, "dask_sweep.py: --workers 0: "),
                (["--chunk", "0", batch, "x.csv"], 2, "dask_sweep.py: --chunk 0: "),
                (["--field", "water", batch, "x.csv"], 2, "dask_sweep.py: argument --field: "),
                (["--format", "json", batch, "x.csv"], 2, "dask_sweep.py: argument --format: "),
                (["--workers", "2", batch, os.path.join(tmp, "no", "x.csv")], 1,
                 f"dask_sweep.py: {os.path.join(tmp, 'no', 'x.csv')}: cannot write: "),
            ]
            for args, status, start in cases:
                with self.subTest(args=args):
                    r = self.run_command(*args)
                    self.assertEqual(r.returncode, status, r.stderr)
                    said = r.stdout if status == 0 else r.stderr
                    self.assertTrue(said.startswith(start), said)
                    if status:
                        self.assertEqual(said.count("\n"), 1, said)
            self.assertEqual(os.listdir(tmp), ["batch.csv"])

    def test_bad_input(self):
        with tempfile.TemporaryDirectory() as tmp:
            batch = os.path.join(tmp, "batch.csv")
            out = os.path.join(tmp, "out.csv")
            head = "stimulus,frequency_hz,level_db\n"
            cases = [
                (head + "a,1000,60\nb,5x,60\n", f"dask_sweep.py: {batch}:3: '5x' is not a number"),
                (head + "a,1000,60\n\nb,500,60\n",
                 f"dask_sweep.py: {batch}:3: empty line where a component is expected"),
                (head + "a,1000,60,1\n", f"dask_sweep.py: {batch}:2: 4 fields, not 3: "),
                (head + ',1000,60\n', f"dask_sweep.py: {batch}:2: empty stimulus name"),
                (head + '"a",1000,60\n',
                 f"dask_sweep.py: {batch}:2: the stimulus name '\"a\"' holds a quote"),
                (head + "a\tb,1000,60\n",
                 f"dask_sweep.py: {batch}:2: the stimulus name 'a\\tb' holds a control"),
                (head.encode() + b"a,1000,60\n\xff,1000,60\n",
                 f"dask_sweep.py: {batch}:3: the line is not UTF-8 text"),
                ("frequency_hz,level_db\n1000,60\n",
                 f"dask_sweep.py: {batch}:1: the header 'frequency_hz,level_db' is not "
                 "stimulus,frequency_hz,level_db"),
                ("stimulus,frequency_hz,level_db\na,1000,60\nb,19000,60\n",
                 f"dask_sweep.py: {batch}: stimulus 'b': "),
            ]
            for text, message in cases:
                with self.subTest(message=message):
                    with open(batch, "wb") as f:
                        f.write(text if isinstance(text, bytes) else text.encode())
                    r = self.run_command("--scheduler", cluster.scheduler_address, batch, out)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertTrue(r.stderr.startswith(message), r.stderr)
                    self.assertEqual(sorted(os.listdir(tmp)), ["batch.csv"])
            r = self.run_command(os.path.join(tmp, "absent.csv"), out)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("absent.csv: cannot read", r.stderr)


if __name__ == "__main__":
    if LocalCluster is None:
        print("SKIP: dask.distributed is not installed (Debian: python3-distributed)")
        sys.exit(77)
    PATTERN_BIN, SOURCE_DIR = sys.argv[1], sys.argv[2]
    sys.path.insert(0, os.path.join(SOURCE_DIR, "examples", "batch"))
    # The workers import dask_sweep too.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [os.path.join(SOURCE_DIR, "examples", "batch")] +
        [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p])
    import dask_sweep
    unittest.main(argv=sys.argv[:1], verbosity=2)
