"""patterns(): many patterns on the library's threads, each bit for bit the
pattern() of its stimulus, and their CSV byte for byte sonabrik-pattern's
for a components file of the same stimuli."""

import copy
import csv
import io
import json
import os
import pickle
import subprocess
import sys
import threading
import time
import unittest
import xml.etree.ElementTree as ET

import numpy as np

import sonabrik as sb
from support import TempDirCase, bits, interrupted_call, pattern_command

EARDRUM = "         4\n125 250 500 1000\n0 1 3 6.5\n"


def sweep():
    """Thirteen stimuli of every kind and size, named as a lab might name
    them (a space, a hyphen, a non-ASCII letter)."""
    return {
        "tone 1 kHz": ([1000.0], [60.0]),
        "two tones": ([2500.0, 440.0], [40.25, 70.0]),
        "harmonics-60": sb.harmonics(200, 1000, 200, 60),
        "harmonics-62.5": sb.harmonics(200, 1000, 200, 62.5),
        "white": sb.white_band(100, 1000, 30),
        "narrow white": sb.white_band(1000, 1030, 40),
        "pink": sb.pink_band(100, 10000, 30),
        "third 14": sb.third_octaves({14: 60}),
        "tone in noise": sb.concat(sb.harmonics(200, 1000, 200, 60), sb.white_band(100, 1000, 20)),
        "Größe": ([125.0, 250.0], [50.0, 50.0]),
        "full": sb.concat(sb.white_band(20, 18000, 0), sb.white_band(1000, 3500, 10)),
        "quiet": ([18000.0, 20.0], [-20.0, 0.0]),
        # Every other number of longer arrays: arrays with gaps between
        # their numbers, which the library copies.
        "strided": (np.arange(300.0, 3300.0, 100.0)[::2], np.linspace(30.0, 60.0, 30)[::2]),
    }


def components_file(path, stimuli):
    """A batch components file of the stimuli, every number in repr so that
    the command reads the very doubles."""
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("stimulus,frequency_hz,level_db\n")
        for name, (hz, db) in stimuli.items():
            for a, b in zip(np.asarray(hz, dtype=float), np.asarray(db, dtype=float)):
                f.write(f"{name},{float(a)!r},{float(b)!r}\n")


def command_output(*args):
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    run = subprocess.run([pattern_command(), *args], capture_output=True, env=env, check=False)
    if run.returncode != 0:
        raise AssertionError(f"sonabrik-pattern {' '.join(args)}: status {run.returncode}: "
                             f"{run.stderr.decode(errors='replace')}")
    return run.stdout


class EachPatternIsItsStimulusAlone(unittest.TestCase):
    def test_same_bits_as_pattern_on_any_number_of_threads(self):
        stimuli = sweep()
        for field, eardrum in (("free", None), ("diffuse", None),
                               ("headphones", ([125, 250, 500, 1000], [0, 1, 3, 6.5]))):
            alone = [sb.pattern(*s, field=field, eardrum=eardrum) for s in stimuli.values()]
            for jobs in (1, 3, 8, None):
                with self.subTest(field=field, jobs=jobs):
                    ps = sb.patterns(stimuli, field=field, eardrum=eardrum, jobs=jobs)
                    self.assertEqual(ps.level_db.shape, (13, 372))
                    self.assertEqual(ps.names, tuple(stimuli))
                    self.assertEqual(ps.field, field)
                    for p, q in zip(ps, alone):
                        self.assertTrue(np.array_equal(bits(np.asarray(p)), bits(np.asarray(q))))
                    for k in range(13):
                        self.assertTrue(np.array_equal(bits(ps.level_db[k]), bits(alone[k].level_db)))

    def test_a_sequence_of_pairs_is_named_from_1(self):
        ps = sb.patterns([([1000.0], [60.0]), sb.harmonics(200, 1000, 200, 60)], jobs=2)
        self.assertEqual(ps.names, ("1", "2"))
        named = sb.patterns([([1000.0], [60.0])], names=["A"])
        self.assertEqual(named.names, ("A",))
        self.assertEqual(len(sb.patterns([])), 0)
        self.assertEqual(sb.patterns([]).level_db.shape, (0, 372))



