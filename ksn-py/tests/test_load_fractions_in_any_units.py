"""Iterative analyses under small fractions of a carried load, drawn in N·m, kN·m, N·mm and MN·m:
each answer is the SI answer at the full load scaled by the fraction and the units, so that no
tolerance is floored in the unit a user picks (a soil spring reported within its cap at 1.25
times it, a bed all lifted off, a ruin load taken for a divergence)."""

import math

import pytest

import kestrane
from drawing_units import KN_M, MN_M, N_M, N_MM

UNITS = {"N-m": N_M, "kN-m": KN_M, "N-mm": N_MM, "MN-m": MN_M}
FRACTIONS = [1.0, 1e-3, 1e-6, 1e-9, 1e-12]
E_STEEL, E_CONCRETE = 2.1e11, 3e10


def two_spans(u, fraction):
    """Two 10 m spans on end pins under 20 kN/m, propped at mid-length by a stiff spring whose
    bearing is capped at 200 kN, the load and the cap times `fraction`, drawn in units `u`."""
    m = kestrane.Model()
    for i in range(5):
        m.add_node(u.length(5.0 * i), 0.0, 0.0)
    m.add_section(sx=u.area(1e-2), ix=u.inertia(1e-4), iy=u.inertia(1e-4), iz=u.inertia(1e-4))
    m.add_material(u.pressure(E_STEEL))
    case = m.load_case()
    for i in range(1, 5):
        m.add_bar(i, i + 1, 1, 1)
        case.bar_uniform(i, wz=-u.line(20e3 * fraction))
    m.support(1, "dx dy dz rx")
    m.support(5, "dy dz rx")
    m.elastic_support(3, kz=u.spring(1e8))
    m.soil_spring(3, "dz", 0.0, u.force(200e3 * fraction))
    return m


@pytest.mark.parametrize("fraction", FRACTIONS)
@pytest.mark.parametrize("units", UNITS)
def test_a_capped_spring_holds_its_cap_at_any_load_in_any_units(units, fraction):
    # The prop would carry 5/4 qL = 250 kN: held at its 200 kN cap, the pins take 100 kN each.
    u = UNITS[units]
    r = two_spans(u, fraction).solve_plastic_soil()
    assert r.reaction(3, "dz") == pytest.approx(u.force(200e3 * fraction), rel=1e-9)
    for end in (1, 5):
        assert r.reaction(end, "dz") == pytest.approx(u.force(100e3 * fraction), rel=1e-9)


def free_beam_on_capped_bed(u, fraction):
    """A free 10 m concrete strip in 8 bars on a bed of 50 MN/m² bearing at most 15 kN/m and
    taking no tension, 100 kN at mid-length, the load and the cap times `fraction`."""
    m = kestrane.Model()
    for i in range(9):
        m.add_node(u.length(1.25 * i), 0.0, 0.0)
    m.add_section(sx=u.area(0.5), ix=u.inertia(0.01), iy=u.inertia(0.5**3 / 12), iz=u.inertia(0.5**3 / 12))
    m.add_material(u.pressure(E_CONCRETE))
    for i in range(1, 9):
        m.add_bar(i, i + 1, 1, 1)
        m.bar_soil(i, kfz=u.pressure(50e6))
        m.bar_soil_plastic(i, "fz", p_lim=u.line(15e3 * fraction), pos=True, neg=False)
    m.support(5, "dx dy rx rz")
    m.load_case().nodal_force(5, fz=-u.force(100e3 * fraction))
    return m


def bed_settlements(u, fraction):
    r = free_beam_on_capped_bed(u, fraction).solve_plastic_soil_bars()
    return [r.node_disp(i, "dz") * u.m / fraction for i in range(1, 10)]


@pytest.fixture(scope="module")
def si_bed_settlements():
    si = bed_settlements(N_M, 1.0)
    linear = free_beam_on_capped_bed(N_M, 1.0).solve()
    # The caps hold: the middle settles further than on the elastic bed.
    assert si[4] < 1.05 * linear.node_disp(5, "dz") < 0.0
    return si


@pytest.mark.parametrize("fraction", FRACTIONS)
@pytest.mark.parametrize("units", UNITS)
def test_a_capped_bed_settles_by_the_scaled_answer_in_any_units(units, fraction, si_bed_settlements):
    got = bed_settlements(UNITS[units], fraction)
    assert got == pytest.approx(si_bed_settlements, rel=1e-9, abs=1e-9 * abs(si_bed_settlements[4]))


def cantilever_column(u, iy, iz, fx, fz):
    """A 5 m cantilever column in 8 bars with inertias `iy`, `iz` (m⁴), `fx` and `fz` N at its
    top, drawn in units `u`."""
    m = kestrane.Model()
    for i in range(9):
        m.add_node(0.0, 0.0, u.length(5.0 * i / 8))
    m.add_section(sx=u.area(1e-2), ix=u.inertia(2e-5), iy=u.inertia(iy), iz=u.inertia(iz))
    m.add_material(u.pressure(E_STEEL))
    for i in range(1, 9):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(9, fx=u.force(fx), fz=u.force(fz))
    return m


def perfect_column(u, p):
    """The cantilever column, `p` N down at its top, drawn in units `u`."""
    return cantilever_column(u, 1e-6, 1e-5, 0.0, -p)


EULER = math.pi**2 * E_STEEL * 1e-6 / (4 * 5.0**2)


