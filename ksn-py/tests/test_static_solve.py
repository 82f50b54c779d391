"""Linear statics end to end: textbook beams in every option that can carry them, the
Results queries and their refusals, and engine texts reaching Python behind the solve's
prefix."""

import math

import pytest

import kestrane

E, I, A, L = 210e9, 1e-4, 1e-2, 4.0
P, Q, ALPHA = 1000.0, 1000.0, 1e-5
FIXED = "dx dy dz rx ry rz"


def beam(option, xs, supports):
    """Nodes along X at `xs`, one bar between consecutive nodes, supports as (node, dofs)."""
    m = kestrane.Model(option)
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E, alpha_temp=ALPHA)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, 1, 1)
    for node, dofs in supports:
        m.support(node, dofs)
    return m


# In-plane bending: the plane frame bends in X-Y, the grillage in X-Z, the spatial
# model in both. Per direction: the load keyword, the deflection and rotation DOFs, the
# shear and moment components, and the sign of the rotation and internal moment that a
# downward load (along -Y or -Z) produces.
BENDING = {
    "y": dict(load="fy", w="dy", theta="rz", shear="Ty", moment="Mz", sign=-1.0),
    "z": dict(load="fz", w="dz", theta="ry", shear="Tz", moment="My", sign=1.0),
}
OPTIONS = [("plane", "y"), ("grill", "z"), ("spatiale", "y"), ("spatiale", "z")]


@pytest.mark.parametrize("option, axis", OPTIONS)
def test_cantilever_tip_load(option, axis):
    b = BENDING[axis]
    m = beam(option, [0.0, L], [(1, FIXED)])
    m.load_case("tip").nodal_force(2, **{b["load"]: -P})
    r = m.solve()
    assert r.node_disp(2, b["w"]) == pytest.approx(-P * L**3 / (3 * E * I), rel=1e-12)
    assert r.node_disp(2, b["theta"]) == pytest.approx(b["sign"] * P * L**2 / (2 * E * I), rel=1e-12)
    assert r.reaction(1, b["w"]) == pytest.approx(P, rel=1e-12)
    assert r.reaction(1, b["theta"]) == pytest.approx(-b["sign"] * P * L, rel=1e-12)
    for xi in (0.0, 0.25, 0.5, 1.0):
        assert r.bar_force_at(1, b["shear"], xi) == pytest.approx(-P, rel=1e-12)
        assert r.bar_force_at(1, b["moment"], xi) == pytest.approx(b["sign"] * P * L * (1 - xi), rel=1e-12, abs=1e-9)
        assert r.bar_force_at(1, "N", xi) == pytest.approx(0.0, abs=1e-9)
        x = xi * L
        assert r.bar_disp_at(1, b["w"], xi) == pytest.approx(-P * x * x * (3 * L - x) / (6 * E * I), rel=1e-12, abs=1e-18)
    # Unloaded reactions and the free node's reactions are zero.
    assert r.reaction(2, b["w"]) == 0.0


@pytest.mark.parametrize("option, axis", OPTIONS)
def test_simply_supported_beam_under_uniform_load(option, axis):
    b = BENDING[axis]
    m = beam(option, [0.0, L / 2, L], [(1, "dx dy dz rx"), (3, "dy dz")])
    case = m.load_case()
    for bar in (1, 2):
        case.bar_uniform(bar, **{"w" + axis: -Q})
    r = m.solve()
    midspan = -5 * Q * L**4 / (384 * E * I)
    assert r.node_disp(2, b["w"]) == pytest.approx(midspan, rel=1e-12)
    assert r.bar_disp_at(1, b["w"], 1.0) == pytest.approx(midspan, rel=1e-12)
    assert r.reaction(1, b["w"]) == pytest.approx(Q * L / 2, rel=1e-12)
    assert r.reaction(3, b["w"]) == pytest.approx(Q * L / 2, rel=1e-12)
    assert r.bar_force_at(1, b["moment"], 1.0) == pytest.approx(-b["sign"] * Q * L**2 / 8, rel=1e-12)
    assert r.bar_force_at(2, b["moment"], 0.0) == pytest.approx(-b["sign"] * Q * L**2 / 8, rel=1e-12)
    # Quarter span: M = q x (L - x) / 2.
    assert r.bar_force_at(1, b["moment"], 0.5) == pytest.approx(-b["sign"] * Q * (L / 4) * (3 * L / 4) / 2, rel=1e-12)


