"""Fibre frames under axial loads alone through the material-nonlinear solve: their moments are
rounding, and the solve must converge to the shortening the axial law gives rather than ask
those moments for less than their rounding and refuse the load as a collapse. Each shortening is
checked against a closed form: N·L/EA for steel in its elastic range, the uniform strain at which
the RC section's fibre laws carry N (by bisection in the test), N·lp/EA for a fibre hinge, which is
axially rigid outside its hinge length lp. The other way round, a cantilever under a tip moment
alone carries forces that are rounding, and turns by M·L/EI."""

import math

import pytest

import kestrane

E, FY = 2e11, 2.5e8
FCK, FCD, FYD = 3e7, 2e7, 5e8 / 1.15


def grid(b, h, n, m, law):
    dy, dz = b / n, h / m
    return [((i + 0.5) * dy - b / 2, (j + 0.5) * dz - h / 2, dy * dz, law) for i in range(n) for j in range(m)]


def column(fibres, laws, length, n, unit=1.0, reversed_=False, hinge=None, area=0.0225):
    """A column along z clamped at its foot, -n along z at its top; lengths in m times `unit`
    (forces in N times unit**2, so stresses keep their values in the fibre laws' Pa), one bar,
    drawn from the top down when `reversed_`."""
    m = kestrane.Model()
    base, top = m.add_node(0, 0, 0), m.add_node(0, 0, length * unit)
    b = area**0.5 * unit
    m.add_section(sx=b * b, sy=b * b / 1.2, sz=b * b / 1.2, ix=0.141 * b**4, iy=b**4 / 12, iz=b**4 / 12)
    m.add_material(E, nu=0.3)
    m.add_bar(top, base, 1, 1) if reversed_ else m.add_bar(base, top, 1, 1)
    scaled = [(y * unit, z * unit, a * unit**2, k) for y, z, a, k in fibres]
    if hinge is None:
        m.add_fiber_bar(1, scaled, laws)
    else:
        m.add_fiber_hinge(1, scaled, laws, hinge * unit, xi=1.0 if reversed_ else 0.0)
    m.support(base, "dx dy dz rx ry rz")
    m.load_case("N").nodal_force(top, fz=-n * unit**2)
    return m, top


STEEL = kestrane.fiber_law_ec3_bilinear(E, FY)
STEEL_150 = grid(0.15, 0.15, 4, 10, 0)
NPL = FY * 0.15**2


@pytest.mark.parametrize("unit", [1.0, 1e3])
@pytest.mark.parametrize("reversed_", [False, True])
def test_steel_column_at_half_its_squash_load_shortens_by_nl_over_ea(unit, reversed_):
    # In kN and mm the laws' stresses (Pa) would read kN/mm2; the same numbers are kept by scaling
    # the lengths alone, so the test is that the tolerance does not hang on the length unit.
    m, top = column(STEEL_150, [STEEL], 3.0, 0.5 * NPL, unit, reversed_)
    r = m.solve_material_nl(substeps=4)
    # -0.5 Npl L / EA = -1.875 mm.
    assert r.node_disp(top, "dz") / unit == pytest.approx(-0.5 * NPL * 3.0 / (E * 0.15**2), rel=1e-9)
    assert r.node_disp(top, "dz") / unit == pytest.approx(-1.875e-3, rel=1e-9)
    assert r.reaction(1, "dz") / unit**2 == pytest.approx(0.5 * NPL, rel=1e-12)


def test_steel_portal_under_column_loads_shortens_its_columns_by_nl_over_ea():
    h, span, n = 4.0, 6.0, 1e6
    m = kestrane.Model()
    nodes = [m.add_node(0, 0, 0), m.add_node(0, 0, h), m.add_node(span, 0, h), m.add_node(span, 0, 0)]
    m.add_section(sx=0.0225, sy=0.01875, sz=0.01875, ix=0.141 * 0.15**4, iy=0.15**4 / 12, iz=0.15**4 / 12)
    m.add_material(E, nu=0.3)
    for k in range(3):
        m.add_bar(nodes[k], nodes[k + 1], 1, 1)
        m.add_fiber_bar(k + 1, STEEL_150, [STEEL])
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.support(nodes[3], "dx dy dz rx ry rz")
    case = m.load_case("N")
    case.nodal_force(nodes[1], fz=-n)
    case.nodal_force(nodes[2], fz=-n)
    assert n / NPL == pytest.approx(0.178, abs=1e-3)
    r = m.solve_material_nl(substeps=2)
    # Both columns shorten alike, so the beam between them stays unstrained.
    for node in nodes[1:3]:
        assert r.node_disp(node, "dz") == pytest.approx(-n * h / (E * 0.0225), rel=1e-9)
    assert max(abs(v) for v in r.bar_basic_force(2)) <= 1e-6 * n


