"""What the package's parts share: its constants, its warning, and the
checks that turn what Python hands over into the arrays and numbers the
library takes (each a TypeError or ValueError that names the argument)."""

import numbers as _numbers_abc

import numpy as _np

from . import _core  # type: ignore[attr-defined]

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


def _counted(n, one, many):
    """n with its noun: "1 level", "2 levels"."""
    return f"{n} {one if n == 1 else many}"


def _components(frequency_hz, level_db, who, prefix=""):
    """A stimulus's frequencies and levels as two equal-length arrays; a
    single level (a number) applies to every frequency.  who names the
    stimulus in a message ("pattern", "stimulus 'a'"), prefix its arguments
    ("stimulus 'a''s ")."""
    f = _vector(frequency_hz, f"{prefix}frequency_hz")
    l = _numbers(level_db, f"{prefix}level_db")
    if l.ndim == 0:
        return f, _np.full(len(f), float(l))
    l = _vector(l, f"{prefix}level_db")
    if len(f) != len(l):
        raise ValueError(f"{who}: {_counted(len(f), 'frequency', 'frequencies')} but "
                         f"{_counted(len(l), 'level', 'levels')}")
    return f, l


def _pair(value, name):
    """A (frequency_hz, level_db) pair as two equal-length arrays (a single
    level for every frequency)."""
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
        raise TypeError(f"{name} must be a pair (frequency_hz, level_db)")
    return _components(value[0], value[1], name, f"{name}'s ")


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


def _names(names, n, what):
    """n stimulus names as a tuple: "1", "2", ... by default.  Any text is a
    name (the CSV quotes a name that needs it) but the empty one, which a
    components file cannot tell from no name, and text that is not UTF-8
    (a lone surrogate); no two are alike."""
    if names is None:
        return tuple(str(k + 1) for k in range(n))
    if isinstance(names, (str, bytes)):
        raise TypeError(f"{what}: names must be a sequence of texts, not one text")
    names = tuple(names)
    if len(names) != n:
        raise ValueError(f"{what}: {_counted(n, 'pattern', 'patterns')} but "
                         f"{_counted(len(names), 'name', 'names')}")
    seen = set()
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"{what}: a name must be a text, not {name!r}")
        if not name:
            raise ValueError(f"{what}: an empty name")
        try:
            name.encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError(f"{what}: the name {name!r} is not UTF-8 text") from None
        if name in seen:
            raise ValueError(f"{what}: the name {name!r} is given twice")
        seen.add(name)
    return names
