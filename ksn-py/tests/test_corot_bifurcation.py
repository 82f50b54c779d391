"""A load-controlled co-rotational solve past a bifurcation: a shallow pinned circular arch under a
crown load buckles antisymmetrically before its symmetric path reaches its peak, so a load above
the bifurcation ends, by load control, on the inverted arch, another branch. The solve refuses
it, naming the bifurcation's load level, whatever its substeps, or returns it flagged when asked
for; below the bifurcation the solve is a plain success. The bifurcation is found in the test on
an own 2-D co-rotational beam (Crisfield's, linear in its co-rotated frame) on the same mesh: the
load at which the symmetric path's tangent stops being positive definite."""

import functools
import math
import re

import numpy as np
import pytest

import kestrane

SPAN = 20.0
E, A, I = 2.1e11, 4e-3, 2e-5
# The 24-bar arches' symmetric peaks (the crown load at the top of the load-deflection curve, on
# the own beam under prescribed crown deflection), which set the loads of the table.
PEAK = {0.6: 58244.0, 1.5: 162298.0}


def arch_points(rise, bars):
    r = (SPAN**2 / 4 + rise**2) / (2 * rise)
    half = math.asin(SPAN / 2 / r)
    angles = [-half + 2 * half * i / bars for i in range(bars + 1)]
    return [(r * math.sin(a), r * math.cos(a) - (r - rise)) for a in angles]


