"""Puts the built extension modules on sys.path: $KSN_BUILD_DIR/python, or build/python
beside this repository's sources when KSN_BUILD_DIR is not set."""

import importlib.util
import os
import pathlib
import sys

_here = pathlib.Path(__file__).resolve().parent
_repo = _here.parents[1]


def _build_dir():
    given = os.environ.get("KSN_BUILD_DIR")
    if not given:
        return _repo / "build"
    path = pathlib.Path(given)
    if path.is_absolute() or path.exists():
        return path.resolve()
    return (_repo / path).resolve()


PYTHON_DIR = _build_dir() / "python"
sys.path.insert(0, str(PYTHON_DIR))
sys.path.insert(0, str(_here))


def load_example(path, name):
    """The example script at `path` imported as module `name`, without running its main()."""
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
