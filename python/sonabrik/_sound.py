"""Stimuli from recorded sound: the long-term spectrum of samples, in 10 Hz
slices from 20 to 18000 Hz, one component per slice at the slice's
power-weighted mean frequency (the library's analysis; see docs/sound.md).

The level is always stated, in one of two ways: ``rms_level_db``, the
unweighted RMS level in dB SPL of the analysed samples (by default of the
loudest analysed channel, the others keeping their differences to it; of
the whole signal, each channel's mean taken away), or
``full_scale_level_db``, the level in dB SPL of a full-scale sinusoid (peak
1.0; integer files are scaled so that full scale is 1.0).  ``rms_channels``
(``"loudest"``, ``"pooled"``: the mean square of the analysed channels
together, ``"each"``: every channel alone) and ``rms_band`` (``"whole"``,
``"analysed"``: the part from 20 to 18000 Hz) say what an RMS level
states.

>>> import numpy as np, sonabrik
>>> t = np.arange(48000 * 2) / 48000
>>> (ear,) = sonabrik.sound_components(0.1 * np.sin(2 * np.pi * 1000 * t), 48000,
...                                    rms_level_db=60)
>>> p = sonabrik.pattern(*ear)
"""

import numbers as _numbers_abc
import os as _os
import warnings as _warnings

import numpy as _np

from . import _core  # type: ignore[attr-defined]

__all__ = ["read_sound", "sound_components"]


def _calibration(rms_level_db, full_scale_level_db):
    if (rms_level_db is None) == (full_scale_level_db is None):
        raise ValueError("state the samples' level: give rms_level_db (the RMS level of the "
                         "analysed samples, dB SPL) or full_scale_level_db (the level of a "
                         "full-scale sinusoid, dB SPL), one of them")
    if rms_level_db is not None:
        return "rms", _number(rms_level_db, "rms_level_db")
    return "full_scale", _number(full_scale_level_db, "full_scale_level_db")


def _number(value, name):
    if isinstance(value, bool) or not isinstance(value, _numbers_abc.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    return float(value)


_RMS_CHANNELS = ("loudest", "pooled", "each")
_RMS_BANDS = ("whole", "analysed")


def _settings(channel, start_s, duration_s, resolution_hz, rms_channels, rms_band):
    if channel is not None:
        if isinstance(channel, bool) or not isinstance(channel, _numbers_abc.Integral):
            raise TypeError(f"channel must be an integer (from 1), not {type(channel).__name__}")
        channel = int(channel)
        if not 1 <= channel <= 2**31 - 1:
            raise ValueError(f"channel {channel}: channels are counted from 1")
    if rms_channels not in _RMS_CHANNELS:
        raise ValueError(f"rms_channels {rms_channels!r} is not one of "
                         f"{', '.join(_RMS_CHANNELS)}")
    if rms_band not in _RMS_BANDS:
        raise ValueError(f"rms_band {rms_band!r} is neither whole nor analysed")
    return (channel, _number(start_s, "start_s"),
            None if duration_s is None else _number(duration_s, "duration_s"),
            _number(resolution_hz, "resolution_hz"), rms_channels, rms_band)


def _stimuli(found, channel):
    """One (frequency_hz, level_db) a channel analysed, in the channels'
    order; a silent channel's place holds None, so that the k-th entry is
    always the k-th channel's."""
    channels, info, warnings = found
    from . import SonabrikWarning
    for line in warnings:
        _warnings.warn(line, SonabrikWarning, stacklevel=3)
    out = [None] * (1 if channel is not None else info["channels"])
    for number, f, l, _rms, _full, _band in channels:
        f.flags.writeable = False
        l.flags.writeable = False
        out[0 if channel is not None else number - 1] = (f, l)
    return out


def sound_components(samples, sample_rate_hz, *, rms_level_db=None, full_scale_level_db=None,
                     channel=None, start_s=0.0, duration_s=None,
                     resolution_hz=_core.default_sound_resolution_hz, rms_channels="loudest",
                     rms_band="whole"):
    """The components of recorded samples: a list of stimuli
    ``(frequency_hz, level_db)``, one per analysed channel.

    ``samples`` is 1-D (one channel) or 2-D with one column per channel
    (frames x channels), any real dtype; ``channel`` (from 1) analyses one
    column alone.  ``start_s`` and ``duration_s`` (default: to the end)
    choose the stretch; ``resolution_hz`` (0.1 to 10) bounds the bin width
    of the analysis frames (a shorter stretch, from 256 samples on, is
    analysed with the longest frame that fits it); ``rms_channels`` and
    ``rms_band`` say what ``rms_level_db`` states.  Full-scale samples, a
    rate below 36 kHz, more than 0.1 dB of a channel's power outside 20 to
    18000 Hz and a silent channel (whose place in the list then holds
    None) give a :class:`SonabrikWarning`; silence in every analysed channel,
    samples that are not finite or a stretch shorter than 256 samples a
    :class:`ValueError`.  The interpreter's lock is released while the
    analysis runs, and Ctrl-C stops it between two blocks of samples (a
    :class:`KeyboardInterrupt`).
    """
    if isinstance(samples, (str, bytes)):
        raise TypeError("samples must be numbers, not a text")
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
    a = _np.ascontiguousarray(a, dtype=_np.float64)
    kind, level = _calibration(rms_level_db, full_scale_level_db)
    return _stimuli(_core.analyse_samples(a, _number(sample_rate_hz, "sample_rate_hz"), kind,
                                          level, *_settings(channel, start_s, duration_s,
                                                            resolution_hz, rms_channels,
                                                            rms_band)), channel)


def read_sound(path, *, rms_level_db=None, full_scale_level_db=None, channel=None, start_s=0.0,
               duration_s=None, resolution_hz=_core.default_sound_resolution_hz,
               rms_channels="loudest", rms_band="whole"):
    """The components of a sound file (WAV, FLAC, AIFF, Ogg and every other
    format libsndfile reads), read and analysed in blocks: a list of stimuli
    ``(frequency_hz, level_db)``, one per channel unless ``channel`` chooses
    one.  The settings are those of :func:`sound_components`; a file that
    cannot be opened or decoded raises :class:`OSError`.  Other Python
    threads run meanwhile, and Ctrl-C stops the analysis between two blocks
    of samples (a :class:`KeyboardInterrupt`).
    """
    kind, level = _calibration(rms_level_db, full_scale_level_db)
    return _stimuli(_core.analyse_sound_file(_os.fsencode(_os.fspath(path)), kind, level,
                                             *_settings(channel, start_s, duration_s,
                                                        resolution_hz, rms_channels, rms_band)),
                    channel)
