#!/usr/bin/env python3
"""Excitation patterns of a large batch on a dask.distributed cluster.

The batch is cut into chunks of consecutive stimuli; each chunk is one task
that computes its patterns with ``sonabrik.patterns`` (a plain loop of
``sonabrik.pattern`` where the package has no batch call), and the results
come back in the batch's order.  What travels between the client and the
workers is NumPy arrays, texts, bytes and numbers (a task that returns the
package's ``Pattern`` works too: it pickles as its arrays); the workers
import ``sonabrik`` (and this file's module) themselves, so both must be
importable there, through ``PYTHONPATH`` or an installation.

From Python, with a cluster of your own (a ``LocalCluster``, or one started
by dask-jobqueue on a scheduler)::

    from dask.distributed import Client, LocalCluster
    import dask_sweep, sonabrik
    stimuli = [sonabrik.harmonics(200, 1000, 200, level) for level in range(20, 91)]
    with LocalCluster(n_workers=4, threads_per_worker=1) as cluster, Client(cluster) as client:
        levels = dask_sweep.sweep(client, stimuli, field="diffuse", chunk=10)
    # levels[k] is the excitation level (372 values) of stimuli[k]

As a command, on a batch file of ``sonabrik-pattern`` (the header
``stimulus,frequency_hz,level_db``), writing that program's CSV of the
batch, byte for byte, or with ``--format npy`` the levels alone, a NumPy
array of one row of 372 per stimulus in the order of their first rows::

    dask_sweep.py [--workers N | --scheduler ADDRESS] [--chunk K]
                  [--field F] [--eardrum FILE] [--format csv|npy] BATCH.csv OUT

``--workers N`` (default: one per core) starts a local cluster of N worker
processes; ``--scheduler`` joins a running one instead.  Status 0 on
success, 1 when a file cannot be read or written, 2 for bad usage or bad
input (one message naming the file and line, or the stimulus).

Run it from a file, never fed to Python on standard input: the worker
processes of a local cluster import the main module, which must be a file.
"""

import argparse
import logging
import os
import re
import sys
import tempfile

import numpy as np

PROGRAM = "dask_sweep.py"
BATCH_HEADER = "stimulus,frequency_hz,level_db"
_NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")


class BatchError(Exception):
    """Bad input: the message names the file and line, or the stimulus."""


# ---- What the workers run.


def _levels_of_chunk(stimuli, field, eardrum):
    """The (n, 372) excitation levels of a chunk of (frequency_hz, level_db) pairs."""
    import sonabrik

    if hasattr(sonabrik, "patterns"):
        batch = sonabrik.patterns(stimuli, field=field, eardrum=eardrum)
        return np.asarray(batch.level_db, dtype=np.float64)
    out = np.empty((len(stimuli), sonabrik.PATTERN_POINTS))
    for k, (f, l) in enumerate(stimuli):
        out[k] = sonabrik.pattern(f, l, field=field, eardrum=eardrum).level_db
    return out


def levels_of_chunk(stimuli, field="free", eardrum=None, names=None, first=0):
    """One task: the levels of a chunk, a ValueError naming the stimulus that failed.

    The stimulus is named by names[k] when names are given, else by its
    number in the whole sweep, the chunk's first being number first + 1.
    """
    try:
        return _levels_of_chunk(stimuli, field, eardrum)
    except ValueError:
        pass
    # Which stimulus: each alone, the first that fails named.
    import sonabrik

    for k, (f, l) in enumerate(stimuli):
        try:
            sonabrik.pattern(f, l, field=field, eardrum=eardrum)
        except ValueError as e:
            name = f"'{names[k]}'" if names is not None else f"number {first + k + 1}"
            raise ValueError(f"stimulus {name}: {e}") from None
    raise AssertionError("the chunk failed, but none of its stimuli alone")


def csv_of_chunk(names, stimuli, field="free", eardrum=None):
    """One task: the rows of sonabrik-pattern's batch CSV for a chunk, no header, as UTF-8."""
    import sonabrik

    levels = levels_of_chunk(stimuli, field, eardrum, names)
    # Every pattern has the same 372 points of the scale.
    grid = sonabrik.pattern([1000.0], [0.0], field="free")
    rows = []
    for name, level_db in zip(names, levels):
        p = sonabrik.Pattern(grid.frequency_hz, grid.erb_number, level_db, field)
        body = p.to_csv().split("\n", 1)[1]  # the rows, LF after each
        rows.append(f"{name}," + body[:-1].replace("\n", f"\n{name},") + "\n")
    return "".join(rows).encode("utf-8")


