"""The output of patterns: a pattern's field as its JSON states it, text
or an image written to a file whole or not at all, and a chart as a PNG
image."""

import os as _os
import secrets as _secrets
import stat as _stat

from . import _core  # type: ignore[attr-defined]
from ._common import FIELDS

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


def _png(svg, path, dpi):
    """An SVG chart as PNG bytes at dpi, written to path when given."""
    if isinstance(dpi, bool) or not isinstance(dpi, (int, float)):
        raise TypeError(f"dpi must be a number, not {dpi!r}")
    return _write(path, _core.png_bytes(svg, float(dpi)))
