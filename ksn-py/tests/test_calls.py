"""Binding of positional and keyword arguments: the refusal texts and their order."""

import pytest

import kestrane
import ksn_py_probe as probe

M = kestrane.Model()


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: M.add_node(1.0, 2.0), "Model.add_node() missing 1 required positional argument: 'z'"),
        (lambda: M.add_node(1.0), "Model.add_node() missing 2 required positional arguments: 'y' and 'z'"),
        (lambda: M.add_node(), "Model.add_node() missing 3 required positional arguments: 'x', 'y', and 'z'"),
        (lambda: M.add_node(y=1.0), "Model.add_node() missing 2 required positional arguments: 'x' and 'z'"),
        (lambda: M.add_node(1, 2, 3, 4), "Model.add_node() takes 3 positional arguments but 4 were given"),
        (lambda: M.load_case(1, 2), "Model.load_case() takes from 0 to 1 positional arguments but 2 were given"),
        (lambda: kestrane.Model("plane", 2), "Model.__new__() takes from 0 to 1 positional arguments but 2 were given"),
        (lambda: probe.Tally.copy_of(), "Tally.copy_of() missing 1 required positional argument: 'other'"),
        (lambda: probe.f_defaults(), "f_defaults() missing 1 required positional argument: 'a'"),
        (lambda: probe.f_defaults(1, 2, 3, 4), "f_defaults() takes from 1 to 3 positional arguments but 4 were given"),
        (lambda: probe.f_float(1, 2), "f_float() takes 1 positional arguments but 2 were given"),
        (lambda: probe.f_float(), "f_float() missing 1 required positional argument: 'x'"),
        (lambda: M.add_node(1, 2, 3, x=1), "Model.add_node() got multiple values for argument 'x'"),
        (lambda: M.add_node(1, 2, 3, w=1), "Model.add_node() got an unexpected keyword argument 'w'"),
        (lambda: M.add_node(X=1, y=2, z=3), "Model.add_node() got an unexpected keyword argument 'X'"),
        (lambda: M.load_case(name="a", nom="b"), "Model.load_case() got an unexpected keyword argument 'nom'"),
        # A key that cannot be read as UTF-8 is still named, its lone surrogate replaced.
        (lambda: M.add_node(1, 2, 3, **{"k\ud800": 1}),
         "Model.add_node() got an unexpected keyword argument 'k\ufffd\ufffd\ufffd'"),
    ],
)
def test_binding_texts(call, text):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == text
    assert not getattr(e.value, "__notes__", None)


def test_constructor_without_parameters():
    assert type(probe.Blank()) is probe.Blank
    with pytest.raises(TypeError) as e:
        probe.Blank(1)
    assert str(e.value) == "Blank.__new__() takes 0 positional arguments but 1 was given"
    with pytest.raises(TypeError) as e:
        probe.Blank(k=1)
    assert str(e.value) == "Blank.__new__() got an unexpected keyword argument 'k'"


@pytest.mark.parametrize(
    "call, text",
    [
        # Too many positional arguments are reported before any keyword is looked at.
        (lambda: M.add_node(1, 2, 3, 4, w=1), "Model.add_node() takes 3 positional arguments but 4 were given"),
        # An unknown keyword is reported before a missing argument.
        (lambda: M.add_node(1, w=1), "Model.add_node() got an unexpected keyword argument 'w'"),
        # Of two unknown keywords, the first written is named.
        (lambda: M.add_node(1, 2, 3, b=1, a=2), "Model.add_node() got an unexpected keyword argument 'b'"),
        # A missing argument is reported before a bad one is converted.
        (lambda: M.add_node("a", 2.0), "Model.add_node() missing 1 required positional argument: 'z'"),
    ],
)
def test_order_of_checks(call, text):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == text


def test_every_parameter_can_be_given_by_keyword():
    m = kestrane.Model()
    assert m.add_node(z=3.0, y=2.0, x=1.0) == 1
    assert m.add_node(1.0, z=3.0, y=2.0) == 2
    assert m.load_case(name="live").id == 1
    assert probe.f_defaults(c="s", a=1) == (1.0, 1.5, "s")


def test_empty_keyword_dict_is_no_keywords():
    assert probe.f_defaults(2.0, **{}) == (2.0, 1.5, None)


def test_arguments_to_a_callable_without_parameters_are_refused_by_the_interpreter():
    with pytest.raises(TypeError):
        probe.f_seven(1)
    t = probe.Tally([1.0])
    with pytest.raises(TypeError):
        t.total(1)
    assert t.total() == 1.0


def test_omitted_defaults_are_filled_by_the_body():
    assert probe.f_defaults(1) == (1.0, 1.5, None)
    assert probe.f_defaults(1, 2) == (1.0, 2.0, None)
    assert probe.f_defaults(1, c=None) == (1.0, 1.5, None)
    with pytest.raises(TypeError) as e:
        probe.f_defaults(1, None)
    assert e.value.__notes__ == ["while processing 'b'"]


def test_model_option():
    assert kestrane.Model("PLANE").add_node(0, 0, 0) == 1
    for text in ("plane ", "", "Beam"):
        with pytest.raises(ValueError) as e:
            kestrane.Model(text)
        assert str(e.value) == f"unknown option '{text.lower()}'"
        assert not getattr(e.value, "__notes__", None)
    with pytest.raises(TypeError) as e:
        kestrane.Model(None)
    assert str(e.value) == "'None' is not an instance of 'str'"
    assert e.value.__notes__ == ["while processing 'option'"]


def test_ids_are_drawn_per_kind_and_a_failed_call_consumes_none():
    m = kestrane.Model()
    assert m.add_node(0, 0, 0) == 1
    with pytest.raises(TypeError) as e:
        m.add_node("a", 0, 0)
    assert e.value.__notes__ == ["while processing 'x'"]
    assert m.add_node(1, 0, 0) == 2
    assert [m.load_case().id for _ in range(3)] == [1, 2, 3]
