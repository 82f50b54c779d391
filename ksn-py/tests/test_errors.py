"""Failures of a call: engine errors, exhausted memory, internal failures and the
`PanicException` class."""

import pytest

import kestrane
import ksn_py_probe as probe


def catch_panic(call):
    try:
        call()
    except Exception:  # noqa: BLE001 - a panic must not be caught here
        pytest.fail("PanicException was caught by `except Exception`")
    except BaseException as e:  # noqa: B036
        return e
    pytest.fail("no exception")


def test_engine_error_becomes_value_error_with_its_text():
    with pytest.raises(ValueError) as e:
        probe.f_engine(True)
    assert str(e.value) == "span 2 must be finite and > 0 (got -1)"
    assert e.value.args == ("span 2 must be finite and > 0 (got -1)",)
    assert not getattr(e.value, "__notes__", None)
    assert probe.f_engine(False) == 1


def test_bad_alloc_becomes_memory_error_that_says_so():
    with pytest.raises(MemoryError) as e:
        probe.f_bad_alloc()
    assert str(e.value) == "out of memory: an allocation failed before the call could finish"


def test_internal_failure_is_a_panic_exception():
    e = catch_panic(probe.f_logic_error)
    panic = type(e)
    assert panic.__name__ == "PanicException"
    assert panic.__module__ != "kestrane"
    assert panic.__bases__ == (BaseException,)
    assert not issubclass(panic, Exception)
    assert "BaseException" in panic.__doc__
    assert str(e) == "broken invariant: bar 3 has no frame"
    assert e.args == ("broken invariant: bar 3 has no frame",)
    # The same class every time, and not part of the module.
    assert type(catch_panic(probe.f_logic_error)) is panic
    assert "PanicException" not in vars(kestrane)


class Unreadable:
    """An exception argument whose `str` fails."""

    def __str__(self):
        raise RuntimeError("no text")


@pytest.mark.parametrize(
    "arg, text",
    [
        ("from Python code", "from Python code"),
        # An empty text is kept as it is.
        ("", ""),
        (Unreadable(), "Unwrapped panic from Python code"),
    ],
)
def test_panic_raised_by_python_code_during_a_conversion_is_continued(capfd, arg, text):
    panic = type(catch_panic(probe.f_logic_error))

    class Exploding:
        def __float__(self):
            raise panic(arg)

    e = catch_panic(lambda: probe.f_float(Exploding()))
    assert type(e) is panic and str(e) == text
    assert not getattr(e, "__notes__", None)
    err = capfd.readouterr().err
    assert "PanicException" in err
    if isinstance(arg, str):
        assert arg in err
    assert probe.f_float(1) == 1.0


def test_objects_accept_calls_after_a_panic():
    m = kestrane.Model()
    panic = type(catch_panic(probe.f_logic_error))

    class Boom:
        def __float__(self):
            raise panic("boom")

    catch_panic(lambda: m.add_node(Boom(), 0, 0))
    assert m.add_node(0, 0, 0) == 1


def test_a_type_that_cannot_be_created():
    for _ in range(2):  # nothing is kept from a failed creation; the next request tries again
        with pytest.raises(RuntimeError) as e:
            probe.f_build_broken()
        assert str(e.value) == "An error occurred while initializing class Broken"
        assert isinstance(e.value.__cause__, SystemError)


def test_a_type_needed_by_a_body_that_cannot_be_created_panics(monkeypatch):
    seen = []
    monkeypatch.setattr("sys.unraisablehook", seen.append)
    e = catch_panic(probe.f_need_broken)
    assert str(e) == "failed to create type object for `Broken`"
    assert len(seen) == 1 and isinstance(seen[0].exc_value, RuntimeError)