# ---- The client's side.


def chunks_of(items, chunk):
    """items cut into consecutive lists of at most chunk."""
    if not isinstance(chunk, int) or isinstance(chunk, bool) or chunk < 1:
        raise ValueError(f"chunk must be a whole number from 1, not {chunk!r}")
    return [items[i:i + chunk] for i in range(0, len(items), chunk)]


def _in_order(client, fn, pieces, window):
    """Yields fn(*piece) for each piece, in order; at most window tasks at once."""
    pending = []
    following = iter(pieces)
    for piece in following:
        pending.append(client.submit(fn, *piece, pure=False))
        if len(pending) >= window:
            break
    while pending:
        future = pending.pop(0)
        for piece in following:
            pending.append(client.submit(fn, *piece, pure=False))
            break
        yield future.result()
        future.release()


def _window(client):
    """Tasks in flight: a few for each thread of the cluster."""
    threads = sum(client.nthreads().values())
    return max(4, 4 * threads)


def sweep(client, stimuli, field="free", eardrum=None, chunk=500):
    """The excitation levels of many stimuli, computed on a dask cluster.

    ``stimuli`` is a sequence of ``(frequency_hz, level_db)`` pairs, as the
    package's builders return them; ``field`` and ``eardrum`` are those of
    :func:`sonabrik.pattern`, the same for every stimulus.  The stimuli are
    sent in chunks of ``chunk`` consecutive ones, one task each.

    Returns a float64 array of shape ``(len(stimuli), 372)``: row k is the
    ``level_db`` of ``sonabrik.pattern(*stimuli[k], field=field,
    eardrum=eardrum)``, bit for bit.  A stimulus the computation refuses
    raises its ValueError, naming its number (from 1) in ``stimuli``.
    """
    stimuli = [(np.asarray(f, dtype=np.float64), np.asarray(l, dtype=np.float64))
               for f, l in stimuli]
    if not stimuli:
        return np.empty((0, 372))
    pieces = [(piece, field, eardrum, None, k * chunk)
              for k, piece in enumerate(chunks_of(stimuli, chunk))]
    parts = list(_in_order(client, levels_of_chunk, pieces, _window(client)))
    return np.concatenate(parts)


def read_batch(path):
    """A batch file of sonabrik-pattern: (names, stimuli) in order of first appearance.

    The header is ``stimulus,frequency_hz,level_db`` (a byte-order mark
    before it and CR LF line ends are taken); each row names its stimulus
    and gives one component.  A name holds no control character and no
    quote, and the file is UTF-8 text, as sonabrik-pattern takes it.
    Raises BatchError for bad input, OSError when the file cannot be read.
    """
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if not lines:
        raise BatchError(f"{path}: empty; the first line is the header {BATCH_HEADER}")
    index, names, freqs, levels = {}, [], [], []
    for number, raw in enumerate(lines, start=1):
        try:
            line = raw.decode("utf-8").removesuffix("\r")
        except UnicodeDecodeError:
            raise BatchError(f"{path}:{number}: the line is not UTF-8 text") from None
        if number == 1:
            header = line.removeprefix("\ufeff")
            if header != BATCH_HEADER:
                raise BatchError(f"{path}:1: the header '{header}' is not {BATCH_HEADER}")
            continue
        if not line:
            raise BatchError(f"{path}:{number}: empty line where a component is expected")
        fields = line.split(",")
        if len(fields) != 3:
            raise BatchError(f"{path}:{number}: {len(fields)} fields, not 3: '{line}'")
        name, f, l = fields
        if not name:
            raise BatchError(f"{path}:{number}: empty stimulus name")
        if any(ord(c) < 0x20 or ord(c) == 0x7F for c in name):
            raise BatchError(f"{path}:{number}: the stimulus name {name!r} holds a control "
                             "character")
        if '"' in name:
            raise BatchError(f"{path}:{number}: the stimulus name '{name}' holds a quote; "
                             "fields are not quoted, names hold no comma or quote")
        for text in (f, l):
            if not _NUMBER.fullmatch(text):
                raise BatchError(f"{path}:{number}: '{text}' is not a number")
        if name not in index:
            index[name] = len(names)
            names.append(name)
            freqs.append([])
            levels.append([])
        k = index[name]
        freqs[k].append(float(f))
        levels[k].append(float(l))
    stimuli = [(np.array(f), np.array(l)) for f, l in zip(freqs, levels)]
    return names, stimuli