def test_single_bar_midspan_from_in_span_recovery():
    m = beam("spatiale", [0.0, L], [(1, "dx dy dz rx"), (2, "dy dz")])
    m.load_case().bar_uniform(1, wz=-Q)
    r = m.solve()
    assert r.bar_disp_at(1, "dz", 0.5) == pytest.approx(-5 * Q * L**4 / (384 * E * I), rel=1e-12)
    assert r.bar_force_at(1, "My", 0.5) == pytest.approx(-Q * L**2 / 8, rel=1e-12)


@pytest.mark.parametrize("option, axis", [("grill", "z"), ("spatiale", "z"), ("plane", "y")])
def test_two_span_continuous_beam(option, axis):
    b = BENDING[axis]
    m = beam(option, [0.0, L, 2 * L], [(1, "dx dy dz rx"), (2, "dy dz"), (3, "dy dz")])
    case = m.load_case()
    case.bar_uniform(1, **{"w" + axis: -Q})
    case.bar_uniform(2, **{"w" + axis: -Q})
    r = m.solve()
    assert [r.reaction(n, b["w"]) for n in (1, 2, 3)] == pytest.approx([3 * Q * L / 8, 5 * Q * L / 4, 3 * Q * L / 8], rel=1e-12)
    assert r.bar_force_at(1, b["moment"], 1.0) == pytest.approx(b["sign"] * Q * L**2 / 8, rel=1e-12)
    assert r.node_disp(2, b["w"]) == 0.0


def test_support_settlement():
    m = beam("spatiale", [0.0, L, 2 * L], [(1, "dx dy dz rx"), (2, "dy dz"), (3, "dy dz")])
    delta = 0.01
    m.load_case("settlement").support_disp(2, dz=-delta)
    r = m.solve()
    assert r.node_disp(2, "dz") == pytest.approx(-delta, rel=1e-12)
    # The central support pulls the beam down with 6EI delta / L^3; the ends push back half each.
    end = 3 * E * I * delta / L**3
    assert [r.reaction(n, "dz") for n in (1, 2, 3)] == pytest.approx([end, -2 * end, end], rel=1e-12)
    assert r.bar_force_at(1, "My", 1.0) == pytest.approx(-end * L, rel=1e-12)


@pytest.mark.parametrize("gradient, dof", [("gz", "dz"), ("gy", "dy")])
def test_thermal_gradient_bows_a_beam_towards_its_warmer_face(gradient, dof):
    # The warmer face lengthens, so a simply supported beam bows towards it by alpha g L^2 / 8.
    m = beam("spatiale", [0.0, L / 2, L], [(1, "dx dy dz rx"), (3, "dy dz")])
    case = m.load_case()
    case.thermal(1, **{gradient: 10.0})
    case.thermal(2, **{gradient: 10.0})
    r = m.solve()
    assert r.node_disp(2, dof) == pytest.approx(ALPHA * 10.0 * L * L / 8.0, rel=1e-9)


