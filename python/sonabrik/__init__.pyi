# Types of the package's interface, for editors and type checkers.  The
# sound-file analysis (sonabrik._sound) brings its own types in its module;
# its names join this interface with their import line.
import os
from collections.abc import Iterable, Iterator, Mapping, Sequence
from typing import Any, List, Literal, NamedTuple, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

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

__version__: str
MAX_COMPONENTS: int
PATTERN_POINTS: int
LOWEST_FREQUENCY_HZ: float
HIGHEST_FREQUENCY_HZ: float
FIELDS: tuple[str, ...]
AXES: tuple[str, ...]

_Field = Literal["free", "diffuse", "headphones"]
_Axis = Literal["erb", "lin", "log"]
# A float64 array.
_Array = npt.NDArray[np.float64]
# _Numbers as Python or NumPy gives them: a list, a tuple, an array.
_Numbers = Union[npt.ArrayLike, Iterable[float]]
# A stimulus: its components' frequencies in Hz and levels in dB SPL.
_Stimulus = tuple[_Array, _Array]
# A single level (a number) applies to every frequency.
_StimulusLike = Union[tuple[_Numbers, Union[_Numbers, float]], Sequence[_Numbers]]
_PathLike = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Eardrum = Union[_PathLike, tuple[_Numbers, _Numbers], Sequence[_Numbers], None]
# A chart's range: (lo, hi), either end None, or the command's text "LO:HI".
_Range = Union[tuple[Optional[float], Optional[float]], str, None]
_Legend = Literal["auto", "none", "right", "below", "ends"]
_Colours = Literal["auto", "set", "ramp"]
_Format = Literal["svg", "png", "pdf"]

class SonabrikWarning(UserWarning): ...

def harmonics(
    first: float, last: float, f0: float, level: float, remove: _Numbers = ..., add: _Numbers = ...
) -> _Stimulus: ...
def white_band(lo: float, hi: float, spectrum_level: float) -> _Stimulus: ...
def pink_band(lo: float, hi: float, level: float, ref: float = ...) -> _Stimulus: ...
def third_octaves(levels_by_band: Union[_Numbers, Mapping[int, float]]) -> _Stimulus: ...
def third_octave_centre_hz(band: int) -> float: ...
def concat(*stimuli: _StimulusLike) -> _Stimulus: ...
def read_eardrum(path: _PathLike) -> tuple[_Array, _Array]: ...

class Point(NamedTuple):
    frequency_hz: float
    erb_number: float
    level_db: float

