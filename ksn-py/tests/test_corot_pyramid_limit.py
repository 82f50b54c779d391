"""A shallow four-leg pyramid of pin-ended bars under an apex load, against its closed form: a
load-controlled solve past the limit point is refused whatever the substeps, even where a substep
ends just below the limit and the next converges on the inverted truss; below the limit it meets
the closed-form equilibrium; and the ruin-load bracket closes on the closed-form limit whatever
`lambda_init` and the substeps. Drawn along Z, X, Y and slanted, rolled, reversed, in MN and m, N
and m, kN and mm."""

import math

import pytest

import kestrane

# Legs of EA = 2100 MN from the apex, 0.5 m up, to four base corners 5 m from the axis.
HALF_DIAGONAL, RISE = 5.0, 0.5
E, AREA = 210000.0, 0.01
EA = E * AREA
L0 = math.hypot(HALF_DIAGONAL, RISE)


def apex_load(z):
    """The apex load (MN) that holds the apex at height z above the base plane."""
    return 4 * EA * z * (1 / math.hypot(HALF_DIAGONAL, z) - 1 / L0)


# The top of the load-displacement curve: dP/dz = 0 where the leg is (a^2 L0)^(1/3) long.
Z_LIMIT = math.sqrt((HALF_DIAGONAL**2 * L0) ** (2 / 3) - HALF_DIAGONAL**2)
LIMIT = apex_load(Z_LIMIT)


def apex_drop(p, inverted):
    """The closed-form apex drop under p (MN): on the path from the unloaded truss, or inverted."""
    # On either stretch the load falls as the apex rises.
    lo, hi = (-10 * RISE, -1e-9) if inverted else (Z_LIMIT, RISE)
    for _ in range(200):
        mid = (lo + hi) / 2
        if apex_load(mid) > p:
            lo = mid
        else:
            hi = mid
    return RISE - (lo + hi) / 2


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


# The pyramid's axis, the direction of its first base corner, the bars' roll, whether they run
# from the base to the apex, and the units (length and force per m and MN).
FRAMES = {
    "z": ([0, 0, 1], [1, 0, 0], 0.0, False, 1.0, 1.0),
    "x, N and m": ([1, 0, 0], [0, 1, 0], 0.3, True, 1.0, 1e6),
    "y, kN and mm": ([0, 1, 0], [0, 0, 1], math.pi / 2, False, 1e3, 1e3),
    "slanted": ([1, 2, 2], [2, 1, -2], 0.001, True, 1.0, 1.0),
}


def pyramid(p, frame="z"):
    """The pyramid under p MN at its apex (node 1) along minus its axis; the base corners are
    held, the bars released in bending at both ends (pure bars), the apex's rotations held."""
    axis, first, roll, reverse, length, force = FRAMES[frame]
    axis, first = unit(axis), unit(first)
    second = cross(axis, first)
    m = kestrane.Model()
    m.add_node(*[RISE * length * c for c in axis])
    for k in range(4):
        c, s = math.cos(math.pi / 2 * k), math.sin(math.pi / 2 * k)
        m.add_node(*[HALF_DIAGONAL * length * (c * f + s * g) for f, g in zip(first, second)])
    m.add_section(sx=AREA * length**2, ix=1e-8 * length**4, iy=1e-8 * length**4, iz=1e-8 * length**4)
    m.add_material(E * force / length**2, nu=0.3)
    for k in range(2, 6):
        ends = (k, 1) if reverse else (1, k)
        m.add_bar(*ends, 1, 1, beta=roll, ry_or=True, rz_or=True, ry_ex=True, rz_ex=True)
        m.support(k, "dx dy dz rx ry rz")
    m.support(1, "rx ry rz")
    m.load_case().nodal_force(1, **{d: -p * force * c for d, c in zip(("fx", "fy", "fz"), axis)})
    return m


def drop(r, frame):
    axis, _, _, _, length, _ = FRAMES[frame]
    return -sum(r.node_disp(1, d) * c for d, c in zip(("dx", "dy", "dz"), unit(axis))) / length


def test_the_closed_form():
    # The closed-form limit and the inverted truss's drop under twice it.
    assert LIMIT == pytest.approx(1.600566, abs=5e-7)
    assert apex_drop(3.2, inverted=True) == pytest.approx(1.1348, abs=5e-5)


HEAD = "nonlinear analysis failed: the load passes a limit point of the equilibrium path at "


# 3.19 and 3.2 MN are the loads at which a substep ended just below the limit (1.595 and 1.6 MN)
# and the next one converged on the inverted truss, returned as a plain success.
@pytest.mark.parametrize("frame", list(FRAMES))
@pytest.mark.parametrize("p", [1.03 * LIMIT, 2.5, 3.19, 3.2, 4.0])
@pytest.mark.parametrize("substeps", [1, 2, 4, 16])
def test_past_the_limit_the_solve_is_refused_whatever_the_substeps(frame, p, substeps):
    with pytest.raises(ValueError) as e:
        pyramid(p, frame).solve_nonlinear(substeps=substeps)
    text = str(e.value)
    assert text.startswith(HEAD), text
    assert float(text[len(HEAD):].split(" ")[0]) * p == pytest.approx(LIMIT, rel=1e-5)

    r = pyramid(p, frame).solve_nonlinear(substeps=substeps, allow_snap_through=True)
    assert r.snapped_through and r.negative_pivots == 0
    assert drop(r, frame) == pytest.approx(apex_drop(p, inverted=True), rel=1e-6)


@pytest.mark.parametrize("frame", list(FRAMES))
@pytest.mark.parametrize("substeps", [1, 2, 4, 16])
def test_below_the_limit_the_solve_meets_the_closed_form(frame, substeps):
    p = 0.97 * LIMIT
    r = pyramid(p, frame).solve_nonlinear(substeps=substeps)
    assert not r.snapped_through and r.negative_pivots == 0
    assert drop(r, frame) == pytest.approx(apex_drop(p, inverted=False), rel=1e-6)


def assert_brackets_the_limit(r):
    # Certified below, evidence above, each within the bracket's relative width of the limit.
    tol = 1e-6 * r.lambda_upper
    assert r.lambda_lower < r.lambda_upper <= r.lambda_lower + tol
    assert r.lambda_lower - tol <= LIMIT <= r.lambda_upper + tol
    assert r.oracle.startswith("diverged(")


# 0.8, 0.799, 0.8002 and 0.1 with four substeps ran a probe to within 0.15 % below the limit and
# the next onto the inverted truss, then grew to a divergence near 1.4e3 and refused.
@pytest.mark.parametrize("lambda_init", [0.1, 0.7, 0.75, 0.79, 0.799, 0.8, 0.8002, 1.0, 2.0, 3.0])
@pytest.mark.parametrize("substeps", [1, 2, 4])
def test_the_ruin_load_brackets_the_limit_whatever_the_start_and_substeps(lambda_init, substeps):
    r = pyramid(1.0).ruin_load(lambda_init=lambda_init, substeps=substeps)
    assert_brackets_the_limit(r)
    # The certified state is the truss just short of its limit, not the inverted one.
    assert r.node_disp(1, "dz") == pytest.approx(Z_LIMIT - RISE, rel=1e-2)


@pytest.mark.parametrize("frame", list(FRAMES))
def test_the_ruin_load_in_every_frame(frame):
    assert_brackets_the_limit(pyramid(1.0, frame).ruin_load(lambda_init=0.8))
