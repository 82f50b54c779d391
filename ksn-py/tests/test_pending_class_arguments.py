"""Methods whose arguments are instances of classes that may not be part of the build
(`Tendon`, `CableTrace`, `AmbientLaw`): a non-instance is refused with the usual
conversion text and note and changes nothing; `add_fiber_bar` records what it is given."""

import pytest

import kestrane

E, I, A, L = 210e9, 1e-4, 1e-2, 4.0
DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")


def cantilever():
    """Bar 1 from node 1 (fully fixed) to node 2 at (L, 0, 0)."""
    m = kestrane.Model()
    m.add_node(0, 0, 0)
    m.add_node(L, 0, 0)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    return m


def response(m):
    r = m.solve()
    return [r.node_disp(2, d, 0) for d in DOFS] + [r.reaction(1, d, 0) for d in DOFS]


def next_ids(m):
    """Draws one id of each kind from `m` (changing it)."""
    return (m.add_node(0, 0, 0), m.add_section(), m.add_material(1.0), m.add_bar(1, 1, 1, 1), m.load_case().id)


def not_an_instance(value, cls):
    if value is None:
        return f"'None' is not an instance of '{cls}'"
    return f"'{type(value).__qualname__}' object is not an instance of '{cls}'"


# Objects that are instances of none of the three classes, a module class's among them.
STRANGERS = [object(), None, 7, [1.0, 2.0], kestrane.Model()]

LOAD_METHODS = [
    ("add_tendon_loads", "tendon", "Tendon"),
    ("add_cable_trace_loads", "trace", "CableTrace"),
]


@pytest.mark.parametrize("name, param, cls", LOAD_METHODS)
@pytest.mark.parametrize("value", STRANGERS, ids=lambda v: type(v).__name__)
@pytest.mark.parametrize("by_keyword", [False, True])
def test_load_methods_refuse_a_non_instance_and_append_nothing(name, param, cls, value, by_keyword):
    m = cantilever()
    case = m.load_case()
    method = getattr(case, name)
    with pytest.raises(TypeError) as e:
        if by_keyword:
            method(**{param: value, "length": L})
        else:
            method(value, L)
    assert str(e.value) == not_an_instance(value, cls)
    assert e.value.__notes__ == [f"while processing '{param}'"]
    # The handle and the model were given back: the case still takes loads, and holds only the new one.
    case.nodal_force(2, fz=-1.0)
    assert response(m)[2] == pytest.approx(-L**3 / (3 * E * I))


def test_load_methods_take_real_instances():
    # A tendon sagging 0.1 below its ends balances 8·P·0.1/L² upwards; a two-segment trace
    # gives one deviation force at its kink.
    m = cantilever()
    case = m.load_case()
    case.add_tendon_loads(kestrane.Tendon(1, 0.0, -0.1, 0.0, 1e5), L)
    case.add_cable_trace_loads(kestrane.CableTrace(1, [(0.0, 0.0, 0.0), (L / 2, -0.1, 0.0), (L, 0.0, 0.0)], 1e5), L)
    w = 8 * 1e5 * 0.1 / L**2
    kink = kestrane.CableTrace(1, [(0.0, 0.0, 0.0), (L / 2, -0.1, 0.0), (L, 0.0, 0.0)], 1e5).deviation_forces()[0][1][1]
    r = m.solve()
    assert r.reaction(1, "dy", 0) == pytest.approx(-(w * L + kink), rel=1e-12)


@pytest.mark.parametrize(
    "laws, text, exc",
    [
        ([object()], not_an_instance(object(), "AmbientLaw"), TypeError),
        ([None], not_an_instance(None, "AmbientLaw"), TypeError),
        ([3], not_an_instance(3, "AmbientLaw"), TypeError),
        ([[]], not_an_instance([], "AmbientLaw"), TypeError),
        ([kestrane.Model()], not_an_instance(kestrane.Model(), "AmbientLaw"), TypeError),
        (object(), not_an_instance(object(), "Sequence"), TypeError),
        (None, not_an_instance(None, "Sequence"), TypeError),
        ("laws", "Can't extract `str` to `Vec`", TypeError),
    ],
)
def test_add_fiber_bar_refuses_what_is_not_a_law_list(laws, text, exc):
    m, twin = cantilever(), cantilever()
    before = m.model_fingerprint()
    with pytest.raises(exc) as e:
        m.add_fiber_bar(1, [(0.0, 0.1, 1e-4, 0)], laws)
    assert str(e.value) == text
    assert e.value.__notes__ == ["while processing 'laws'"]
    # The model was given back and no id was drawn.
    assert m.model_fingerprint() == before
    assert next_ids(m) == next_ids(twin)


