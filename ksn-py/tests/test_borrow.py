"""Uses of receivers and instance arguments: re-entry through an argument's conversion,
instance arguments, copies, and the uses taken through held references."""

import pytest

import kestrane
import ksn_py_probe as probe


class Reenter:
    """A number whose conversion first runs `action` (a call back into the module)."""

    def __init__(self, action):
        self.action = action
        self.error = None

    def __float__(self):
        try:
            self.action()
        except BaseException as e:  # noqa: B036 - the inner failure is what the test inspects
            self.error = e
            raise
        return 1.0


def panic_type():
    """The `PanicException` class of `kestrane` (each extension module has its own)."""
    m = kestrane.Model()
    try:
        m.add_node(Reenter(lambda: m.load_case()), 0, 0)
    except BaseException as e:  # noqa: B036
        return type(e)


def test_exclusive_receiver_refuses_reentry_and_adds_nothing():
    m = kestrane.Model()
    x = Reenter(lambda: m.add_node(0, 0, 0))
    with pytest.raises(RuntimeError) as e:
        m.add_node(x, 0, 0)
    assert str(e.value) == "Already borrowed"
    assert e.value.__notes__ == ["while processing 'x'"]
    assert x.error is e.value
    assert m.add_node(0, 0, 0) == 1


@pytest.mark.parametrize(
    "outer, inner, error",
    [
        # Exclusive outer use: an inner shared use is refused.
        ("push", "total", "Already mutably borrowed"),
        # Exclusive outer use: an inner exclusive use is refused.
        ("push", "push", "Already borrowed"),
        # Shared outer use: an inner shared use succeeds, an inner exclusive one is refused.
        ("read_with", "total", None),
        ("read_with", "push", "Already borrowed"),
    ],
)
def test_reentry_through_a_conversion(outer, inner, error):
    t = probe.Tally([1.0])
    action = (lambda: t.total()) if inner == "total" else (lambda: t.push(5.0))
    x = Reenter(action)
    if error is None:
        assert getattr(t, outer)(x) == 2.0
        assert x.error is None
    else:
        with pytest.raises(RuntimeError) as e:
            getattr(t, outer)(x)
        assert str(e.value) == error
        assert e.value.__notes__ == ["while processing 'x'"]
    # Every use was given back.
    t.push(0.0)
    assert t.total() == 1.0


def test_instance_arguments():
    a, b = probe.Tally([1.0]), probe.Tally([2.0, 3.0])
    a.absorb(b)
    assert a.values == [1.0, 2.0, 3.0]
    assert probe.f_tally_total(b) == 5.0
    # The receiver held exclusively cannot also be a shared argument.
    with pytest.raises(RuntimeError) as e:
        a.absorb(a)
    assert str(e.value) == "Already mutably borrowed"
    assert e.value.__notes__ == ["while processing 'other'"]
    assert a.values == [1.0, 2.0, 3.0]


@pytest.mark.parametrize(
    "arg, text",
    [
        (5, "'int' object is not an instance of 'Tally'"),
        (None, "'None' is not an instance of 'Tally'"),
        (probe.f_token(1), "'Token' object is not an instance of 'Tally'"),
    ],
)
def test_instance_argument_of_the_wrong_type(arg, text):
    with pytest.raises(TypeError) as e:
        probe.f_tally_total(arg)
    assert str(e.value) == text
    assert e.value.__notes__ == ["while processing 't'"]


def test_copies_and_sequences_of_instances():
    a = probe.Tally([1.0])
    c = probe.Tally.copy_of(a)
    c.push(2.0)
    assert a.values == [1.0] and c.values == [1.0, 2.0]
    # The same instance twice takes two shared uses.
    assert probe.Tally.count_all([a, a, c]) == 3
    with pytest.raises(TypeError) as e:
        probe.Tally.count_all([a, 1, c])
    assert str(e.value) == "'int' object is not an instance of 'Tally'"
    assert e.value.__notes__ == ["while processing 'items'"]
    # The uses taken before the refusal were given back.
    a.push(1.0)
    c.push(1.0)


def test_model_held_through_a_handle_panics_on_reentry():
    m = kestrane.Model()
    panic = panic_type()
    x = Reenter(lambda: m.load_case("inner"))
    with pytest.raises(panic) as e:
        m.add_node(x, 0, 0)
    assert str(e.value) == "Already borrowed: PyBorrowMutError"
    assert type(x.error) is panic and str(x.error) == "Already borrowed: PyBorrowMutError"
    # No case was added and the model is free again.
    assert m.load_case().id == 1
    assert m.add_node(0, 0, 0) == 1


def test_load_case_id_panics_while_its_model_is_held_exclusively():
    m = kestrane.Model()
    case = m.load_case()
    panic = panic_type()
    x = Reenter(lambda: case.id)
    with pytest.raises(panic) as e:
        m.add_node(x, 0, 0)
    assert str(e.value) == "Already mutably borrowed: PyBorrowError"
    assert case.id == 1
