"""Load cases and the load methods: ids and positions, what each method appends (seen
through the solved response of a small cantilever), frame selection, and refusals that
append nothing."""

import math

import pytest

import kestrane

E, I, A, L, Q = 210e9, 1e-4, 1e-2, 4.0, 1000.0
RHO, ALPHA = 7850.0, 1e-5


def cantilever(x2=L, z2=0.0, option="spatiale"):
    """Bar 1 from node 1 (fully fixed) to node 2 at (x2, 0, z2)."""
    m = kestrane.Model(option)
    m.add_node(0, 0, 0)
    m.add_node(x2, 0, z2)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E, alpha_temp=ALPHA, rho=RHO)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    return m


def response(r, case):
    """Tip displacements and root reactions of a cantilever's case."""
    dofs = ("dx", "dy", "dz", "rx", "ry", "rz")
    return [r.node_disp(2, d, case) for d in dofs] + [r.reaction(1, d, case) for d in dofs]


def same(a, b, scale):
    return all(math.isclose(x, y, rel_tol=1e-9, abs_tol=1e-9 * scale) for x, y in zip(a, b))


def test_load_case_ids_positions_and_names():
    m = cantilever()
    a, b, c = m.load_case("dead"), m.load_case("dead"), m.load_case()
    assert [a.id, b.id, c.id] == [1, 2, 3]
    # Each handle fills its own case; a case's position in the results is its creation order.
    b.nodal_force(2, fz=-Q)
    r = m.solve()
    assert r.node_disp(2, "dz", 0) == 0.0
    assert r.node_disp(2, "dz", 1) == pytest.approx(-Q * L**3 / (3 * E * I))
    assert r.node_disp(2, "dz", 2) == 0.0
    assert m.load_case("").id == 4


def test_loads_added_after_a_solve_affect_only_later_solves():
    m = cantilever()
    case = m.load_case()
    case.nodal_force(2, fz=-Q)
    first = m.solve()
    case.nodal_force(2, fz=-Q)
    second = m.solve()
    assert second.node_disp(2, "dz") == pytest.approx(2 * first.node_disp(2, "dz"))
    assert first.node_disp(2, "dz") == pytest.approx(-Q * L**3 / (3 * E * I))


@pytest.mark.parametrize(
    "kwargs, total",
    [
        # On a bar inclined at 45 degrees: a global density acts per bar length, a projected
        # one per projected length, whatever `local` says.
        (dict(wz=-Q), (0.0, Q * L * math.sqrt(2))),
        (dict(wz=-Q, projected=True), (0.0, Q * L)),
        (dict(wz=-Q, projected=True, local=True), (0.0, Q * L)),
        # Local z is normal to the bar.
        (dict(wz=-Q, local=True), (-Q * L, Q * L)),
        (dict(wx=-Q, local=True), (Q * L, Q * L)),
    ],
)
def test_bar_uniform_frames(kwargs, total):
    m = cantilever(L, L)
    m.load_case().bar_uniform(1, **kwargs)
    r = m.solve()
    assert (r.reaction(1, "dx"), r.reaction(1, "dz")) == pytest.approx(total, abs=1e-6)


def test_equivalent_load_forms_give_the_same_response():
    """Each group of loads describes one loading in different words."""
    e = [1e-4, 0.0, 1e-4, 0.0]
    groups = [
        [lambda c: c.bar_uniform(1, wz=-Q),
         lambda c: c.bar_linear(1, wz1=-Q, wz2=-Q),
         lambda c: c.bar_parabolic(1, wz0=-Q, wzm=-Q, wz1=-Q),
         lambda c: c.bar_uniform(1, 0.0, 0.0, -Q, False, False)],
        [lambda c: c.self_weight(),
         lambda c: c.self_weight(0.0, 0.0, -9.81),
         lambda c: c.self_weight(gz=-9.81)],
        [lambda c: c.imposed_strain(1, eps_x=e[0], kappa_y=e[2]),
         lambda c: c.imposed_strain_linear(1, 0.0, 1.0, e, e),
         lambda c: c.imposed_strain_parabolic(1, e, e, e),
         # A thermal load is the imposed strain (alpha dt, 0, -alpha gz, -alpha gy).
         lambda c: c.thermal(1, dt=e[0] / ALPHA, gz=-e[2] / ALPHA)],
        # Defaults append loads that do nothing.
        [lambda c: None,
         lambda c: c.bar_linear(1),
         lambda c: c.support_disp(2),
         lambda c: c.support_disp(2, dz=None),
         lambda c: c.nodal_force(2),
         lambda c: c.thermal(1),
         lambda c: c.shear_dislocation(1, 0.5)],
    ]
    for group in groups:
        m = cantilever()
        for add in group:
            add(m.load_case())
        r = m.solve()
        first = response(r, 0)
        for case in range(1, len(group)):
            assert same(response(r, case), first, 1e4), (group, case)


