"""A cantilever column past its Euler load on the co-rotational frame: load-controlled solves of
the imperfect column reach the stable post-buckled elastica, those of the straight one refuse the
unstable equilibrium (the inertia of the converged tangent), and the arc-length trace follows the
imperfect column's path to 2.5 times the buckling load. The elastica is shot independently in the
test."""

import math

import pytest

import kestrane

E, A, J, I = 210e9, 1e-2, 2e-5, 1e-6
L = 2.0
N_BARS = 20
TIP = N_BARS + 1
EI, EA = E * I, E * A
P_CR = math.pi**2 * EI / (4 * L**2)
# The lateral load of the imperfect column, as a fraction of its axial load.
IMPERFECTION = 1e-3


def column(p, lateral, area=A):
    """The 20-bar column up z, clamped at its base, under -p along z and `lateral` along x at the top."""
    m = kestrane.Model()
    for i in range(N_BARS + 1):
        m.add_node(0.0, 0.0, L * i / N_BARS)
    m.add_section(sx=area, ix=J, iy=I, iz=I)
    m.add_material(E)
    for i in range(1, N_BARS + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(TIP, fx=lateral, fz=-p)
    return m


def shoot(alpha, p, h, n, ea):
    """The extensible elastica (axial rigidity ea) integrated by RK4 from the free top (slope angle
    alpha from the vertical, no curvature) down to the base: the base angle and the top's (dx, dz)."""
    ds = L / n

    def rate(y):
        th, k = y[0], y[1]
        stretch = 1.0 + (h * math.sin(th) - p * math.cos(th)) / ea
        # d/d(-s) of (theta, theta', x, z), with EI theta'' = -(1 + eps)(h cos theta + p sin theta).
        return (-k, stretch * (h * math.cos(th) + p * math.sin(th)) / EI, -stretch * math.sin(th),
                -stretch * math.cos(th))

    y = (alpha, 0.0, 0.0, 0.0)
    for _ in range(n):
        k1 = rate(y)
        k2 = rate(tuple(a + ds / 2 * b for a, b in zip(y, k1)))
        k3 = rate(tuple(a + ds / 2 * b for a, b in zip(y, k2)))
        k4 = rate(tuple(a + ds * b for a, b in zip(y, k3)))
        y = tuple(a + ds / 6 * (b1 + 2 * b2 + 2 * b3 + b4) for a, b1, b2, b3, b4 in zip(y, k1, k2, k3, k4))
    return y[0], -y[2], -y[3] - L


UNSTABLE = "nonlinear analysis failed: the converged state is an unstable equilibrium ("


@pytest.mark.parametrize("ratio", [1.05, 1.15, 1.3, 2.0])
@pytest.mark.parametrize("substeps", [1, 10, 40])
def test_load_control_past_buckling_reaches_the_stable_elastica(ratio, substeps):
    # The imperfect column has a stable deflected equilibrium at every load: the solve, which
    # descends the potential, must end there rather than refuse an unstable one.
    p = ratio * P_CR
    r = column(p, IMPERFECTION * p).solve_nonlinear(substeps=substeps)
    assert r.negative_pivots == 0
    # A stable path without a limit point: nothing snaps through.
    assert not r.snapped_through
    # Deflected along its lateral load: the unstable branch leans against it.
    assert r.node_disp(TIP, "dx") > 0.0
    # On the elastica through the top's angle, carrying the applied load: the 20 bars carry the
    # top's angle within 0.05 % of the rod's load, and their chords place the top within 6e-4 L.
    (lam, dx, dz), = elastica_at_top_angles([r.node_disp(TIP, "ry")], EA)
    assert lam == pytest.approx(ratio, rel=2e-3)
    assert r.node_disp(TIP, "dx") == pytest.approx(dx, abs=1e-3 * L)
    assert r.node_disp(TIP, "dz") == pytest.approx(dz, abs=1e-3 * L)


def test_the_straight_column_past_buckling_is_refused_unless_asked_for():
    m = column(1.3 * P_CR, 0.0)
    with pytest.raises(ValueError) as e:
        m.solve_nonlinear()
    # Equal inertias: the column buckles in two planes at once, at its Euler load, which the text names.
    head = UNSTABLE + "2 negative pivots): the load exceeds the bifurcation point of the equilibrium path at "
    text = str(e.value)
    assert text.startswith(head)
    assert float(text[len(head):].split(" ")[0]) == pytest.approx(1 / 1.3, rel=1e-3)
    assert text.endswith(" times the load case — trace the path with arc length (or allow_unstable=True to accept "
                         "the state)")
    r = m.solve_nonlinear(allow_unstable=True)
    assert r.negative_pivots == 2
    assert r.node_disp(TIP, "dz") == pytest.approx(-1.3 * P_CR * L / EA, rel=1e-6)
    assert r.node_disp(TIP, "dx") == 0.0
    below = column(0.9 * P_CR, 0.0).solve_nonlinear()
    assert below.negative_pivots == 0
    with pytest.raises(TypeError):
        m.solve_nonlinear(allow_unstable="yes")


def elastica_at_top_angles(angles, ea):
    """(load factor, dx, dz) of the elastica for each top angle in order: the load factor that
    brings the shot from the top down onto the clamp, by the secant method from the last one.
    The top angle parameterises the path everywhere, also where the load factor barely moves."""
    out, lam = [], 0.5
    for alpha in angles:
        def base(x):
            return shoot(alpha, x * P_CR, x * IMPERFECTION * P_CR, 200, ea)[0]
        l0, l1 = lam, lam * 1.001 + 1e-6
        g0, g1 = base(l0), base(l1)
        for _ in range(60):
            if g1 == g0 or abs(g1) < 1e-14:
                break
            l0, l1, g0 = l1, l1 - g1 * (l1 - l0) / (g1 - g0), g1
            g1 = base(l1)
        lam = l1
        _, dx, dz = shoot(alpha, lam * P_CR, lam * IMPERFECTION * P_CR, 200, ea)
        out.append((lam, dx, dz))
    return out


def test_arc_length_follows_the_imperfect_column_to_two_and_a_half_times_the_buckling_load():
    # Ten times the area: the bars stretch 1e5 times less than they bend, so the rounding of their
    # axial forces is above the relative tolerance of the buckling load.
    t = column(P_CR, IMPERFECTION * P_CR, area=10 * A).arc_length_trace(0.05, max_steps=1000, stop_lambda=2.5)
    lambdas = t.lambdas()
    assert t.end_reason == "stop_lambda" and lambdas[-1] >= 2.5
    # Bounded corrections: about three per step along the whole path, none cut.
    assert t.total_iterations <= 4 * (len(t) - 1)
    assert t.total_cuts == 0
    assert all(b > a for a, b in zip(lambdas[1:], lambdas[2:]))
    angles = [t.node_disp(k, TIP, "ry") for k in range(1, len(t))]
    for k, (lam, dx, dz) in enumerate(elastica_at_top_angles(angles, E * 10 * A), start=1):
        assert t.node_disp(k, TIP, "dx") == pytest.approx(dx, abs=1e-3 * L), k
        assert t.node_disp(k, TIP, "dz") == pytest.approx(dz, abs=1e-3 * L), k
        # The 20-bar column carries its top angle at a load within 0.05 % of the rod's.
        assert lambdas[k] == pytest.approx(lam, rel=2e-3), k
