"""The ruin-load bracket of 48-bar circular arches under a crown load (a shallow clamped and a
shallow pinned arch, which fail at a limit point, and a deep pinned arch, which bifurcates) does
not depend on `lambda_init` or the substeps: each probe follows the branch where its iteration
converges away from it. The load case is half the mesh's limit, which an arc-length trace on the
same mesh places; a load-controlled solve is refused just above the limit whatever its substeps
and succeeds just below."""

import functools
import math

import pytest

import kestrane

SPAN = 20.0
E, A, I = 2.1e11, 4e-3, 2e-5
BARS = 48
CROWN = BARS // 2 + 1
# rise, clamped ends, the crown load (N) at the mesh's first critical point, and whether that is a
# limit point.
ARCHES = {
    "shallow clamped": (0.6, True, 5.757667e4, True),
    "shallow pinned": (0.25, False, 1.107599e4, True),
    "deep pinned": (5.0, False, 3.497056e5, False),
}


def arch(name, p):
    rise, clamped, _, _ = ARCHES[name]
    r = (SPAN**2 / 4 + rise**2) / (2 * rise)
    half = math.asin(SPAN / 2 / r)
    m = kestrane.Model()
    for i in range(BARS + 1):
        a = -half + 2 * half * i / BARS
        m.add_node(r * math.sin(a), 0.0, r * math.cos(a) - (r - rise))
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E, nu=0.3)
    for i in range(1, BARS + 1):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, BARS + 2):
        m.support(node, "dy rx rz")
    end = "dx dy dz rx ry rz" if clamped else "dx dy dz rx rz"
    m.support(1, end)
    m.support(BARS + 1, end)
    m.load_case().nodal_force(CROWN, fz=-p)
    return m


def half_limit(name):
    return arch(name, ARCHES[name][2] / 2)


@functools.lru_cache(maxsize=None)
def traced(name):
    """The load factors between which the arc-length trace, at a constant arc, places the first
    critical point: for a limit point the top of the parabola through the path's highest point
    before the first crossing and its neighbours (twice); for a bifurcation the points either
    side of the crossing."""
    trace = half_limit(name).arc_length_trace(0.005, max_steps=3000, stop_lambda=2.2)
    lambdas, first = trace.lambdas(), trace.crossings()[0]
    if ARCHES[name][3]:
        k = max(range(first), key=lambda i: lambdas[i])
        a, b, c = lambdas[k - 1 : k + 2]
        top = b + (c - a) ** 2 / (8 * (2 * b - a - c))
        return top, top
    return lambdas[first - 1], lambdas[first]


@pytest.mark.parametrize("name", list(ARCHES))
@pytest.mark.parametrize("lambda_init", [0.5, 1.0, 1.5, 1.95, 3.0])
@pytest.mark.parametrize("substeps", [1, 2, 4])
def test_the_bracket_does_not_depend_on_the_start_or_the_substeps(name, lambda_init, substeps):
    r = half_limit(name).ruin_load(lambda_init=lambda_init, substeps=substeps)
    tol = 1e-6 * r.lambda_upper
    assert r.lambda_lower < r.lambda_upper <= r.lambda_lower + tol
    # Where the trace leaves the critical point, within the bracket's width and the parabola's
    # own error (about 1e-6 here).
    below, past = traced(name)
    assert below - 2 * tol <= r.lambda_upper and r.lambda_lower <= past + 2 * tol
    assert abs(r.lambda_upper - 2.0) < 1e-5
    if ARCHES[name][3]:
        assert r.oracle.startswith("diverged(")


NAMED = ("nonlinear analysis failed: the load passes a limit point of the equilibrium path at ",
         "nonlinear analysis failed: the converged state is an unstable equilibrium (1 negative pivots): the load "
         "exceeds the bifurcation point of the equilibrium path at ")


@pytest.mark.parametrize("name", list(ARCHES))
@pytest.mark.parametrize("substeps", [1, 2, 4, 8, 32])
def test_the_solve_either_side_of_the_limit(name, substeps):
    p = ARCHES[name][2]
    r = arch(name, 0.97 * p).solve_nonlinear(substeps=substeps)
    assert not r.snapped_through and r.negative_pivots == 0
    assert -ARCHES[name][0] < r.node_disp(CROWN, "dz") < 0.0
    with pytest.raises(ValueError) as e:
        arch(name, 1.03 * p).solve_nonlinear(substeps=substeps)
    text = str(e.value)
    head = next((h for h in NAMED if text.startswith(h)), None)
    assert head, text
    assert float(text[len(head):].split(" ")[0]) * 1.03 == pytest.approx(1.0, abs=1e-4)
