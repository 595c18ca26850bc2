"""Excitation over time: a sound's patterns frame by frame, from a sound
file or from samples, as the library computes them (docs/sound.md), and
their heat map.

>>> import numpy as np, sonabrik
>>> t = np.arange(48000) / 48000
>>> e = sonabrik.excitation_over_time(0.1 * np.sin(2 * np.pi * 1000 * t), 48000,
...                                   rms_level_db=70)
>>> e.level_db.shape
(96, 372)
"""

import numbers as _numbers_abc
import os as _os
import warnings as _warnings

import numpy as _np

from . import _core  # type: ignore[attr-defined]
from ._common import AXES, FIELDS, PATTERN_POINTS, SonabrikWarning, _read_only, _text
from ._compute import _eardrum_table, _usable_cpus
from ._output import _dpi, _option_text, _range_text, _write

__all__ = ["ExcitationOverTime", "excitation_over_time"]

_RMS_BANDS = ("whole", "analysed")


def _number(value, name):
    if isinstance(value, bool) or not isinstance(value, _numbers_abc.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    return float(value)


def _calibration(rms_level_db, full_scale_level_db):
    if (rms_level_db is None) == (full_scale_level_db is None):
        raise ValueError("state the sound's level: give rms_level_db (the RMS level of the "
                         "analysed stretch, dB SPL) or full_scale_level_db (the level of a "
                         "full-scale sinusoid, dB SPL), one of them")
    if rms_level_db is not None:
        return "rms", _number(rms_level_db, "rms_level_db")
    return "full_scale", _number(full_scale_level_db, "full_scale_level_db")


def _channel(channel):
    if channel is None:
        return None
    if isinstance(channel, bool) or not isinstance(channel, _numbers_abc.Integral):
        raise TypeError(f"channel must be an integer (from 1), not {type(channel).__name__}")
    channel = int(channel)
    if not 1 <= channel <= 2**31 - 1:
        raise ValueError(f"channel {channel}: channels are counted from 1")
    return channel


def _jobs(jobs):
    if jobs is None:
        return _usable_cpus()
    if not isinstance(jobs, _numbers_abc.Integral) or isinstance(jobs, bool):
        raise TypeError(f"jobs must be a whole number, not {jobs!r}")
    if not 1 <= jobs <= 1024:
        raise ValueError(f"jobs must be 1 to 1024, not {jobs}")
    return int(jobs)


def _samples(samples):
    """samples as a C-ordered float64 array of frames x channels."""
    a = _np.asarray(samples)
    if a.dtype.kind not in "iuf":
        raise TypeError(f"samples must be real numbers, not {a.dtype}")
    if a.ndim == 1:
        a = a.reshape(-1, 1)
    if a.ndim != 2:
        raise ValueError(f"samples must be 1-D, or 2-D with one column per channel, "
                         f"not of shape {a.shape}")
    if a.shape[1] == 0:
        raise ValueError("samples: no channel (a 2-D array with no column)")
    return _np.ascontiguousarray(a, dtype=_np.float64)


def excitation_over_time(source, sample_rate_hz=None, *, rms_level_db=None,
                         full_scale_level_db=None, channel=None, start_s=0.0, duration_s=None,
                         frame_s=_core.default_frame_s, hop_s=_core.default_hop_s,
                         rms_band="whole", field="free", eardrum=None, jobs=None):
    """The excitation pattern of a sound frame by frame.

    ``source`` is a sound file's path (WAV, FLAC, AIFF, Ogg and every
    other format libsndfile reads; read once, twice with an RMS level, and
    frame by frame) or samples with their ``sample_rate_hz``: 1-D (one
    channel) or 2-D with one column per channel (frames x channels), any
    real dtype.  One channel is analysed: ``channel`` (from 1), by default
    the first (with a warning when there are more).

    The stretch (``start_s``, ``duration_s`` in seconds; default: to the
    end) is cut into Hann-windowed frames of the power of two of samples
    nearest ``frame_s`` (at least 256 samples), each ``hop_s`` after the
    one before (in whole samples, at least one, at most the frame); the
    frames are those that lie wholly inside the stretch.  Shorter frames
    follow the sound more closely in time and resolve less in frequency.

    The level is always stated: ``rms_level_db``, the unweighted RMS level
    in dB SPL of the whole stretch (of all of it, or with
    ``rms_band="analysed"`` of its part from 20 to 18000 Hz; the channel's
    mean taken away), so that the frames keep the sound's own rise and
    fall; or ``full_scale_level_db``, the level of a full-scale sinusoid
    (peak 1.0; integer files are scaled so that full scale is 1.0).  With
    the full-scale level a frame's pattern is, bit for bit, that of
    :func:`pattern` on :func:`sound_components` of that frame's samples
    alone.  ``field`` and ``eardrum`` are those of :func:`pattern`.  A frame
    without power from 20 to 18000 Hz is silent: every point at -100 dB.

    The frames are computed on ``jobs`` threads (1 to 1024; default: one
    for each processor this process may use), the same numbers on any
    number, while other Python threads run; Ctrl-C stops them.  Returns an
    :class:`ExcitationOverTime`.  The sound's warnings (samples at full
    scale, a rate below 36 kHz, a channel chosen among several, power
    outside 20 to 18000 Hz) come as :class:`SonabrikWarning`.  A value the
    library refuses (a frame or hop that cannot work, a stretch shorter
    than a frame, samples that are not finite, an RMS level of silence) is
    a :class:`ValueError` with its message, something that is not numbers
    a :class:`TypeError`, a file that cannot be opened or decoded an
    :class:`OSError`.
    """
    kind, level = _calibration(rms_level_db, full_scale_level_db)
    field = _text(field, "field", FIELDS)
    if rms_band not in _RMS_BANDS:
        raise ValueError(f"rms_band {rms_band!r} is neither whole nor analysed")
    settings = (_channel(channel), _number(start_s, "start_s"),
                None if duration_s is None else _number(duration_s, "duration_s"),
                _number(frame_s, "frame_s"), _number(hop_s, "hop_s"), rms_band, field,
                *_eardrum_table(eardrum), _jobs(jobs))
    if isinstance(source, (str, bytes, _os.PathLike)):
        if sample_rate_hz is not None:
            raise TypeError("sample_rate_hz goes with samples; a sound file states its own rate")
        found = _core.over_time_file(_os.fsdecode(_os.fspath(source)), kind, level, *settings)
    else:
        if sample_rate_hz is None:
            raise TypeError("samples need their sample_rate_hz")
        found = _core.over_time_samples(_samples(source), _number(sample_rate_hz, "sample_rate_hz"),
                                        kind, level, *settings)
    grid, time_s, silent, level_db, frequency_hz, erb_number, warnings = found
    for line in warnings:
        _warnings.warn(line, SonabrikWarning, stacklevel=2)
    return ExcitationOverTime._of(grid, time_s, silent, level_db, frequency_hz, erb_number,
                                  tuple(warnings), field)


class ExcitationOverTime:
    """A sound's excitation patterns frame by frame, as
    :func:`excitation_over_time` computes them.

    Arrays (read-only, float64 unless said):

    - ``level_db``: the levels in dB, one row a frame, (frames, 372);
    - ``time_s``: each frame's centre in seconds from the start of the
      sound, (frames,);
    - ``silent``: True for a frame without power from 20 to 18000 Hz (its
      row at -100 dB), bool (frames,);
    - ``frequency_hz``, ``erb_number``: the 372 points every frame shares,
      ERB number 1.8 to 38.9 in steps of 0.1.

    The layout: ``frame_length`` and ``hop`` (samples), ``frame_s`` and
    ``hop_s`` (seconds), ``sample_rate_hz``, ``channels`` (of the sound),
    ``channel`` (the one analysed, from 1), ``start_s`` and ``duration_s``
    (the stretch, in whole samples), and with an RMS level
    ``rms_level_db`` and ``band_level_db``, the stretch's level and its
    level from 20 to 18000 Hz (None with a full-scale level).  Also
    ``field`` and ``warnings``, the sound's warning lines.  ``len(e)`` is the
    number of frames.  In a notebook it shows itself as a heat map.
    """

    __slots__ = ("_grid", "_time_s", "_silent", "_level_db", "_frequency_hz", "_erb_number",
                 "_warnings", "_field")

    @classmethod
    def _of(cls, grid, time_s, silent, level_db, frequency_hz, erb_number, warnings, field):
        e = cls.__new__(cls)
        e._grid = dict(grid)
        e._time_s = _read_only(time_s)
        e._silent = _read_only(silent)
        e._level_db = _read_only(level_db)
        e._frequency_hz = _read_only(frequency_hz)
        e._erb_number = _read_only(erb_number)
        e._warnings = warnings
        e._field = field
        return e

    @property
    def level_db(self):
        """The excitation levels in dB, one row a frame (read-only (frames, 372) array)."""
        return self._level_db

    @property
    def time_s(self):
        """Each frame's centre in seconds from the start of the sound (read-only array)."""
        return self._time_s

    @property
    def silent(self):
        """True for a silent frame, every point of it at -100 dB (read-only bool array)."""
        return self._silent

    @property
    def frequency_hz(self):
        """The frequency of each point in Hz, the same in every frame (read-only array of 372)."""
        return self._frequency_hz

    @property
    def erb_number(self):
        """The ERB number of each point, 1.8 to 38.9 (read-only array of 372)."""
        return self._erb_number

    @property
    def frame_length(self):
        """The samples of a frame: the power of two nearest the frame asked for."""
        return self._grid["frame_length"]

    @property
    def hop(self):
        """The samples from one frame's start to the next one's."""
        return self._grid["hop"]

    @property
    def frame_s(self):
        """The frame's length in seconds: frame_length over the sample rate."""
        return self._grid["frame_s"]

    @property
    def hop_s(self):
        """The hop in seconds: hop over the sample rate."""
        return self._grid["hop_s"]

    @property
    def sample_rate_hz(self):
        """The sound's sample rate in Hz."""
        return self._grid["sample_rate_hz"]

    @property
    def channels(self):
        """The number of channels of the sound."""
        return self._grid["channels"]

    @property
    def channel(self):
        """The channel analysed, counted from 1."""
        return self._grid["channel"]

    @property
    def start_s(self):
        """Where the analysed stretch starts, in seconds (a whole number of samples)."""
        return self._grid["start_s"]

    @property
    def duration_s(self):
        """How long the analysed stretch lasts, in seconds (a whole number of samples)."""
        return self._grid["duration_s"]

    @property
    def rms_level_db(self):
        """With an RMS level, the stretch's RMS level in dB SPL; None with a full-scale level."""
        return self._grid["rms_level_db"]

    @property
    def band_level_db(self):
        """With an RMS level, the stretch's level from 20 to 18000 Hz in dB SPL; else None."""
        return self._grid["band_level_db"]

    @property
    def field(self):
        """The sound field the patterns were computed for."""
        return self._field

    @property
    def warnings(self):
        """The sound's warning lines, as they were raised (a tuple of texts)."""
        return self._warnings

    def __len__(self):
        """The number of frames."""
        return len(self._time_s)

    def __repr__(self):
        return (f"<sonabrik.ExcitationOverTime: {len(self)} frames of {self.frame_length} "
                f"samples every {self.hop} at {self.sample_rate_hz:g} Hz ({self._field} field)>")

    def to_dataframe(self):
        """The frames as a pandas DataFrame in long form.

        One row a point of a frame, frames * 372 rows, frame after frame,
        with the columns ``time_s``, ``frequency_hz``, ``erb_number`` and
        ``level_db``: the long table of ``sonabrik-pattern --over-time``.
        ``attrs["field"]`` is the sound field.  pandas is imported only
        here, so the package works without it.
        """
        import pandas  # type: ignore[import]

        n = len(self)
        frame = pandas.DataFrame({
            "time_s": _np.repeat(self._time_s, PATTERN_POINTS),
            "frequency_hz": _np.tile(self._frequency_hz, n),
            "erb_number": _np.tile(self._erb_number, n),
            "level_db": self._level_db.reshape(-1).copy(),
        })
        frame.attrs["field"] = self._field
        return frame

    def _picture(self, fmt, path, dpi, axis, title, level_range, frequency_range, erb_range,
                 time_range, width, height, x_label, y_label, level_label):
        picture = _core.heatmap_picture(
            self._time_s, self._erb_number, self._frequency_hz, self._level_db, fmt, _dpi(dpi),
            _text(axis, "axis", AXES), _option_text(title, "title"),
            _range_text(level_range, "level_range"),
            _range_text(frequency_range, "frequency_range"), _range_text(erb_range, "erb_range"),
            _range_text(time_range, "time_range"), _number(width, "width"),
            _number(height, "height"), _option_text(x_label, "x_label"),
            _option_text(y_label, "y_label"), _option_text(level_label, "level_label"))
        return _write(path, picture)

    def to_svg(self, path=None, axis="erb", title=None, *, level_range=None,
               frequency_range=None, erb_range=None, time_range=None, width=800, height=500,
               x_label=None, y_label=None, level_label=None):
        """The frames as a heat map, an SVG document: time across, the ERB
        number (``axis="erb"``) or the frequency (``"lin"``, ``"log"``) up,
        each cell coloured by its level (dark low, light high) with a colour
        bar in dB beside it; ``title`` an optional title.  Byte for byte
        ``sonabrik-pattern --over-time --format svg`` of the same frames
        with the same options, which are its picture options under the
        same names:

        - ``level_range``: the levels the colours run over (dB);
          ``frequency_range`` (Hz) or ``erb_range`` (one of them): the
          vertical axis shown, on any axis; ``time_range``: the times (s);
          each a pair ``(lo, hi)`` (either end None) or the command's text
          ``"LO:HI"``;
        - ``width``, ``height``: the picture's size in pixels (default 800
          by 500; 320 to 10000 across, 240 to 10000 down);
        - ``x_label``, ``y_label``, ``level_label``: the titles of the time
          axis, the vertical axis and the colour bar, in place of ``"Time
          (s)"``, ``"ERB number"`` or ``"Frequency (Hz)"`` and ``"Excitation
          level (dB)"``.

        Written to ``path`` when given (None is returned), else returned as
        a string.
        """
        return self._picture("svg", path, None, axis, title, level_range, frequency_range,
                             erb_range, time_range, width, height, x_label, y_label, level_label)

    def to_png(self, path=None, axis="erb", title=None, dpi=96, *, level_range=None,
               frequency_range=None, erb_range=None, time_range=None, width=800, height=500,
               x_label=None, y_label=None, level_label=None):
        """The heat map of :meth:`to_svg` as a PNG image at ``dpi`` dots per
        inch (96: one image pixel a picture pixel; 10 to 2400), the options
        those of :meth:`to_svg`.  Written to ``path`` when given (None is
        returned), else returned as bytes.
        """
        return self._picture("png", path, dpi, axis, title, level_range, frequency_range,
                             erb_range, time_range, width, height, x_label, y_label, level_label)

    def to_pdf(self, path=None, axis="erb", title=None, *, level_range=None,
               frequency_range=None, erb_range=None, time_range=None, width=800, height=500,
               x_label=None, y_label=None, level_label=None):
        """The heat map of :meth:`to_svg` as a one-page PDF of the picture's
        size, the options those of :meth:`to_svg`.  Written to ``path`` when
        given (None is returned), else returned as bytes.
        """
        return self._picture("pdf", path, None, axis, title, level_range, frequency_range,
                             erb_range, time_range, width, height, x_label, y_label, level_label)

    def _repr_png_(self):
        """The heat map a notebook shows."""
        return self.to_png()