class OtherThreadsRunMeanwhile(unittest.TestCase):
    """With the switch interval made longer than any test, the GIL changes
    hands only when a thread lets it go: a counting thread that lets it go
    after every count counts while a call runs only if the call lets it go
    too."""

    def setUp(self):
        self.interval = sys.getswitchinterval()
        sys.setswitchinterval(1000.0)
        self.ticks = 0
        self.running = True
        self.counter = threading.Thread(target=self.count)
        self.counter.start()

    def tearDown(self):
        self.running = False
        self.counter.join()
        sys.setswitchinterval(self.interval)

    def count(self):
        while self.running:
            self.ticks += 1
            time.sleep(0)  # lets the GIL go

    def ticks_during(self, call):
        # The call again and again for at least 50 ms: a call that lets the
        # GIL go but ends within a millisecond or two may end before the
        # counting thread has been given a processor on a busy machine.
        before = self.ticks
        start = time.monotonic()
        call()
        while time.monotonic() - start < 0.05:
            call()
        return self.ticks - before

    def test_computing_and_writing(self):
        full = sb.concat(sb.white_band(20, 18000, 0), sb.white_band(1000, 3500, 10))
        ps = sb.patterns([full] * 20, jobs=1)
        calls = {
            "pattern()": lambda: sb.pattern(*full),
            "patterns()": lambda: sb.patterns([full] * 20, jobs=2),
            "Patterns.to_csv()": lambda: [ps.to_csv() for _ in range(5)],
            "Patterns.to_json()": lambda: [ps.to_json() for _ in range(5)],
            "Pattern.to_csv()": lambda: [ps[0].to_csv() for _ in range(100)],
            "to_svg()": lambda: [ps.to_svg() for _ in range(5)],
        }
        # A computation or text with the GIL held all along: no count.
        self.assertEqual(self.ticks_during(lambda: sum(range(3_000_000))), 0)
        for name, call in calls.items():
            with self.subTest(name):
                self.assertGreater(self.ticks_during(call), 0)


class CtrlC(unittest.TestCase):
    def test_ctrl_c_stops_a_long_batch_between_stimuli(self):
        # Stimuli of 2048 components on one thread: the time a few take
        # tells how long the batch would; an interrupt a fifth of a second
        # in ends it long before.
        full = sb.concat(sb.white_band(20, 18000, 0), sb.white_band(1000, 3500, 10))
        start = time.perf_counter()
        sb.patterns([full] * 20, jobs=1)
        per_stimulus = (time.perf_counter() - start) / 20
        batch = [full] * 4000
        whole = per_stimulus * len(batch)
        self.assertGreater(whole, 2.0)
        for jobs in (1, 4):
            with self.subTest(jobs=jobs):
                taken = interrupted_call(self, lambda: sb.patterns(batch, jobs=jobs))
                self.assertLess(taken, min(1.5, whole / jobs / 2),
                                f"the whole batch: about {whole / jobs:.1f} s")
        # The interpreter goes on, and the next batch computes.
        ps = sb.patterns([full] * 3, jobs=2)
        self.assertTrue(np.array_equal(ps.level_db[2], sb.pattern(*full).level_db))


