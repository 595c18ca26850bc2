"""The patterns and their output: :class:`Pattern`, one stimulus's 372
points; :class:`Patterns`, many stimuli's; and :func:`chart`, which draws
any of them.  What the two classes have alike (the three columns, the
array, the text, the chart and the image) is written once, in
:class:`_Curves`."""

import collections.abc as _abc
import operator as _operator
import types as _types
import typing as _typing

import numpy as _np

from . import _core  # type: ignore[attr-defined]
from ._common import AXES, PATTERN_POINTS, _counted, _names, _read_only, _text, _utf8, _vector
from ._output import (_choice, _dpi, _field_text, _number, _option_text, _picture_format,
                      _range_text, _write)


class Point(_typing.NamedTuple):
    """One point of a pattern: its frequency in Hz, its ERB number and the
    excitation level in dB there."""

    frequency_hz: float
    erb_number: float
    level_db: float


# The chart options as the picture methods and chart() document them.
_CHART_OPTIONS = """``axis`` is the horizontal axis: ``"erb"`` (ERB number), ``"lin"``
(frequency) or ``"log"`` (logarithmic frequency); ``title`` a title above
the chart.  The keyword options are ``sonabrik-pattern``'s chart options
under the same names, with the same meanings (docs/charts.md):

- ``level_range``, ``frequency_range``, ``erb_range``: the levels (dB),
  frequencies (Hz) or ERB numbers shown, as a pair ``(lo, hi)`` (either
  end None) or the command's text ``"LO:HI"`` (either end left out); a
  frequency or an ERB range (one of them) applies on any axis; points
  outside are clipped at the edge;
- ``legend``: ``"auto"`` (a legend right of the chart for more than one
  pattern), ``"none"``, ``"right"``, ``"below"`` or ``"ends"`` (each name
  at its curve's end, right of the chart);
- ``colours``: ``"auto"`` (the set of six up to six patterns, the ramp
  beyond, whose legend is a colour bar), ``"set"`` or ``"ramp"``;
- ``width``, ``height``: the picture's size in pixels (default 800 by 500;
  320 to 10000 across, 240 to 10000 down);
- ``x_label``, ``y_label``: the axis titles, in place of ``"ERB number"``
  or ``"Frequency (Hz)"`` and ``"Excitation level (dB)"``."""


def _options_doc(indent):
    """_CHART_OPTIONS for a docstring whose lines are indented so."""
    first, *rest = _CHART_OPTIONS.split("\n")
    return "\n".join([first] + [" " * indent + line if line else "" for line in rest])


def _finite(points, what):
    """points, an array of (..., 3) points, or ValueError naming the first
    point that holds a value that is not finite: a pattern's text output
    and its chart take finite numbers only."""
    bad = ~_np.isfinite(points)
    if bad.any():
        *where, column = (int(k) for k in _np.argwhere(bad)[0])
        place = ", ".join(f"{name} {k}" for name, k in zip(what, where))
        name = Point._fields[column]
        raise ValueError(f"{place} (from 0) has the {name} {float(points[(*where, column)])!r}; "
                         "a pattern's values are finite numbers")
    return points


def _points_of(frequency_hz, erb_number, level_db):
    columns = [_vector(a, name) for a, name in ((frequency_hz, "frequency_hz"),
                                                (erb_number, "erb_number"),
                                                (level_db, "level_db"))]
    for a, name in zip(columns, ("frequency_hz", "erb_number", "level_db")):
        if len(a) != PATTERN_POINTS:
            raise ValueError(f"a pattern has {PATTERN_POINTS} points, not {len(a)} in {name}")
    return _finite(_np.column_stack(columns), ("Pattern: point",))



