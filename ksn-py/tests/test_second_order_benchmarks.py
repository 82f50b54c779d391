"""The second-order analysis on the benchmark problems of the AISC 360-16 Commentary, Appendix 7
(Case 1: a pinned W14x48 beam-column under a uniform load; Case 2: a cantilever column under a
lateral tip load), against their closed forms: bar end forces that balance the reactions and
vanish at the pins, and the P-delta between a bar's ends from one bar. Then fixed parabolic arches
of bridge size, which converge with the default tolerances onto an exact-stiffness second-order
solve (stability functions) written out in numpy, while an iteration that still moves is
refused."""

import math

import numpy as np
import pytest

import kestrane
import stability_frame

# kip, in: W14x48, L = 28 ft.
E, I, A, L = 29000.0, 484.0, 14.1, 336.0
W = 0.200 / 12.0
H = 1.0


def member(bars, p, plane="z", q=W, tip=0.0, pinned=True, point=None):
    """A member along X of `bars` bars under the axial compression p at its far end: Case 1
    (pinned, uniform load q) or Case 2 (clamped at node 1, lateral `tip` load at the far end),
    with `point` = (at, force) a load at the relative abscissa `at` of bar 1. The loads act in
    the plane X-`plane`; the other plane is held."""
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(L * i / bars, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E, nu=0.3)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
    held = "dy rx rz" if plane == "z" else "dz rx ry"
    for node in range(1, bars + 2):
        m.support(node, held)
    if pinned:
        m.support(1, "dx dy dz rx")
        m.support(bars + 1, "dy dz rx")
    else:
        m.support(1, "dx dy dz rx ry rz")
    lc = m.load_case()
    for b in range(1, bars + 1):
        if q:
            lc.bar_uniform(b, **{"w" + plane: -q})
    if point:
        lc.bar_concentrated(1, point[0], **{"f" + plane: -point[1]})
    lc.nodal_force(bars + 1, fx=-p, **{"f" + plane: -tip})
    return m


def case1_midspan(p):
    """Case 1: the exact mid-span moment and deflection of the pinned beam-column (tension for
    p < 0)."""
    if p > 0:
        k = math.sqrt(p / (E * I))
        u = k * L / 2
        return W / k**2 * (1 / math.cos(u) - 1), W / (k**4 * E * I) * (1 / math.cos(u) - 1 - u**2 / 2)
    k = math.sqrt(-p / (E * I))
    u = k * L / 2
    return W / k**2 * (1 - 1 / math.cosh(u)), W / (k**4 * E * I) * (1 / math.cosh(u) - 1 + u**2 / 2)


def case2_at(p, x):
    """Case 2: the exact moment and deflection at x from the clamp of the cantilever column."""
    k = math.sqrt(p / (E * I))
    moment = H * math.sin(k * (L - x)) / (k * math.cos(k * L))
    deflection = H / (k * E * I * math.cos(k * L)) * (
        (math.sin(k * L) - math.sin(k * (L - x))) / k**2 - x * math.cos(k * L) / k)
    return moment, deflection


@pytest.mark.parametrize("bars", [1, 2])
def test_nothing_bends_the_pins(bars):
    r = member(bars, 450.0).solve_second_order().results()
    exact, _ = case1_midspan(450.0)
    # The bar end forces carry the geometric term K_G(N) d: without it one bar read 67.7 kip-in
    # at the pin, two bars 15.6.
    assert abs(r.bar_force_at(1, "My", 0.0)) <= 1e-9 * exact
    assert abs(r.bar_force_at(bars, "My", 1.0)) <= 1e-9 * exact
    # Each pin's shear is its reaction, half the load.
    assert r.bar_force_at(1, "Tz", 0.0) == pytest.approx(-r.reaction(1, "dz", 0), rel=1e-9)
    assert r.reaction(1, "dz", 0) == pytest.approx(W * L / 2, rel=1e-9)
    if bars == 2:
        # The mid-span node, +5.5 % without the geometric term.
        assert -r.bar_force_at(1, "My", 1.0) == pytest.approx(exact, rel=2e-3)


# bars, and how far the base moment may lie from the closed form at 200 kips: one bar misses the
# P-delta of its span in the tip deflection too.
CLAMPS = [(1, 6e-3), (2, 5e-4)]


