"""Excitation patterns of steady sounds in the inner ear.

A stimulus is a pair of NumPy arrays ``(frequency_hz, level_db)``: the
frequencies in Hz and the levels in dB SPL of its sinusoidal components.
The builders make the stimuli of the interactive program's dialogues
(harmonic complexes, white and pink noise bands as combs of sinusoids,
third-octave levels) and :func:`concat` pools several.  :func:`pattern`
adds the transmission corrections of the sound field and computes the
excitation level at the 372 points of the ERB-number scale from 1.8 to
38.9; every number is bit for bit the one the interactive program
``sonabrik`` and the command ``sonabrik-pattern`` compute for the same
stimulus.

>>> import sonabrik
>>> p = sonabrik.pattern(*sonabrik.harmonics(200, 1000, 200, 60))
>>> p.to_svg("tone.svg")

Errors: :class:`ValueError` with the library's message for a value the
computation refuses (a component outside 20 to 18000 Hz, more than 2048
components, a number that is not finite, a bad correction file);
:class:`TypeError` for something that is not numbers at all (a string, a
nested list); :class:`OSError` for a file that cannot be opened or read.
Warnings that the dialogues print come as :class:`SonabrikWarning`.
"""

import numbers as _numbers_abc
import os as _os
import warnings as _warnings
from collections.abc import Mapping as _Mapping

import numpy as _np

from . import _core

__all__ = [
    "Pattern",
    "SonabrikWarning",
    "chart",
    "concat",
    "erb_frequency_hz",
    "erb_number",
    "erb_width_hz",
    "harmonics",
    "pattern",
    "pink_band",
    "read_eardrum",
    "third_octave_centre_hz",
    "third_octaves",
    "white_band",
]

__version__ = _core.version

#: Capacity of a stimulus: at most this many components.
MAX_COMPONENTS = _core.max_components
#: Number of points of every pattern.
PATTERN_POINTS = _core.pattern_points
#: Lowest and highest component frequency a pattern is computed for, in Hz.
LOWEST_FREQUENCY_HZ = _core.lowest_frequency_hz
HIGHEST_FREQUENCY_HZ = _core.highest_frequency_hz
#: The sound fields :func:`pattern` knows.
FIELDS = ("free", "diffuse", "headphones")
#: The horizontal axes of a chart: ERB number, linear or logarithmic frequency.
AXES = ("erb", "lin", "log")


class SonabrikWarning(UserWarning):
    """A stimulus was built, but not quite as asked (the dialogues' warnings)."""


# ---- Checking what Python hands over.


def _numbers(value, name):
    """value as a float64 array of any shape, or TypeError."""
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must be numbers, not the text {value!r}")
    try:
        a = _np.asarray(value)
    except (TypeError, ValueError) as e:
        raise TypeError(f"{name} must be numbers or a flat sequence of numbers ({e})") from None
    if a.dtype.kind not in "iuf":
        what = {"b": "booleans", "c": "complex numbers", "U": "texts", "S": "texts"}.get(
            a.dtype.kind, "objects that are not numbers")
        raise TypeError(f"{name} must be real numbers, not {what} ({a.dtype})")
    return a.astype(_np.float64)


def _real(value, name):
    """value as one float, or TypeError."""
    if isinstance(value, _numbers_abc.Real) and not isinstance(value, bool):
        try:
            return float(value)
        except OverflowError:
            digits = len(str(abs(int(value))))
            raise ValueError(
                f"{name}: a number of {digits} digits is beyond the range of numbers") from None
    a = _numbers(value, name)
    if a.ndim != 0:
        raise TypeError(f"{name} must be one number, not an array of shape {a.shape}")
    return float(a)


def _vector(value, name):
    """value as a one-dimensional contiguous float64 array."""
    a = _numbers(value, name)
    if a.ndim == 0:
        a = a.reshape(1)
    if a.ndim != 1:
        raise ValueError(
            f"{name} must be a flat sequence of numbers, not an array of shape {a.shape}")
    return _np.ascontiguousarray(a)


