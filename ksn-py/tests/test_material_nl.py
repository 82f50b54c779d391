"""The material-nonlinear frame solve from Python: fibre bars and hinges, the results'
queries, collapse, substeps and the refusal texts behind their prefix."""

import pytest

import kestrane

E, FY, L = 2e11, 2.5e8, 4.0
STEEL = kestrane.fiber_law_ec3_bilinear(E, FY)


def fibres(b=0.1, h=0.2, n=2, m=10):
    dy, dz = b / n, h / m
    return [((i + 0.5) * dy - b / 2, (j + 0.5) * dz - h / 2, dy * dz, 0) for i in range(n) for j in range(m)]


MP = sum(FY * a * abs(z) for _, z, a, _ in fibres())
EI = sum(E * a * z * z for _, z, a, _ in fibres())


def cantilever(p, sy=None, sz=None, weight=False):
    m = kestrane.Model()
    m.add_node(0, 0, 0)
    m.add_node(L, 0, 0)
    m.add_section(sx=0.02, sy=sy, sz=sz, ix=1e-4, iy=0.1 * 0.2**3 / 12, iz=0.2 * 0.1**3 / 12)
    m.add_material(E, nu=0.3)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    case = m.load_case("tip")
    case.nodal_force(2, fz=-p)
    if weight:
        case.self_weight()
    return m


def test_elastic_fibre_cantilever_and_queries():
    m = cantilever(1e3)
    m.add_fiber_bar(1, fibres(), [STEEL])
    r = m.solve_material_nl()
    assert r.node_disp(2, "dz") == pytest.approx(-1e3 * L**3 / (3 * EI), rel=1e-9)
    assert r.node_disp(2, "DZ") == r.node_disp(2, "dz")
    assert r.reaction(1, "dz") == pytest.approx(1e3, rel=1e-9)
    n, t, mz1, mz2, my1, my2 = r.bar_basic_force(1)
    assert abs(my1) == pytest.approx(1e3 * L, rel=1e-9)
    stations = r.bar_section_states(1)
    assert len(stations) == 5 and stations[0][0] == 0.0 and stations[-1][0] == 1.0
    xi, plane, resultants = stations[0]
    assert len(plane) == 3 and len(resultants) == 3
    assert r.iterations >= 1 and r.residual_trace[0] == pytest.approx(1e3)
    with pytest.raises(ValueError, match="^unknown DOF 'ux'$"):
        r.node_disp(2, "ux")
    with pytest.raises(ValueError, match="^unknown node 9$"):
        r.reaction(9, "dx")


def test_hinge_needs_both_shear_areas_and_unknown_fibre_bar():
    m = cantilever(1e3)
    m.add_fiber_hinge(1, fibres(), [STEEL], 0.2, xi=0.0)
    with pytest.raises(ValueError) as e:
        m.solve_material_nl()
    assert str(e.value).startswith("material-NL analysis failed: fiber bar 1: elastic basic flexibility is singular")
    m = cantilever(1e3, sy=0.0167, sz=0.0167)
    m.add_fiber_hinge(1, fibres(), [STEEL], 0.2, xi=0.0)
    r = m.solve_material_nl()
    assert len(r.bar_section_states(1)) == 1
    m2 = cantilever(1e3)
    r2 = m2.solve_material_nl()
    with pytest.raises(ValueError, match="^unknown fiber bar 1$"):
        r2.bar_basic_force(1)
    with pytest.raises(ValueError, match="^unknown fiber bar 1$"):
        r2.bar_section_states(1)


def test_collapse_of_a_cantilever():
    below = cantilever(0.99 * MP / L)
    below.add_fiber_bar(1, fibres(), [STEEL])
    r = below.solve_material_nl(substeps=4, max_backtracks=6)
    assert abs(r.bar_basic_force(1)[4]) == pytest.approx(0.99 * MP, rel=1e-6)
    above = cantilever(1.01 * MP / L)
    above.add_fiber_bar(1, fibres(), [STEEL])
    with pytest.raises(ValueError) as e:
        above.solve_material_nl(max_iterations=3, substeps=2, max_backtracks=2)
    assert str(e.value).startswith("material-NL analysis failed: material-NL Newton: no convergence in substep 2/2 ")


def test_substeps_zero_load_and_tolerances():
    m = cantilever(0.0)
    m.add_fiber_bar(1, fibres(), [STEEL])
    r = m.solve_material_nl(substeps=4)
    assert r.residual_trace == [0.0] * 4 and r.iterations == 0
    m = cantilever(1e3)
    assert m.solve_material_nl(tol_abs=-0.0).iterations == 1
    # An absolute floor above the load still moves the loaded frame: a step's entry is tested on
    # the relative rule alone.
    loose = m.solve_material_nl(tol_abs=1e6)
    assert loose.iterations == 1 and loose.node_disp(2, "dz") == m.solve_material_nl().node_disp(2, "dz")


@pytest.mark.parametrize(
    "spoil, text",
    [
        (lambda m: None, None),
        (lambda m: m.load_case("second"), "material-NL analysis is nonlinear: exactly one load case is required (got 2; no superposition)"),
        (lambda m: m.add_fiber_hinge(7, fibres(), [STEEL], 0.2), "fiber spec references unknown bar 7"),
        (lambda m: (m.add_fiber_bar(1, fibres(), [STEEL]), m.add_fiber_hinge(1, fibres(), [STEEL], 0.2)),
         "bar 1 carries two fiber specs (one per bar)"),
    ],
)
def test_refusals(spoil, text):
    m = cantilever(1e3)
    spoil(m)
    if text is None:
        m.solve_material_nl()
        return
    with pytest.raises(ValueError) as e:
        m.solve_material_nl()
    assert str(e.value) == "material-NL analysis failed: " + text


def test_self_weight_is_refused():
    with pytest.raises(ValueError) as e:
        cantilever(1e3, weight=True).solve_material_nl()
    assert str(e.value) == (
        "material-NL analysis failed: load class SelfWeight is not supported by material-NL v1 (nodal forces only)")


def test_option_refusal_and_model_unchanged():
    m = cantilever(1e3)
    fingerprint = m.model_fingerprint()
    with pytest.raises(ValueError) as e:
        m.solve_material_nl(max_iterations=0)
    assert str(e.value) == "material-NL analysis failed: bad material-NL options: max_iterations must be >= 1"
    assert m.model_fingerprint() == fingerprint
