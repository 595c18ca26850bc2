"""The sound analysis from Python: arrays of one and of several channels,
with levels worked out by hand; a WAV file against the same samples in an
array; the refusals and warnings; and the interpreter's lock released
while the analysis runs."""

import math
import os
import struct
import sys
import threading
import time
import unittest
import warnings
import wave

import numpy as np

import sonabrik as sb
from support import TempDirCase, interrupted_call

HAS_SOUND = sb._core.has_sound_analysis


def on_bin(amplitude, frames=32768 * 2):
    """1005 Hz at 32768 Hz: bin 1005 of a 32768-point frame (1 Hz bins at
    the resolution 1 Hz), all its power in the slice from 1000 to 1010 Hz."""
    t = np.arange(frames) / 32768.0
    return amplitude * np.sin(2 * np.pi * 1005.0 * t)


@unittest.skipUnless(HAS_SOUND, "built without the sound analysis")
class Arrays(unittest.TestCase):
    def test_one_channel_full_scale_and_rms(self):
        x = on_bin(0.5)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", sb.SonabrikWarning)  # 32768 Hz is below 36 kHz
            (fs,) = sb.sound_components(x, 32768, full_scale_level_db=100, resolution_hz=1)
            (rms,) = sb.sound_components(x, 32768, rms_level_db=60, resolution_hz=1)
        # Peak 0.5 of a 100 dB full-scale sinusoid: 100 + 20 log10(0.5) dB.
        np.testing.assert_allclose(fs[0], [1005.0], atol=1e-9)
        np.testing.assert_allclose(fs[1], [100 + 20 * math.log10(0.5)], atol=1e-9)
        np.testing.assert_allclose(rms[1], [60.0], atol=1e-9)
        self.assertFalse(fs[0].flags.writeable)

    def test_columns_are_channels(self):
        x = np.column_stack([on_bin(0.5), on_bin(0.05)])
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", sb.SonabrikWarning)
            a, b = sb.sound_components(x, 32768, full_scale_level_db=100, resolution_hz=1)
            (second,) = sb.sound_components(x, 32768, full_scale_level_db=100, channel=2,
                                            resolution_hz=1)
        # The second column is 20 dB below the first.
        self.assertAlmostEqual(a[1][0] - b[1][0], 20.0, places=9)
        np.testing.assert_array_equal(second[1], b[1])

    def test_the_pattern_of_a_sine_is_that_of_its_tone(self):
        t = np.arange(48000 * 3) / 48000.0
        x = 0.1 * np.sin(2 * np.pi * 1234.5 * t)
        (ear,) = sb.sound_components(x, 48000, rms_level_db=60)
        p = sb.pattern(*ear)
        tone = sb.pattern([1234.5], [60.0])
        near = tone.level_db >= tone.level_db.max() - 60
        self.assertLess(np.max(np.abs(p.level_db - tone.level_db)[near]), 0.05)

    def test_refusals(self):
        x = on_bin(0.5)
        cases = [
            (dict(), ValueError, "state the samples' level"),
            (dict(rms_level_db=60, full_scale_level_db=90), ValueError, "one of them"),
            (dict(rms_level_db=60, channel=0), ValueError, "counted from 1"),
            (dict(rms_level_db=60, channel=2), ValueError, "channel 2 asked for"),
            (dict(rms_level_db=60, duration_s=0.005), ValueError,
             "shorter than the shortest analysed, 256 samples"),
            (dict(rms_level_db=60, rms_channels="left"), ValueError, "rms_channels 'left'"),
            (dict(rms_level_db=60, rms_band="all"), ValueError, "rms_band 'all'"),
            (dict(rms_level_db="60"), TypeError, "rms_level_db must be a number"),
        ]
        for kwargs, error, text in cases:
            with self.subTest(kwargs=kwargs), warnings.catch_warnings():
                warnings.simplefilter("ignore", sb.SonabrikWarning)
                with self.assertRaises(error) as caught:
                    sb.sound_components(x, 32768, **kwargs)
                self.assertIn(text, str(caught.exception))
        with self.assertRaisesRegex(ValueError, "silent"):
            sb.sound_components(np.zeros(48000 * 2), 48000, rms_level_db=60)
        with self.assertRaisesRegex(ValueError, "not a finite number"):
            y = on_bin(0.5)
            y[100] = np.inf
            sb.sound_components(y, 48000, rms_level_db=60)
        with self.assertRaisesRegex(ValueError, "shape"):
            sb.sound_components(np.zeros((2, 2, 2)), 48000, rms_level_db=60)

    def test_a_silent_channel_keeps_its_place(self):
        # Left silent, right a tone at its stated RMS level: the list
        # still has the right channel second, and the left's place holds
        # None, with a warning naming it.
        x = np.column_stack([np.zeros(32768 * 2), on_bin(0.5)])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got = sb.sound_components(x, 32768, rms_level_db=60)
        self.assertEqual(len(got), 2)
        self.assertIsNone(got[0])
        f, l = got[1]
        self.assertEqual(len(f), 1)
        self.assertAlmostEqual(l[0], 60.0, places=9)
        texts = [str(w.message) for w in caught if issubclass(w.category, sb.SonabrikWarning)]
        self.assertTrue(any("channel 1" in t and "silent" in t for t in texts), texts)
        # One channel asked for: one place.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", sb.SonabrikWarning)
            (only,) = sb.sound_components(x, 32768, rms_level_db=60, channel=2)
        self.assertEqual(only[1][0], l[0])

    def test_warnings(self):
        x = on_bin(0.5)
        x[10] = 1.0
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            sb.sound_components(x, 32768, rms_level_db=60)
        texts = [str(w.message) for w in caught if issubclass(w.category, sb.SonabrikWarning)]
        self.assertEqual(len(texts), 2, texts)
        self.assertIn("below 36 kHz", texts[0])
        self.assertIn("channel 1: 1 sample at full scale", texts[1])

    def test_the_lock_is_released(self):
        # While one thread analyses a minute of samples, this one wakes from
        # short sleeps, which it can only do holding the lock.  The switch
        # interval is made long, so that the analysing thread gives the lock
        # up only where it releases it: steps inside the analysis's time
        # happen only when the lock is released for the analysis.
        x = np.sin(np.arange(48000 * 60) * 0.1) * 0.1
        span = {}

        def work():
            span["start"] = time.perf_counter()
            # Ten times: on many threads one analysis takes some 15 ms.
            for _ in range(10):
                sb.sound_components(x, 48000, rms_level_db=60)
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