def write_csv(client, path, names, stimuli, field="free", eardrum=None, chunk=500):
    """sonabrik-pattern's CSV of the batch, computed and formatted on the cluster.

    Written through a temporary file beside ``path``, renamed into place
    once complete.
    """
    where = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(path)}.", dir=where)
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(b"stimulus,frequency_hz,erb_number,level_db\n")
            pieces = [(n, s, field, eardrum)
                      for n, s in zip(chunks_of(names, chunk), chunks_of(stimuli, chunk))]
            for text in _in_order(client, csv_of_chunk, pieces, _window(client)):
                out.write(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def write_npy(client, path, stimuli, field="free", eardrum=None, chunk=500):
    """The levels of the batch, an (n, 372) float64 array, as a NumPy .npy file.

    Row k is the k-th stimulus in order of first appearance; written
    through a temporary file beside ``path``, renamed into place.
    """
    levels = sweep(client, stimuli, field, eardrum, chunk)
    where = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(path)}.", dir=where)
    try:
        with os.fdopen(fd, "wb") as out:
            np.save(out, levels)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


class _Parser(argparse.ArgumentParser):
    """Bad usage in one line, status 2."""

    def error(self, message):
        self.exit(2, f"{PROGRAM}: {message} (see {PROGRAM} --help)\n")


def main(argv=None):
    parser = _Parser(
        prog=PROGRAM,
        description="The excitation patterns of a batch file of sonabrik-pattern, computed on "
        "a dask.distributed cluster; writes that program's CSV of the batch, or the levels "
        "as a NumPy array.")
    parser.add_argument("batch", help="the batch: a CSV with the header " + BATCH_HEADER)
    parser.add_argument("output", help="the file to write")
    parser.add_argument("--format", default="csv", choices=("csv", "npy"),
                        help="csv: sonabrik-pattern's CSV of the batch (default); npy: the "
                        "levels alone, a NumPy array of one row of 372 per stimulus")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, metavar="N",
                       help="start a local cluster of N worker processes (default: one per core)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="join the running cluster of this scheduler instead")
    parser.add_argument("--chunk", type=int, default=500, metavar="K",
                        help="stimuli per task (default 500)")
    parser.add_argument("--field", default="free", choices=("free", "diffuse", "headphones"),
                        help="the sound field (default free)")
    parser.add_argument("--eardrum", metavar="FILE",
                        help="an eardrum correction file (headphones only)")
    parser.add_argument("--version", action="version", version=f"%(prog)s {_version()}")
    args = parser.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        parser.error(f"--workers {args.workers}: give a whole number from 1")
    if args.chunk < 1:
        parser.error(f"--chunk {args.chunk}: give a whole number from 1")

    import sonabrik
    from dask.distributed import Client, LocalCluster

    try:
        names, stimuli = read_batch(args.batch)
        eardrum = sonabrik.read_eardrum(args.eardrum) if args.eardrum else None
    except BatchError as e:
        return _fail(2, str(e))
    except ValueError as e:  # a bad eardrum file
        return _fail(2, f"{args.eardrum}: {e}")
    except OSError as e:
        return _fail(1, f"{e.filename or args.batch}: cannot read: {e.strerror or e}")
    def write(client):
        if args.format == "npy":
            write_npy(client, args.output, stimuli, args.field, eardrum, args.chunk)
        else:
            write_csv(client, args.output, names, stimuli, args.field, eardrum, args.chunk)

    try:
        if args.scheduler:
            with Client(args.scheduler) as client:
                write(client)
        else:
            workers = args.workers or os.cpu_count() or 1
            # A dashboard on any free port; a failed task is told once, below,
            # not also in the workers' log, and the workers' complaints while
            # the cluster closes are not told at all.
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              dashboard_address=":0", silence_logs=logging.CRITICAL) as cluster, \
                    Client(cluster) as client:
                write(client)
    except ValueError as e:
        return _fail(2, f"{args.batch}: {e}")
    except OSError as e:
        return _fail(1, f"{args.output}: cannot write: {e.strerror or e}")
    return 0


def _version():
    try:
        import sonabrik
        return sonabrik.__version__
    except ImportError:
        return "(the sonabrik package is not importable)"


def _fail(status, message):
    print(f"{PROGRAM}: {message}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