class _Curves(_abc.Sequence):
    """What :class:`Pattern` and :class:`Patterns` share.

    Both hold ``_points``, a read-only array of one pattern's (372, 3) or
    of n patterns' (n, 372, 3), one row a point (frequency_hz, erb_number,
    level_db), and ``field``; the members below work on either.  Each class
    states their docstrings in ``_docs`` (the text tells one pattern from
    many) and gets the members as its own, the same code under its
    docstrings, so that ``help`` and the documentation read as before.
    """

    __slots__ = ()

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        for name, doc in cls._docs.items():
            member = vars(_Curves)[name]
            if isinstance(member, property):
                setattr(cls, name, property(_own(member.fget, cls, doc), doc=doc))
            else:
                setattr(cls, name, _own(member, cls, doc))

    @property
    def frequency_hz(self):
        return self._points[..., 0]

    @property
    def erb_number(self):
        return self._points[..., 1]

    @property
    def level_db(self):
        return self._points[..., 2]

    def __array__(self, dtype=None, copy=None):
        if copy or (dtype is not None and _np.dtype(dtype) != self._points.dtype):
            return _np.array(self._points, dtype=dtype)
        return self._points

    def _stimulus_names(self):
        """The stimuli's names as the text output takes them; None for one pattern."""
        return list(self._names) if self._points.ndim == 3 else None

    def to_csv(self, path=None):
        return _write(path, _core.csv_text(self._points, self._stimulus_names()))

    def to_json(self, path=None):
        return _write(path, _core.json_text(self._points, _field_text(self.field),
                                            self._stimulus_names()))

    def _series(self):
        """The curves of a chart: (name, points) each; one pattern is unnamed,
        as the command's single pattern."""
        if self._points.ndim == 2:
            return [("", self._points)]
        return list(zip(self._names, self._points))

    def to_svg(self, path=None, axis="erb", title=None, *, level_range=None,
               frequency_range=None, erb_range=None, legend="auto", colours="auto", width=800,
               height=500, x_label=None, y_label=None):
        return _picture(self._series(), "svg", path, None, axis, title, level_range,
                        frequency_range, erb_range, legend, colours, width, height, x_label,
                        y_label)

    def _repr_svg_(self):
        return self.to_svg()

    def to_png(self, path=None, axis="erb", title=None, dpi=96, *, level_range=None,
               frequency_range=None, erb_range=None, legend="auto", colours="auto", width=800,
               height=500, x_label=None, y_label=None):
        return _picture(self._series(), "png", path, dpi, axis, title, level_range,
                        frequency_range, erb_range, legend, colours, width, height, x_label,
                        y_label)

    def _repr_png_(self):
        return self.to_png()

    def to_pdf(self, path=None, axis="erb", title=None, *, level_range=None,
               frequency_range=None, erb_range=None, legend="auto", colours="auto", width=800,
               height=500, x_label=None, y_label=None):
        return _picture(self._series(), "pdf", path, None, axis, title, level_range,
                        frequency_range, erb_range, legend, colours, width, height, x_label,
                        y_label)


def _own(function, cls, doc):
    """function as a method of cls: the same code, named as cls's and
    documented by doc."""
    method = _types.FunctionType(function.__code__, function.__globals__, function.__name__,
                                 function.__defaults__, function.__closure__)
    method.__kwdefaults__ = function.__kwdefaults__
    method.__qualname__ = f"{cls.__qualname__}.{function.__name__}"
    method.__module__ = cls.__module__
    method.__doc__ = doc
    return method


