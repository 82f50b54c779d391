"""A reinforced concrete cantilever column (400 × 400, 8 bars of 20 mm, EN 1992-1-1 parabola-
rectangle concrete and bilinear steel) under a held axial force and a lateral load at its top,
through the material-nonlinear solve with its default options. Below the load that crushes the
outermost concrete fibre of its base section the solve converges, to the curvature a
strain-compatibility moment-curvature relation of the same fibres gives for the base moment;
above it the load is refused, naming the crushed fibre, not a collapse mechanism."""

import math
import re

import pytest

import kestrane

B = H = 0.4
ROWS = 40
LENGTH = 3.5
AXIAL = -1.0e6
FCK, FCD, EPS_C2, EPS_CU2 = 30e6, 20e6, 0.002, 0.0035
ES, FYD = 200e9, 500e6 / 1.15
BAR = math.pi * 0.01**2
# Three bars on each face across the bending plane, one more on each side face at mid-depth.
REBARS = [(y, z) for z in (-0.15, 0.15) for y in (-0.15, 0.0, 0.15)] + [(-0.15, 0.0), (0.15, 0.0)]
# Concrete layers over the depth (z, area), each drawn as two fibres side by side.
LAYERS = [((j + 0.5) * H / ROWS - H / 2, B * H / ROWS) for j in range(ROWS)]
CONCRETE_FIBRES = 2 * ROWS

# (length unit per metre, force unit per newton): N·m and kN·mm.
UNITS = {"N m": (1.0, 1.0), "kN mm": (1e3, 1e-3)}


def concrete(eps):
    if eps >= 0.0 or eps < -EPS_CU2:
        return 0.0
    if eps <= -EPS_C2:
        return -FCD
    return -FCD * (1.0 - (1.0 + eps / EPS_C2) ** 2)


def steel(eps):
    return max(-FYD, min(FYD, ES * eps))


def section(eps0, kappa):
    """N and M of the strain plane eps0 - kappa·z (the +z face compressed for kappa > 0)."""
    n = m = 0.0
    for z, a in LAYERS:
        s = concrete(eps0 - kappa * z) * a
        n += s
        m -= s * z
    for _, z in REBARS:
        s = steel(eps0 - kappa * z) * BAR
        n += s
        m -= s * z
    return n, m


def moment(kappa):
    """The moment at curvature kappa with N = AXIAL, eps0 by bisection (N rises with eps0)."""
    lo, hi = -EPS_CU2, EPS_CU2
    while lo < (lo + hi) / 2 < hi:
        mid = (lo + hi) / 2
        if section(mid, kappa)[0] > AXIAL:
            hi = mid
        else:
            lo = mid
    return section((lo + hi) / 2, kappa)[1]


def crushing_curvature():
    """The curvature at which the outermost concrete fibre reaches -eps_cu2."""
    top = LAYERS[-1][0]
    lo, hi = 0.0, 0.1
    while lo < (lo + hi) / 2 < hi:
        mid = (lo + hi) / 2
        n_lo, n_hi = -EPS_CU2, EPS_CU2
        while n_lo < (n_lo + n_hi) / 2 < n_hi:
            e = (n_lo + n_hi) / 2
            if section(e, mid)[0] > AXIAL:
                n_hi = e
            else:
                n_lo = e
        if (n_lo + n_hi) / 2 - mid * top < -EPS_CU2:
            hi = mid
        else:
            lo = mid
    return lo


KAPPA_CRUSH = crushing_curvature()
# The moment rises up to the crushing curvature, where it is largest: the column's lateral
# capacity is that moment over its length.
H_CRUSH = moment(KAPPA_CRUSH) / LENGTH


