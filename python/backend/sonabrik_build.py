"""The build backend of the Python package (PEP 517): the wheel is what the
project's own CMake build makes of the package.

The backend configures the source tree with CMake for the interpreter that
runs it, builds the module's target, installs the package's CMake install
component into a staging folder and packs that folder as a wheel; the
sources, flags and files of the package are those of python/CMakeLists.txt
and nothing here lists them again.  The version is the CMake project's; the
rest of the metadata comes from pyproject.toml's [project] table.

Settings (``pip install --config-settings KEY=VALUE``, ``python3 -m build -C
KEY=VALUE``):

- ``build-dir``: a build folder to use and keep, instead of a temporary one.
  A folder that is configured already is built as it is, so an existing
  build (say build/release) gives its module without building again; it
  must then be configured for the interpreter running the build.
- ``cmake-args``: more arguments for configuring, separated by spaces
  (``CMAKE_ARGS`` in the environment is taken too).

A new build folder is configured for Ninja when ``ninja`` is on PATH and
neither ``CMAKE_GENERATOR`` nor a ``-G`` argument names another generator.
``CMAKE_BUILD_PARALLEL_LEVEL`` sets the parallel jobs of the build; without
it one job a processor.

An editable install (``pip install -e .``) imports the package from a build
folder that is kept (``build-dir``, by default build/editable in the source
tree); a change to the sources shows once that folder is built again.
"""

import base64
import hashlib
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

try:
    import tomllib
except ModuleNotFoundError:  # before Python 3.11
    import tomli as tomllib

NAME = "sonabrik"
# The CMake target of the module and the install component of the package.
TARGET = "sonabrik_python"
COMPONENT = "python"
CMAKE_MINIMUM = (3, 25)


def _root():
    # PEP 517 runs the hooks in the source tree's root.
    return os.path.abspath(os.getcwd())


def _project():
    with open(os.path.join(_root(), "pyproject.toml"), "rb") as f:
        return tomllib.load(f)["project"]