def _pair(value, name):
    """A (frequency_hz, level_db) pair as two equal-length arrays."""
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
        raise TypeError(f"{name} must be a pair (frequency_hz, level_db)")
    f = _vector(value[0], f"{name}'s frequency_hz")
    l = _vector(value[1], f"{name}'s level_db")
    if len(f) != len(l):
        raise ValueError(f"{name}: {len(f)} frequencies but {len(l)} levels")
    return f, l


def _utf8(value, name):
    """value, a str, as text the library takes (no lone surrogate), or ValueError."""
    try:
        value.encode("utf-8")
    except UnicodeEncodeError as e:
        raise ValueError(f"{name} {value!r} is not valid text ({e.reason} at {e.start})") from None
    return value


def _text(value, name, choices):
    if not isinstance(value, str):
        raise TypeError(f"{name} must be one of {', '.join(choices)}, not {value!r}")
    return _utf8(value, name)


def _read_only(a):
    a.flags.writeable = False
    return a


# ---- Stimulus builders.


def harmonics(first, last, f0, level, remove=(), add=()):
    """The harmonic complex of the tone dialogue.

    Harmonics ``first + (k - 1) * f0`` from the first to the one nearest to
    ``last`` (halves upward), all at ``level`` dB SPL.  Each frequency of
    ``remove`` (at most 50) removes the harmonic exactly equal to it; one
    that matches no harmonic gives a :class:`SonabrikWarning`, as the
    dialogue reports it.  The frequencies of ``add`` (at most 50) are
    appended, at ``level`` too.

    Returns ``(frequency_hz, level_db)``, two float64 arrays.

    >>> harmonics(200, 1000, 200, 60, remove=[600])[0]
    array([ 200.,  400.,  800., 1000.])
    """
    f, l, missing = _core.harmonics(
        _real(first, "first"), _real(last, "last"), _real(f0, "f0"), _real(level, "level"),
        _vector(remove, "remove"), _vector(add, "add"))
    for hz in missing:
        _warnings.warn(f"harmonics: no harmonic at {hz!r} Hz to remove", SonabrikWarning,
                       stacklevel=2)
    return f, l


def white_band(lo, hi, spectrum_level):
    """A white noise band from ``lo`` to ``hi`` Hz at a spectrum level (dB per Hz).

    The band becomes a comb of equal sinusoids 10 Hz apart (1 Hz apart for
    a band of 30 Hz or less) at the centres of whole slices of the band,
    as the noise-band dialogue builds it; 20 <= lo < hi <= 18000.  When the
    comb misses the band's power by more than 0.1 dB (the left-out
    remainder at the top of the band is too wide) a :class:`SonabrikWarning`
    says so, as the dialogue warns.

    Returns ``(frequency_hz, level_db)``.
    """
    lo, hi = _real(lo, "lo"), _real(hi, "hi")
    f, l, warn, required, actual = _core.white_band(lo, hi, _real(spectrum_level, "spectrum_level"))
    if warn:
        _warnings.warn(
            f"white band {lo!r} to {hi!r} Hz: the comb carries {actual:.2f} dB of the band's "
            f"{required:.2f} dB; make the spacing (10 Hz, or 1 Hz up to 30 Hz wide) a whole "
            f"divisor of the bandwidth", SonabrikWarning, stacklevel=2)
    return f, l


def pink_band(lo, hi, level, ref=1000.0):
    """A pink noise band from ``lo`` to ``hi`` Hz, spectrum level ``level`` dB at ``ref`` Hz.

    A comb 10 Hz apart (1 Hz apart for a band narrower than 30 Hz) whose
    levels fall 10 dB per decade, as the pink-noise dialogue builds it;
    20 <= lo < hi <= 18000, ref > 0.

    Returns ``(frequency_hz, level_db)``.
    """
    f, l, _overall = _core.pink_band(_real(lo, "lo"), _real(hi, "hi"), _real(level, "level"),
                                     _real(ref, "ref"))
    return f, l


