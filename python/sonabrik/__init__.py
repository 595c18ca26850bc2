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

A :class:`Pattern` is also a sequence of its 372 points (``p[0]``,
``p[-1]``, iteration), an array (``np.asarray(p)`` is (372, 3)) and, on
request, a pandas data frame.  :func:`patterns` computes the patterns of
many stimuli at once on the library's threads and returns them as a
:class:`Patterns`, whose CSV is ``sonabrik-pattern``'s for a components file
of the same stimuli.  The computations and the text output let other Python
threads run.

>>> import sonabrik
>>> p = sonabrik.pattern(*sonabrik.harmonics(200, 1000, 200, 60))
>>> p.to_svg("tone.svg")
>>> sweep = sonabrik.patterns({f"L{level}": sonabrik.harmonics(200, 1000, 200, level)
...                            for level in range(0, 100, 10)}, jobs=8)
>>> sweep.level_db.shape
(10, 372)

Errors: :class:`ValueError` with the library's message for a value the
computation refuses (a component outside 20 to 18000 Hz, more than 2048
components, a number that is not finite, a bad correction file);
:class:`TypeError` for something that is not numbers at all (a string, a
nested list); :class:`OSError` for a file that cannot be opened or read.
Warnings that the dialogues print come as :class:`SonabrikWarning`.
"""

import numbers as _numbers_abc
import operator as _operator
import os as _os
import secrets as _secrets
import stat as _stat
import warnings as _warnings
from collections.abc import Mapping as _Mapping
from collections.abc import Sequence as _Sequence
from typing import NamedTuple as _NamedTuple

import numpy as _np

from . import _core

# The sound-file analysis (sonabrik._sound, where it is built) joins the
# package's names with its import line here.

__all__ = [
    "Pattern",
    "Patterns",
    "Point",
    "SonabrikWarning",
    "chart",
    "concat",
    "erb_frequency_hz",
    "erb_number",
    "erb_width_hz",
    "harmonics",
    "pattern",
    "patterns",
    "pink_band",
    "read_eardrum",
    "read_sound",
    "sound_components",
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
    return a.astype(_np.float64, copy=False)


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


class Point(_NamedTuple):
    """One point of a pattern: its frequency in Hz, its ERB number and the
    excitation level in dB there."""

    frequency_hz: float
    erb_number: float
    level_db: float


def _points_of(frequency_hz, erb_number, level_db):
    columns = [_vector(a, name) for a, name in ((frequency_hz, "frequency_hz"),
                                                (erb_number, "erb_number"),
                                                (level_db, "level_db"))]
    for a, name in zip(columns, ("frequency_hz", "erb_number", "level_db")):
        if len(a) != PATTERN_POINTS:
            raise ValueError(f"a pattern has {PATTERN_POINTS} points, not {len(a)} in {name}")
    return _np.column_stack(columns)


class Pattern(_Sequence):
    """An excitation pattern: 372 points of the ERB-number scale.

    Attributes (read-only float64 arrays of 372, ERB number 1.8 to 38.9 in
    steps of 0.1):

    - ``frequency_hz``: the frequency of each point;
    - ``erb_number``: its ERB number;
    - ``level_db``: the excitation level in dB, never below -100;

    and ``field``, the sound field it was computed for.

    A pattern is also a sequence of its 372 points: ``len(p)`` is 372,
    ``p[0]`` the lowest point and ``p[-1]`` the highest, each a
    :class:`Point` ``(frequency_hz, erb_number, level_db)``; ``p[a:b]`` is
    a list of them, and iterating gives them in order.  ``np.asarray(p)``
    is a read-only (372, 3) array, one row a point, and
    ``pandas.DataFrame(p)`` has the three columns.  In a notebook the
    pattern shows itself as a chart.

    Made by :func:`pattern`, or from three arrays of 372:
    ``Pattern(frequency_hz, erb_number, level_db, field="free")``.
    """

    __slots__ = ("_points", "field")

    def __init__(self, frequency_hz, erb_number, level_db, field="free"):
        self._points = _read_only(_points_of(frequency_hz, erb_number, level_db))
        self.field = field

    @classmethod
    def _of(cls, points, field):
        """A pattern on a read-only (372, 3) array, taken as it is."""
        p = cls.__new__(cls)
        p._points = points
        p.field = field
        return p

    @property
    def frequency_hz(self):
        """The frequency of each point in Hz (read-only array of 372)."""
        return self._points[:, 0]

    @property
    def erb_number(self):
        """The ERB number of each point, 1.8 to 38.9 (read-only array of 372)."""
        return self._points[:, 1]

    @property
    def level_db(self):
        """The excitation level of each point in dB, never below -100 (read-only array of 372)."""
        return self._points[:, 2]

    def __reduce__(self):
        """A pickled pattern is made again from its three arrays and field."""
        return (Pattern, (_np.array(self.frequency_hz), _np.array(self.erb_number),
                          _np.array(self.level_db), self.field))

    def __len__(self):
        """372, the number of points."""
        return PATTERN_POINTS

    def __getitem__(self, index):
        """Point ``index`` (negative counts from the end), or a list of points for a slice."""
        if isinstance(index, slice):
            return [Point(*row) for row in self._points[index].tolist()]
        try:
            k = _operator.index(index)
        except TypeError:
            raise TypeError(f"a pattern is indexed by a whole number or a slice, not "
                            f"{type(index).__name__}") from None
        if not -PATTERN_POINTS <= k < PATTERN_POINTS:
            raise IndexError(f"point {k} of a pattern of {PATTERN_POINTS}")
        return Point(*self._points[k].tolist())

    def __iter__(self):
        """The points from the lowest ERB number up."""
        return (Point(*row) for row in self._points.tolist())

    def __array__(self, dtype=None, copy=None):
        """The points as a (372, 3) array: frequency_hz, erb_number, level_db."""
        if copy or (dtype is not None and _np.dtype(dtype) != self._points.dtype):
            return _np.array(self._points, dtype=dtype)
        return self._points

    def __repr__(self):
        k = int(_np.argmax(self.level_db))
        return (f"<sonabrik.Pattern ({self.field} field): peak {self.level_db[k]:.1f} dB "
                f"at ERB number {self.erb_number[k]:.1f} ({self.frequency_hz[k]:.0f} Hz)>")

    def to_csv(self, path=None):
        """The pattern as ``sonabrik-pattern --format csv`` writes it.

        A header ``frequency_hz,erb_number,level_db``, then one line per
        point, LF line ends, every number the shortest text that reads back
        as the same double.  Written to ``path`` when given (None is
        returned), else returned as a string.  Other Python threads run
        while the text is made.
        """
        return _write(path, _core.csv_text(self._points, None))

    def to_json(self, path=None):
        """The pattern as ``sonabrik-pattern --format json`` writes it.

        The pattern document of docs/pattern.md: an array of one object,
        ``[{"stimulus": null, "sonabrik_version": ..., "field": ...,
        "eardrum_file": null, "options": [], "frequency_hz": [...],
        "erb_number": [...], "level_db": [...]}]``, the three columns of
        372 numbers each the shortest text that reads back as the same
        double (the ERB numbers as the grid's decimals, as in
        :meth:`to_csv`).  Written to ``path`` when given (None is
        returned), else returned as a string.  A value that is not finite
        (only in a pattern made by hand) is a :class:`ValueError`.
        """
        return _write(path, _core.json_text(self._points, _field_text(self.field), None))

    def to_dataframe(self):
        """The pattern as a pandas DataFrame of 372 rows.

        The columns are ``frequency_hz``, ``erb_number`` and ``level_db``;
        ``attrs["field"]`` is the sound field.  pandas is imported only
        here, so the package works without it.
        """
        import pandas

        frame = pandas.DataFrame(_np.array(self._points), columns=list(Point._fields))
        frame.attrs["field"] = self.field
        return frame

    def to_svg(self, path=None, axis="erb", title=None):
        """The pattern drawn as an SVG document.

        ``axis`` is the horizontal axis: ``"erb"`` (ERB number), ``"lin"``
        (frequency) or ``"log"`` (logarithmic frequency); ``title`` an
        optional title.  Written to ``path`` when given (None is returned),
        else returned as a string.
        """
        return chart([self], path=path, axis=axis, title=title)

    def _repr_svg_(self):
        """The chart a notebook shows for the pattern."""
        return self.to_svg()

    def to_png(self, path=None, axis="erb", title=None, dpi=96):
        """The pattern drawn as a PNG image: the chart of :meth:`to_svg`
        rendered at ``dpi`` dots per inch (96: one image pixel a chart
        pixel; 10 to 2400).  Written to ``path`` when given (None is
        returned), else returned as bytes.
        """
        return _png(self.to_svg(axis=axis, title=title), path, dpi)

    def _repr_png_(self):
        """The image a notebook shows for the pattern when SVG is off."""
        return self.to_png()


class Patterns(_Sequence):
    """The patterns of many stimuli, as :func:`patterns` computes them.

    A sequence of :class:`Pattern`, one a stimulus in order (``len``,
    indexing, negative indices, slices give a :class:`Patterns` again,
    iteration), with:

    - ``names``: the stimuli's names, a tuple of texts;
    - ``level_db``: the levels as a read-only (n, 372) array, one row a
      pattern; ``frequency_hz`` and ``erb_number`` likewise;
    - ``field``: the sound field they were computed for;
    - ``np.asarray(ps)``: an (n, 372, 3) array.

    ``Patterns(patterns, names=None)`` makes one from :class:`Pattern`
    objects of one field, named "1", "2", ... unless named.
    """

    __slots__ = ("_points", "_names", "field")

    def __init__(self, patterns, names=None):
        patterns = [patterns] if isinstance(patterns, Pattern) else list(patterns)
        for p in patterns:
            if not isinstance(p, Pattern):
                raise TypeError(f"Patterns: {type(p).__name__} is not a Pattern")
        fields = {p.field for p in patterns}
        if len(fields) > 1:
            raise ValueError(f"Patterns: patterns of different sound fields ({', '.join(sorted(map(str, fields)))})")
        points = (_np.stack([p._points for p in patterns]) if patterns
                  else _np.empty((0, PATTERN_POINTS, 3)))
        self._points = _read_only(points)
        self._names = _names(names, len(patterns), "Patterns")
        self.field = fields.pop() if fields else "free"

    @classmethod
    def _of(cls, points, names, field):
        ps = cls.__new__(cls)
        ps._points = points
        ps._names = names
        ps.field = field
        return ps

    @property
    def names(self):
        """The stimuli's names, in order (a tuple of texts)."""
        return self._names

    @property
    def frequency_hz(self):
        """The frequency of every point of every pattern in Hz (read-only (n, 372) array)."""
        return self._points[:, :, 0]

    @property
    def erb_number(self):
        """The ERB number of every point of every pattern (read-only (n, 372) array)."""
        return self._points[:, :, 1]

    @property
    def level_db(self):
        """The excitation levels in dB, one row a pattern (read-only (n, 372) array)."""
        return self._points[:, :, 2]

    def __reduce__(self):
        """Pickled patterns are made again from their points, names and field."""
        return (_patterns_of, (_np.array(self._points), self._names, self.field))

    def __len__(self):
        """The number of patterns."""
        return len(self._names)

    def __getitem__(self, index):
        """Pattern ``index`` (negative counts from the end), or a :class:`Patterns` for a slice."""
        if isinstance(index, slice):
            return Patterns._of(self._points[index], self._names[index], self.field)
        try:
            k = _operator.index(index)
        except TypeError:
            raise TypeError(f"patterns are indexed by a whole number or a slice, not "
                            f"{type(index).__name__}") from None
        n = len(self._names)
        if not -n <= k < n:
            raise IndexError(f"pattern {k} of {n}")
        return Pattern._of(self._points[k], self.field)

    def __iter__(self):
        """The patterns in order."""
        return (Pattern._of(points, self.field) for points in self._points)

    def __array__(self, dtype=None, copy=None):
        """The patterns as an (n, 372, 3) array: frequency_hz, erb_number, level_db."""
        if copy or (dtype is not None and _np.dtype(dtype) != self._points.dtype):
            return _np.array(self._points, dtype=dtype)
        return self._points

    def __repr__(self):
        return f"<sonabrik.Patterns: {len(self)} patterns ({self.field} field)>"

    def to_csv(self, path=None):
        """The patterns as ``sonabrik-pattern`` writes a batch in CSV.

        The header ``stimulus,frequency_hz,erb_number,level_db``, then 372
        lines a pattern, each beginning with the stimulus's name: byte for
        byte the command's output for a components file of the same
        stimuli.  Written to ``path`` when given (None is returned), else
        returned as a string.  Other Python threads run while the text is
        made.
        """
        return _write(path, _core.csv_text(self._points, list(self._names)))

    def to_json(self, path=None):
        """The patterns as ``sonabrik-pattern`` writes a batch in JSON.

        The pattern document of docs/pattern.md, one object a pattern, as
        :meth:`Pattern.to_json`'s with ``"stimulus"`` the stimulus's name:
        byte for byte the command's output for a components file of the
        same stimuli but for ``"options"``, which is ``[]``.  Written to
        ``path`` when given (None is returned), else returned as a string.
        """
        return _write(path, _core.json_text(self._points, _field_text(self.field),
                                            list(self._names)))

    def to_dataframe(self):
        """The patterns as a pandas DataFrame in long form.

        One row a point of a pattern, n * 372 rows in the order of
        :meth:`to_csv`, with the columns ``stimulus`` (the name),
        ``frequency_hz``, ``erb_number`` and ``level_db``;
        ``attrs["field"]`` is the sound field.  pandas is imported only
        here.
        """
        import pandas

        rows = self._points.reshape(-1, 3)
        frame = pandas.DataFrame({
            "stimulus": _np.repeat(_np.array(self._names, dtype=object), PATTERN_POINTS),
            "frequency_hz": rows[:, 0].copy(),
            "erb_number": rows[:, 1].copy(),
            "level_db": rows[:, 2].copy(),
        })
        frame.attrs["field"] = self.field
        return frame

    def to_svg(self, path=None, axis="erb", title=None):
        """Every pattern on one SVG chart, each named by its stimulus.

        ``axis``, ``title`` and ``path`` as for :meth:`Pattern.to_svg`.
        """
        return chart(list(self), names=self._names, path=path, axis=axis, title=title)

    def _repr_svg_(self):
        """The chart a notebook shows for the patterns."""
        return self.to_svg()

    def to_png(self, path=None, axis="erb", title=None, dpi=96):
        """Every pattern on one chart as a PNG image: the chart of
        :meth:`to_svg` rendered at ``dpi`` dots per inch, as for
        :meth:`Pattern.to_png`.  Written to ``path`` when given (None is
        returned), else returned as bytes.
        """
        return _png(self.to_svg(axis=axis, title=title), path, dpi)

    def _repr_png_(self):
        """The image a notebook shows for the patterns when SVG is off."""
        return self.to_png()