class Collection(TempDirCase):
    def setUp(self):
        super().setUp()
        self.stimuli = {"quiet": ([1000.0], [40.0]), "loud": ([1000.0], [80.0]),
                        "high": ([4000.0], [60.0])}
        self.ps = sb.patterns(self.stimuli, jobs=2)

    def test_sequence_of_patterns(self):
        ps = self.ps
        self.assertEqual(len(ps), 3)
        self.assertIsInstance(ps[0], sb.Pattern)
        self.assertTrue(np.array_equal(ps[-1].level_db, ps[2].level_db))
        self.assertEqual([p.field for p in ps], ["free"] * 3)
        part = ps[1:]
        self.assertIsInstance(part, sb.Patterns)
        self.assertEqual(part.names, ("loud", "high"))
        self.assertTrue(np.array_equal(part.level_db, ps.level_db[1:]))
        for bad in (3, -4):
            with self.assertRaises(IndexError):
                ps[bad]
        with self.assertRaises(TypeError):
            ps["loud"]
        self.assertEqual(np.asarray(ps).shape, (3, 372, 3))
        # The 1 kHz tones peak at ERB number 15.6, 40 dB apart.
        peaks = ps.erb_number[np.arange(3), ps.level_db.argmax(axis=1)]
        np.testing.assert_allclose(peaks[:2], [15.6, 15.6], atol=1e-9)
        self.assertAlmostEqual(ps.level_db[1].max() - ps.level_db[0].max(), 40.0, delta=1.0)
        with self.assertRaises(ValueError):
            ps.level_db[0, 0] = 0.0  # read-only

    def test_made_from_patterns(self):
        ps = sb.Patterns(list(self.ps), names=["a", "b", "c"])
        self.assertTrue(np.array_equal(ps.level_db, self.ps.level_db))
        self.assertEqual(ps.names, ("a", "b", "c"))
        self.assertEqual(sb.Patterns(list(self.ps)).names, ("1", "2", "3"))
        diffuse = sb.pattern([1000.0], [60.0], field="diffuse")
        with self.assertRaises(ValueError):
            sb.Patterns([self.ps[0], diffuse])

    def test_pickled_and_copied(self):
        # As a process pool or a cluster's workers hand patterns back.
        for ps in (self.ps, self.ps[1:]):
            again = pickle.loads(pickle.dumps(ps))
            self.assertIsInstance(again, sb.Patterns)
            self.assertEqual((again.names, again.field), (ps.names, ps.field))
            self.assertTrue(np.array_equal(bits(np.asarray(again)), bits(np.asarray(ps))))
            self.assertFalse(again.level_db.flags.writeable)
            self.assertEqual(again.to_csv(), ps.to_csv())
        p = pickle.loads(pickle.dumps(self.ps[2]))
        self.assertIsInstance(p, sb.Pattern)
        self.assertEqual(p.to_csv(), self.ps[2].to_csv())
        self.assertFalse(p.level_db.flags.writeable)
        self.assertEqual(copy.deepcopy(self.ps).to_csv(), self.ps.to_csv())

    def test_dataframe_in_long_form(self):
        df = self.ps.to_dataframe()
        self.assertEqual(list(df.columns), ["stimulus", "frequency_hz", "erb_number", "level_db"])
        self.assertEqual(df.shape, (3 * 372, 4))
        self.assertEqual(list(df["stimulus"].iloc[[0, 371, 372, 1115]]),
                         ["quiet", "quiet", "loud", "high"])
        self.assertTrue(np.array_equal(df["level_db"].to_numpy(), self.ps.level_db.ravel()))
        self.assertEqual(df.attrs["field"], "free")
        # The same table as the CSV read back.
        import pandas as pd

        read = pd.read_csv(io.StringIO(self.ps.to_csv()), float_precision="round_trip")
        pd.testing.assert_frame_equal(read, df, check_exact=True)

    def test_json(self):
        data = json.loads(self.ps.to_json())
        self.assertEqual([d["stimulus"] for d in data], ["quiet", "loud", "high"])
        for d, p in zip(data, self.ps):
            self.assertEqual(d["field"], "free")
            self.assertEqual(d["sonabrik_version"], sb.__version__)
            self.assertTrue(np.array_equal(np.array(d["level_db"]), p.level_db))
            self.assertTrue(np.array_equal(np.array(d["erb_number"]), p.erb_number))
        path = os.path.join(self.tmp, "ps.json")
        self.assertIsNone(self.ps.to_json(path))
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), self.ps.to_json())

    def test_json_is_the_commands(self):
        # sonabrik-pattern's batch JSON of a components file of the same
        # stimuli, byte for byte but for the options it was given; with
        # headphones and in each field.
        stimuli = sweep()
        components_file(os.path.join(self.tmp, "b.csv"), stimuli)
        for field in ("free", "diffuse", "headphones"):
            with self.subTest(field=field):
                command = command_output("--components", os.path.join(self.tmp, "b.csv"),
                                         "--field", field, "--format", "json").decode("utf-8")
                options = json.dumps(["--components " + os.path.join(self.tmp, "b.csv")],
                                     ensure_ascii=False)
                ps = sb.patterns(stimuli, field=field, jobs=2)
                self.assertEqual(ps.to_json(),
                                 command.replace('"options": ' + options, '"options": []'))

    def test_svg_of_all(self):
        svg = self.ps.to_svg(title="Three tones")
        texts = [e.text for e in ET.fromstring(svg).iter() if e.text]
        for text in ("quiet", "loud", "high", "Three tones"):
            self.assertIn(text, texts)
        self.assertEqual(self.ps._repr_svg_(), self.ps.to_svg())
        self.assertEqual(sb.chart(self.ps), self.ps.to_svg())


