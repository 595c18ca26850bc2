"""The excitation patterns computed: one stimulus (:func:`pattern`), or
many on the library's threads (:func:`patterns`)."""

import collections.abc as _abc
import numbers as _numbers_abc
import os as _os

import numpy as _np

from . import _core  # type: ignore[attr-defined]
from ._common import FIELDS, _components, _names, _pair, _read_only, _text, _vector
from ._patterns import Pattern, Patterns
from ._stimuli import read_eardrum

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


def pattern(frequency_hz, level_db, field="free", eardrum=None):
    """The excitation pattern of a stimulus.

    ``frequency_hz`` and ``level_db`` are the components (equal-length
    sequences, at most 2048; a builder's pair unpacks into them:
    ``pattern(*harmonics(...))``); a single level (a number) applies to
    every frequency: ``pattern([1000, 2000], 60)``.  The components are sorted, checked (20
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
    f, l = _components(frequency_hz, level_db, "pattern")
    field = _text(field, "field", FIELDS)
    points = _core.pattern(f, l, field, *_eardrum_table(eardrum))
    return Pattern._of(_read_only(points), field)


def _is_plain_pair(s):
    """Whether s is a pair as the builders return it (a tuple of two flat
    float64 arrays of equal length), which the library takes as it is (an
    array with gaps between its numbers is copied there)."""
    if type(s) is not tuple or len(s) != 2:
        return False
    f, l = s
    return (type(f) is _NDARRAY and type(l) is _NDARRAY and f.dtype is _FLOAT64
            and l.dtype is _FLOAT64 and f.ndim == 1 and f.shape == l.shape)


# The array type and the dtype of a float64 array, each one object.
_NDARRAY = _np.ndarray
_FLOAT64 = _np.dtype(_np.float64)


def _usable_cpus():
    try:
        return len(_os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return _os.cpu_count() or 1


def patterns(stimuli, field="free", eardrum=None, jobs=None, names=None):
    """The excitation patterns of many stimuli, computed on several threads.

    ``stimuli`` is a sequence of ``(frequency_hz, level_db)`` pairs, as the
    builders return (a single level applies to every frequency), or a
    mapping ``{name: pair}``; ``field`` and
    ``eardrum`` apply to every stimulus, as in :func:`pattern`.  The
    patterns are computed by the library on ``jobs`` threads (1 to 1024;
    default: one for each processor this process may use) while other
    Python threads run; each is bit for bit :func:`pattern`'s for its
    stimulus.

    ``names`` names the stimuli (default: the mapping's keys, else "1",
    "2", ...); any text but the empty one is a name ("1 kHz, 60 dB"), and
    no two are alike.  :meth:`Patterns.to_csv` quotes a name that holds a
    comma, a quote or a line break, or begins or ends with a blank, as CSV
    does, and ``sonabrik-pattern --components`` reads it back.

    Returns a :class:`Patterns`.  The first stimulus that is refused is a
    :class:`ValueError` naming it, as :func:`pattern` words it.  Ctrl-C
    stops the batch between stimuli (a :class:`KeyboardInterrupt`).
    """
    if isinstance(stimuli, _abc.Mapping):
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