def _patterns_of(points, names, field):
    """Patterns on an (n, 372, 3) array, as unpickled."""
    points = _np.asarray(points, dtype=_np.float64)
    if points.ndim != 3 or points.shape[1:] != (PATTERN_POINTS, 3):
        raise ValueError(f"patterns are an array of shape (n, {PATTERN_POINTS}, 3), "
                         f"not {points.shape}")
    return Patterns._of(_read_only(_np.ascontiguousarray(points)),
                        _names(names, len(points), "Patterns"), field)


def _field_text(field):
    """A pattern's field as its JSON writes it: one of FIELDS."""
    if field not in FIELDS:
        raise ValueError(f"the field {field!r} is none of {', '.join(FIELDS)}")
    return field


def _names(names, n, what):
    """n stimulus names as a tuple: "1", "2", ... by default; each must be a
    name that a components file can hold and the CSV can show (not empty,
    no comma, quote, backslash or control character, no space at either
    end, UTF-8), and no two alike."""
    if names is None:
        return tuple(str(k + 1) for k in range(n))
    if isinstance(names, (str, bytes)):
        raise TypeError(f"{what}: names must be a sequence of texts, not one text")
    names = tuple(names)
    if len(names) != n:
        raise ValueError(f"{what}: {n} patterns but {len(names)} names")
    seen = set()
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"{what}: a name must be a text, not {name!r}")
        if not name:
            raise ValueError(f"{what}: an empty name")
        bad = [c for c in name if c in ',"\\' or ord(c) < 0x20 or ord(c) == 0x7f]
        if bad:
            raise ValueError(f"{what}: the name {name!r} holds {bad[0]!r}; a name holds no "
                             "comma, quote, backslash or control character")
        if name != name.strip():
            raise ValueError(f"{what}: the name {name!r} begins or ends with a space")
        try:
            name.encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError(f"{what}: the name {name!r} is not UTF-8 text") from None
        if name in seen:
            raise ValueError(f"{what}: the name {name!r} is given twice")
        seen.add(name)
    return names


