"""Co-rotational and second-order solves from Python: closed forms (the quarter-circle roll-up
of a cantilever, the amplified sway of a compressed column), the linear limits, the option and
model refusals behind their prefixes, and the read-only result objects."""

import math

import pytest

import kestrane

E, A, I, J = 210e9, 1e-3, 1e-4, 2e-4
L = 2.0
EI = E * I


def cantilever(n, along="x", length=L, area=A, inertia=I, torsion=J):
    """A cantilever of n equal bars from the clamped node 1; the free tip is node n + 1."""
    m = kestrane.Model()
    for i in range(n + 1):
        s = length * i / n
        m.add_node(s, 0.0, 0.0) if along == "x" else m.add_node(0.0, 0.0, s)
    m.add_section(sx=area, ix=torsion, iy=inertia, iz=inertia)
    m.add_material(E)
    for i in range(1, n + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    return m


def test_tip_moment_rolls_the_cantilever_into_a_quarter_circle():
    m = cantilever(20)
    m.load_case().nodal_force(21, my=math.pi / 2 * EI / L)
    r = m.solve_nonlinear(substeps=4)
    # The bars turn by exactly M L / EI in all; the tip, a corner of the polygon inscribed in the
    # arc, lies within (theta_bar^2 / 24) L = 2.6e-4 L of the arc's end.
    assert r.node_disp(21, "dx") == pytest.approx(L * (2 / math.pi - 1), abs=3e-4 * L)
    assert r.node_disp(21, "dz") == pytest.approx(-2 * L / math.pi, abs=3e-4 * L)
    assert r.node_disp(21, "ry") == pytest.approx(math.pi / 2, rel=1e-9)
    assert len(r.residual_trace) == r.iterations + 4
    assert r.node_disp(21, "RZ") == r.node_disp(21, "rz")


# An IPE 300-like section: its axial stiffness is some 5000 times its bending stiffness per
# square metre, so the linearised step stretches every bent chord far more than it bends it.
IPE_A, IPE_I = 5.38e-3, 8.36e-5
IPE_L = 10.0
IPE_EI = E * IPE_I


def ipe_cantilever(n, area=IPE_A, inertia=IPE_I):
    """The 10 m IPE 300-like cantilever of n bars (torsion constant taken as the inertia)."""
    return cantilever(n, length=IPE_L, area=area, inertia=inertia, torsion=inertia)


# P L^2 / EI, substeps, and the elastica's tip deflection / L (shooting solution of
# theta'' = -(P L^2 / EI) cos theta, theta(0) = 0, theta'(1) = 0).
ELASTICA = [(0.1, 1, 0.0332953), (1.0, 1, 0.3017208), (3.0, 2, 0.6032534)]


@pytest.mark.parametrize("load, substeps, deflection", ELASTICA)
def test_stiff_section_cantilever_meets_the_elastica_with_default_options(load, substeps, deflection):
    m = ipe_cantilever(10)
    m.load_case().nodal_force(11, fz=-load * IPE_EI / IPE_L**2)
    r = m.solve_nonlinear(substeps=substeps)
    assert -r.node_disp(11, "dz") / IPE_L == pytest.approx(deflection, rel=5e-3)
    # Full Newton steps need 4 to 6 iterations here; no substep needs more than 15.
    capped = m.solve_nonlinear(substeps=substeps, max_iterations=15)
    assert capped.node_disp(11, "dz") == r.node_disp(11, "dz")


def test_stiff_section_end_moment_rolls_into_a_quarter_circle_in_four_substeps():
    inertia = IPE_I
    m = ipe_cantilever(16, area=5000.0 * inertia, inertia=inertia)
    m.load_case().nodal_force(17, my=math.pi / 2 * E * inertia / IPE_L)
    r = m.solve_nonlinear(substeps=4)
    # The tip turns by exactly M L / EI and lies within (theta_bar^2 / 24) L = 4.0e-4 L of the arc's end.
    assert r.node_disp(17, "dx") == pytest.approx(IPE_L * (2 / math.pi - 1), abs=5e-4 * IPE_L)
    assert r.node_disp(17, "dz") == pytest.approx(-2 * IPE_L / math.pi, abs=5e-4 * IPE_L)
    assert r.node_disp(17, "ry") == pytest.approx(math.pi / 2, rel=1e-9)


def test_newton_converges_quadratically_near_the_solution():
    m = ipe_cantilever(10)
    load = IPE_EI / IPE_L**2
    m.load_case().nodal_force(11, fz=-load)
    trace = m.solve_nonlinear().residual_trace
    print("residual trace at P L^2 / EI = 1:", " ".join(f"{x:.3e}" for x in trace))
    # The first full step stretches the chords (the residual jumps a thousandfold) and the
    # next one removes the stretch; at the end, relative to the load, the last step squares
    # the residual it starts from: 1e-6 to 1e-12.
    rel = [x / load for x in trace]
    assert len(trace) <= 1 + 8
    assert rel[1] > 100.0 and rel[2] < 1.0
    assert rel[-2] < 1e-5
    assert rel[-1] <= 10.0 * rel[-2] ** 2


def test_small_load_matches_the_linear_solve():
    m = cantilever(20)
    m.load_case().nodal_force(21, fz=-1.0, fy=0.5)
    r, lin = m.solve_nonlinear(), m.solve()
    for dof in ("dy", "dz", "ry", "rz"):
        assert r.node_disp(21, dof) == pytest.approx(lin.node_disp(21, dof, 0), rel=1e-6)
    assert r.reaction(1, "dz") == pytest.approx(lin.reaction(1, "dz", 0), rel=1e-6)


@pytest.mark.parametrize("unit", [1.0, 1000.0])
def test_a_girder_far_from_the_origin_deflects_alike_in_metres_and_millimetres(unit):
    # A 10 m girder of ten bars at x = 100 m, stiff in bending: in millimetres its rotational
    # stiffnesses are 1e6 times larger numbers, which a rounding floor that mixed their units with
    # the coordinates' would set above the 10 kN load and answer with the unloaded state.
    p, length, inertia = 1e4, 10.0, 0.1
    m = kestrane.Model()
    for i in range(11):
        m.add_node((100.0 + length * i / 10) * unit, 0.0, 0.0)
    m.add_section(sx=0.1 * unit**2, ix=0.2 * unit**4, iy=inertia * unit**4, iz=inertia * unit**4)
    m.add_material(E / unit**2)
    for i in range(1, 11):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(11, fz=-p)
    r = m.solve_nonlinear()
    # P L^3 / 3 EI: the deflection is 1.6e-5 of the span, so the nonlinear terms are far below 1e-6.
    assert r.node_disp(11, "dz") / unit == pytest.approx(-p * length**3 / (3 * E * inertia), rel=1e-6)
    assert r.iterations > 0


def test_nonlinear_queries_and_their_refusals():
    m = cantilever(3)
    m.load_case().nodal_force(4, fz=-1.0)
    r = m.solve_nonlinear()
    assert len(r.bar_force_local(2)) == 12 and all(isinstance(v, float) for v in r.bar_force_local(2))
    d = r.bar_deformations()
    assert [b for b, _ in d] == [1, 2, 3]
    assert all(len(v) == 7 and all(isinstance(x, float) for x in v) for _, v in d)
    for call, text in [
        (lambda: r.node_disp(9, "dz"), "unknown node 9"),
        (lambda: r.reaction(9, "dz"), "unknown node 9"),
        (lambda: r.bar_force_local(7), "unknown bar 7"),
        (lambda: r.node_disp(4, "ux"), "unknown DOF 'ux'"),
    ]:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    # Every query builds new objects: changing one leaves the result as it was.
    trace = r.residual_trace
    trace.append(1.0)
    d[0][1][0] = 99.0
    assert len(r.residual_trace) == len(trace) - 1
    assert r.bar_deformations()[0][1][0] != 99.0
    with pytest.raises(AttributeError):
        r.iterations = 3


PREFIX = "nonlinear analysis failed: "


@pytest.mark.parametrize(
    "kwargs, text",
    [
        ({"max_iterations": 0}, "bad nonlinear options: max_iterations must be >= 1"),
        ({"max_iterations": 0, "tol_rel": -1.0}, "bad nonlinear options: max_iterations must be >= 1"),
        ({"substeps": 0}, "bad nonlinear options: substeps must be >= 1"),
        ({"max_backtracks": 0}, "bad nonlinear options: max_backtracks must be >= 1"),
        ({"tol_rel": math.inf}, "bad nonlinear options: tol_rel must be finite, > 0 and < 1"),
        ({"tol_abs": -1e-9}, "bad nonlinear options: tol_abs must be finite and >= 0"),
        ({"tol_energy_rel": 0.0}, "bad nonlinear options: tol_energy_rel must be finite, > 0 and < 1"),
        ({"tol_energy_abs": math.nan}, "bad nonlinear options: tol_energy_abs must be finite and >= 0"),
    ],
)
def test_option_refusals(kwargs, text):
    m = cantilever(2)
    m.load_case().nodal_force(3, fz=-1.0)
    with pytest.raises(ValueError) as e:
        m.solve_nonlinear(**kwargs)
    assert str(e.value) == PREFIX + text


def test_zero_absolute_floors_of_either_sign_are_accepted():
    m = cantilever(2)
    m.load_case().nodal_force(3, fz=-1.0)
    a = m.solve_nonlinear(tol_abs=0.0, tol_energy_abs=0.0)
    b = m.solve_nonlinear(tol_abs=-0.0, tol_energy_abs=-0.0)
    assert a.node_disp(3, "dz") == b.node_disp(3, "dz")


def two_cases(m):
    m.load_case().nodal_force(3, fz=-1.0)
    m.load_case().nodal_force(3, fz=1.0)


def self_weight(m):
    m.load_case().self_weight()


def rotated_support(m):
    m.load_case().nodal_force(3, fz=-1.0)
    m.support(3, "dy", rot_alpha=0.25)


LOAD_TEXT = ("load class SelfWeight is not supported by corot v1 (nodal forces only: linear fixed-end "
             "load vectors rotate with the element and need a corotated consistent treatment — a later "
             "NL-2.x lift)")


@pytest.mark.parametrize(
    "build, text",
    [
        (two_cases, "co-rotational analysis is nonlinear: exactly one load case is required (got 2; "
                    "no superposition)"),
        (lambda m: None, "co-rotational analysis is nonlinear: exactly one load case is required (got 0; "
                         "no superposition)"),
        (self_weight, LOAD_TEXT),
        (rotated_support, "support at node 3: ROT support frame (rot_alpha) — corot v1 supports are RIGID "
                          "only"),
    ],
)
def test_model_refusals_come_after_the_options(build, text):
    m = cantilever(2)
    build(m)
    with pytest.raises(ValueError) as e:
        m.solve_nonlinear()
    assert str(e.value) == PREFIX + text
    with pytest.raises(ValueError) as e:
        m.solve_nonlinear(max_iterations=0)
    assert str(e.value) == PREFIX + "bad nonlinear options: max_iterations must be >= 1"


def test_non_convergence_passes_the_engine_text():
    m = cantilever(20)
    m.load_case().nodal_force(21, my=math.pi / 2 * EI / L)
    with pytest.raises(ValueError) as e:
        m.solve_nonlinear(max_iterations=1)
    assert str(e.value).startswith(PREFIX + "corot Newton: no convergence in substep 1/1 after 1 iterations")


def test_conversion_errors_come_before_the_engine():
    m = cantilever(2)
    with pytest.raises(OverflowError):
        m.solve_nonlinear(max_iterations=-1)
    with pytest.raises(TypeError):
        m.solve_nonlinear(tol_rel="tight")
    with pytest.raises(OverflowError):
        m.solve_second_order(case=-1)


def column(h, p):
    """A cantilever column of 10 bars up z under an axial load p and a lateral load h at its top."""
    m = cantilever(10, along="z")
    m.load_case().nodal_force(11, fx=h, fz=-p)
    return m


def test_second_order_amplifies_the_sway_of_a_compressed_column():
    p = 0.5 * math.pi**2 * EI / (4 * L**2)
    h = 100.0
    r = column(h, p).solve_second_order()
    k = math.sqrt(p / EI)
    expected = h * (math.tan(k * L) - k * L) / (p * k)
    assert r.results().node_disp(11, "dx", 0) == pytest.approx(expected, rel=1e-3)
    assert r.iterations >= 1
    assert len(r.trace()) == r.iterations
    assert all(isinstance(a, float) and isinstance(b, float) for a, b in r.trace())


def test_second_order_without_axial_force_is_the_linear_solve():
    m = cantilever(4)
    m.load_case().nodal_force(5, fz=-100.0)
    r, lin = m.solve_second_order(), m.solve()
    assert r.iterations == 0 and r.trace() == []
    got = r.results()
    for n in range(1, 6):
        for dof in ("dx", "dy", "dz", "rx", "ry", "rz"):
            assert got.node_disp(n, dof, 0) == lin.node_disp(n, dof, 0)
            assert got.reaction(n, dof, 0) == lin.reaction(n, dof, 0)
    with pytest.raises(ValueError):
        got.combine([(0, 1.0)])
    assert r.results() is not got


SO_PREFIX = "second-order analysis failed: "


@pytest.mark.parametrize(
    "kwargs, text",
    [
        ({"max_iterations": 0}, "bad second-order options: max_iterations must be >= 1"),
        ({"tol_rel_du": 0.0}, "bad second-order options: tol_rel_du must be finite, > 0 and < 1"),
        ({"tol_rel_res": math.inf}, "bad second-order options: tol_rel_res must be finite, > 0 and < 1"),
        ({"case": 5}, "second-order: solved load case 5 out of range (model has 2)"),
    ],
)
def test_second_order_refusals(kwargs, text):
    m = column(1.0, 1.0)
    m.load_case().nodal_force(11, fx=1.0)
    with pytest.raises(ValueError) as e:
        m.solve_second_order(**kwargs)
    assert str(e.value) == SO_PREFIX + text


def test_second_order_beyond_the_critical_load_says_so():
    pcr = math.pi**2 * EI / (4 * L**2)
    with pytest.raises(ValueError) as e:
        column(1.0, 1.5 * pcr).solve_second_order()
    assert str(e.value).startswith(SO_PREFIX + "second-order: tangent K_e − KG(N) went indefinite at iteration")


def test_second_order_reports_cables_before_the_case_index():
    m = column(1.0, 1.0)
    m.add_cable_element(1, 11, 2.5, 1e6)
    with pytest.raises(ValueError) as e:
        m.solve_second_order(case=5)
    assert str(e.value) == SO_PREFIX + (
        "analysis layer failed: model carries cable elements, which the second-order (P-Delta) machinery cannot "
        "represent (an exact catenary is a geometric nonlinearity; cables are consumed only by solve_cable_static). "
        "Lifted by: a cable-aware geometric tangent on a converged solve_cable_static state")
