"""Solves refuse what would only look like a mechanism: a NaN or infinite number of the model
is named with its record and field before anything is factorised, and a genuine mechanism
names the node and DOF of its failed pivot."""

import math

import pytest

import kestrane

NAN, INF = math.nan, math.inf
E, A, I = 2.1e11, 0.01, 1e-4


def plane_beam(n=4, length=12.0):
    """A plane beam of n bars along X, pinned at node 1 and on a roller at node n + 1."""
    m = kestrane.Model("plane")
    for k in range(n + 1):
        m.add_node(length * k / n, 0.0, 0.0)
    m.add_section(sx=A, iz=I)
    m.add_material(E, alpha_temp=1e-5)
    for k in range(1, n + 1):
        m.add_bar(k, k + 1, 1, 1)
    m.support(1, "dx dy")
    m.support(n + 1, "dy")
    return m


def case_with(m, method, *args, **kwargs):
    getattr(m.load_case("slip"), method)(*args, **kwargs)
    return m


FAULTS = [
    ("nodal force", lambda m: case_with(m, "nodal_force", 3, fy=INF),
     "load case 1 load 1 (nodal force on node 3) fy is not finite (got inf)"),
    ("uniform load", lambda m: case_with(m, "bar_uniform", 2, wy=-INF),
     "load case 1 load 1 (uniform load on bar 2) wy is not finite (got -inf)"),
    ("settlement", lambda m: case_with(m, "support_disp", 5, dy=-INF),
     "load case 1 load 1 (support displacement at node 5) dy is not finite (got -inf)"),
    ("thermal gradient", lambda m: case_with(m, "thermal", 1, dt=0.0, gy=INF),
     "load case 1 load 1 (thermal load on bar 1) gy is not finite (got inf)"),
    ("node coordinate", lambda m: (m.add_node(-INF, 1.0, 0.0), m.add_bar(5, 6, 1, 1), m)[-1],
     "node 6 coordinate x is not finite (got -inf)"),
    ("infinite node coordinate", lambda m: (m.add_node(0.0, 0.0, INF), m)[-1],
     "node 6 coordinate z is not finite (got inf)"),
    ("spring", lambda m: (m.elastic_support(3, ky=INF), m)[-1],
     "support at node 3 stiffness kdy is not finite (got inf)"),
    # A NaN is stored where it is given and named by the solve as an infinity is.
    ("nan nodal force", lambda m: case_with(m, "nodal_force", 3, fy=NAN),
     "load case 1 load 1 (nodal force on node 3) fy is not finite (got NaN)"),
    ("nan settlement", lambda m: case_with(m, "support_disp", 5, dy=NAN),
     "load case 1 load 1 (support displacement at node 5) dy is not finite (got NaN)"),
    ("nan node coordinate", lambda m: (m.add_node(NAN, 1.0, 0.0), m)[-1],
     "node 6 coordinate x is not finite (got NaN)"),
    ("nan spring", lambda m: (m.elastic_support(3, ky=NAN), m)[-1],
     "support at node 3 stiffness kdy is not finite (got NaN)"),
]


@pytest.mark.parametrize("name, make, text", FAULTS, ids=[f[0] for f in FAULTS])
def test_a_non_finite_number_is_named_not_reported_as_a_mechanism(name, make, text):
    with pytest.raises(ValueError) as e:
        make(plane_beam()).solve()
    assert str(e.value).endswith(text)
    assert "mechanism" not in str(e.value) and "positive-definite" not in str(e.value)


def test_finite_data_solve_as_before():
    # Midspan deflection of a simply supported beam under a central point load: P L^3 / (48 EI).
    m = case_with(plane_beam(), "nodal_force", 3, fy=-1000.0)
    r = m.solve()
    assert r.node_disp(3, "dy") == pytest.approx(-1000.0 * 12.0**3 / (48 * E * I), rel=1e-12)


def free_end_rotation():
    # The last bar is released in rotation at node 5, where no other bar holds rz.
    m = kestrane.Model("plane")
    for k in range(5):
        m.add_node(3.0 * k, 0.0, 0.0)
    m.add_section(sx=A, iz=I)
    m.add_material(E)
    for k in range(1, 4):
        m.add_bar(k, k + 1, 1, 1)
    m.add_bar(4, 5, 1, 1, rz_ex=True)
    m.support(1, "dx dy")
    m.support(5, "dy")
    return m


def hinge_chain():
    # Pinned ends and two more hinges in between: three hinges in a row lose the vertical
    # stiffness of node 3, which hangs between two released bar ends.
    m = kestrane.Model("plane")
    for k in range(5):
        m.add_node(3.0 * k, 0.0, 0.0)
    m.add_section(sx=A, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1, rz_ex=True)
    m.add_bar(3, 4, 1, 1, rz_or=True)
    m.add_bar(4, 5, 1, 1)
    m.support(1, "dx dy")
    m.support(5, "dx dy")
    return m


def unsupported_node():
    # A node that no bar or support reaches (a typo in a bar's end, say).
    m = plane_beam()
    m.add_node(20.0, 5.0, 0.0)
    return m


MECHANISMS = [
    ("free end rotation", free_end_rotation, {"at node 5, rz"}),
    ("hinge chain", hinge_chain, {"at node 3, dy", "at node 3, rz"}),
    ("unsupported node", unsupported_node, {"at node 6, dx", "at node 6, dy", "at node 6, rz"}),
]


@pytest.mark.parametrize("name, make, places", MECHANISMS, ids=[c[0] for c in MECHANISMS])
def test_a_mechanism_names_the_node_and_dof_of_its_pivot(name, make, places):
    m = make()
    m.load_case("g").nodal_force(2, fy=-1000.0)
    with pytest.raises(ValueError) as e:
        m.solve()
    text = str(e.value)
    assert "check for a mechanism / unrestrained DOF at node " in text or "largest residual at node " in text, text
    assert any(text.endswith(p) for p in places), text