@pytest.mark.parametrize(
    "kwargs, exc, text, note",
    [
        ({"fibers": [(0.0, 0.0, 1.0)]}, ValueError, "expected tuple of length 4, but got tuple of length 3", "fibers"),
        ({"fibers": [(0.0, 0.0, 1.0, 0, 0)]}, ValueError, "expected tuple of length 4, but got tuple of length 5", "fibers"),
        ({"fibers": [[0.0, 0.0, 1.0, 0]]}, TypeError, "'list' object is not an instance of 'tuple'", "fibers"),
        ({"fibers": [("y", 0.0, 1.0, 0)]}, TypeError, None, "fibers"),
        ({"fibers": [(0.0, 0.0, None, 0)]}, TypeError, None, "fibers"),
        ({"fibers": [(0.0, 0.0, 1.0, 0.0)]}, TypeError, None, "fibers"),
        ({"fibers": [(0.0, 0.0, 1.0, -1)]}, OverflowError, None, "fibers"),
        ({"fibers": "fibers"}, TypeError, "Can't extract `str` to `Vec`", "fibers"),
        # The fibres are converted before the laws.
        ({"fibers": [(0.0, 0.0)], "laws": [object()]}, ValueError,
         "expected tuple of length 4, but got tuple of length 2", "fibers"),
        ({"points": -1}, OverflowError, None, "points"),
        ({"points": None}, TypeError, None, "points"),
        ({"points": 2.0}, TypeError, None, "points"),
        ({"bar": "1"}, TypeError, None, "bar"),
    ],
)
def test_add_fiber_bar_refuses_bad_arguments(kwargs, exc, text, note):
    m, twin = cantilever(), cantilever()
    before = m.model_fingerprint()
    args = {"bar": 1, "fibers": [], "laws": [], **kwargs}
    with pytest.raises(exc) as e:
        m.add_fiber_bar(**args)
    if text is not None:
        assert str(e.value) == text
    assert e.value.__notes__ == [f"while processing '{note}'"]
    assert m.model_fingerprint() == before
    assert next_ids(m) == next_ids(twin)


def test_add_fiber_bar_records_without_checking():
    m, twin = cantilever(), cantilever()
    before = m.model_fingerprint()
    fibers = [(0.1, -0.2, 1e-4, 0), (-0.1, 0.2, 2, 3)]
    # An absent bar, law indices beyond the (empty) law table, out-of-range station counts,
    # and a second layout for one bar are all taken as given.
    assert m.add_fiber_bar(99, fibers, []) is None
    assert m.add_fiber_bar(1, [], [], points=0) is None
    assert m.add_fiber_bar(1, fibers, (), 8) is None
    assert m.add_fiber_bar(bar=1, fibers=tuple(fibers), laws=[], points=2**64 - 1) is None
    # Fibre layouts are declarations beside the structure: no id drawn, fingerprint unchanged.
    assert m.model_fingerprint() == before
    assert next_ids(m) == next_ids(twin)


def test_text_signatures_and_docs():
    C, M = kestrane.LoadCase, kestrane.Model
    assert C.add_tendon_loads.__text_signature__ == "($self, tendon, length)"
    assert C.add_cable_trace_loads.__text_signature__ == "($self, trace, length)"
    assert M.add_fiber_bar.__text_signature__ == "($self, bar, fibers, laws, points=5)"
    assert C.add_tendon_loads.__doc__.splitlines()[0] == (
        "Apply a parabolic **tendon**'s equivalent load-balancing loads to this case (`length` = the"
    )
    assert C.add_cable_trace_loads.__doc__.splitlines()[0] == (
        "Apply a curvilinear **cable trace**'s equivalent concentrated deviation loads to this case."
    )


@pytest.mark.parametrize("value", STRANGERS, ids=lambda v: type(v).__name__)
@pytest.mark.parametrize("by_keyword", [False, True])
def test_influence_line_about_refuses_what_is_not_a_tangent(value, by_keyword):
    m = cantilever()
    before = m.model_fingerprint()
    with pytest.raises(TypeError) as e:
        if by_keyword:
            m.influence_line_about(tangent=value, kind="reaction", load_nodes=[1, 2], node=1)
        else:
            m.influence_line_about(value, "reaction", [1, 2], node=1)
    assert str(e.value) == not_an_instance(value, "TangentState")
    assert e.value.__notes__ == ["while processing 'tangent'"]
    # The model was given back unchanged.
    assert m.model_fingerprint() == before