@unittest.skipUnless(HAS_SOUND, "built without the sound analysis")
class Files(TempDirCase):
    def test_a_wav_file_is_its_samples(self):
        # 16-bit samples n read back as n / 32768.
        x = np.column_stack([on_bin(0.3, 48000 * 2), on_bin(0.1, 48000 * 2)])
        ints = np.round(x * 32768).astype("<i2")
        path = os.path.join(self.tmp, "two.wav")
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(48000)
            w.writeframes(ints.tobytes())
        from_file = sb.read_sound(path, rms_level_db=65)
        from_array = sb.sound_components(ints / 32768.0, 48000, rms_level_db=65)
        self.assertEqual(len(from_file), 2)
        for a, b in zip(from_file, from_array):
            np.testing.assert_array_equal(a[0], b[0])
            np.testing.assert_array_equal(a[1], b[1])
        (one,) = sb.read_sound(path, rms_level_db=65, channel=2, start_s=0.5, duration_s=1.0)
        self.assertEqual(len(one[0]) > 0, True)

    def test_start_and_channel_pick_the_samples(self):
        # Channel 1 holds 500 Hz for 1 s, then 3000 Hz for 1 s; channel 2
        # holds 1500 Hz at a tenth of the amplitude throughout.  Whatever is
        # chosen, the strongest component is the tone of the samples chosen
        # and nothing of the others lies within 60 dB of it.
        rate = 48000
        t = np.arange(rate) / rate
        first = np.concatenate([0.3 * np.sin(2 * np.pi * 500 * t),
                                0.3 * np.sin(2 * np.pi * 3000 * t)])
        second = 0.03 * np.sin(2 * np.pi * 1500 * np.arange(2 * rate) / rate)
        ints = np.round(np.column_stack([first, second]) * 32767).astype("<i2")
        path = os.path.join(self.tmp, "picks.wav")
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(ints.tobytes())
        cases = [
            (dict(channel=1, start_s=0.0, duration_s=1.0), 500.0, (1500.0, 3000.0)),
            (dict(channel=1, start_s=1.0, duration_s=1.0), 3000.0, (500.0, 1500.0)),
            (dict(channel=1, start_s=1.25), 3000.0, (500.0, 1500.0)),
            (dict(channel=2, start_s=0.5, duration_s=1.0), 1500.0, (500.0, 3000.0)),
        ]
        for kwargs, tone, absent in cases:
            with self.subTest(**kwargs):
                (ear,) = sb.read_sound(path, full_scale_level_db=100, **kwargs)
                f, l = ear
                strongest = f[np.argmax(l)]
                self.assertAlmostEqual(strongest, tone, delta=1.0)
                for other in absent:
                    near = np.abs(f - other) < 20
                    self.assertFalse(np.any(l[near] > l.max() - 60),
                                     f"{other} Hz within 60 dB of the peak")
        # Every channel, in order: the louder one first.
        a, b = sb.read_sound(path, full_scale_level_db=100, start_s=0.5, duration_s=0.25)
        self.assertAlmostEqual(a[0][np.argmax(a[1])], 500.0, delta=1.0)
        self.assertAlmostEqual(b[0][np.argmax(b[1])], 1500.0, delta=1.0)

    def test_file_refusals(self):
        with self.assertRaisesRegex(OSError, "cannot open the sound file"):
            sb.read_sound(os.path.join(self.tmp, "missing.wav"), rms_level_db=60)
        path = os.path.join(self.tmp, "text.wav")
        with open(path, "w") as f:
            f.write("not a sound\n")
        with self.assertRaisesRegex(OSError, "cannot decode the sound file"):
            sb.read_sound(path, full_scale_level_db=90)