def test_thermal_load_on_a_restrained_bar():
    m = beam("spatiale", [0.0, L / 2, L], [(1, FIXED), (3, FIXED)])
    m.load_case("uniform").thermal(1, dt=20.0)
    m.load_case("uniform").thermal(2, dt=20.0)
    both = m.load_case("uniform")
    both.thermal(1, dt=20.0)
    both.thermal(2, dt=20.0)
    grad = m.load_case("gradient")
    grad.thermal(1, gz=10.0)
    grad.thermal(2, gz=10.0)
    r = m.solve()
    n = -E * A * ALPHA * 20.0
    for xi in (0.0, 0.5, 1.0):
        assert r.bar_force_at(1, "N", xi, case=2) == pytest.approx(n, rel=1e-12)
        assert r.bar_force_at(2, "N", xi, case=2) == pytest.approx(n, rel=1e-12)
        # A restrained gradient leaves a constant moment E I alpha dT/dz and no axial force.
        assert abs(r.bar_force_at(1, "My", xi, case=3)) == pytest.approx(E * I * ALPHA * 10.0, rel=1e-12)
        assert r.bar_force_at(1, "N", xi, case=3) == pytest.approx(0.0, abs=1e-6)
    assert r.reaction(1, "dx", case=2) == pytest.approx(-n, rel=1e-12)
    assert r.reaction(3, "dx", case=2) == pytest.approx(n, rel=1e-12)
    assert r.node_disp(2, "dx", case=2) == pytest.approx(0.0, abs=1e-15)
    assert r.node_disp(2, "dz", case=3) == pytest.approx(0.0, abs=1e-15)
    # Half the bar heated: the heated half is compressed by the same force, the cool half
    # is squeezed by it too, and the shared node moves by half the free elongation.
    assert r.bar_force_at(2, "N", 0.5, case=0) == pytest.approx(n / 2, rel=1e-12)
    assert r.node_disp(2, "dx", case=0) == pytest.approx(ALPHA * 20.0 * (L / 2) / 2, rel=1e-12)


@pytest.mark.parametrize(
    "option, add, text",
    [
        ("spatiale", lambda c: c.bar_uniform(99, wz=-1.0), "load case 1 references missing bar 99"),
        ("spatiale", lambda c: c.nodal_force(42, fz=-1.0), "load case 1 references missing node 42"),
        ("spatiale", lambda c: c.support_disp(42, dz=-1.0), "load case 1 references missing node 42"),
        ("plane", lambda c: c.nodal_force(2, fy=-1.0, fz=-1000.0),
         "unsupported feature: nodal force on node 2 (case 1) has a non-zero dz component (-1000), which is inactive under Plane"),
        ("grill", lambda c: c.nodal_force(2, fz=-1.0, mz=0.5),
         "unsupported feature: nodal force on node 2 (case 1) has a non-zero rz component (0.5), which is inactive under Grill"),
        ("spatiale", lambda c: c.bar_linear(1, x1=0.6, x2=0.4), "unsupported feature: bar_linear on bar 1 needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1=0.6, x2=0.4)"),
        ("spatiale", lambda c: c.imposed_strain_linear(1, math.nan, 1.0, [0] * 4, [0] * 4),
         "unsupported feature: imposed_strain_linear on bar 1 needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1=NaN, x2=1)"),
        ("spatiale", lambda c: c.dislocation(1, 1.5, [0] * 4), "unsupported feature: dislocation 'at'=1.5 on bar 1 must be in [0,1]"),
        ("spatiale", lambda c: c.shear_dislocation(1, -0.1), "unsupported feature: dislocation 'at'=-0.1 on bar 1 must be in [0,1]"),
        ("spatiale", lambda c: c.bar_concentrated(1, 2.0, fz=-1.0), "unsupported feature: bar_concentrated 'at'=2 on bar 1 must be in [0,1]"),
    ],
)
def test_validation_texts_reach_python_behind_the_prefix(option, add, text):
    m = beam(option, [0.0, L], [(1, FIXED)])
    add(m.load_case())
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == "analysis failed: model error: " + text
    assert not getattr(e.value, "__notes__", None)


def test_thermal_without_alpha_and_first_failing_case():
    m = kestrane.Model()
    m.add_node(0, 0, 0)
    m.add_node(L, 0, 0)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.support(1, FIXED)
    m.load_case().thermal(1)  # all zero: passes
    m.load_case().thermal(1, gy=1.0)
    m.load_case().bar_uniform(7)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == "analysis failed: model error: unsupported feature: thermal load on bar 1 but material 1 has no alpha_temp"


