"""Stores and mesh exports write the results of a model only through that model: the
three-span bridge solved with four bars per span, written through a re-meshed, a shifted or
a reconnected model, is refused naming what differs in both models."""

import pytest

import kestrane
from three_span_bridge import SUPPORTS, X, build


def other_bridge(xs, ends):
    m = kestrane.Model("spatiale")
    for x in xs:
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=6.0, ix=8.0, iy=4.0, iz=40.0)
    m.add_material(3.5e10)
    for a, b in ends:
        m.add_bar(a, b, 1, 1)
    m.support(1, "dx dy dz rx")
    return m


CHAIN = [(k, k + 1) for k in range(1, len(X))]
OTHERS = [
    pytest.param(other_bridge([0.0, 15.0, 30.0, 50.0, 70.0, 85.0, 100.0], [(k, k + 1) for k in range(1, 7)]),
                 "these results were computed on a model of 13 nodes and 12 bars, not on this one of 7 nodes and 6 bars",
                 id="re-meshed"),
    pytest.param(other_bridge([8.0 if k == 1 else x for k, x in enumerate(X)], CHAIN),
                 "these results were computed on another model: node 2 is at (7.5, 0, 0) in it and at (8, 0, 0) in "
                 "this one", id="node-moved"),
    pytest.param(other_bridge(X, [(4, 3) if k == 3 else (a, b) for k, (a, b) in enumerate(CHAIN, start=1)]),
                 "these results were computed on another model: bar 3 joins nodes 3 and 4 in it and nodes 4 and 3 in "
                 "this one", id="bar-reversed"),
]
WRITERS = [
    ("results_to_json", lambda m, r, tmp: m.results_to_json(r)),
    ("vtu_string", lambda m, r, tmp: m.vtu_string(r)),
    ("write_vtu", lambda m, r, tmp: m.write_vtu(r, str(tmp / "out.vtu"))),
    ("write_xdmf", lambda m, r, tmp: m.write_xdmf(r, str(tmp / "out.xdmf"))),
]


@pytest.fixture(scope="module")
def solved():
    m = build()
    return m, m.solve()


@pytest.mark.parametrize("other, text", OTHERS)
@pytest.mark.parametrize("name, write", WRITERS, ids=[w[0] for w in WRITERS])
def test_results_written_through_another_model_are_refused(solved, tmp_path, other, text, name, write):
    _, r = solved
    for results in (r, r.combine([(0, 1.35), (1, 1.5)]), r.envelope([[(0, 1.0)], [(0, 1.0), (2, 1.5)]])):
        with pytest.raises(ValueError) as e:
            write(other, results, tmp_path)
        assert str(e.value) == f"model error: {text}"
    assert list(tmp_path.iterdir()) == []


def test_the_same_geometry_writes_as_before(solved, tmp_path):
    m, r = solved
    # A second model of the same nodes and bars (its supports and loads aside) writes the same bytes.
    twin = other_bridge(X, CHAIN)
    assert twin.results_to_json(r) == m.results_to_json(r)
    assert twin.vtu_string(r) == m.vtu_string(r)
    # A load case added after the solve changes nothing the results are written against.
    later = build()
    later_results = later.solve()
    later.load_case("late").nodal_force(SUPPORTS[1] + 1, fz=-1.0)
    assert later.vtu_string(later_results) == m.vtu_string(r)