@pytest.mark.parametrize("fraction", [1.0, 1e-9, 1e-10, 1e-11, 1e-12])
@pytest.mark.parametrize("units", ["N-m", "N-mm", "MN-m"])
def test_a_ruin_load_of_a_tiny_reference_load_is_its_multiple(units, fraction):
    # Half the Euler load times the fraction fails at about 2 / fraction: the probes under loads
    # below the rounding of the internal forces leave the column where it was, which the check
    # of the branch took for a divergence.
    si = perfect_column(N_M, EULER / 2).ruin_load()
    assert si.lambda_upper / 2 == pytest.approx(1.0, rel=5e-3)  # eight cubic bars
    r = perfect_column(UNITS[units], EULER / 2 * fraction).ruin_load(lambda_max=1e14)
    assert r.lambda_lower < r.lambda_upper
    for bound in (r.lambda_lower, r.lambda_upper):
        assert bound * fraction == pytest.approx(si.lambda_upper, rel=1e-5)
    assert r.oracle.startswith("tangent_indefinite")


def column(u, fraction):
    """A 5 m cantilever column in 8 bars, 6 kN down (some 0.3 of its Euler load) and 1 kN
    sideways at its top, both times `fraction`, drawn in units `u`."""
    return cantilever_column(u, 1e-5, 1e-6, 1e3 * fraction, -6e3 * fraction)


def propped_beam(u, fraction):
    """A beam over three supports 5 m apart, pinned at the first and resting on the others
    (compression only), 50 kN down mid-way between the first two: the last lifts off."""
    m = kestrane.Model()
    for i in range(5):
        m.add_node(u.length(2.5 * i), 0.0, 0.0)
    m.add_section(sx=u.area(1e-2), ix=u.inertia(1e-4), iy=u.inertia(1e-4), iz=u.inertia(1e-4))
    m.add_material(u.pressure(E_STEEL))
    for i in range(1, 5):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(3, "dy")
    m.unilateral_support(3, "dz")
    m.unilateral_support(5, "dz")
    m.load_case().nodal_force(2, fz=-u.force(50e3 * fraction))
    return m


def hanging_cable(u, fraction):
    """Two cables 5.1 m long from two anchors 10 m apart to a node between them, 10 kN on that
    node and 100 N/m of own weight, times `fraction`."""
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(u.length(5.0), 0.0, u.length(-0.5))
    m.add_node(u.length(10.0), 0.0, 0.0)
    for a, b in ((1, 2), (2, 3)):
        m.add_cable_element(a, b, u.length(5.1), u.force(2e8), u.line(100.0 * fraction))
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    m.support(2, "dy rx ry rz")
    m.load_case().nodal_force(2, fz=-u.force(10e3 * fraction))
    return m


def fibre_cantilever(u, fraction):
    """A 3 m steel cantilever of 150 mm square in fibres, elastic under 10 kN at its tip times
    `fraction`."""
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(u.length(3.0), 0.0, 0.0)
    b = 0.15
    m.add_section(sx=u.area(b * b), ix=u.inertia(0.141 * b**4), iy=u.inertia(b**4 / 12), iz=u.inertia(b**4 / 12))
    m.add_material(u.pressure(E_STEEL), nu=0.3)
    m.add_bar(1, 2, 1, 1)
    d = b / 10
    fibres = [(u.length((i + 0.5) * d - b / 2), u.length((j + 0.5) * d - b / 2), u.area(d * d), 0)
              for i in range(10) for j in range(10)]
    m.add_fiber_bar(1, fibres, [kestrane.fiber_law_ec3_bilinear(u.pressure(E_STEEL), u.pressure(2.5e8))])
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(2, fz=-u.force(10e3 * fraction))
    return m


# Each analysis: the model, the call, the answer read (a length or a multiplier) and how the
# answer goes with the load: in proportion ("exact"), in proportion once the second-order
# effects, which go as its square, are gone ("linear"), or otherwise ("nonlinear"), when the
# answer at the same fraction in newtons and metres stands for it. The co-rotational frame took
# its unloaded start for the equilibrium of a load below the rounding of its internal forces.
ANALYSES = {
    "second order": (column, lambda m: m.solve_second_order().results(), lambda r: r.node_disp(9, "dx"), "linear"),
    "co-rotational": (column, lambda m: m.solve_nonlinear(), lambda r: r.node_disp(9, "dx"), "linear"),
    "buckling": (column, lambda m: m.buckling_loads(), lambda r: r[0], "multiplier"),
    "compression-only supports": (propped_beam, lambda m: m.solve_uplift(), lambda r: r.node_disp(5, "dz"), "exact"),
    "cable statics": (hanging_cable, lambda m: m.solve_cable_static().results(), lambda r: r.node_disp(2, "dz"),
                      "nonlinear"),
    "material-nonlinear frame": (fibre_cantilever, lambda m: m.solve_material_nl(), lambda r: r.node_disp(2, "dz"),
                                 "exact"),
}


@pytest.mark.parametrize("fraction", [1e-9, 1e-12])
@pytest.mark.parametrize("units", ["N-mm", "MN-m"])
@pytest.mark.parametrize("analysis", ANALYSES)
def test_each_iterative_analysis_scales_with_the_load_in_any_units(analysis, units, fraction):
    build, solve, read, kind = ANALYSES[analysis]
    u = UNITS[units]
    got = read(solve(build(u, fraction)))
    if kind == "multiplier":
        assert got * fraction == pytest.approx(read(solve(build(N_M, 1.0))), rel=1e-9, abs=0.0)
        return
    got *= u.m  # metres
    if kind == "nonlinear":
        expected, rel = read(solve(build(N_M, fraction))), 1e-9
    elif kind == "exact":
        expected, rel = fraction * read(solve(build(N_M, 1.0))), 1e-9
    else:
        expected, rel = fraction * read(build(N_M, 1.0).solve()), 1e-6
    assert expected != 0.0
    assert got == pytest.approx(expected, rel=rel, abs=0.0)