def arch(rise, p, bars=24, reverse=False, mm=False):
    """The arch in the X-Z plane, its nodes numbered from the left (from the right when
    `reverse`), in N and m or in kN and mm (`mm`); the crown is node bars / 2 + 1 either way."""
    unit, force = (1e3, 1e-3) if mm else (1.0, 1.0)
    m = kestrane.Model()
    for x, z in arch_points(rise, bars):
        m.add_node((-x if reverse else x) * unit, 0.0, z * unit)
    m.add_section(sx=A * unit**2, ix=2 * I * unit**4, iy=I * unit**4, iz=I * unit**4)
    m.add_material(E * force / unit**2, nu=0.3)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, bars + 2):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx rz")
    m.support(bars + 1, "dx dy dz rx rz")
    m.load_case().nodal_force(bars // 2 + 1, fz=-p * force)
    return m


def internal(x, u):
    """The own beam's internal forces and tangent on the free DOFs (u, w, theta per node; the
    ends' u and w held)."""
    n = len(x)
    f, k = np.zeros(3 * n), np.zeros((3 * n, 3 * n))
    for e in range(n - 1):
        d = list(range(3 * e, 3 * e + 6))
        (x1, z1), (x2, z2) = x[e], x[e + 1]
        l0, b0 = math.hypot(x2 - x1, z2 - z1), math.atan2(z2 - z1, x2 - x1)
        ue = u[d]
        dx, dz = x2 + ue[3] - x1 - ue[0], z2 + ue[4] - z1 - ue[1]
        ln = math.hypot(dx, dz)
        c, s = dx / ln, dz / ln
        rot = math.atan2(dz, dx) - b0
        t1, t2 = ue[2] - rot, ue[5] - rot
        q = np.array([E * A / l0 * (ln * ln - l0 * l0) / (ln + l0),
                      E * I / l0 * (4 * t1 + 2 * t2), E * I / l0 * (2 * t1 + 4 * t2)])
        r, z = np.array([-c, -s, 0, c, s, 0]), np.array([s, -c, 0, -s, c, 0])
        b = np.vstack([r, -z / ln + [0, 0, 1, 0, 0, 0], -z / ln + [0, 0, 0, 0, 0, 1]])
        dm = np.array([[E * A / l0, 0, 0], [0, 4 * E * I / l0, 2 * E * I / l0], [0, 2 * E * I / l0, 4 * E * I / l0]])
        f[d] += b.T @ q
        k[np.ix_(d, d)] += (b.T @ dm @ b + q[0] / ln * np.outer(z, z)
                            + (q[1] + q[2]) / ln**2 * (np.outer(r, z) + np.outer(z, r)))
    free = [j for j in range(3 * n) if j not in (0, 1, 3 * n - 3, 3 * n - 2)]
    return f[free], k[np.ix_(free, free)], free


@functools.lru_cache(maxsize=None)
def bifurcation(rise, bars=24):
    """The crown load at which the own beam's symmetric path loses positive definiteness:
    load-controlled Newton steps along the path, then bisection on the least eigenvalue."""
    x = arch_points(rise, bars)
    crown = 3 * (bars // 2) + 1

    def solve(p, u):
        u = u.copy()
        for _ in range(30):
            f, k, free = internal(x, u)
            load = np.zeros(3 * len(x))
            load[crown] = -p
            r = load[free] - f
            if np.abs(r).max() < 1e-9 * p:
                break
            u[free] += np.linalg.solve(k, r)
        return u, np.linalg.eigvalsh(internal(x, u)[1])[0]

    u, lo, step = np.zeros(3 * len(x)), 0.0, 0.05 * PEAK[rise]
    while True:
        trial, least = solve(lo + step, u)
        if least <= 0.0:
            break
        u, lo = trial, lo + step
    hi = lo + step
    while hi - lo > 1e-6 * hi:
        mid = (lo + hi) / 2
        trial, least = solve(mid, u)
        if least > 0.0:
            u, lo = trial, mid
        else:
            hi = mid
    return (lo + hi) / 2


HEAD = "nonlinear analysis failed: the load passes a bifurcation point of the equilibrium path at "


@pytest.mark.parametrize("rise, ratio, substeps, bars, reverse, mm", [
    (0.6, 1.05, 1, 24, False, False), (0.6, 1.05, 4, 24, False, False), (0.6, 1.2, 1, 24, False, False),
    (0.6, 1.2, 4, 24, False, False), (0.6, 1.2, 20, 24, False, False), (1.5, 1.05, 1, 24, False, False),
    (1.5, 1.2, 4, 24, False, False), (1.5, 1.2, 20, 24, False, False), (0.6, 1.05, 1, 16, True, False),
    (0.6, 1.2, 4, 32, False, True), (1.5, 1.05, 4, 24, True, True),
])
def test_past_the_bifurcation_the_inverted_arch_is_refused_unless_asked_for(rise, ratio, substeps, bars, reverse, mm):
    p = ratio * PEAK[rise]
    with pytest.raises(ValueError) as e:
        arch(rise, p, bars, reverse, mm).solve_nonlinear(substeps=substeps)
    text = str(e.value)
    assert text.startswith(HEAD)
    # Named at the own beam's bifurcation, before the symmetric peak the limit-point rule awaited.
    at = float(text[len(HEAD):].split(" ")[0])
    assert at * p == pytest.approx(bifurcation(rise, bars), rel=1e-3)
    assert bifurcation(rise, bars) < 0.95 * PEAK[rise]
    assert "lies on another branch" in text and "allow_snap_through=True" in text

    r = arch(rise, p, bars, reverse, mm).solve_nonlinear(substeps=substeps, allow_snap_through=True)
    assert r.snapped_through and r.negative_pivots == 0
    # Inverted: the state a plain success passed off.
    assert r.node_disp(bars // 2 + 1, "dz") / (1e3 if mm else 1.0) < -1.5 * rise


NAMED = re.compile(r"^nonlinear analysis failed: (the load passes a |the converged state is an unstable equilibrium "
                   r"\(1 negative pivots\): the load exceeds the )bifurcation point of the equilibrium path at "
                   r"([0-9.]+) times the load case")


@pytest.mark.parametrize("rise", [0.6, 1.5])
@pytest.mark.parametrize("ratio, refused", [(0.99, False), (1.01, True)])
def test_either_side_of_the_bifurcation(rise, ratio, refused):
    p = ratio * bifurcation(rise)
    m = arch(rise, p)
    if not refused:
        r = m.solve_nonlinear()
        assert not r.snapped_through and r.negative_pivots == 0
        assert -rise < r.node_disp(13, "dz") < 0.0
        return
    # Just past it the descent may end on the symmetric path's own unstable state, or on the
    # inverted arch: either refusal names the bifurcation.
    with pytest.raises(ValueError) as e:
        m.solve_nonlinear()
    named = NAMED.match(str(e.value))
    assert named, str(e.value)
    assert float(named.group(2)) * p == pytest.approx(bifurcation(rise), rel=1e-3)
