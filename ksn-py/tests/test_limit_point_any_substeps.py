"""Next to a limit point the load-controlled solve and the ruin-load bracket do not depend on the
substeps or the start. A clamped 64-bar circular arch (R = 10 m, half-angle 0.3 rad) under a crown
load, whose limit an arc-length trace on the same mesh places at 40,047 N, is refused just above
it whatever the substeps (or returned flagged and inverted below its springings under
`allow_snap_through`) and converges just below; drawn reversed and in kN and mm too. Lee's frame
under about half its limit load brackets its limit multiplier (about 2.0027413, from a trace too)
from a table of starts, each bracket closing on the divergence at the limit."""

import functools
import math

import pytest

import kestrane
from test_nonlinear_benchmarks import lee

R, HALF, BARS = 10.0, 0.3, 64
E, A, IY = 2.1e11, 1e-3, 4e-7
CROWN = BARS // 2 + 1
RISE = R * (1 - math.cos(HALF))


def arch(p, reverse=False, mm=False):
    """The clamped arch in the X-Z plane bending about y (its out-of-plane stiffness a thousand
    times larger), under p (N) down at its crown, in N and m or kN and mm."""
    unit, force = (1e3, 1e-3) if mm else (1.0, 1.0)
    m = kestrane.Model()
    for i in range(BARS + 1):
        a = -HALF + 2 * HALF * i / BARS
        x, z = R * math.sin(a), R * math.cos(a) - R * math.cos(HALF)
        m.add_node((-x if reverse else x) * unit, 0.0, z * unit)
    m.add_section(sx=A * unit**2, ix=2 * IY * unit**4, iy=IY * unit**4, iz=1e3 * IY * unit**4)
    m.add_material(E * force / unit**2, nu=0.3)
    for i in range(1, BARS + 1):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, BARS + 2):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx ry rz")
    m.support(BARS + 1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(CROWN, fz=-p * force)
    return m


def trace_top(trace):
    """The top of the parabola through the path's highest point before its first crossing and
    its neighbours."""
    lambdas, first = trace.lambdas(), trace.crossings()[0]
    k = max(range(first), key=lambda i: lambdas[i])
    a, b, c = lambdas[k - 1 : k + 2]
    return b + (c - a) ** 2 / (8 * (2 * b - a - c))


@functools.lru_cache(maxsize=None)
def arch_limit():
    return 2e4 * trace_top(arch(2e4).arc_length_trace(0.01, max_steps=3000, stop_lambda=2.2))


def test_the_trace_places_the_arch_limit():
    assert arch_limit() == pytest.approx(40047.2, abs=0.1)


HEAD = "nonlinear analysis failed: the load passes a limit point of the equilibrium path at "


# substeps, reversed, kN and mm: at 16 substeps the last one starts a third of the way from the
# fifteenth to the limit, where the branch check once let the descent through the fold.
@pytest.mark.parametrize("substeps, reverse, mm", [
    (1, False, False), (1, False, True), (4, False, False), (4, True, True), (16, False, False), (16, True, False),
    (20, False, True), (64, False, False),
])
def test_the_arch_is_refused_past_its_limit_and_converges_below_it(substeps, reverse, mm):
    p = 1.03 * arch_limit()
    with pytest.raises(ValueError) as e:
        arch(p, reverse, mm).solve_nonlinear(substeps=substeps)
    text = str(e.value)
    assert text.startswith(HEAD), text
    assert float(text[len(HEAD):].split(" ")[0]) * p == pytest.approx(arch_limit(), rel=1e-5)
    assert "allow_snap_through=True" in text

    unit = 1e3 if mm else 1.0
    snapped = arch(p, reverse, mm).solve_nonlinear(substeps=substeps, allow_snap_through=True)
    assert snapped.snapped_through and snapped.negative_pivots == 0
    # Below the springings' line: the state a plain success would have passed off.
    assert snapped.node_disp(CROWN, "dz") / unit < -1.5 * RISE

    below = arch(0.97 * arch_limit(), reverse, mm).solve_nonlinear(substeps=substeps)
    assert not below.snapped_through and below.negative_pivots == 0
    assert -0.5 * RISE < below.node_disp(CROWN, "dz") / unit < 0.0


# Lee's frame under a load at which its limit multiplier is about 2.
LEE_LOAD = 0.9278516


@functools.lru_cache(maxsize=None)
def lee_limit():
    return trace_top(lee(20, LEE_LOAD).arc_length_trace(1.0, max_steps=3000, stop_lambda=2.2, stop_disp_inf=200))


def test_the_trace_places_lee_frame_limit():
    assert lee_limit() == pytest.approx(2.0027413, abs=1e-7)


@pytest.mark.parametrize("lambda_init, substeps", [
    (0.3, 16), (0.3, 1), (0.3, 32), (0.25, 16), (0.35, 16), (0.1, 4), (0.8, 2), (1.0, 8), (1.5, 16), (1.95, 1),
])
def test_lee_frame_ruin_load_brackets_its_limit_from_every_start(lambda_init, substeps):
    r = lee(20, LEE_LOAD).ruin_load(lambda_init=lambda_init, substeps=substeps)
    assert r.lambda_lower < r.lambda_upper <= r.lambda_lower * (1 + 1e-6)
    assert r.lambda_upper == pytest.approx(lee_limit(), rel=1e-6)
    assert r.oracle.startswith("diverged(")