def _write(path, text):
    """text returned when path is None, else written to path as UTF-8.

    A regular file is written whole or not at all: into a new file beside
    it, which then replaces it (through a symbolic link, the file it names
    is replaced).  A pipe or device, such as /dev/null, is written directly.
    """
    if path is None:
        return text
    data = text.encode("utf-8")
    target = _os.path.realpath(_os.fsdecode(_os.fspath(path)))
    try:
        direct = not _stat.S_ISREG(_os.stat(target).st_mode)
    except FileNotFoundError:
        direct = False
    if direct:
        with open(target, "wb") as out:
            out.write(data)
        return None
    folder, base = _os.path.split(target)
    for attempt in range(100):
        temporary = _os.path.join(folder, f".{base}.{_os.getpid()}.{_secrets.token_hex(4)}")
        try:
            fd = _os.open(temporary, _os.O_WRONLY | _os.O_CREAT | _os.O_EXCL | _os.O_CLOEXEC, 0o666)
            break
        except FileExistsError:
            continue
    else:
        raise FileExistsError(f"{path}: no free name for the temporary file beside it")
    try:
        with open(fd, "wb") as out:
            out.write(data)
        _os.replace(temporary, target)
    except BaseException:
        try:
            _os.unlink(temporary)
        except OSError:
            pass
        raise
    return None