def _version():
    """The version CMake's project() states in the top CMakeLists.txt."""
    with open(os.path.join(_root(), "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"^\s*project\(\s*" + NAME + r"\s+VERSION\s+([0-9][0-9.]*)", text,
                      re.MULTILINE | re.IGNORECASE)
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(" + NAME + " VERSION ...) line")
    return found.group(1)


def _cmake():
    """The cmake on PATH if it is new enough, else None."""
    path = shutil.which("cmake")
    if not path:
        return None
    try:
        out = subprocess.run([path, "--version"], capture_output=True, text=True,
                             check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    found = re.search(r"version (\d+)\.(\d+)", out)
    if not found or tuple(int(x) for x in found.groups()) < CMAKE_MINIMUM:
        return None
    return path


def _wheel_tag():
    """The interpreter, ABI and platform this build's module is for."""
    if sys.implementation.name != "cpython":
        raise RuntimeError(f"the module is built for CPython, not {sys.implementation.name}")
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    abi = python + sys.abiflags
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{python}-{abi}-{platform}"


def _metadata():
    """The core metadata (METADATA) of the wheel and the sdist."""
    project = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {_version()}"]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    licence = project.get("license", {})
    if "text" in licence:
        lines.append(f"License: {licence['text']}")
    for person in project.get("authors", []):
        if "name" in person:
            lines.append(f"Author: {person['name']}")
    if "keywords" in project:
        lines.append("Keywords: " + ",".join(project["keywords"]))
    for classifier in project.get("classifiers", []):
        lines.append(f"Classifier: {classifier}")
    for label, url in project.get("urls", {}).items():
        lines.append(f"Project-URL: {label}, {url}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    for requirement in project.get("dependencies", []):
        lines.append(f"Requires-Dist: {requirement}")
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        for requirement in requirements:
            requirement, _, marker = requirement.partition(";")
            marker = f"({marker.strip()}) and " if marker.strip() else ""
            lines.append(f'Requires-Dist: {requirement.strip()}; {marker}extra == "{extra}"')
    body = ""
    readme = project.get("readme")
    if isinstance(readme, str):
        with open(os.path.join(_root(), readme), encoding="utf-8") as f:
            body = f.read()
        kind = "text/markdown" if readme.endswith(".md") else "text/plain"
        lines.append(f"Description-Content-Type: {kind}")
    return "\n".join(lines) + "\n\n" + body


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def _wheel_file(tag):
    return ("Wheel-Version: 1.0\nGenerator: sonabrik_build\nRoot-Is-Purelib: false\n"
            f"Tag: {tag}\n")


def _setting(config_settings, key):
    if not config_settings:
        return None
    value = config_settings.get(key, config_settings.get("--" + key))
    if isinstance(value, list):
        value = " ".join(value)
    return value


def _cache(build_dir):
    """CMakeCache.txt of a build folder as {name: value}."""
    values = {}
    path = os.path.join(build_dir, "CMakeCache.txt")
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            found = re.match(r"([^#/][^:=]*):[A-Z]+=(.*)$", line.rstrip("\n"))
            if found:
                values[found.group(1)] = found.group(2)
    return values


def _run(command):
    print("sonabrik_build:", " ".join(shlex.quote(c) for c in command), flush=True)
    subprocess.run(command, check=True)


def _build_package(build_dir, staging, config_settings):
    """Configures (when new), builds and, unless staging is None, installs
    the package into staging; returns the folder that holds the installed
    package folder (without staging, the build tree's own, where the
    module's build lays the package out as installed)."""
    cmake = _cmake()
    if cmake is None:
        raise RuntimeError("building the wheel needs CMake %d.%d or later on PATH"
                           % CMAKE_MINIMUM)
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        import pybind11

        configure = [cmake, "-S", _root(), "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DSONABRIK_TESTS=OFF", "-DSONABRIK_PYTHON=ON",
                     "-DSONABRIK_PYTHON_REQUIRED=ON", f"-DPython3_EXECUTABLE={sys.executable}",
                     f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"]
        more = shlex.split(os.environ.get("CMAKE_ARGS", ""))
        more += shlex.split(_setting(config_settings, "cmake-args") or "")
        # Ninja where it is there and nothing else is asked for: it keeps
        # every processor busy better than make does.
        asked = "CMAKE_GENERATOR" in os.environ or any(a.startswith("-G") for a in more)
        if not asked and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        _run(configure + more)
    cache = _cache(build_dir)
    built_for = cache.get("Python3_EXECUTABLE", "")
    if os.path.realpath(built_for) != os.path.realpath(sys.executable) and not _same_python(built_for):
        raise RuntimeError(f"{build_dir} is configured for the Python {built_for!r}, not for "
                           f"{sys.executable}, which builds this wheel")
    build = [cmake, "--build", build_dir, "--target", TARGET]
    if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
        build += ["--parallel", str(os.cpu_count() or 1)]
    _run(build)
    if staging is None:
        site = os.path.join(build_dir, "python")
    else:
        _run([cmake, "--install", build_dir, "--component", COMPONENT, "--prefix", staging])
        site = os.path.join(staging, cache.get("SONABRIK_PYTHON_INSTALL_DIR", ""))
    if not os.path.isfile(os.path.join(site, NAME, "__init__.py")):
        raise RuntimeError(f"the install of {build_dir} put no package {NAME} into {site}")
    return site


def _same_python(other):
    """Whether the interpreter `other` is this one (a virtual environment's
    python3 and the one it was made from are the same build)."""
    if not other:
        return False
    try:
        out = subprocess.run([other, "-c", "import sys; print(sys.base_prefix, sys.version)"],
                             capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return False
    return out == f"{sys.base_prefix} {sys.version}"


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _date_time():
    # Reproducible wheels: the time SOURCE_DATE_EPOCH names, else 1980.
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    import time

    return time.gmtime(max(epoch, 315532800))[:6]


def _license_files():
    names = ("LICENSE", "LICENSE.txt", "LICENSE.md", "COPYING")
    return [n for n in names if os.path.isfile(os.path.join(_root(), n))]


def _write_wheel(path, site, tag, editable=False):
    """The wheel of the package folder in site; an editable one holds a
    path file that puts site itself on the interpreter's path instead."""
    files = []
    if editable:
        files.append((f"_{NAME}_editable.pth", (site + "\n").encode("utf-8"), 0o644))
    package = os.path.join(site, NAME)
    for folder, dirs, names in [] if editable else os.walk(package):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(names):
            if name.endswith(".pyc"):
                continue
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                files.append((os.path.relpath(full, site).replace(os.sep, "/"), f.read(),
                              os.stat(full).st_mode))
    info = _dist_info()
    for name in _license_files():
        with open(os.path.join(_root(), name), "rb") as f:
            files.append((f"{info}/licenses/{name}", f.read(), 0o644))
    files.append((f"{info}/METADATA", _metadata().encode("utf-8"), 0o644))
    files.append((f"{info}/WHEEL", _wheel_file(tag).encode("utf-8"), 0o644))
    record = [_record_line(name, data) for name, data, _ in files] + [f"{info}/RECORD,,"]
    files.append((f"{info}/RECORD", ("\n".join(record) + "\n").encode("utf-8"), 0o644))
    when = _date_time()
    partial = path + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data, mode in files:
            entry = zipfile.ZipInfo(name, when)
            entry.external_attr = ((mode & 0o777) | 0o100000) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
    os.replace(partial, path)


# ---- The hooks.


def get_requires_for_build_wheel(config_settings=None):
    """CMake from the package index when there is none new enough on PATH;
    pybind11 and NumPy are pyproject.toml's own build requirements."""
    return [] if _cmake() else ["cmake>=%d.%d" % CMAKE_MINIMUM]


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = os.path.join(metadata_directory, _dist_info())
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata())
    with open(os.path.join(info, "WHEEL"), "w", encoding="utf-8") as f:
        f.write(_wheel_file(_wheel_tag()))
    return _dist_info()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    tag = _wheel_tag()
    given = _setting(config_settings, "build-dir")
    with tempfile.TemporaryDirectory(prefix="sonabrik-wheel-") as scratch:
        build_dir = os.path.abspath(given) if given else os.path.join(scratch, "build")
        site = _build_package(build_dir, os.path.join(scratch, "staging"), config_settings)
        name = f"{NAME}-{_version()}-{tag}.whl"
        os.makedirs(wheel_directory, exist_ok=True)
        _write_wheel(os.path.join(wheel_directory, name), site, tag)
    return name


# An editable install: the package is imported from a build folder (by
# default build/editable in the source tree, kept), through a path file.
# A change to the sources shows after `cmake --build` of that folder.


def get_requires_for_build_editable(config_settings=None):
    return get_requires_for_build_wheel(config_settings)


def prepare_metadata_for_build_editable(metadata_directory, config_settings=None):
    return prepare_metadata_for_build_wheel(metadata_directory, config_settings)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    tag = _wheel_tag()
    given = _setting(config_settings, "build-dir")
    build_dir = os.path.abspath(given or os.path.join(_root(), "build", "editable"))
    site = _build_package(build_dir, None, config_settings)
    name = f"{NAME}-{_version()}-{tag}.whl"
    os.makedirs(wheel_directory, exist_ok=True)
    _write_wheel(os.path.join(wheel_directory, name), site, tag, editable=True)
    return name


def _source_files():
    """The tree's files: git's list in a clone, every file in an unpacked
    source archive."""
    root = _root()
    if os.path.exists(os.path.join(root, ".git")) and shutil.which("git"):
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True,
                             check=True).stdout
        return sorted(n for n in out.decode("utf-8").split("\0")
                      if n and os.path.isfile(os.path.join(root, n)))
    if not os.path.isfile(os.path.join(root, "PKG-INFO")):
        raise RuntimeError("a source archive is made from a git clone or from an unpacked archive")
    names = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in ("build", "__pycache__", ".git"))
        names += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    return sorted(n for n in names if n != "PKG-INFO")


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{_version()}"
    name = base + ".tar.gz"
    os.makedirs(sdist_directory, exist_ok=True)
    path = os.path.join(sdist_directory, name)
    mtime = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))

    def entry(arcname, size, mode):
        info = tarfile.TarInfo(f"{base}/{arcname}")
        info.size, info.mode, info.mtime = size, mode, mtime
        info.uname = info.gname = "root"
        return info

    with tarfile.open(path + ".part", "w:gz", format=tarfile.PAX_FORMAT) as archive:
        for arcname in _source_files():
            full = os.path.join(_root(), arcname)
            mode = 0o755 if os.access(full, os.X_OK) else 0o644
            with open(full, "rb") as f:
                archive.addfile(entry(arcname, os.path.getsize(full), mode), f)
        data = _metadata().encode("utf-8")
        archive.addfile(entry("PKG-INFO", len(data), 0o644), io.BytesIO(data))
    os.replace(path + ".part", path)
    return name