def wav_bytes(rate, tag=b"RIFF", channels=1):
    """A 16-bit PCM WAV file of 1000 frames of silence whose header states
    rate: RIFF (little-endian), RIFX (big-endian) or RF64 (its ds64 chunk
    before "fmt "), laid out by hand."""
    order = ">" if tag == b"RIFX" else "<"
    data = b"\0\0" * 1000 * channels
    fmt = struct.pack(order + "HHIIHH", 1, channels, rate, (rate * 2 * channels) & 0xFFFFFFFF,
                      2 * channels, 16)
    ds64 = struct.pack("<QQQI", 0, len(data), 1000, 0) if tag == b"RF64" else b""
    body = (b"WAVE" + (b"ds64" + struct.pack("<I", len(ds64)) + ds64 if ds64 else b"")
            + b"fmt " + struct.pack(order + "I", len(fmt)) + fmt
            + b"data" + struct.pack(order + "I", len(data)) + data)
    return tag + struct.pack(order + "I", 0xFFFFFFFF if ds64 else len(body)) + body


def au_bytes(rate):
    """An AU file (big-endian header of six words) of 1000 16-bit samples."""
    return b".snd" + struct.pack(">IIIII", 24, 2000, 3, rate, 1) + b"\0\0" * 1000


@unittest.skipUnless(HAS_SOUND, "built without the sound analysis")
class CtrlC(TempDirCase):
    def test_ctrl_c_stops_the_analysis_of_a_long_file(self):
        # Two gigabytes of 16-bit silence at 48 kHz (a sparse file: its
        # blocks cost no disk), over six hours of sound; the time a tenth of
        # it takes tells how long the whole would.  An interrupt a fifth of
        # a second in ends the analysis between two blocks.
        data_bytes = 1 << 31
        path = os.path.join(self.tmp, "long.wav")
        with open(path, "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt "
                    + struct.pack("<IHHIIHH", 16, 1, 1, 48000, 96000, 2, 16)
                    + b"data" + struct.pack("<I", data_bytes))
            f.truncate(44 + data_bytes)
        hours = data_bytes / 2 / 48000 / 3600
        start = time.perf_counter()
        with self.assertRaisesRegex(ValueError, "is silent"):
            sb.read_sound(path, full_scale_level_db=90, duration_s=hours * 360)
        whole = (time.perf_counter() - start) * 10
        self.assertGreater(whole, 2.0)
        taken = interrupted_call(self, lambda: sb.read_sound(path, full_scale_level_db=90))
        self.assertLess(taken, min(1.5, whole / 2), f"the whole file: about {whole:.1f} s")
        # The interpreter goes on, and the next call analyses.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", sb.SonabrikWarning)  # 32768 Hz is below 36 kHz
            (ear,) = sb.sound_components(on_bin(0.5), 32768, full_scale_level_db=100,
                                         resolution_hz=1)
        self.assertEqual(len(ear[0]), 1)