def weighted_cantilever(rhos):
    """A cantilever along X of one bar per entry of `rhos`, each bar of its own material."""
    m = kestrane.Model()
    nodes = [m.add_node(L * k, 0.0, 0.0) for k in range(len(rhos) + 1)]
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    for k, rho in enumerate(rhos):
        m.add_bar(nodes[k], nodes[k + 1], 1, m.add_material(E, rho=rho))
    m.support(nodes[0], FIXED)
    m.load_case("G").self_weight()
    return m


@pytest.mark.parametrize(
    "rhos, weight",
    [
        ([None, None], None),  # no density anywhere: refused
        ([0.0, 0.0], 0.0),  # an explicit 0 is a chosen massless material
        ([7850.0, None], 7850.0 * A * L * 9.81),  # the link without rho adds nothing
        ([7850.0, 7850.0], 2 * 7850.0 * A * L * 9.81),
    ],
)
def test_self_weight_needs_a_bar_with_a_density(rhos, weight):
    m = weighted_cantilever(rhos)
    if weight is None:
        with pytest.raises(ValueError) as e:
            m.solve()
        assert str(e.value) == ("analysis failed: model error: unsupported feature: self weight in case 1 but no "
                                "bar's material has rho, so it would carry nothing")
        return
    assert m.solve().reaction(1, "dz") == pytest.approx(weight, rel=1e-12)


# A forgotten density is judged once every case's references and ranges have passed: the faults
# those name come first, wherever they stand.
@pytest.mark.parametrize("later, text", [
    (lambda m, g: g.bar_concentrated(1, math.nan, fz=1.0), "bar_concentrated 'at'=NaN on bar 1 must be in [0,1]"),
    (lambda m, g: m.load_case("Q").nodal_force(77, fz=1.0), "load case 2 references missing node 77"),
])
def test_self_weight_without_a_density_is_judged_after_every_case(later, text):
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(L, 0.0, 0.0)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_bar(1, 2, 1, m.add_material(E))
    m.support(1, FIXED)
    g = m.load_case("G")
    g.self_weight()
    later(m, g)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value).removeprefix("analysis failed: model error: ").removeprefix("unsupported feature: ") == text


def test_engine_failure_other_than_validation():
    m = beam("spatiale", [0.0, L], [(1, FIXED), (2, FIXED)])
    m.load_case()
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value).startswith("analysis failed: assembly error: ")


def test_a_solve_without_load_cases_and_the_model_left_as_it_was():
    m = beam("spatiale", [0.0, L], [(1, FIXED)])
    before = m.model_fingerprint()
    r = m.solve()
    assert type(r) is kestrane.Results
    with pytest.raises(ValueError) as e:
        r.node_disp(1, "dx")
    assert str(e.value) == "no result for node 1 case 0"
    assert m.model_fingerprint() == before
    assert m.add_node(0, 0, 0) == 3