class AgainstCommand(TempDirCase):
    def test_csv_is_the_commands_batch_csv(self):
        stimuli = sweep()
        batch = os.path.join(self.tmp, "batch.csv")
        components_file(batch, stimuli)
        eardrum = self.write("eardrum.txt", EARDRUM)
        for field, extra in (("free", []), ("diffuse", []),
                             ("headphones", ["--eardrum", eardrum])):
            with self.subTest(field=field):
                csv = command_output("--components", batch, "--field", field, *extra,
                                     "--format", "csv")
                ps = sb.patterns(stimuli, field=field, eardrum=eardrum if extra else None, jobs=4)
                self.assertEqual(ps.to_csv().encode("utf-8"), csv)
        path = os.path.join(self.tmp, "out.csv")
        self.assertIsNone(sb.patterns(stimuli, jobs=4).to_csv(path))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), command_output("--components", batch, "--format", "csv"))


# Names that a CSV field must quote, or that stand in it as they are: each
# with the field the package's CSV writes for it (RFC 4180: in double
# quotes, its quotes doubled, when it holds a comma, a quote, CR or LF;
# quoted too when it begins or ends with a blank, which a components file's
# reader drops from a field that is not quoted).
AWKWARD_NAMES = [
    ("1 kHz, 60 dB", '"1 kHz, 60 dB"'),
    ('say "hi"', '"say ""hi"""'),
    ('"', '""""'),
    (" leading blank", '" leading blank"'),
    ("trailing blank ", '"trailing blank "'),
    ("Größe, „zitiert“", '"Größe, „zitiert“"'),
    ("plain-name_1.5", "plain-name_1.5"),
    ("semi;colon 'single'", "semi;colon 'single'"),
    ("tab\tinside", "tab\tinside"),
    ("\ttab first", '"\ttab first"'),
    ("two\nlines", '"two\nlines"'),
    ("carriage\rreturn", '"carriage\rreturn"'),
]


def awkward_stimuli():
    return {name: ([250.0 * (k + 1)], [40.0 + k]) for k, (name, _) in enumerate(AWKWARD_NAMES)}


