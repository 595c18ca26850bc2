"""The output of patterns: a pattern's field as its JSON states it, text
or an image written to a file whole or not at all, and the options of a
picture (a chart or a heat map) as the library takes them."""

import numbers as _numbers_abc
import os as _os
import secrets as _secrets
import stat as _stat

from . import _core  # type: ignore[attr-defined]
from ._common import FIELDS, _utf8


def _field_text(field):
    """A pattern's field as its JSON writes it: one of FIELDS."""
    if field not in FIELDS:
        raise ValueError(f"the field {field!r} is none of {', '.join(FIELDS)}")
    return field


def _write(path, text):
    """text (a str, or the bytes of an image) returned when path is None,
    else written to path, a str as UTF-8.

    A regular file is written whole or not at all: into a new file beside
    it, which then replaces it (through a symbolic link, the file it names
    is replaced); a write that fails removes the new file and leaves the
    old one as it was.  A pipe or device, such as /dev/null, is written
    directly.
    """
    if path is None:
        return text
    data = text if isinstance(text, bytes) else text.encode("utf-8")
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


def _option_text(value, name):
    """A text option (a title or an axis title) as the library takes it;
    None is empty (the library's choice)."""
    if value is None:
        return ""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a text, not {value!r}")
    return _utf8(value, f"the {name}")


def _choice(value, name):
    """A choice among texts (a legend's place, a format), left for the
    library to check."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a text, not {value!r}")
    return _utf8(value, name)


def _number(value, name):
    """A size as a float, for the library to check."""
    if isinstance(value, bool) or not isinstance(value, _numbers_abc.Real):
        raise TypeError(f"{name} must be a number, not {value!r}")
    return float(value)


def _end_text(value, name):
    """One end of a range as the command's text: a whole number as its
    digits, any other as the shortest text of its double."""
    if isinstance(value, bool) or not isinstance(value, _numbers_abc.Real):
        raise TypeError(f"{name}: an end of the range must be a number or None, not {value!r}")
    if isinstance(value, _numbers_abc.Integral):
        return str(int(value))
    return repr(float(value))


def _range_text(value, name):
    """A range as the command's text LO:HI, or None."""
    if value is None:
        return None
    if isinstance(value, str):
        return _utf8(value, name)
    if isinstance(value, bytes) or not hasattr(value, "__len__") or len(value) != 2:
        raise TypeError(f"{name} must be a pair (lo, hi), either end None, or a text 'LO:HI', "
                        f"not {value!r}")
    return ":".join("" if end is None else _end_text(end, name) for end in value)


def _dpi(value):
    """A PNG's resolution as the library takes it; None for none given."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, _numbers_abc.Real):
        raise TypeError(f"dpi must be a number, not {value!r}")
    return float(value)


def _picture_format(value, path):
    """A picture's format: as given, else the one the extension of the
    path names (.svg, .png, .pdf in any case), as the command tells it,
    else SVG."""
    if value is not None:
        return _choice(value, "format")
    if path is None:
        return "svg"
    return _core.picture_format_of_name(_os.fsdecode(_os.fspath(path))) or "svg"
