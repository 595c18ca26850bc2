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
# The package is written in modules by subject; every public name is
# imported here and shows as sonabrik's (in help, reprs and pickles):
#   _common    the constants, SonabrikWarning and the checks of arguments
#   _stimuli   the stimulus builders and eardrum correction files
#   _patterns  Pattern, Patterns (their shared members once, in _Curves)
#              and chart
#   _output    text written to files, a chart as a PNG image
#   _compute   pattern() and patterns()
#   _scale     the ERB-number scale
#   _sound     stimuli from recorded sound
#   _over_time a sound's patterns frame by frame, and their heat map

from . import _core, _sound
from ._common import (AXES, FIELDS, HIGHEST_FREQUENCY_HZ, LOWEST_FREQUENCY_HZ,  # noqa: F401
                      MAX_COMPONENTS, PATTERN_POINTS, SonabrikWarning)
from ._compute import pattern, patterns
from ._over_time import ExcitationOverTime, excitation_over_time
# _patterns_of makes pickled Patterns again, under the name sonabrik._patterns_of.
from ._patterns import Pattern, Patterns, Point, _patterns_of, chart  # noqa: F401
from ._scale import erb_frequency_hz, erb_number, erb_width_hz
from ._sound import read_sound, sound_components
from ._stimuli import (concat, harmonics, pink_band, read_eardrum, third_octave_centre_hz,
                       third_octaves, white_band)

__all__ = [
    "ExcitationOverTime",
    "Pattern",
    "Patterns",
    "Point",
    "SonabrikWarning",
    "chart",
    "concat",
    "erb_frequency_hz",
    "erb_number",
    "erb_width_hz",
    "excitation_over_time",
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


def _show_as_sonabrik(obj):
    """obj, written in a submodule, shows as sonabrik's (with its methods)
    in help(), reprs and pickles, as it always has."""
    written_in = obj.__module__
    obj.__module__ = __name__
    for member in vars(obj).values() if isinstance(obj, type) else ():
        function = getattr(member, "fget", None) or getattr(member, "__func__", member)
        if getattr(function, "__module__", None) == written_in:
            function.__module__ = __name__


for _name in [*__all__, "_patterns_of"]:
    if globals()[_name].__module__ != _sound.__name__:
        _show_as_sonabrik(globals()[_name])
del _name, _show_as_sonabrik