def rc_fibres():
    """0.4 x 0.4 m, 8 bars of 20 mm at 50 mm cover on the concrete's gross area."""
    bars = [(y, z) for y in (-0.15, 0.0, 0.15) for z in (-0.15, 0.0, 0.15) if (y, z) != (0.0, 0.0)]
    return grid(0.4, 0.4, 8, 8, 0) + [(y, z, math.pi * 0.01**2, 1) for y, z in bars]


def rc_strain(n):
    """The uniform strain at which the section carries the compression n: concrete on the EC2
    parabola (eps_c2 0.002, n 2), steel elastic-plastic, by bisection."""
    def carried(eps):
        c = FCD * (1 - (1 + eps / 0.002) ** 2) if eps > -0.002 else FCD
        return 0.16 * c + 8 * math.pi * 0.01**2 * min(-eps * E, FYD)
    lo, hi = -0.0035, 0.0
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (lo, mid) if carried(mid) < n else (mid, hi)
    return (lo + hi) / 2


def test_the_rc_reference_meets_the_squash_load():
    assert 0.16 * FCD + 8 * math.pi * 0.01**2 * FYD == pytest.approx(4.29e6, rel=1e-3)
    # At 1 kN the parabola keeps its initial modulus 2 fcd / eps_c2 to a relative eps / 0.004.
    assert rc_strain(1e3) == pytest.approx(-1e3 / (0.16 * 2 * FCD / 0.002 + 8 * math.pi * 0.01**2 * E), rel=1e-4)


@pytest.mark.parametrize("n", [1e3, 1e5, 1e6, 2e6])
def test_rc_column_shortens_by_its_strain_compatibility(n):
    laws = [kestrane.fiber_law_ec2_parabola_rectangle(FCK, FCD), kestrane.fiber_law_ec3_bilinear(E, FYD)]
    m, top = column(rc_fibres(), laws, 3.0, n, area=0.16)
    r = m.solve_material_nl(substeps=4)
    assert r.node_disp(top, "dz") == pytest.approx(3.0 * rc_strain(n), rel=1e-6)


@pytest.mark.parametrize("reversed_", [False, True])
def test_fibre_hinge_column_shortens_by_its_hinge_alone(reversed_):
    m, top = column(STEEL_150, [STEEL], 3.0, 0.5 * NPL, reversed_=reversed_, hinge=0.3)
    r = m.solve_material_nl(substeps=4)
    assert r.node_disp(top, "dz") == pytest.approx(-0.5 * NPL * 0.3 / (E * 0.15**2), rel=1e-9)


@pytest.mark.parametrize("ratio", [0.3, 0.6])
def test_cantilever_under_a_moment_alone_turns_by_ml_over_ei(ratio):
    fibres = grid(0.1, 0.2, 2, 10, 0)
    mp = sum(FY * a * abs(z) for _, z, a, _ in fibres)
    ei = sum(E * a * z * z for _, z, a, _ in fibres)
    m = kestrane.Model()
    m.add_node(0, 0, 0)
    m.add_node(4.0, 0, 0)
    m.add_section(sx=0.02, ix=1e-4, iy=0.1 * 0.2**3 / 12, iz=0.2 * 0.1**3 / 12)
    m.add_material(E, nu=0.3)
    m.add_bar(1, 2, 1, 1)
    m.add_fiber_bar(1, fibres, [STEEL])
    m.support(1, "dx dy dz rx ry rz")
    m.load_case("M").nodal_force(2, my=ratio * mp)
    r = m.solve_material_nl(substeps=3)
    assert r.node_disp(2, "ry") == pytest.approx(ratio * mp * 4.0 / ei, rel=1e-9)