@pytest.mark.parametrize("bars, rel", CLAMPS)
def test_the_bar_bends_the_clamp_by_its_reaction(bars, rel):
    r = member(bars, 200.0, q=0.0, tip=H, pinned=False).solve_second_order().results()
    exact, _ = case2_at(200.0, 0.0)
    base = r.bar_force_at(1, "My", 0.0)
    # 921.6 kip-in from one bar and 873.6 from two without the geometric term, 844.6 and 848.7
    # with it, the base reaction's.
    assert base == pytest.approx(-r.reaction(1, "ry", 0), rel=1e-9)
    assert base == pytest.approx(exact, rel=rel)
    assert abs(r.bar_force_at(bars, "My", 1.0)) <= 1e-9 * exact


# The in-span P-delta of one bar: Case 1 in both bending planes and in tension, and Case 2 at
# mid-height, whose one-bar tip deflection is itself 0.9 % short at 200 kips.
IN_SPAN = [
    ("case1", "z", 150.0, 1e-6),
    ("case1", "z", 300.0, 1e-6),
    ("case1", "z", 450.0, 1e-6),
    ("case1", "y", 450.0, 1e-6),
    ("case1", "z", -450.0, 1e-6),
    ("case2", "z", 100.0, 2e-3),
    ("case2", "z", 200.0, 1.2e-2),
]


@pytest.mark.parametrize("case, plane, p, rel", IN_SPAN)
def test_one_bar_carries_the_p_delta_of_its_span(case, plane, p, rel):
    moment = "My" if plane == "z" else "Mz"
    if case == "case1":
        r = member(1, p, plane=plane).solve_second_order().results()
        exact_m, exact_d = case1_midspan(p)
    else:
        r = member(1, p, q=0.0, tip=H, pinned=False).solve_second_order().results()
        exact_m, exact_d = case2_at(p, L / 2)
    # Without the P-delta the moment fell 19 % short at 450 kips.
    assert abs(r.bar_force_at(1, moment, 0.5)) == pytest.approx(abs(exact_m), rel=rel)
    assert abs(r.bar_disp_at(1, "d" + plane, 0.5)) == pytest.approx(abs(exact_d), rel=rel)


@pytest.mark.parametrize("xi", [0.2, 0.3, 0.8])
def test_a_point_load_between_the_ends(xi):
    # 10 kips at 0.3 L of one pinned bar under 450 kips: the beam-column's moment
    # Q sin(k b) sin(k x) / (k sin(k L)) on the near side of the load, its mirror beyond.
    p, q, a = 450.0, 10.0, 0.3 * L
    r = member(1, p, q=0.0, point=(0.3, q)).solve_second_order().results()
    k = math.sqrt(p / (E * I))
    x = xi * L
    near, far = (x, L - a) if x <= a else (L - x, a)
    exact = q * math.sin(k * far) * math.sin(k * near) / (k * math.sin(k * L))
    assert -r.bar_force_at(1, "My", xi) == pytest.approx(exact, rel=1e-9)


# The fixed parabolic arch: 100 m span, 20 m rise, a concrete box rib, a uniform deck load on the
# whole span and as much again on its left half, carried at the nodes.
SPAN, RISE = 100.0, 20.0
RIB_E, RIB_A, RIB_I = 35e9, 1.2, 0.1
DECK = 50e3


def arch_nodes(n, rise):
    return [(SPAN * i / n, 4 * rise * (SPAN * i / n) * (SPAN - SPAN * i / n) / SPAN**2) for i in range(n + 1)]


def arch_loads(n, q):
    return [-q * SPAN / n * (2.0 if SPAN * i / n < SPAN / 2 else 1.0) for i in range(1, n)]


def arch(n, rise=RISE, q=DECK):
    m = kestrane.Model()
    for x, z in arch_nodes(n, rise):
        m.add_node(x, 0.0, z)
    m.add_section(sx=RIB_A, ix=0.2, iy=RIB_I, iz=RIB_I)
    m.add_material(RIB_E, nu=0.2)
    for i in range(1, n + 1):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, n + 2):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx ry rz")
    m.support(n + 1, "dx dy dz rx ry rz")
    lc = m.load_case()
    for i, fz in enumerate(arch_loads(n, q), start=2):
        lc.nodal_force(i, fz=fz)
    return m