@pytest.fixture(scope="module")
def solved():
    m = beam("spatiale", [0.0, L], [(1, FIXED)])
    m.load_case().nodal_force(2, fz=-P, fx=2 * P)
    m.load_case().nodal_force(2, fy=P)
    return m.solve()


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda r: r.node_disp(2, "ux"), ValueError, "unknown DOF 'ux'"),
        (lambda r: r.node_disp(2, " dx"), ValueError, "unknown DOF ' dx'"),
        (lambda r: r.reaction(2, "DZ1"), ValueError, "unknown DOF 'dz1'"),
        (lambda r: r.node_disp(99, "dx"), ValueError, "no result for node 99 case 0"),
        (lambda r: r.reaction(1, "dx", 2), ValueError, "no result for node 1 case 2"),
        (lambda r: r.bar_force_at(1, "Fx", 0.5), ValueError, "unknown component 'fx'"),
        (lambda r: r.bar_force_at(1, " N", 0.5), ValueError, "unknown component ' n'"),
        # The component word is parsed before the case and bar are looked up; the case before the bar.
        (lambda r: r.bar_force_at(99, "V", 0.5, 5), ValueError, "unknown component 'v'"),
        (lambda r: r.bar_force_at(99, "N", 0.5, 2), ValueError, "case 2 out of range"),
        (lambda r: r.bar_force_at(99, "N", 0.5), ValueError, "no bar 99 in results"),
        (lambda r: r.bar_disp_at(1, "uz", 0.5), ValueError, "unknown DOF 'uz'"),
        (lambda r: r.bar_disp_at(1, "dz", 0.5, case=2), ValueError, "case 2 out of range"),
        (lambda r: r.node_disp(2, "dx", -1), OverflowError, None),
        (lambda r: r.bar_force_at(1, "N", "half"), TypeError, None),
    ],
)
def test_results_refusals(solved, call, exc, text):
    with pytest.raises(exc) as e:
        call(solved)
    if text is not None:
        assert str(e.value) == text


def test_results_words_and_cases(solved):
    r = solved
    assert r.node_disp(2, "DZ") == r.node_disp(2, "dz") == r.node_disp(node=2, dof="Dz", case=0)
    assert r.bar_force_at(1, "n", 0.3) == r.bar_force_at(1, "N", 0.3) == pytest.approx(2 * P)
    assert r.bar_force_at(1, "ty", 0.3, case=1) == pytest.approx(P)
    assert r.node_disp(2, "dz", case=1) == 0.0
    assert r.node_disp(2, "dy", case=1) == pytest.approx(P * L**3 / (3 * E * I))
    # A station past the end is refused, not extrapolated.
    with pytest.raises(ValueError, match="xi = 1.5 is not a station on the bar"):
        r.bar_force_at(1, "My", 1.5)
    assert r.bar_disp_at(1, "rx", 0.5) == 0.0


def test_results_class_has_no_constructor():
    with pytest.raises(TypeError):
        kestrane.Results()
    assert kestrane.Results.__doc__ == "Static-analysis results (`kestrane.Results`)."
    assert kestrane.Results.node_disp.__text_signature__ == "($self, node, dof, case=0)"


@pytest.mark.parametrize(
    "args, shown",
    [
        ((3, "RZ", 1.5), "SupportYieldCap(node=3, dof=5, f_y=1.5)"),
        ((3, "dz", 1000.0), "SupportYieldCap(node=3, dof=2, f_y=1000)"),
        ((-7, "Dx", 1e-7), "SupportYieldCap(node=-7, dof=0, f_y=0.0000001)"),
        ((1, "ry", 1e21), "SupportYieldCap(node=1, dof=4, f_y=1000000000000000000000)"),
        ((3, "dz", -1.0), "SupportYieldCap(node=3, dof=2, f_y=-1)"),
    ],
)
def test_support_yield_cap_values(args, shown):
    cap = kestrane.SupportYieldCap(*args)
    assert repr(cap) == shown
    assert (cap.node, cap.f_y) == (args[0], args[2])
    assert cap.dof == ["dx", "dy", "dz", "rx", "ry", "rz"].index(args[1].lower())
    with pytest.raises(AttributeError):
        cap.f_y = 2.0


def test_support_yield_cap_refusals_and_class():
    with pytest.raises(ValueError) as e:
        kestrane.SupportYieldCap(3, "uz", 1.0)
    assert str(e.value) == "unknown DOF 'uz'"
    # f_y converts before the DOF word is read.
    with pytest.raises(TypeError) as e:
        kestrane.SupportYieldCap(3, "uz", "big")
    assert e.value.__notes__ == ["while processing 'f_y'"]
    C = kestrane.SupportYieldCap
    assert C.__module__ == "kestrane"
    assert C.__text_signature__ == "(node, dof, f_y)"
    assert C.dof.__doc__ == "The capped SPATIALE DOF index (0..5)."
    assert C.node.__doc__ is None