def third_octaves(levels_by_band):
    """A spectrum given by its levels in the 26 third-octave bands.

    ``levels_by_band`` is either 26 total band levels in dB, band 1
    (centre 49.6 Hz) to band 26 (16 kHz), where a level below -99.99999 dB
    leaves its band out, or a mapping ``{band: level}`` of the bands
    wanted (1 to 26), the others left out.  Each band becomes 10 (bands 1
    to 10) or 20 equal sinusoids spread evenly over it that together carry
    its level.

    Returns ``(frequency_hz, level_db)``.

    >>> f, l = third_octaves({14: 60.0})   # the band around 1000 Hz alone
    """
    if isinstance(levels_by_band, _Mapping):
        levels = _np.full(_core.third_octave_bands, -100.0)
        for band, level in levels_by_band.items():
            if not isinstance(band, _numbers_abc.Integral) or isinstance(band, bool):
                raise TypeError(f"third_octaves: band {band!r} is not a whole number")
            if not 1 <= band <= _core.third_octave_bands:
                raise ValueError(f"third_octaves: band {band} is not one of 1 to 26")
            levels[band - 1] = _real(level, f"the level of band {band}")
    else:
        levels = _vector(levels_by_band, "levels_by_band")
    return _core.third_octaves(levels)


def third_octave_centre_hz(band):
    """The centre frequency in Hz of third-octave band ``band`` (1 to 26)."""
    if not isinstance(band, _numbers_abc.Integral) or isinstance(band, bool):
        raise TypeError(f"band must be a whole number, not {band!r}")
    if not 1 <= band <= _core.third_octave_bands:
        raise ValueError(f"band {band} is not one of 1 to {_core.third_octave_bands}")
    return _core.third_octave_centre_hz(int(band))


def concat(*stimuli):
    """Several stimuli pooled into one, in the order given.

    Each argument is a ``(frequency_hz, level_db)`` pair, as the builders
    return; more than 2048 components in all is a :class:`ValueError`.
    The pattern sorts the components itself.

    >>> tone_in_noise = concat(harmonics(200, 1000, 200, 60), white_band(100, 1000, 20))
    """
    parts = [_pair(s, f"stimulus {k + 1}") for k, s in enumerate(stimuli)]
    return _core.concat(parts)


def read_eardrum(path):
    """An eardrum correction file, as ``(frequency_hz, correction_db)``.

    The file holds a count (3 to 100) in the first ten characters of its
    first line, then that many frequencies in Hz and, from the line after
    the last frequency, as many corrections in dB.
    """
    return _core.read_eardrum(_os.fsencode(_os.fspath(path)))


# ---- The excitation pattern.


class Pattern:
    """An excitation pattern: 372 points of the ERB-number scale.

    Attributes (read-only float64 arrays of 372, ERB number 1.8 to 38.9 in
    steps of 0.1):

    - ``frequency_hz``: the frequency of each point;
    - ``erb_number``: its ERB number;
    - ``level_db``: the excitation level in dB, never below -100;

    and ``field``, the sound field it was computed for.  In a notebook the
    pattern shows itself as a chart.
    """

    __slots__ = ("frequency_hz", "erb_number", "level_db", "field")

    def __init__(self, frequency_hz, erb_number, level_db, field="free"):
        self.frequency_hz = _read_only(_vector(frequency_hz, "frequency_hz"))
        self.erb_number = _read_only(_vector(erb_number, "erb_number"))
        self.level_db = _read_only(_vector(level_db, "level_db"))
        self.field = field
        for name in self.__slots__[:3]:
            if len(getattr(self, name)) != PATTERN_POINTS:
                raise ValueError(f"a pattern has {PATTERN_POINTS} points, not "
                                 f"{len(getattr(self, name))} in {name}")

    def __len__(self):
        return PATTERN_POINTS

    def __repr__(self):
        k = int(_np.argmax(self.level_db))
        return (f"<sonabrik.Pattern ({self.field} field): peak {self.level_db[k]:.1f} dB "
                f"at ERB number {self.erb_number[k]:.1f} ({self.frequency_hz[k]:.0f} Hz)>")

    def to_csv(self, path=None):
        """The pattern as ``sonabrik-pattern --format csv`` writes it.

        A header ``frequency_hz,erb_number,level_db``, then one line per
        point, LF line ends, every number the shortest text that reads back
        as the same double.  Written to ``path`` when given (None is
        returned), else returned as a string.
        """
        text = _core.csv_text(self.frequency_hz, self.erb_number, self.level_db)
        return _write(path, text)

    def to_svg(self, path=None, axis="erb", title=None):
        """The pattern drawn as an SVG document.

        ``axis`` is the horizontal axis: ``"erb"`` (ERB number), ``"lin"``
        (frequency) or ``"log"`` (logarithmic frequency); ``title`` an
        optional title.  Written to ``path`` when given (None is returned),
        else returned as a string.
        """
        return chart([self], path=path, axis=axis, title=title)

    def _repr_svg_(self):
        return self.to_svg()


