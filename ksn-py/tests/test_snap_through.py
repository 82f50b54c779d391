"""A load-controlled co-rotational solve past a limit point: Williams' toggle (16 bars) loaded a
little above its limit snaps through to the inverted shape, which the solve refuses by default,
naming the limit's load level and the path-following tools, whatever its substeps, and returns
flagged when asked for; below the limit, as for Lee's frame, it is an ordinary success, and Lee's
frame past its limit is told so instead of being sent to more substeps. The
toggle's limit is that of its own mesh, found in the test by an arc-length trace."""

import pytest

import kestrane
from test_nonlinear_benchmarks import LEE_LIMIT, lee

# Williams' toggle: two clamped legs of 12.943 in by 0.386 in rise, a 0.753 x 0.243 in aluminium
# bar, the load at the crown.
HALF, RISE = 12.943, 0.386
B, T, E = 0.753, 0.243, 10.3e6
PER_LEG = 8
CROWN = PER_LEG + 1


def toggle(p):
    m = kestrane.Model()
    for i in range(2 * PER_LEG + 1):
        x = -HALF + HALF * i / PER_LEG
        m.add_node(x, 0.0, RISE * (1 - abs(x) / HALF))
    i_y = B * T**3 / 12
    m.add_section(sx=B * T, ix=2 * i_y, iy=i_y, iz=i_y)
    m.add_material(E, nu=0.3)
    for i in range(1, 2 * PER_LEG + 1):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, 2 * PER_LEG + 2):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx ry rz")
    m.support(2 * PER_LEG + 1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(CROWN, fz=-p)
    return m


@pytest.fixture(scope="module")
def limit():
    """The mesh's limit load: the largest load factor of its path before the tangent turns."""
    trace = toggle(1.0).arc_length_trace(0.002, max_steps=2000, stop_disp_inf=2 * RISE)
    crossings = trace.crossings()
    assert crossings
    return max(trace.lambdas()[: crossings[0]])


@pytest.mark.parametrize("substeps", [1, 40])
def test_a_snap_through_is_refused_unless_asked_for(limit, substeps):
    p = 1.02 * limit
    with pytest.raises(ValueError) as e:
        toggle(p).solve_nonlinear(substeps=substeps)
    text = str(e.value)
    head = "nonlinear analysis failed: the load passes a limit point of the equilibrium path at "
    assert text.startswith(head)
    # It names the limit of the path the arc length traced, and the substep that passed it.
    at = float(text[len(head):].split(" ")[0])
    assert at * p == pytest.approx(limit, rel=1e-4)
    assert f"(in substep {substeps}/{substeps}, which ends at 1.000000): " in text
    assert "arc_length_trace" in text and "ruin_load" in text and "allow_snap_through=True" in text

    r = toggle(p).solve_nonlinear(substeps=substeps, allow_snap_through=True)
    assert r.snapped_through
    # Inverted below its supports, stable there: the state a plain success would have passed off.
    assert r.node_disp(CROWN, "dz") < -1.2 * RISE
    assert r.negative_pivots == 0


@pytest.mark.parametrize("substeps", [1, 40])
def test_below_the_limit_the_solve_is_a_plain_success(limit, substeps):
    r = toggle(0.98 * limit).solve_nonlinear(substeps=substeps)
    assert not r.snapped_through
    assert -RISE < r.node_disp(CROWN, "dz") < -0.3 * RISE


@pytest.mark.parametrize("substeps", [1, 10])
def test_lee_frame_below_and_above_its_limit(substeps):
    below = lee(20, 1.84).solve_nonlinear(substeps=substeps)
    assert not below.snapped_through and below.negative_pivots == 0
    # Past the limit the descent finds no equilibrium within its iterations (one substep) or the
    # stable state past the snap-through (ten): either way the text names the limit, where "try
    # more substeps" stood.
    with pytest.raises(ValueError) as e:
        lee(20, 1.9).solve_nonlinear(substeps=substeps)
    text = str(e.value)
    assert "the load passes a limit point of the equilibrium path at " in text
    assert ("the solve finds no equilibrium there" in text or "lies past a snap-through" in text)
    assert "try more substeps" not in text
    at = float(text.split(" path at ")[1].split(" ")[0])
    assert at * 1.9 == pytest.approx(LEE_LIMIT, rel=3e-3)
