"""Excitation over time from Python: each frame of a file against the
long-term analysis of that frame's samples alone, bit for bit; a file
against sonabrik-pattern --over-time's long table and heat map; the file
against its samples in an array; a steady tone against its tone's
pattern; silent frames; the long data frame; the heat map; the refusals
with the library's messages; and the interpreter's lock released and
Ctrl-C heard while the frames are computed."""

import _thread
import os
import subprocess
import sys
import threading
import time
import unittest
import warnings
import wave
import xml.etree.ElementTree as ET

import numpy as np

import sonabrik as sb
from support import TempDirCase, bits, pattern_command

HAS_SOUND = sb._core.has_sound_analysis
RATE = 48000


def write_wav(path, ints):
    """16-bit samples (frames x channels) as a WAV file."""
    with wave.open(path, "wb") as w:
        w.setnchannels(ints.shape[1])
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(np.ascontiguousarray(ints, dtype="<i2").tobytes())


def tone(hz, seconds, amplitude=0.1):
    return amplitude * np.sin(2 * np.pi * hz * np.arange(round(seconds * RATE)) / RATE)


@unittest.skipUnless(HAS_SOUND, "built without the sound analysis")
class Frames(TempDirCase):
    def two_channels(self):
        """A file of two channels: 300 Hz in the first; in the second two
        tones, a glide and, from 0.2 s, a burst of 5 kHz; as 16-bit samples
        and the numbers the file stands for (n / 32768)."""
        s = np.arange(20000) / RATE
        first = 0.1 * np.sin(2 * np.pi * 300 * s)
        second = (0.2 * np.sin(2 * np.pi * 1234.5 * s) +
                  0.05 * np.sin(2 * np.pi * 7000 * s * (1 + s)) +
                  np.where(s >= 0.2, 0.1 * np.sin(2 * np.pi * 5000 * s), 0.0))
        ints = np.round(np.column_stack([first, second]) * 32767).astype("<i2")
        path = os.path.join(self.tmp, "two.wav")
        write_wav(path, ints)
        return path, ints / 32768.0

    def test_a_frame_is_the_long_term_analysis_of_its_samples(self):
        # Channel 2 from 0.05 s (sample 2400), frames of 1024 samples 300
        # apart: (17600 - 1024) // 300 + 1 = 56 frames.  At a full-scale
        # level each frame's pattern is that of its own samples analysed
        # alone, bit for bit.
        path, x = self.two_channels()
        e = sb.excitation_over_time(path, full_scale_level_db=88, channel=2, start_s=0.05,
                                    frame_s=1024 / RATE, hop_s=300 / RATE, field="diffuse")
        self.assertEqual((len(e), e.frame_length, e.hop, e.channel, e.channels),
                         (56, 1024, 300, 2, 2))
        self.assertEqual(e.level_db.shape, (56, 372))
        self.assertIsNone(e.rms_level_db)
        np.testing.assert_allclose(e.time_s, (2400 + 300 * np.arange(56) + 512) / RATE,
                                   rtol=0, atol=1e-12)
        for k in (0, 7, 20, 55):
            with self.subTest(frame=k):
                first = 2400 + 300 * k
                (ear,) = sb.sound_components(x[first:first + 1024, 1], RATE,
                                             full_scale_level_db=88)
                p = sb.pattern(*ear, field="diffuse")
                self.assertTrue(np.array_equal(bits(e.level_db[k]), bits(p.level_db)))
        self.assertTrue(np.array_equal(bits(e.erb_number), bits(p.erb_number)))
        self.assertTrue(np.array_equal(bits(e.frequency_hz), bits(p.frequency_hz)))

    def test_a_file_is_its_samples(self):
        path, x = self.two_channels()
        for kwargs in (dict(rms_level_db=65, channel=2, rms_band="analysed"),
                       dict(full_scale_level_db=90, channel=1, hop_s=0.003, jobs=3)):
            with self.subTest(**kwargs):
                a = sb.excitation_over_time(path, **kwargs)
                b = sb.excitation_over_time(x, RATE, **kwargs)
                for name in ("level_db", "time_s"):
                    self.assertTrue(np.array_equal(bits(getattr(a, name)),
                                                   bits(getattr(b, name))), name)
                self.assertTrue(np.array_equal(a.silent, b.silent))
                self.assertEqual((a.rms_level_db, a.band_level_db),
                                 (b.rms_level_db, b.band_level_db))
        self.assertAlmostEqual(a.frame_s, 2048 / RATE)
        self.assertAlmostEqual(a.hop_s, 144 / RATE)

    def test_a_steady_tone_is_its_tone_in_every_inner_frame(self):
        e = sb.excitation_over_time(tone(1000, 0.5), RATE, rms_level_db=70)
        self.assertEqual(len(e), (24000 - 2048) // 480 + 1)
        self.assertAlmostEqual(e.rms_level_db, 70.0, places=9)
        p = sb.pattern([1000.0], [70.0])
        near = p.level_db >= p.level_db.max() - 40
        for k in range(1, len(e) - 1):
            worst = np.max(np.abs(e.level_db[k][near] - p.level_db[near]))
            self.assertLessEqual(worst, 0.1, f"frame {k}")

    def test_frames_wholly_in_silence_are_silent(self):
        # 9600 samples of silence, then a tone: frames 0 to 15 lie wholly
        # in the silence (15 * 480 + 2048 = 9248 <= 9600), frame 16 reaches
        # the tone.
        x = np.concatenate([np.zeros(9600), tone(2000, 0.3)])
        e = sb.excitation_over_time(x, RATE, full_scale_level_db=100)
        self.assertEqual(e.silent.dtype, np.bool_)
        self.assertTrue(e.silent[:16].all() and not e.silent[16:].any())
        self.assertTrue(np.all(e.level_db[:16] == -100.0))
        self.assertFalse(e.level_db.flags.writeable or e.silent.flags.writeable)

    def test_the_long_data_frame(self):
        e = sb.excitation_over_time(tone(500, 0.2), RATE, rms_level_db=60, field="diffuse")
        df = e.to_dataframe()
        self.assertEqual(list(df.columns), ["time_s", "frequency_hz", "erb_number", "level_db"])
        self.assertEqual(df.shape, (len(e) * 372, 4))
        rows = df.to_numpy().reshape(len(e), 372, 4)
        self.assertTrue(np.array_equal(rows[:, :, 0], np.repeat(e.time_s[:, None], 372, axis=1)))
        self.assertTrue(np.array_equal(rows[:, :, 1], np.tile(e.frequency_hz, (len(e), 1))))
        self.assertTrue(np.array_equal(rows[:, :, 2], np.tile(e.erb_number, (len(e), 1))))
        self.assertTrue(np.array_equal(rows[:, :, 3], e.level_db))
        # The ERB numbers as the command's tables write them: the grid's decimals.
        self.assertEqual(df["erb_number"].iloc[1], 1.9)
        self.assertEqual(df.attrs["field"], "diffuse")

    def test_the_heat_map(self):
        e = sb.excitation_over_time(tone(500, 0.2), RATE, rms_level_db=60)
        svg = e.to_svg(title="a <tone>")
        self.assertTrue(svg.startswith("<?xml") and svg.rstrip().endswith("</svg>"))
        for text in ("a &lt;tone&gt;", "Time (s)", "ERB number", "Excitation level (dB)"):
            self.assertIn(text, svg)
        self.assertIn("Frequency (Hz)", e.to_svg(axis="log"))
        png = e.to_png(dpi=48)
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        # 800 x 500 at 96 dpi: half of each at 48.
        self.assertEqual(int.from_bytes(png[16:20], "big"), 400)
        self.assertEqual(e._repr_png_()[:8], b"\x89PNG\r\n\x1a\n")
        path = os.path.join(self.tmp, "heat.svg")
        self.assertIsNone(e.to_svg(path, title="a <tone>"))
        with open(path, encoding="utf-8") as f:
            self.assertEqual(f.read(), svg)
        with self.assertRaisesRegex(TypeError, "axis"):
            e.to_svg(axis=3)

    def test_a_channel_chosen_among_several_is_warned_about(self):
        x = np.column_stack([tone(1000, 0.2), tone(2000, 0.2)])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            e = sb.excitation_over_time(x, RATE, rms_level_db=60)
        texts = [str(w.message) for w in caught if issubclass(w.category, sb.SonabrikWarning)]
        self.assertEqual(len(texts), 1, texts)
        self.assertIn("2 channels", texts[0])
        self.assertEqual(e.warnings, tuple(texts))
        self.assertEqual(e.channel, 1)


def command(*args):
    """What sonabrik-pattern writes to its output for args."""
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    run = subprocess.run([pattern_command(), *args], capture_output=True, check=False, env=env)
    if run.returncode != 0:
        raise AssertionError(f"sonabrik-pattern {' '.join(args)}: status {run.returncode}: "
                             f"{run.stderr.decode(errors='replace')}")
    return run.stdout


@unittest.skipUnless(HAS_SOUND, "built without the sound analysis")
class Command(unittest.TestCase):
    def vowel(self):
        source = os.environ.get("SONABRIK_SOURCE_DIR")
        if not source:
            raise unittest.SkipTest("SONABRIK_SOURCE_DIR is not set (CTest sets it)")
        return os.path.join(source, "examples", "sound", "vowel.wav")

    def test_the_long_table_is_the_commands(self):
        # Every number of the command's long table read back (float() gives
        # the double written) against the data frame's, bit for bit.
        vowel = self.vowel()
        data = command("--sound", vowel, "--rms-level", "65", "--over-time", "--frame", "0.02",
                       "--hop", "0.015", "--start", "0.1", "--field", "diffuse", "--format",
                       "csv")
        lines = data.decode("ascii").split("\n")
        self.assertEqual(lines[0], "time_s,frequency_hz,erb_number,level_db")
        table = np.array([[float(v) for v in line.split(",")] for line in lines[1:-1]])
        e = sb.excitation_over_time(vowel, rms_level_db=65, frame_s=0.02, hop_s=0.015,
                                    start_s=0.1, field="diffuse")
        df = e.to_dataframe()
        self.assertEqual(table.shape, df.shape)
        for k, name in enumerate(df.columns):
            self.assertTrue(np.array_equal(bits(table[:, k]), bits(df[name].to_numpy())), name)

    def test_the_heat_map_is_the_commands(self):
        vowel = self.vowel()
        for axis in ("erb", "log"):
            with self.subTest(axis=axis):
                svg = command("--sound", vowel, "--full-scale-level", "90", "--over-time",
                              "--hop", "0.02", "--axis", axis, "--title", "vowel & time",
                              "--format", "svg")
                e = sb.excitation_over_time(vowel, full_scale_level_db=90, hop_s=0.02)
                self.assertEqual(e.to_svg(axis=axis, title="vowel & time").encode("utf-8"), svg)

    def test_every_picture_option_is_the_commands(self):
        # The command's picture options of --over-time under the same names,
        # in each format: the same bytes.
        vowel = self.vowel()
        e = sb.excitation_over_time(vowel, full_scale_level_db=90, hop_s=0.02)
        cases = [
            ({"level_range": (20, 80)}, ["--level-range", "20:80"]),
            ({"axis": "lin", "frequency_range": "100:4000"},
             ["--axis", "lin", "--frequency-range", "100:4000"]),
            ({"erb_range": (5, None), "time_range": (0.1, 0.35)},
             ["--erb-range", "5:", "--time-range", "0.1:0.35"]),
            ({"axis": "log", "erb_range": (3.5, 30), "width": 960, "height": 360,
              "title": "Vowel"},
             ["--axis", "log", "--erb-range", "3.5:30", "--width", "960", "--height", "360",
              "--title", "Vowel"]),
        ]
        try:
            e.to_pdf()
            formats = ("svg", "png", "pdf")
        except ValueError as error:
            if "left out of this build" not in str(error):
                raise
            formats = ("svg",)
        for options, arguments in cases:
            for fmt in formats:
                with self.subTest(arguments=arguments, format=fmt):
                    want = command("--sound", vowel, "--full-scale-level", "90", "--over-time",
                                   "--hop", "0.02", *arguments, "--format", fmt)
                    got = getattr(e, f"to_{fmt}")(**options)
                    got = got.encode("utf-8") if fmt == "svg" else got
                    self.assertTrue(got == want, f"{len(got)} bytes against {len(want)}")

    def test_the_axis_titles(self):
        # Not among the command's options: the library writes each as its
        # element's text, in place of the one it chooses.
        e = sb.excitation_over_time(tone(500, 0.2), RATE, rms_level_db=60)
        texts = [t.text for t in ET.fromstring(e.to_svg(
            x_label="Seconds", y_label="Place", level_label="Level, dB")).iter()]
        for given, chosen in (("Seconds", "Time (s)"), ("Place", "ERB number"),
                              ("Level, dB", "Excitation level (dB)")):
            self.assertIn(given, texts)
            self.assertNotIn(chosen, texts)


@unittest.skipUnless(HAS_SOUND, "built without the sound analysis")
class Refusals(TempDirCase):
    def test_the_library_messages(self):
        x = tone(1000, 1.0, 0.5)
        cases = [
            (dict(frame_s=0.0), "the samples: the frame length 0 s is not a time above 0"),
            (dict(hop_s=-1.0), "the samples: the hop -1 s is not a time above 0"),
            (dict(frame_s=0.001, hop_s=0.0005),
             "the samples: a frame of 0.001 s at 48000 Hz is shorter than the shortest "
             "analysed, 256 samples (0.00533333 s)"),
            (dict(hop_s=0.05),
             "the samples: a hop of 0.05 s (2400 samples) is longer than the frame, 2048 "
             "samples (0.0426667 s): the samples between the frames would not be analysed"),
            (dict(hop_s=1e-6), "the samples: a hop of 1e-06 s at 48000 Hz is less than one sample"),
            (dict(duration_s=2000 / RATE),
             "the samples: the stretch of 0.0416667 s (2000 samples) is shorter than one "
             "frame, 2048 samples (0.0426667 s)"),
            (dict(eardrum=([100, 1000, 5000], [0, 1, 2])),
             "an eardrum correction is used only with headphones"),
        ]
        for kwargs, message in cases:
            with self.subTest(**{k: str(v) for k, v in kwargs.items()}):
                with self.assertRaises(ValueError) as caught:
                    sb.excitation_over_time(x, RATE, rms_level_db=60, **kwargs)
                self.assertEqual(str(caught.exception), message)

    def test_other_refusals(self):
        x = tone(1000, 0.5)
        missing = os.path.join(self.tmp, "missing.wav")
        cases = [
            ((x, RATE), dict(), ValueError, "state the sound's level"),
            ((x, RATE), dict(rms_level_db=60, full_scale_level_db=90), ValueError, "one of them"),
            ((x,), dict(rms_level_db=60), TypeError, "sample_rate_hz"),
            ((missing, RATE), dict(rms_level_db=60), TypeError, "states its own rate"),
            ((missing,), dict(rms_level_db=60), OSError, "cannot open the sound file"),
            (("a\0b.wav",), dict(rms_level_db=60), ValueError, "null byte"),
            ((x, RATE), dict(rms_level_db="60"), TypeError, "rms_level_db must be a number"),
            ((x, RATE), dict(rms_level_db=60, channel=0), ValueError, "counted from 1"),
            ((x, RATE), dict(rms_level_db=60, channel=2), ValueError, "channel 2"),
            ((x, RATE), dict(rms_level_db=60, rms_band="all"), ValueError, "rms_band 'all'"),
            ((x, RATE), dict(rms_level_db=60, field="outer"), ValueError, "sound field 'outer'"),
            ((x, RATE), dict(rms_level_db=60, jobs=0), ValueError, "jobs must be 1 to 1024"),
            ((np.zeros(48000), RATE), dict(rms_level_db=60), ValueError, "silent"),
            ((np.zeros((2, 2, 2)), RATE), dict(rms_level_db=60), ValueError, "shape"),
            ((["a", "b"], RATE), dict(rms_level_db=60), TypeError, "real numbers"),
        ]
        for args, kwargs, error, text in cases:
            with self.subTest(args=len(args), **{k: str(v) for k, v in kwargs.items()}):
                with self.assertRaises(error) as caught:
                    sb.excitation_over_time(*args, **kwargs)
                self.assertIn(text, str(caught.exception))


@unittest.skipUnless(HAS_SOUND, "built without the sound analysis")
class Threads(unittest.TestCase):
    def test_the_lock_is_released(self):
        # While one thread computes the frames, this one wakes from short
        # sleeps, which it can only do holding the lock; with a long switch
        # interval the computing thread gives the lock up only where it
        # releases it.
        x = np.random.default_rng(2).standard_normal(48000 * 6) * 0.1
        span = {}

        def work():
            span["start"] = time.perf_counter()
            sb.excitation_over_time(x, RATE, full_scale_level_db=90, jobs=1)
            span["end"] = time.perf_counter()

        steps = []
        interval = sys.getswitchinterval()
        sys.setswitchinterval(5.0)
        try:
            t = threading.Thread(target=work)
            t.start()
            while t.is_alive():
                time.sleep(0.001)
                steps.append(time.perf_counter())
            t.join()
        finally:
            sys.setswitchinterval(interval)
        inside = [s for s in steps if span["start"] < s < span["end"]]
        self.assertGreater(len(inside), 10, f"{span['end'] - span['start']:.3f} s")

    def test_ctrl_c_stops_the_frames(self):
        # Long frames of noise on one thread: the time a frame takes, from a
        # short run, tells how long the long one would; an interrupt a
        # fifth of a second in must end it long before.
        rng = np.random.default_rng(3)
        settings = dict(full_scale_level_db=90, frame_s=1.3, hop_s=0.01, jobs=1)
        start = time.perf_counter()
        short = sb.excitation_over_time(rng.standard_normal(48000 * 3) * 0.1, RATE, **settings)
        per_frame = (time.perf_counter() - start) / len(short)
        x = rng.standard_normal(48000 * 40) * 0.1
        whole = per_frame * ((len(x) - 65536) // 480 + 1)
        self.assertGreater(whole, 2.0)
        timer = threading.Timer(0.2, _thread.interrupt_main)
        start = time.perf_counter()
        timer.start()
        try:
            with self.assertRaises(KeyboardInterrupt):
                sb.excitation_over_time(x, RATE, **settings)
                time.sleep(1.0)  # where a late interrupt would land
        finally:
            timer.cancel()
        taken = time.perf_counter() - start
        self.assertLess(taken, min(1.5, whole / 2), f"the whole run: about {whole:.1f} s")
        # The interpreter goes on, and the next call computes.
        e = sb.excitation_over_time(tone(1000, 0.1), RATE, rms_level_db=60)
        self.assertFalse(e.silent.any())


if __name__ == "__main__":
    unittest.main()
