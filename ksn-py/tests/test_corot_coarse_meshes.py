"""How many bars per member the co-rotational analyses need: each bar is linear in its
co-rotated frame, so coarse meshes of compressed members soften too little. The AISC 360-16
Commentary's cantilever column (Case 2) against its closed form, and the ruin load of a fixed
sway portal against its exact critical load from the stability functions, both computed here."""

import math

import numpy as np
import pytest

import kestrane
import stability_frame
from test_second_order_benchmarks import H, L, case2_at, member

# bars, axial load (kips), and the band of the tip deflection's and the base moment's relative
# errors: one and two bars read both low (unconservative: -14 % and -6.2 % from one bar at 150
# kips, -24 % and -15 % at 200, -8.6 % and -5.2 % from two), four within about 2.5 %, eight
# within about 0.8 %.
CANTILEVERS = [
    (1, 150.0, (-0.16, -0.12), (-0.08, -0.05)),
    (1, 200.0, (-0.27, -0.21), (-0.17, -0.13)),
    (2, 200.0, (-0.10, -0.07), (-0.06, -0.045)),
    (4, 200.0, (-0.03, -0.01), (-0.02, -0.005)),
    (8, 200.0, (-0.009, 0.0), (-0.006, 0.0)),
]


@pytest.mark.parametrize("bars, p, tip_band, base_band", CANTILEVERS)
def test_the_cantilever_column_needs_four_bars_or_more(bars, p, tip_band, base_band):
    r = member(bars, p, q=0.0, tip=H, pinned=False).solve_nonlinear()
    exact_base, _ = case2_at(p, 0.0)
    _, exact_tip = case2_at(p, L)
    tip = -r.node_disp(bars + 1, "dz") / exact_tip - 1.0
    base = abs(r.reaction(1, "ry")) / exact_base - 1.0
    assert tip_band[0] <= tip <= tip_band[1]
    assert base_band[0] <= base <= base_band[1]


# The fixed sway portal: two columns of 4 m and a beam of 6 m, one section, a unit load down on
# each column's top, held in its plane.
HEIGHT, SPAN = 4.0, 6.0
EP, AP, IP = 210e9, 5e-3, 2e-5


def portal(per_member):
    corners = [(0.0, 0.0), (0.0, HEIGHT), (SPAN, HEIGHT), (SPAN, 0.0)]
    nodes = [corners[0]]
    for (xa, za), (xb, zb) in zip(corners, corners[1:]):
        nodes += [(xa + (xb - xa) * k / per_member, za + (zb - za) * k / per_member) for k in range(1, per_member + 1)]
    m = kestrane.Model()
    for x, z in nodes:
        m.add_node(x, 0.0, z)
    m.add_section(sx=AP, ix=2 * IP, iy=IP, iz=IP)
    m.add_material(EP, nu=0.3)
    for i in range(1, len(nodes)):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, len(nodes) + 1):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx ry rz")
    m.support(len(nodes), "dx dy dz rx ry rz")
    lc = m.load_case()
    lc.nodal_force(per_member + 1, fz=-1.0)
    lc.nodal_force(2 * per_member + 1, fz=-1.0)
    return m


def portal_critical_load():
    """The smallest load on each column's top that makes the exact stiffness of the three
    members (stability functions, columns compressed by it, the beam unloaded) singular."""
    nodes = [(0.0, 0.0), (0.0, HEIGHT), (SPAN, HEIGHT), (SPAN, 0.0)]
    free = [3, 4, 5, 6, 7, 8]

    def lowest_eigenvalue(p):
        k = np.zeros((12, 12))
        for e, n in enumerate((-p, 0.0, -p)):
            ke, _, _ = stability_frame.bar_stiffness(nodes[e], nodes[e + 1], EP * AP, EP * IP, n)
            dofs = list(range(3 * e, 3 * e + 6))
            k[np.ix_(dofs, dofs)] += ke
        return np.linalg.eigvalsh(k[np.ix_(free, free)])[0]

    lo, hi = 0.0, 4.0 * math.pi**2 * EP * IP / HEIGHT**2
    for _ in range(100):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if lowest_eigenvalue(mid) > 0.0 else (lo, mid)
    return 0.5 * (lo + hi)


@pytest.fixture(scope="module")
def critical():
    return portal_critical_load()


# bars per member, and the band of the certified load's error: two bars certify a load 8.9 % above
# the structure's critical load, four 2.5 %, eight 0.77 %.
PORTALS = [(2, (0.07, 0.14)), (4, (0.015, 0.04)), (8, (0.0, 0.01))]


@pytest.mark.parametrize("per_member, band", PORTALS)
def test_the_ruin_load_is_the_discrete_models(critical, per_member, band):
    m = portal(per_member)
    r = m.ruin_load(lambda_init=0.5 * critical)
    # The largest load certified stable, above the structure's critical load.
    error = r.lambda_lower / critical - 1.0
    assert band[0] <= error <= band[1]
    assert r.lambda_upper >= r.lambda_lower
    # Linear buckling on the same mesh, whose bars carry the P-delta of their spans, is close.
    assert m.buckling_loads()[0] == pytest.approx(critical, rel=4e-3)


# The figures the README and the docstrings quote, to their last digit: (bars, kips) -> the tip
# deflection's and the base moment's errors; bars per member -> the ruin load's.
QUOTED_CANTILEVERS = {(1, 150.0): (-0.14, -0.062), (1, 200.0): (-0.24, -0.15), (2, 200.0): (-0.086, -0.052),
                      (4, 200.0): (-0.025, -0.015), (8, 200.0): (-0.008, -0.005)}
QUOTED_PORTALS = {2: 0.09, 4: 0.025, 8: 0.008}


def test_the_quoted_figures_of_coarse_co_rotational_meshes(critical):
    for (bars, p), (tip_quoted, base_quoted) in QUOTED_CANTILEVERS.items():
        r = member(bars, p, q=0.0, tip=H, pinned=False).solve_nonlinear()
        exact_base, _ = case2_at(p, 0.0)
        _, exact_tip = case2_at(p, L)
        digit = 5e-3 if abs(tip_quoted) >= 0.1 else 5e-4
        assert -r.node_disp(bars + 1, "dz") / exact_tip - 1.0 == pytest.approx(tip_quoted, abs=digit)
        digit = 5e-3 if abs(base_quoted) >= 0.1 else 5e-4
        assert abs(r.reaction(1, "ry")) / exact_base - 1.0 == pytest.approx(base_quoted, abs=digit)
    for per_member, quoted in QUOTED_PORTALS.items():
        m = portal(per_member)
        error = m.ruin_load(lambda_init=0.5 * critical).lambda_lower / critical - 1.0
        assert error == pytest.approx(quoted, abs=5e-3 if quoted >= 0.05 else 5e-4)
        assert abs(m.buckling_loads()[0] / critical - 1.0) < 0.004
