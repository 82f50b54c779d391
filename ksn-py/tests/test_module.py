"""Import of the module: docstring, constants, the ordered `__all__`, class and function
objects, and re-running the execution step."""

import importlib.util
import subprocess
import sys
import textwrap

import pytest

import kestrane
from all_names import ALL_NAMES, CONSTANTS
from conftest import PYTHON_DIR


def test_docstring():
    assert kestrane.__doc__ == "The `kestrane` Python module."


@pytest.mark.parametrize(
    "name, kind, value",
    [
        ("__version__", str, "1.2.1"),
        ("RESULTS_SCHEMA_VERSION", int, 1),
        ("SNAPSHOT_SCHEMA_VERSION", int, 2),
        (
            "BAR_FORCE_SIGN_CONVENTION",
            str,
            "N tension-positive (internal FE); legacy RESU/LISTER output flips N to compression-positive",
        ),
        ("THETA_REF", float, 20.0),
        ("MATURITY_BASE_CREEP", float, 1.08),
        ("MATURITY_BASE_RELAXATION", float, 1.14),
        ("EXCEPTIONAL_CONVOY_FACTOR", float, 1.1),
        ("DELTA_CAP_THIRD_CLASS_DECK", float, 1.4),
        ("LM71_ALPHA_CLASSES", list, [0.75, 0.83, 0.91, 1.0, 1.1, 1.21, 1.33, 1.46]),
    ],
)
def test_constants_have_exact_types_and_values(name, kind, value):
    got = getattr(kestrane, name)
    assert type(got) is kind
    assert got == value
    if kind is list:
        assert all(type(v) is float for v in got)


def test_all_is_the_fixed_order_restricted_to_what_is_built():
    assert len(ALL_NAMES) == 284 and len(set(ALL_NAMES)) == 284
    built = [n for n in ALL_NAMES if hasattr(kestrane, n)]
    assert kestrane.__all__ == built
    assert CONSTANTS <= set(kestrane.__all__)
    assert {"Model", "LoadCase"} <= set(kestrane.__all__)
    # Nothing beyond the fixed list is added, nor any private name beside the module's own.
    public = {n for n in vars(kestrane) if not n.startswith("_")} | {"__version__"}
    assert public - {"__all__"} == set(kestrane.__all__)
    assert not [n for n in vars(kestrane) if n.startswith("_") and not n.startswith("__")]


def test_all_is_complete_once_everything_is_built():
    if len(kestrane.__all__) < len(ALL_NAMES):
        pytest.skip("later subsystems are not built yet")
    assert kestrane.__all__ == ALL_NAMES
    assert ALL_NAMES[0] == "Model" and ALL_NAMES[210] == "__version__"
    assert ALL_NAMES[-1] == "check_synthesized_psd"


def test_star_import_binds_the_constants():
    scope = {}
    exec("from kestrane import *", scope)
    for name in CONSTANTS:
        assert scope[name] == getattr(kestrane, name)


def _classes():
    return [getattr(kestrane, n) for n in kestrane.__all__ if isinstance(getattr(kestrane, n), type)]


def _functions():
    return [getattr(kestrane, n) for n in kestrane.__all__ if type(getattr(kestrane, n)).__name__ == "builtin_function_or_method"]


def test_class_objects():
    for cls in _classes():
        assert type(cls) is type
        assert cls.__name__ == cls.__qualname__
        assert cls.__module__ == ("kestrane" if cls.__name__ == "SupportYieldCap" else "builtins")
        assert cls.__doc__


def test_function_objects():
    for fn in _functions():
        assert fn.__module__ == "kestrane"
        assert fn.__self__ is None
        assert fn.__text_signature__ is not None


def test_a_further_module_object_gets_the_same_classes_and_new_constants():
    spec = importlib.util.find_spec("kestrane")
    again = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(again)
    assert again is not kestrane
    assert again.Model is kestrane.Model and again.LoadCase is kestrane.LoadCase
    assert again.__all__ == kestrane.__all__ and again.__all__ is not kestrane.__all__
    assert again.LM71_ALPHA_CLASSES == kestrane.LM71_ALPHA_CLASSES
    assert again.LM71_ALPHA_CLASSES is not kestrane.LM71_ALPHA_CLASSES


def test_import_in_a_subinterpreter_is_refused():
    script = textwrap.dedent(
        f"""
        try:
            import _xxsubinterpreters as interpreters
        except ImportError:
            print("no subinterpreters")
            raise SystemExit(0)
        interp = interpreters.create()
        try:
            interpreters.run_string(interp, "import sys; sys.path.insert(0, {str(PYTHON_DIR)!r}); import kestrane")
        except interpreters.RunFailedError as e:
            print("refused:", e)
        else:
            print("imported")
        import kestrane
        print("main:", kestrane.Model().add_node(0, 0, 0))
        """
    )
    env_path = str(PYTHON_DIR)
    out = subprocess.run(
        [sys.executable, "-c", f"import sys; sys.path.insert(0, {env_path!r})\n" + script],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert out.returncode == 0, out.stderr
    if "no subinterpreters" in out.stdout:
        pytest.skip("this interpreter offers no subinterpreter module")
    assert "refused:" in out.stdout and "ImportError" in out.stdout
    assert "kestrane cannot be imported in a subinterpreter" in out.stdout
    assert "main: 1" in out.stdout