class Pattern(Sequence[Point]):
    field: str
    def __init__(
        self, frequency_hz: _Numbers, erb_number: _Numbers, level_db: _Numbers, field: str = ...
    ) -> None: ...
    @property
    def frequency_hz(self) -> _Array: ...
    @property
    def erb_number(self) -> _Array: ...
    @property
    def level_db(self) -> _Array: ...
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Point: ...
    @overload
    def __getitem__(self, index: slice) -> list[Point]: ...
    def __iter__(self) -> Iterator[Point]: ...
    def __array__(self, dtype: Optional[npt.DTypeLike] = ..., copy: Optional[bool] = ...) -> _Array: ...
    @overload
    def to_csv(self, path: None = ...) -> str: ...
    @overload
    def to_csv(self, path: _PathLike) -> None: ...
    @overload
    def to_json(self, path: None = ...) -> str: ...
    @overload
    def to_json(self, path: _PathLike) -> None: ...
    def to_dataframe(self) -> Any: ...
    @overload
    def to_svg(
        self,
        path: None = ...,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> str: ...
    @overload
    def to_svg(
        self,
        path: _PathLike,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> None: ...
    def _repr_svg_(self) -> str: ...
    @overload
    def to_png(
        self,
        path: None = ...,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        dpi: float = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> bytes: ...
    @overload
    def to_png(
        self,
        path: _PathLike,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        dpi: float = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> None: ...
    def _repr_png_(self) -> bytes: ...
    @overload
    def to_pdf(
        self,
        path: None = ...,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> bytes: ...
    @overload
    def to_pdf(
        self,
        path: _PathLike,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> None: ...

class Patterns(Sequence[Pattern]):
    field: str
    def __init__(self, patterns: Union[Pattern, Iterable[Pattern]], names: Optional[Iterable[str]] = ...) -> None: ...
    @property
    def names(self) -> tuple[str, ...]: ...
    @property
    def frequency_hz(self) -> _Array: ...
    @property
    def erb_number(self) -> _Array: ...
    @property
    def level_db(self) -> _Array: ...
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Pattern: ...
    @overload
    def __getitem__(self, index: slice) -> Patterns: ...
    def __iter__(self) -> Iterator[Pattern]: ...
    def __array__(self, dtype: Optional[npt.DTypeLike] = ..., copy: Optional[bool] = ...) -> _Array: ...
    @overload
    def to_csv(self, path: None = ...) -> str: ...
    @overload
    def to_csv(self, path: _PathLike) -> None: ...
    @overload
    def to_json(self, path: None = ...) -> str: ...
    @overload
    def to_json(self, path: _PathLike) -> None: ...
    def to_dataframe(self) -> Any: ...
    @overload
    def to_svg(
        self,
        path: None = ...,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> str: ...
    @overload
    def to_svg(
        self,
        path: _PathLike,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> None: ...
    def _repr_svg_(self) -> str: ...
    @overload
    def to_png(
        self,
        path: None = ...,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        dpi: float = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> bytes: ...
    @overload
    def to_png(
        self,
        path: _PathLike,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        dpi: float = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> None: ...
    def _repr_png_(self) -> bytes: ...
    @overload
    def to_pdf(
        self,
        path: None = ...,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> bytes: ...
    @overload
    def to_pdf(
        self,
        path: _PathLike,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        legend: _Legend = ...,
        colours: _Colours = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
    ) -> None: ...

def pattern(
    frequency_hz: _Numbers,
    level_db: Union[_Numbers, float],
    field: _Field = ...,
    eardrum: _Eardrum = ...,
) -> Pattern: ...
def patterns(
    stimuli: Union[Iterable[_StimulusLike], Mapping[str, _StimulusLike]],
    field: _Field = ...,
    eardrum: _Eardrum = ...,
    jobs: Optional[int] = ...,
    names: Optional[Iterable[str]] = ...,
) -> Patterns: ...
@overload
def chart(
    patterns: Union[Pattern, Iterable[Pattern]],
    names: Optional[Iterable[str]] = ...,
    path: None = ...,
    axis: _Axis = ...,
    title: Optional[str] = ...,
    *,
    format: Literal["svg"] = ...,
    dpi: None = ...,
    level_range: _Range = ...,
    frequency_range: _Range = ...,
    erb_range: _Range = ...,
    legend: _Legend = ...,
    colours: _Colours = ...,
    width: float = ...,
    height: float = ...,
    x_label: Optional[str] = ...,
    y_label: Optional[str] = ...,
) -> str: ...
@overload
def chart(
    patterns: Union[Pattern, Iterable[Pattern]],
    names: Optional[Iterable[str]] = ...,
    path: None = ...,
    axis: _Axis = ...,
    title: Optional[str] = ...,
    *,
    format: Literal["png", "pdf"],
    dpi: Optional[float] = ...,
    level_range: _Range = ...,
    frequency_range: _Range = ...,
    erb_range: _Range = ...,
    legend: _Legend = ...,
    colours: _Colours = ...,
    width: float = ...,
    height: float = ...,
    x_label: Optional[str] = ...,
    y_label: Optional[str] = ...,
) -> bytes: ...
@overload
def chart(
    patterns: Union[Pattern, Iterable[Pattern]],
    names: Optional[Iterable[str]],
    path: _PathLike,
    axis: _Axis = ...,
    title: Optional[str] = ...,
    *,
    format: Optional[_Format] = ...,
    dpi: Optional[float] = ...,
    level_range: _Range = ...,
    frequency_range: _Range = ...,
    erb_range: _Range = ...,
    legend: _Legend = ...,
    colours: _Colours = ...,
    width: float = ...,
    height: float = ...,
    x_label: Optional[str] = ...,
    y_label: Optional[str] = ...,
) -> None: ...
@overload
def chart(
    patterns: Union[Pattern, Iterable[Pattern]],
    names: Optional[Iterable[str]] = ...,
    *,
    path: _PathLike,
    axis: _Axis = ...,
    title: Optional[str] = ...,
    format: Optional[_Format] = ...,
    dpi: Optional[float] = ...,
    level_range: _Range = ...,
    frequency_range: _Range = ...,
    erb_range: _Range = ...,
    legend: _Legend = ...,
    colours: _Colours = ...,
    width: float = ...,
    height: float = ...,
    x_label: Optional[str] = ...,
    y_label: Optional[str] = ...,
) -> None: ...
@overload
def erb_number(hz: float) -> float: ...
@overload
def erb_number(hz: npt.ArrayLike) -> Union[float, _Array]: ...
@overload
def erb_frequency_hz(erb: float) -> float: ...
@overload
def erb_frequency_hz(erb: npt.ArrayLike) -> Union[float, _Array]: ...
@overload
def erb_width_hz(hz: float) -> float: ...
@overload
def erb_width_hz(hz: npt.ArrayLike) -> Union[float, _Array]: ...

def sound_components(
    samples: npt.ArrayLike,
    sample_rate_hz: float,
    *,
    rms_level_db: Optional[float] = ...,
    full_scale_level_db: Optional[float] = ...,
    channel: Optional[int] = ...,
    start_s: float = ...,
    duration_s: Optional[float] = ...,
    resolution_hz: float = ...,
    rms_channels: str = ...,
    rms_band: str = ...,
) -> List[Optional[Tuple[_Array, _Array]]]: ...
def read_sound(
    path: _PathLike,
    *,
    rms_level_db: Optional[float] = ...,
    full_scale_level_db: Optional[float] = ...,
    channel: Optional[int] = ...,
    start_s: float = ...,
    duration_s: Optional[float] = ...,
    resolution_hz: float = ...,
    rms_channels: str = ...,
    rms_band: str = ...,
) -> List[Optional[Tuple[_Array, _Array]]]: ...

class ExcitationOverTime:
    @property
    def level_db(self) -> _Array: ...
    @property
    def time_s(self) -> _Array: ...
    @property
    def silent(self) -> npt.NDArray[np.bool_]: ...
    @property
    def frequency_hz(self) -> _Array: ...
    @property
    def erb_number(self) -> _Array: ...
    @property
    def frame_length(self) -> int: ...
    @property
    def hop(self) -> int: ...
    @property
    def frame_s(self) -> float: ...
    @property
    def hop_s(self) -> float: ...
    @property
    def sample_rate_hz(self) -> float: ...
    @property
    def channels(self) -> int: ...
    @property
    def channel(self) -> int: ...
    @property
    def start_s(self) -> float: ...
    @property
    def duration_s(self) -> float: ...
    @property
    def rms_level_db(self) -> Optional[float]: ...
    @property
    def band_level_db(self) -> Optional[float]: ...
    @property
    def field(self) -> str: ...
    @property
    def warnings(self) -> tuple[str, ...]: ...
    def __len__(self) -> int: ...
    def to_dataframe(self) -> Any: ...
    @overload
    def to_svg(
        self,
        path: None = ...,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        time_range: _Range = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
        level_label: Optional[str] = ...,
    ) -> str: ...
    @overload
    def to_svg(
        self,
        path: _PathLike,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        time_range: _Range = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
        level_label: Optional[str] = ...,
    ) -> None: ...
    @overload
    def to_png(
        self,
        path: None = ...,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        dpi: float = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        time_range: _Range = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
        level_label: Optional[str] = ...,
    ) -> bytes: ...
    @overload
    def to_png(
        self,
        path: _PathLike,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        dpi: float = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        time_range: _Range = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
        level_label: Optional[str] = ...,
    ) -> None: ...
    @overload
    def to_pdf(
        self,
        path: None = ...,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        time_range: _Range = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
        level_label: Optional[str] = ...,
    ) -> bytes: ...
    @overload
    def to_pdf(
        self,
        path: _PathLike,
        axis: _Axis = ...,
        title: Optional[str] = ...,
        *,
        level_range: _Range = ...,
        frequency_range: _Range = ...,
        erb_range: _Range = ...,
        time_range: _Range = ...,
        width: float = ...,
        height: float = ...,
        x_label: Optional[str] = ...,
        y_label: Optional[str] = ...,
        level_label: Optional[str] = ...,
    ) -> None: ...
    def _repr_png_(self) -> bytes: ...

def excitation_over_time(
    source: Union[_PathLike, npt.ArrayLike],
    sample_rate_hz: Optional[float] = ...,
    *,
    rms_level_db: Optional[float] = ...,
    full_scale_level_db: Optional[float] = ...,
    channel: Optional[int] = ...,
    start_s: float = ...,
    duration_s: Optional[float] = ...,
    frame_s: float = ...,
    hop_s: float = ...,
    rms_band: Literal["whole", "analysed"] = ...,
    field: _Field = ...,
    eardrum: _Eardrum = ...,
    jobs: Optional[int] = ...,
) -> ExcitationOverTime: ...
