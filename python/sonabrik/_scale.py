"""The ERB-number scale, on numbers or arrays of any shape."""

import numpy as _np

from . import _core  # type: ignore[attr-defined]
from ._common import _numbers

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