def arch_reference(n):
    """The exact-stiffness displacements (dx, dz, ry per node) of the n-bar arch."""
    loads = np.zeros(3 * (n + 1))
    loads[[3 * i + 1 for i in range(1, n)]] = arch_loads(n, DECK)
    fixed = [0, 1, 2, 3 * n, 3 * n + 1, 3 * n + 2]
    u, _ = stability_frame.solve(arch_nodes(n, RISE), [(i, i + 1) for i in range(n)], RIB_E * RIB_A,
                                 RIB_E * RIB_I, fixed, loads, tol=1e-8)
    return u


# bars, and how close to the exact stiffness: the bars' chords make the same polygon, and the
# solves' rounding grows with the tangent's condition number (a few 1e-8 of the displacements at
# 1024 bars, where 30 passes at the old tolerances were refused from 128 bars on).
ARCHES = [(256, 1e-8), (512, 1e-7), (1024, 1e-7)]


@pytest.mark.parametrize("bars, rel", ARCHES)
def test_bridge_sized_arches_converge_with_the_default_tolerances(bars, rel):
    r = arch(bars).solve_second_order()
    assert r.iterations <= 8
    got = r.results()
    u = arch_reference(bars)
    scale = np.max(np.abs(u))
    for i in range(bars + 1):
        for k, dof in enumerate(("dx", "dz", "ry")):
            assert got.node_disp(i + 1, dof, 0) == pytest.approx(u[3 * i + k], abs=rel * scale), (i + 1, dof)


def test_an_iteration_that_still_moves_is_refused():
    # A shallow arch (1 m rise) near its limit: the fixed point still moves by 4e-4 per pass after
    # the 30 passes, far above the rounding floors (1e-11), and the text quotes the tolerances in
    # force.
    with pytest.raises(ValueError) as e:
        arch(32, rise=1.0, q=7.5e3).solve_second_order()
    text = str(e.value)
    assert text.startswith("second-order analysis failed: second-order P-Delta iteration: no convergence after "
                           "30 iterations (last rel_du ")
    du, tol = (float(x) for x in text.split("last rel_du ")[1].split(",")[0].split(" vs tol "))
    assert du > 1e-5 and 1e-12 <= tol < 1e-9


def clamped_member(bars, p):
    """The member clamped at both ends under W and the axial compression p at its far end."""
    m = member(bars, p)
    m.support(1, "dx dy dz rx ry rz")
    m.support(bars + 1, "dy dz rx ry rz")
    return m


def clamped_midspan_moment(p):
    """The exact mid-span moment of the clamped beam-column: EI w'''' + p w'' = −W with w and w'
    zero at both ends, w = a + b x + c cos kx + d sin kx − W x² / (2p)."""
    k = math.sqrt(p / (E * I))
    rows = [[1.0, x, math.cos(k * x), math.sin(k * x)] for x in (0.0, L)]
    slopes = [[0.0, 1.0, -k * math.sin(k * x), k * math.cos(k * x)] for x in (0.0, L)]
    rhs = [0.0, 0.0, W * L * L / (2 * p), 0.0]
    rhs[3] = W * L / p
    a, b, c, d = np.linalg.solve(np.array([rows[0], slopes[0], rows[1], slopes[1]]), rhs)
    curvature = -k * k * (c * math.cos(k * L / 2) + d * math.sin(k * L / 2)) - W / p
    return -E * I * curvature


# (share of the bar's own Euler load pi^2 EI / L^2, bars) -> the mid-span moment's error, as the
# README and the `solve_second_order` docstring quote it.
CLAMPED_QUOTED = {(0.25, 1): 0.11, (0.5, 1): 0.36, (0.25, 2): 0.005, (0.5, 2): 0.009}


@pytest.mark.parametrize("share, bars", sorted(CLAMPED_QUOTED))
def test_a_clamped_bar_reads_its_mid_span_moment_as_quoted(share, bars):
    assert abs(clamped_midspan_moment(1e-6)) == pytest.approx(W * L * L / 24, rel=1e-4)
    p = share * math.pi**2 * E * I / L**2
    r = clamped_member(bars, p).solve_second_order().results()
    moment = r.bar_force_at(1, "My", 0.5 if bars == 1 else 1.0)
    quoted = CLAMPED_QUOTED[share, bars]
    error = abs(moment) / abs(clamped_midspan_moment(p)) - 1.0
    assert error == pytest.approx(quoted, abs=5e-3 if quoted >= 0.1 else 5e-4)
