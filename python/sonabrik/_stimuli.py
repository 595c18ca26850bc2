"""The stimulus builders: the component lists of the interactive program's
dialogues (harmonic complexes, white and pink noise bands as combs of
sinusoids, third-octave levels), pooled stimuli and eardrum correction
files, each a pair of float64 arrays."""

import collections.abc as _abc
import numbers as _numbers_abc
import os as _os
import warnings as _warnings

import numpy as _np

from . import _core  # type: ignore[attr-defined]
from ._common import SonabrikWarning, _pair, _real, _vector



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
    if isinstance(levels_by_band, _abc.Mapping):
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