class Pattern(_Curves):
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

    Made by :func:`pattern`, or from three arrays of 372 finite numbers:
    ``Pattern(frequency_hz, erb_number, level_db, field="free")``; a value
    that is not finite is a :class:`ValueError` naming its point.
    """

    __slots__ = ("_points", "field")
    _docs = {
        "frequency_hz": """The frequency of each point in Hz (read-only array of 372).""",
        "erb_number": """The ERB number of each point, 1.8 to 38.9 (read-only array of 372).""",
        "level_db": """The excitation level of each point in dB, never below -100 (read-only array of 372).""",
        "__array__": """The points as a (372, 3) array: frequency_hz, erb_number, level_db.""",
        "to_csv": """The pattern as ``sonabrik-pattern --format csv`` writes it.

            A header ``frequency_hz,erb_number,level_db``, then one line per
            point, LF line ends, every number the shortest text that reads back
            as the same double.  Written to ``path`` when given (None is
            returned), else returned as a string.  Other Python threads run
            while the text is made.
            """,
        "to_json": """The pattern as ``sonabrik-pattern --format json`` writes it.

            The pattern document of docs/pattern.md: an array of one object,
            ``[{"stimulus": null, "sonabrik_version": ..., "field": ...,
            "eardrum_file": null, "options": [], "frequency_hz": [...],
            "erb_number": [...], "level_db": [...]}]``, the three columns of
            372 numbers each the shortest text that reads back as the same
            double (the ERB numbers as the grid's decimals, as in
            :meth:`to_csv`).  Written to ``path`` when given (None is
            returned), else returned as a string.
            """,
        "to_svg": """The pattern drawn as an SVG document: byte for byte
            ``sonabrik-pattern --format svg`` of its stimulus with the same
            options.

            """ + _options_doc(12) + """

            Written to ``path`` when given (None is returned), else returned
            as a string.
            """,
        "_repr_svg_": """The chart a notebook shows for the pattern.""",
        "to_png": """The pattern drawn as a PNG image: the chart of :meth:`to_svg`
            rendered at ``dpi`` dots per inch (96: one image pixel a chart
            pixel; 10 to 2400), the options those of :meth:`to_svg`.
            Written to ``path`` when given (None is returned), else returned
            as bytes.
            """,
        "to_pdf": """The pattern drawn as a one-page PDF of the chart's size:
            the chart of :meth:`to_svg` with its text and lines as vectors,
            the options those of :meth:`to_svg`.  Written to ``path`` when
            given (None is returned), else returned as bytes.
            """,
        "_repr_png_": """The image a notebook shows for the pattern when SVG is off.""",
    }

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

    def __repr__(self):
        k = int(_np.argmax(self.level_db))
        return (f"<sonabrik.Pattern ({self.field} field): peak {self.level_db[k]:.1f} dB "
                f"at ERB number {self.erb_number[k]:.1f} ({self.frequency_hz[k]:.0f} Hz)>")

    def to_dataframe(self):
        """The pattern as a pandas DataFrame of 372 rows.

        The columns are ``frequency_hz``, ``erb_number`` and ``level_db``;
        ``attrs["field"]`` is the sound field.  pandas is imported only
        here, so the package works without it.
        """
        import pandas  # type: ignore[import]

        frame = pandas.DataFrame(_np.array(self._points), columns=list(Point._fields))
        frame.attrs["field"] = self.field
        return frame


class Patterns(_Curves):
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
    _docs = {
        "frequency_hz": """The frequency of every point of every pattern in Hz (read-only (n, 372) array).""",
        "erb_number": """The ERB number of every point of every pattern (read-only (n, 372) array).""",
        "level_db": """The excitation levels in dB, one row a pattern (read-only (n, 372) array).""",
        "__array__": """The patterns as an (n, 372, 3) array: frequency_hz, erb_number, level_db.""",
        "to_csv": """The patterns as ``sonabrik-pattern`` writes a batch in CSV.

            The header ``stimulus,frequency_hz,erb_number,level_db``, then 372
            lines a pattern, each beginning with the stimulus's name: byte for
            byte the command's output for a components file of the same
            stimuli.  Written to ``path`` when given (None is returned), else
            returned as a string.  Other Python threads run while the text is
            made.
            """,
        "to_json": """The patterns as ``sonabrik-pattern`` writes a batch in JSON.

            The pattern document of docs/pattern.md, one object a pattern, as
            :meth:`Pattern.to_json`'s with ``"stimulus"`` the stimulus's name:
            byte for byte the command's output for a components file of the
            same stimuli but for ``"options"``, which is ``[]``.  Written to
            ``path`` when given (None is returned), else returned as a string.
            """,
        "to_svg": """Every pattern on one SVG chart, each named by its stimulus:
            byte for byte ``sonabrik-pattern --format svg`` of a components
            file of the same stimuli with the same options.

            """ + _options_doc(12) + """

            Written to ``path`` when given (None is returned), else returned
            as a string.
            """,
        "_repr_svg_": """The chart a notebook shows for the patterns.""",
        "to_png": """Every pattern on one chart as a PNG image: the chart of
            :meth:`to_svg` rendered at ``dpi`` dots per inch, as for
            :meth:`Pattern.to_png`, the options those of :meth:`to_svg`.
            Written to ``path`` when given (None is returned), else returned
            as bytes.
            """,
        "to_pdf": """Every pattern on one chart as a one-page PDF, as for
            :meth:`Pattern.to_pdf`, the options those of :meth:`to_svg`.
            Written to ``path`` when given (None is returned), else returned
            as bytes.
            """,
        "_repr_png_": """The image a notebook shows for the patterns when SVG is off.""",
    }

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

    def __repr__(self):
        return f"<sonabrik.Patterns: {len(self)} patterns ({self.field} field)>"

    def to_dataframe(self):
        """The patterns as a pandas DataFrame in long form.

        One row a point of a pattern, n * 372 rows in the order of
        :meth:`to_csv`, with the columns ``stimulus`` (the name),
        ``frequency_hz``, ``erb_number`` and ``level_db``;
        ``attrs["field"]`` is the sound field.  pandas is imported only
        here.
        """
        import pandas  # type: ignore[import]

        rows = self._points.reshape(-1, 3)
        frame = pandas.DataFrame({
            "stimulus": _np.repeat(_np.array(self._names, dtype=object), PATTERN_POINTS),
            "frequency_hz": rows[:, 0].copy(),
            "erb_number": rows[:, 1].copy(),
            "level_db": rows[:, 2].copy(),
        })
        frame.attrs["field"] = self.field
        return frame


def _patterns_of(points, names, field):
    """Patterns on an (n, 372, 3) array, as unpickled."""
    points = _np.asarray(points, dtype=_np.float64)
    if points.ndim != 3 or points.shape[1:] != (PATTERN_POINTS, 3):
        raise ValueError(f"patterns are an array of shape (n, {PATTERN_POINTS}, 3), "
                         f"not {points.shape}")
    _finite(points, ("Patterns: pattern", "point"))
    return Patterns._of(_read_only(_np.ascontiguousarray(points)),
                        _names(names, len(points), "Patterns"), field)


def _picture(series, fmt, path, dpi, axis, title, level_range, frequency_range, erb_range,
             legend, colours, width, height, x_label, y_label):
    """The chart of the series, (name, points) each, in the format: the SVG
    text, or the bytes of a PNG or PDF; written to path when given."""
    picture = _core.picture(
        series, fmt, _dpi(dpi), _text(axis, "axis", AXES), _option_text(title, "title"),
        _range_text(level_range, "level_range"), _range_text(frequency_range, "frequency_range"),
        _range_text(erb_range, "erb_range"), _choice(legend, "legend"),
        _choice(colours, "colours"), _number(width, "width"), _number(height, "height"),
        _option_text(x_label, "x_label"), _option_text(y_label, "y_label"))
    return _write(path, picture)


def chart(patterns, names=None, path=None, axis="erb", title=None, *, format=None, dpi=None,
          level_range=None, frequency_range=None, erb_range=None, legend="auto",
          colours="auto", width=800, height=500, x_label=None, y_label=None):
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
        raise ValueError(f"chart: {_counted(len(patterns), 'pattern', 'patterns')} but "
                         f"{_counted(len(names), 'name', 'names')}")
    for n in names:
        if not isinstance(n, str):
            raise TypeError(f"chart: a name must be a text, not {n!r}")
        _utf8(n, "chart: the name")
    format = _picture_format(format, path)
    series = [(n, p._points) for n, p in zip(names, patterns)]
    return _picture(series, format, path, dpi, axis, title, level_range, frequency_range,
                    erb_range, legend, colours, width, height, x_label, y_label)


chart.__doc__ = f"""Several patterns overlaid on one chart: an SVG document, a PNG or a PDF.

    ``patterns`` is a sequence of :class:`Pattern` (or a :class:`Patterns`,
    whose names are the default); ``names`` their names in the legend
    (default "1", "2", ...).  ``format`` is ``"svg"``, ``"png"`` or
    ``"pdf"``; by default the one the extension of ``path`` names (.svg,
    .png, .pdf), else SVG.  ``dpi`` is a PNG's resolution (96, one pixel
    a chart pixel, unless given; 10 to 2400), only for a PNG.  The SVG
    is returned as a string, a PNG or PDF as bytes; written to ``path``
    when given (None is returned).

    {_options_doc(4)}
    """