@pytest.mark.parametrize(
    "add, check",
    [
        (lambda c: c.self_weight(), lambda r: r.reaction(1, "dz") == pytest.approx(RHO * A * L * 9.81)),
        (lambda c: c.self_weight(gz=-10.0), lambda r: r.reaction(1, "dz") == pytest.approx(RHO * A * L * 10.0)),
        (lambda c: c.bar_concentrated(1, 0.5, fz=-Q), lambda r: r.reaction(1, "ry") == pytest.approx(-Q * L / 2)),
        (lambda c: c.bar_linear(1, wz1=-Q, x1=0.0, x2=0.5), lambda r: r.reaction(1, "dz") == pytest.approx(Q * L / 4)),
        (lambda c: c.imposed_strain(1, eps_x=1e-4), lambda r: r.node_disp(2, "dx") == pytest.approx(1e-4 * L)),
        (lambda c: c.thermal(1, dt=20.0), lambda r: r.node_disp(2, "dx") == pytest.approx(ALPHA * 20.0 * L)),
        (lambda c: c.thermal(1, gz=10.0), lambda r: abs(r.node_disp(2, "ry")) == pytest.approx(ALPHA * 10.0 * L)),
        (lambda c: c.dislocation(1, 0.5, [1e-3, 0, 0, 0]), lambda r: r.node_disp(2, "dx") == pytest.approx(1e-3)),
        (lambda c: c.dislocation(1, 0.5, jump=(0, 0, 1e-3, 0)),
         lambda r: abs(r.node_disp(2, "dz")) == pytest.approx(1e-3 * L / 2)),
        (lambda c: c.shear_dislocation(1, 0.5, vz=1e-3), lambda r: abs(r.node_disp(2, "dz")) == pytest.approx(1e-3)),
        (lambda c: c.support_disp(1, dz=-0.01), lambda r: r.node_disp(2, "dz") == pytest.approx(-0.01)),
        (lambda c: c.support_disp(node=1, ry=0.001), lambda r: r.node_disp(2, "dz") == pytest.approx(-0.001 * L)),
    ],
)
def test_each_load_reaches_the_solve(add, check):
    m = cantilever()
    add(m.load_case())
    assert check(m.solve())


@pytest.mark.parametrize(
    "call, exc, text, note",
    [
        (lambda c: c.dislocation(1, 0.5, [1.0, 2.0, 3.0]), ValueError, "expected a sequence of length 4 (got 3)", "jump"),
        (lambda c: c.imposed_strain_linear(1, 0.0, 1.0, [0.0] * 4, "abcd"), TypeError, None, "e2"),
        (lambda c: c.imposed_strain_parabolic(1, [0] * 4, [0] * 5, [0] * 4), ValueError,
         "expected a sequence of length 4 (got 5)", "emid"),
        (lambda c: c.nodal_force(2, fz=None), TypeError, None, "fz"),
        (lambda c: c.nodal_force(2.5, fz=-1.0), TypeError, None, "node"),
        (lambda c: c.bar_uniform(1, wz=-1.0, local=1), TypeError, None, "local"),
        (lambda c: c.support_disp(2, dz="1"), TypeError, None, "dz"),
        (lambda c: c.self_weight(gz=None), TypeError, None, "gz"),
        (lambda c: c.bar_concentrated(1, fz=-1.0), TypeError,
         "LoadCase.bar_concentrated() missing 1 required positional argument: 'at'", None),
        (lambda c: c.thermal(1, dT=3.0), TypeError, "LoadCase.thermal() got an unexpected keyword argument 'dT'", None),
    ],
)
def test_refused_loads_append_nothing(call, exc, text, note):
    m = cantilever()
    case = m.load_case()
    with pytest.raises(exc) as e:
        call(case)
    if text is not None:
        assert str(e.value) == text
    assert getattr(e.value, "__notes__", []) == ([f"while processing '{note}'"] if note else [])
    r = m.solve()
    assert response(r, 0) == [0.0] * 12


def test_loads_are_not_checked_when_appended():
    m = cantilever()
    case = m.load_case()
    for add in (
        lambda: case.bar_uniform(99, wz=1.0),
        lambda: case.nodal_force(42, fx=math.inf),
        lambda: case.dislocation(1, 7.0, [0, 0, 0, 0]),
        lambda: case.bar_linear(1, x1=0.9, x2=0.1),
    ):
        assert add() is None


def test_load_case_text_signatures_and_docs():
    C = kestrane.LoadCase
    assert C.self_weight.__text_signature__ == "($self, gx=0.0, gy=0.0, gz=...)"
    assert C.support_disp.__text_signature__ == "($self, node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None)"
    assert C.nodal_force.__doc__.splitlines()[-3:] == [
        "Add a nodal force/moment (global frame) to this case.",
        "In the co-rotational analyses (`solve_nonlinear`, `arc_length_trace`, `ruin_load`) the moment stays",
        "fixed in global axes while its node rotates.",
    ]