class AnyTextIsAName(TempDirCase):
    def test_the_csv_quotes_a_name_that_needs_it(self):
        ps = sb.patterns(awkward_stimuli(), jobs=2)
        self.assertEqual(ps.names, tuple(name for name, _ in AWKWARD_NAMES))
        text = ps.to_csv()
        # Each pattern's rows begin with its field as written for it; past
        # the name, the rows are those of its pattern alone.
        at = len("stimulus,frequency_hz,erb_number,level_db\n")
        for (name, field), p in zip(AWKWARD_NAMES, ps):
            for row in p.to_csv().split("\n")[1:-1]:
                expected = f"{field},{row}\n"
                self.assertEqual(text[at:at + len(expected)], expected, repr(name))
                at += len(expected)
        self.assertEqual(at, len(text))
        # Python's CSV reader reads every name and number back.
        rows = list(csv.reader(io.StringIO(text, newline="")))
        self.assertEqual(rows[0], ["stimulus", "frequency_hz", "erb_number", "level_db"])
        self.assertEqual(len(rows), 1 + len(AWKWARD_NAMES) * 372)
        self.assertEqual([r[0] for r in rows[1::372]], list(ps.names))
        values = np.array([[float(x) for x in r[1:]] for r in rows[1:]])
        self.assertTrue(np.array_equal(bits(values), bits(np.asarray(ps).reshape(-1, 3))))

    def test_pandas_reads_the_names_back(self):
        try:
            import pandas as pd
        except ImportError:
            self.skipTest("pandas is not installed")
        ps = sb.patterns(awkward_stimuli(), jobs=2)
        read = pd.read_csv(io.StringIO(ps.to_csv(), newline=""), float_precision="round_trip",
                           keep_default_na=False)
        pd.testing.assert_frame_equal(read, ps.to_dataframe(), check_exact=True)

    def test_the_command_reads_the_names_back(self):
        # The package's CSV as a components file (its erb_number column
        # ignored): each stimulus is a pattern's 372 points as components.
        # The command's batch JSON of it names them as the package did and
        # holds the package's patterns of the same components, byte for
        # byte but for the options.
        takes = [(name, field) for name, field in AWKWARD_NAMES
                 if not any(ord(c) < 0x20 for c in name)]
        ps = sb.patterns({name: s for name, s in awkward_stimuli().items()
                          if name in dict(takes)}, jobs=2)
        path = os.path.join(self.tmp, "patterns.csv")
        ps.to_csv(path)
        command = command_output("--components", path, "--format", "json").decode("utf-8")
        again = sb.patterns({name: (p.frequency_hz, p.level_db) for name, p in zip(ps.names, ps)},
                            jobs=2)
        self.assertEqual([d["stimulus"] for d in json.loads(command)], list(ps.names))
        options = json.dumps(["--components " + path], ensure_ascii=False)
        self.assertEqual(again.to_json(),
                         command.replace('"options": ' + options, '"options": []'))

    def test_the_command_takes_no_control_character_in_a_name(self):
        # A tab or a line break could not stand in its tab-separated
        # output, which is not quoted: the command refuses them, naming the
        # line; a line break inside quotes is a field not closed on its line.
        for name, said in (("tab\tinside", "holds a control character"),
                           ("two\nlines", "is not closed on its line")):
            with self.subTest(name=name):
                path = os.path.join(self.tmp, "one.csv")
                sb.patterns({"fine": ([1000.0], [60.0]), name: ([500.0], [50.0])}).to_csv(path)
                env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
                run = subprocess.run([pattern_command(), "--components", path],
                                     capture_output=True, env=env, check=False)
                self.assertEqual(run.returncode, 2)
                self.assertIn(f"{path}:{2 + 372}: ", run.stderr.decode())
                self.assertIn(said, run.stderr.decode())


class Refused(unittest.TestCase):
    def test_the_first_stimulus_refused_is_named(self):
        stimuli = {"fine": ([1000.0], [60.0]), "low": ([10.0], [60.0]), "empty": ([], [])}
        for jobs in (1, 8):
            with self.subTest(jobs=jobs):
                with self.assertRaises(ValueError) as caught:
                    sb.patterns(stimuli, jobs=jobs)
                self.assertEqual(str(caught.exception),
                                 "stimulus 'low': the lowest component is 10 Hz: "
                                 "the lowest allowed is 20 Hz")
        with self.assertRaises(ValueError) as caught:
            sb.patterns([([1000.0], [60.0]), ([1000.0], [float("nan")])])
        self.assertEqual(str(caught.exception),
                         "stimulus '2': a tone's level is not a finite number: nan")

    def test_bad_arguments(self):
        tone = ([1000.0], [60.0])
        cases = [
            (lambda: sb.patterns(tone), TypeError, "stimulus '1' must be a pair"),
            (lambda: sb.patterns("tones"), TypeError, "stimuli must be a sequence"),
            (lambda: sb.patterns([tone], jobs=0), ValueError, "jobs must be 1 to 1024, not 0"),
            (lambda: sb.patterns([tone], jobs=2.5), TypeError, "jobs must be a whole number"),
            (lambda: sb.patterns([tone], field="hp"), ValueError,
             "sound field 'hp' is not one of"),
            (lambda: sb.patterns([tone, tone], names=["a"]), ValueError,
             "patterns: 2 patterns but 1 name"),
            (lambda: sb.patterns([tone], names=["a", "b"]), ValueError,
             "patterns: 1 pattern but 2 names"),
            (lambda: sb.patterns([tone, tone], names=["a", "a"]), ValueError,
             "the name 'a' is given twice"),
            (lambda: sb.patterns({"": tone}), ValueError, "an empty name"),
            (lambda: sb.patterns({"\udc80": tone}), ValueError, "is not UTF-8 text"),
            (lambda: sb.patterns({1: tone}), TypeError, "a name must be a text, not 1"),
            (lambda: sb.patterns({"a": tone}, names=["b"]), TypeError, "give no names"),
        ]
        for call, exception, text in cases:
            with self.subTest(text):
                with self.assertRaises(exception) as caught:
                    call()
                self.assertIn(text, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