def curvature(m):
    """The curvature of moment m on the rising branch, by bisection."""
    lo, hi = 0.0, KAPPA_CRUSH
    while lo < (lo + hi) / 2 < hi:
        mid = (lo + hi) / 2
        if moment(mid) < m:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def column(h, bars, units, reversed_=False):
    """Along X from its clamped base to its top, cut into `bars` bars (drawn from the top down
    when reversed), the axial force and the lateral load h (along Z) at its top."""
    length, force = UNITS[units]
    stress = force / length**2
    m = kestrane.Model()
    xs = [LENGTH * length * i / bars for i in range(bars + 1)]
    nodes = [m.add_node(x, 0.0, 0.0) for x in (xs[::-1] if reversed_ else xs)]
    m.add_section(sx=B * H * length**2, ix=0.141 * B**4 * length**4, iy=B * H**3 / 12 * length**4,
                  iz=H * B**3 / 12 * length**4)
    m.add_material(33e9 * stress, nu=0.2)
    laws = [kestrane.fiber_law_ec2_parabola_rectangle(FCK * stress, FCD * stress),
            kestrane.fiber_law_ec3_bilinear(ES * stress, FYD * stress)]
    fibres = [(y * length, z * length, a / 2 * length**2, 0) for z, a in LAYERS for y in (-B / 4, B / 4)]
    fibres += [(y * length, z * length, BAR * length**2, 1) for y, z in REBARS]
    for a, b in zip(nodes, nodes[1:]):
        bar = m.add_bar(a, b, 1, 1)
        m.add_fiber_bar(bar, fibres, laws)
    base, top = (nodes[-1], nodes[0]) if reversed_ else (nodes[0], nodes[-1])
    m.support(base, "dx dy dz rx ry rz")
    m.load_case("P").nodal_force(top, fx=AXIAL * force, fz=h * force)
    return m, base


CASES = [(ratio, bars, "N m", False) for ratio in (0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.98) for bars in (1, 2)]
CASES += [(ratio, bars, "kN mm", True) for ratio in (0.4, 0.7, 0.8, 0.98) for bars in (1, 2)]


@pytest.mark.parametrize("ratio, bars, units, reversed_", CASES)
def test_below_crushing_the_defaults_converge_to_the_section_curvature(ratio, bars, units, reversed_):
    h = ratio * H_CRUSH
    m, base = column(h, bars, units, reversed_)
    r = m.solve_material_nl()
    length, force = UNITS[units]
    first = 1 if not reversed_ else bars
    xi, (_, theta_y, _), (n, _, my) = r.bar_section_states(first)[-1 if reversed_ else 0]
    assert xi == (1.0 if reversed_ else 0.0)
    assert n == pytest.approx(AXIAL * force, rel=1e-9)
    assert abs(my) == pytest.approx(h * LENGTH * force * length, rel=1e-9)
    # The curvature's own error is the moment's over the section's rigidity at that curvature,
    # within a millionth near crushing, where the moment-curvature relation flattens.
    assert abs(theta_y) * length == pytest.approx(curvature(h * LENGTH), rel=1e-6)
    assert r.reaction(base, "dz") == pytest.approx(-h * force, rel=1e-9)


REFUSAL = re.compile(r"^material-NL analysis failed: (.*)$")


@pytest.mark.parametrize("bars, units, reversed_", [(1, "N m", False), (2, "N m", False), (1, "kN mm", True),
                                                    (2, "kN mm", True)])
def test_above_crushing_the_column_is_refused_naming_the_crushed_fibre(bars, units, reversed_):
    m, _ = column(1.01 * H_CRUSH, bars, units, reversed_)
    with pytest.raises(ValueError) as e:
        m.solve_material_nl()
    text = str(e.value)
    assert "collapse mechanism" not in text and "exceeds the collapse load" not in text, text
    got = re.search(r"fibre (\d+) of station (\d+) \(xi = ([^)]+)\)", text)
    assert got, text
    # A concrete fibre of a face's outer layers, at the base.
    fibre = int(got[1])
    assert fibre < CONCRETE_FIBRES and (fibre // 2 < 3 or fibre // 2 >= ROWS - 3), text
    assert float(got[3]) == (1.0 if reversed_ else 0.0), text
    assert "crush" in text, text