def _eardrum_table(eardrum):
    """An eardrum argument as (frequency_hz, correction_db) arrays, or (None, None)."""
    if eardrum is None:
        return (None, None)
    if isinstance(eardrum, (str, bytes, _os.PathLike)):
        return read_eardrum(eardrum)
    if hasattr(eardrum, "__len__") and len(eardrum) == 2:
        return (_vector(eardrum[0], "eardrum frequencies"),
                _vector(eardrum[1], "eardrum corrections"))
    raise TypeError("eardrum must be a correction file's path or a pair "
                    f"(frequency_hz, correction_db), not {type(eardrum).__name__}")


def _png(svg, path, dpi):
    """An SVG chart as PNG bytes at dpi, written to path when given."""
    if isinstance(dpi, bool) or not isinstance(dpi, (int, float)):
        raise TypeError(f"dpi must be a number, not {dpi!r}")
    png = _core.png_bytes(svg, float(dpi))
    if path is None:
        return png
    with open(path, "wb") as out:
        out.write(png)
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

    Returns a :class:`Pattern`.  Other Python threads run while it
    computes.  A refused value is a :class:`ValueError`, something that is
    not numbers a :class:`TypeError`, an unreadable correction file an
    :class:`OSError`.
    """
    f = _vector(frequency_hz, "frequency_hz")
    l = _vector(level_db, "level_db")
    if len(f) != len(l):
        raise ValueError(f"pattern: {len(f)} frequencies but {len(l)} levels")
    field = _text(field, "field", FIELDS)
    points = _core.pattern(f, l, field, *_eardrum_table(eardrum))
    return Pattern._of(_read_only(points), field)


def _is_plain_pair(s):
    """Whether s is a pair as the builders return it (a tuple of two flat,
    contiguous float64 arrays of equal length), which needs no conversion."""
    if type(s) is not tuple or len(s) != 2:
        return False
    f, l = s
    return (type(f) is _np.ndarray and type(l) is _np.ndarray and f.dtype == _FLOAT64
            and l.dtype == _FLOAT64 and f.ndim == 1 and l.ndim == 1 and len(f) == len(l)
            and f.flags.c_contiguous and l.flags.c_contiguous)


_FLOAT64 = _np.dtype(_np.float64)


def _usable_cpus():
    try:
        return len(_os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return _os.cpu_count() or 1


def patterns(stimuli, field="free", eardrum=None, jobs=None, names=None):
    """The excitation patterns of many stimuli, computed on several threads.

    ``stimuli`` is a sequence of ``(frequency_hz, level_db)`` pairs, as the
    builders return, or a mapping ``{name: pair}``; ``field`` and
    ``eardrum`` apply to every stimulus, as in :func:`pattern`.  The
    patterns are computed by the library on ``jobs`` threads (1 to 1024;
    default: one for each processor this process may use) while other
    Python threads run; each is bit for bit :func:`pattern`'s for its
    stimulus.

    ``names`` names the stimuli (default: the mapping's keys, else "1",
    "2", ...); a name is a text with no comma, quote, backslash or control
    character and no space at either end, and no two are alike, so that
    :meth:`Patterns.to_csv` is ``sonabrik-pattern``'s CSV of a components
    file of the same stimuli.

    Returns a :class:`Patterns`.  The first stimulus that is refused is a
    :class:`ValueError` naming it, as :func:`pattern` words it.
    """
    if isinstance(stimuli, _Mapping):
        if names is not None:
            raise TypeError("patterns: names come from the mapping's keys; give no names")
        names = list(stimuli.keys())
        stimuli = list(stimuli.values())
    elif isinstance(stimuli, (str, bytes)) or not hasattr(stimuli, "__iter__"):
        raise TypeError("patterns: stimuli must be a sequence of (frequency_hz, level_db) "
                        f"pairs or a mapping of them, not {type(stimuli).__name__}")
    else:
        stimuli = list(stimuli)
    names = _names(names, len(stimuli), "patterns")
    pairs = [s if _is_plain_pair(s) else _pair(s, f"stimulus {n!r}")
             for s, n in zip(stimuli, names)]
    field = _text(field, "field", FIELDS)
    if jobs is None:
        jobs = _usable_cpus()
    if not isinstance(jobs, _numbers_abc.Integral) or isinstance(jobs, bool):
        raise TypeError(f"jobs must be a whole number, not {jobs!r}")
    if not 1 <= jobs <= 1024:
        raise ValueError(f"jobs must be 1 to 1024, not {jobs}")
    table = _eardrum_table(eardrum)
    try:
        points = _core.patterns(pairs, field, *table, int(jobs))
    except _core.BatchError as e:
        index, message = e.args
        raise ValueError(f"stimulus {names[index]!r}: {message}") from None
    return Patterns._of(_read_only(points), names, field)


def chart(patterns, names=None, path=None, axis="erb", title=None):
    """Several patterns overlaid on one SVG chart.

    ``patterns`` is a sequence of :class:`Pattern` (or a :class:`Patterns`,
    whose names are the default); ``names`` their names in the legend
    (shown for more than one pattern; default "1", "2", ...).  ``axis``,
    ``title`` and ``path`` as for :meth:`Pattern.to_svg`.
    """
    if isinstance(patterns, Patterns) and names is None:
        names = patterns.names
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
    series = [(n, p._points) for n, p in zip(names, patterns)]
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


from ._sound import read_sound, sound_components  # noqa: E402,F401  (sound files)