@unittest.skipUnless(HAS_SOUND, "built without the sound analysis")
class FileHeaders(TempDirCase):
    def test_a_nul_in_the_path_is_refused_as_the_other_paths_are(self):
        # The file before the NUL exists: the system would read it.
        path = os.path.join(self.tmp, "good16.wav")
        with open(path, "wb") as f:
            f.write(wav_bytes(48000))
        for given in (path + "\0junk", os.fsencode(path) + b"\0"):
            with self.subTest(given=given):
                with self.assertRaises(ValueError) as caught:
                    sb.read_sound(given, rms_level_db=60)
                self.assertEqual(str(caught.exception),
                                 "read_sound: embedded null byte in the path")
        with self.assertRaises(ValueError) as eardrum:
            sb.read_eardrum(path + "\0junk")
        self.assertEqual(str(eardrum.exception), "read_eardrum: embedded null byte in the path")

    def test_a_rate_libsndfile_cannot_read_is_named(self):
        # libsndfile reads rates of 1 to 2^31 - 1 Hz; the header states a
        # 32-bit rate.
        cases = [
            ("RIFF at 0 Hz", wav_bytes(0), 0),
            ("RIFF at 2^31 Hz", wav_bytes(2**31), 2**31),
            ("RIFF at 2^32 - 1 Hz", wav_bytes(2**32 - 1), 2**32 - 1),
            ("RIFX at 0 Hz", wav_bytes(0, b"RIFX"), 0),
            ("RF64 at 2^31 Hz", wav_bytes(2**31, b"RF64"), 2**31),
            ("AU at 0 Hz", au_bytes(0), 0),
            # A rate it reads, in a header it refuses for another reason:
            # its own reason.
            ("no channel at 48000 Hz", wav_bytes(48000, channels=0), None),
        ]
        for what, data, rate in cases:
            with self.subTest(what):
                path = os.path.join(self.tmp, "rate.wav")
                with open(path, "wb") as f:
                    f.write(data)
                with self.assertRaises(OSError) as caught:
                    sb.read_sound(path, full_scale_level_db=90)
                message = str(caught.exception)
                start = f"{path}: cannot decode the sound file: "
                self.assertTrue(message.startswith(start), message)
                if rate is None:
                    self.assertNotIn("sample rate", message)
                    self.assertGreater(len(message), len(start))
                else:
                    self.assertEqual(message[len(start):],
                                     f"its sample rate of {rate} Hz is not one libsndfile can "
                                     "read (1 to 2147483647 Hz)")


if __name__ == "__main__":
    unittest.main()