def _write(path, text):
    if path is None:
        return text
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(text)
    return None


def pattern(frequency_hz, level_db, field="free", eardrum=None):
    """The excitation pattern of a stimulus.

    ``frequency_hz`` and ``level_db`` are the components (equal-length
    sequences, at most 2048; a builder's pair unpacks into them:
    ``pattern(*harmonics(...))``).  The components are sorted, checked (20
    to 18000 Hz), given the transmission corrections of ``field`` and the
    pattern is computed:

    - ``field``: ``"free"`` (frontal free field), ``"diffuse"`` or
      ``"headphones"``;
    - ``eardrum``: only with headphones, an eardrum correction file (a
      path) or a pair ``(frequency_hz, correction_db)`` of 3 to 100
      points, frequencies strictly monotonic.

    Returns a :class:`Pattern`.
    """
    f = _vector(frequency_hz, "frequency_hz")
    l = _vector(level_db, "level_db")
    if len(f) != len(l):
        raise ValueError(f"pattern: {len(f)} frequencies but {len(l)} levels")
    field = _text(field, "field", FIELDS)
    if eardrum is None:
        table = (None, None)
    elif isinstance(eardrum, (str, bytes, _os.PathLike)):
        table = read_eardrum(eardrum)
    elif hasattr(eardrum, "__len__") and len(eardrum) == 2:
        table = (_vector(eardrum[0], "eardrum frequencies"),
                 _vector(eardrum[1], "eardrum corrections"))
    else:
        raise TypeError("eardrum must be a correction file's path or a pair "
                        f"(frequency_hz, correction_db), not {type(eardrum).__name__}")
    fo, eo, lo = _core.pattern(f, l, field, *table)
    return Pattern(fo, eo, lo, field)


def chart(patterns, names=None, path=None, axis="erb", title=None):
    """Several patterns overlaid on one SVG chart.

    ``patterns`` is a sequence of :class:`Pattern`; ``names`` their names
    in the legend (shown for more than one pattern; default "1", "2", ...).
    ``axis``, ``title`` and ``path`` as for :meth:`Pattern.to_svg`.
    """
    if isinstance(patterns, Pattern):
        patterns = [patterns]
    patterns = list(patterns)
    for p in patterns:
        if not isinstance(p, Pattern):
            raise TypeError(f"chart: {type(p).__name__} is not a Pattern")
    if names is None:
        names = [str(k + 1) for k in range(len(patterns))]
    names = list(names)
    if len(names) != len(patterns):
        raise ValueError(f"chart: {len(patterns)} patterns but {len(names)} names")
    for n in names:
        if not isinstance(n, str):
            raise TypeError(f"chart: a name must be a text, not {n!r}")
        _utf8(n, "chart: the name")
    if title is not None and not isinstance(title, str):
        raise TypeError(f"title must be a text, not {title!r}")
    if title is not None:
        _utf8(title, "the title")
    series = [(n, p.frequency_hz, p.erb_number, p.level_db) for n, p in zip(names, patterns)]
    text = _core.svg_text(series, _text(axis, "axis", AXES), title or "")
    return _write(path, text)


# ---- The ERB-number scale.


def _scale(fn, value, name):
    a = _numbers(value, name)
    out = fn(_np.ascontiguousarray(a.ravel())).reshape(a.shape)
    return float(out) if a.ndim == 0 else out


def erb_number(hz):
    """The ERB number of a frequency in Hz: a number, or an array of the same shape."""
    return _scale(_core.erb_number, hz, "hz")


def erb_frequency_hz(erb):
    """The frequency in Hz of an ERB number: a number, or an array of the same shape."""
    return _scale(_core.erb_frequency_hz, erb, "erb")


def erb_width_hz(hz):
    """The equivalent rectangular bandwidth in Hz of the auditory filter at hz."""
    return _scale(_core.erb_width_hz, hz, "hz")
