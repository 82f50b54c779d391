"""Type objects and instances: names, docstrings, what the types refuse, slots, and the
reference an instance holds on its type."""

import gc
import sys
import weakref

import pytest

import kestrane
import ksn_py_probe as probe


def test_model_text_signature_and_doc():
    assert kestrane.Model.__text_signature__ == '(option="spatiale")'
    assert kestrane.Model.__doc__.startswith("A structural model")
    assert kestrane.Model.add_node.__text_signature__ == "($self, x, y, z)"
    assert kestrane.Model.add_node.__doc__.startswith("Add a node")
    assert kestrane.Model.load_case.__text_signature__ == "($self, name=None)"
    assert kestrane.LoadCase.__text_signature__ is None


def test_static_method_and_function_text_signatures_have_no_receiver():
    assert probe.Tally.copy_of.__text_signature__ == "(other)"
    assert probe.Tally.total.__text_signature__ == "($self)"
    assert probe.f_defaults.__text_signature__ == "(a, b=1.5, c=None)"
    assert probe.f_seven.__text_signature__ == "()"


@pytest.mark.parametrize(
    "cls, text",
    [
        (kestrane.LoadCase, "cannot create 'builtins.LoadCase' instances"),
        (probe.Token, "cannot create 'ksn_py_probe.Token' instances"),
    ],
)
def test_classes_without_constructor_refuse_calls(cls, text):
    with pytest.raises(TypeError) as e:
        cls()
    assert str(e.value) == text
    with pytest.raises(TypeError):
        cls.__new__(cls)


def test_explicit_new():
    m = kestrane.Model.__new__(kestrane.Model)
    assert type(m) is kestrane.Model
    assert m.add_node(0, 0, 0) == 1
    with pytest.raises(TypeError):
        kestrane.Model.__new__(int)


def test_no_subclassing():
    for cls in (kestrane.Model, kestrane.LoadCase, probe.Tally):
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})


def test_instances_have_no_dict_no_weakrefs_and_read_only_getters():
    m = kestrane.Model()
    case = m.load_case()
    for obj in (m, case):
        assert not hasattr(obj, "__dict__")
        with pytest.raises(AttributeError):
            obj.anything = 1
        with pytest.raises(TypeError):
            weakref.ref(obj)
    with pytest.raises(AttributeError):
        case.id = 5
    # Attributes of the class object itself stay assignable.
    kestrane.Model.extra_note = "x"
    del kestrane.Model.extra_note


def test_identity_equality_and_hashing():
    a, b = kestrane.Model(), kestrane.Model()
    assert a != b and a == a
    assert hash(a) != hash(b) and hash(a) == hash(a)
    assert len({a, b, a}) == 2


def test_length_truth_repr_str_and_getter_docs():
    t = probe.Tally()
    assert len(t) == 0 and not t
    t.push(2.0)
    assert len(t) == 1 and t
    assert repr(t) == "Tally(1)" and str(t) == "a tally"
    m = kestrane.Model()
    assert m and repr(m).startswith("<builtins.Model object at")
    with pytest.raises(TypeError):
        len(m)
    assert probe.Token.id.__doc__ is None
    assert probe.Tally.values.__doc__ == "The values, as a new list."


def test_instances_made_by_bodies_have_the_module_classes():
    m = kestrane.Model()
    case = m.load_case("dead")
    assert type(case) is kestrane.LoadCase
    tokens = probe.f_tokens(3)
    assert [type(t) for t in tokens] == [probe.Token] * 3
    assert [t.id for t in tokens] == [0, 1, 2]
    assert len({id(t) for t in tokens}) == 3


def test_getters_return_new_objects():
    t = probe.Tally([1.0, 2.0])
    first, second = t.values, t.values
    assert first == second == [1.0, 2.0] and first is not second
    first.append(3.0)
    assert t.values == [1.0, 2.0]


def test_load_case_handle_keeps_its_model_alive():
    m = kestrane.Model()
    case = m.load_case()
    ref_model = m
    del m
    gc.collect()
    assert case.id == 1
    assert ref_model.load_case().id == 2


@pytest.mark.parametrize("make", [kestrane.Model, probe.Tally, lambda: probe.f_token(1)])
def test_instances_give_back_their_reference_to_the_type(make):
    cls = type(make())
    gc.collect()
    before = sys.getrefcount(cls)
    objs = [make() for _ in range(1000)]
    assert sys.getrefcount(cls) >= before + 1000
    del objs
    gc.collect()
    assert sys.getrefcount(cls) == before
