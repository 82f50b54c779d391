"""Published geometric-nonlinear benchmarks on fine meshes with default tolerances: the 45 degree
bend against a Kirchhoff-rod shooting solution, Lee's frame and the deep clamped-hinged arch by
arc length and by ruin-load bracketing (limit loads 18.5 EI/L^2 and 8.97 EI/R^2), and the texts
of a solve stopped by the rotation chart or a bracket that closes on a Newton failure alone."""

import math
import re

import numpy as np
import pytest

import kestrane

# The 45 degree bend (Bathe and Bolourchi): radius 100, unit square section, E = 1e7, nu = 0,
# clamped at one end, 600 out of its plane at the other.
BEND_R, BEND_E, BEND_P = 100.0, 1e7, 600.0


def bend(n):
    m = kestrane.Model()
    for i in range(n + 1):
        f = math.pi / 4 * i / n
        m.add_node(BEND_R * math.sin(f), BEND_R * (1 - math.cos(f)), 0.0)
    m.add_section(sx=1.0, ix=1 / 6, iy=1 / 12, iz=1 / 12)
    m.add_material(BEND_E, nu=0.0)
    for i in range(1, n + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(n + 1, fz=BEND_P)
    return m


def skew(v):
    return np.array([[0.0, -v[2], v[1]], [v[2], 0.0, -v[0]], [-v[1], v[0], 0.0]])


def rod_bend_tip(steps=100):
    """Tip displacement of the inextensible Kirchhoff rod: r' = d1, R' = R [k], m' = F x r',
    k = k0 + C^-1 R^T m, shot by Newton on the root moment until the tip moment vanishes (RK4)."""
    length = BEND_R * math.pi / 4
    stiff = np.array([BEND_E / 2 / 6, BEND_E / 12, BEND_E / 12])
    k0 = np.array([0.0, 0.0, 1.0 / BEND_R])
    force = np.array([0.0, 0.0, BEND_P])

    def rhs(y):
        rot, m = y[3:12].reshape(3, 3), y[12:15]
        k = k0 + rot.T @ m / stiff
        return np.concatenate([rot[:, 0], (rot @ skew(k)).ravel(), np.cross(force, rot[:, 0])])

    def shoot(m0):
        y, h = np.concatenate([np.zeros(3), np.eye(3).ravel(), m0]), length / steps
        for _ in range(steps):
            a = rhs(y)
            b = rhs(y + h / 2 * a)
            c = rhs(y + h / 2 * b)
            d = rhs(y + h * c)
            y = y + h / 6 * (a + 2 * b + 2 * c + d)
        return y

    tip0 = np.array([BEND_R * math.sin(math.pi / 4), BEND_R * (1 - math.cos(math.pi / 4)), 0.0])
    m0 = np.cross(tip0, force)
    for _ in range(30):
        y = shoot(m0)
        if np.max(np.abs(y[12:15])) < 1e-10 * BEND_P * BEND_R:
            break
        jac = np.zeros((3, 3))
        for j in range(3):
            dm = np.zeros(3)
            dm[j] = 1e-6 * BEND_P * BEND_R
            jac[:, j] = (shoot(m0 + dm)[12:15] - y[12:15]) / dm[j]
        m0 = m0 - np.linalg.solve(jac, y[12:15])
    return y[0:3] - tip0


@pytest.fixture(scope="module")
def rod_tip():
    return rod_bend_tip()


# bars, substeps, and the distance from the rod's tip relative to its displacement (the
# element converges quadratically: 0.54 % at 8 bars, 0.007 % at 128). At most 15 iterations a
# substep, and no more substeps on the finer meshes than four.
BENDS = [(8, 2, 6e-3), (16, 2, 1.5e-3), (32, 2, 4e-4), (64, 4, 1.5e-4), (128, 4, 1e-4)]


@pytest.mark.parametrize("bars, substeps, rel", BENDS)
def test_bend_meets_the_rod_with_default_tolerances(rod_tip, bars, substeps, rel):
    r = bend(bars).solve_nonlinear(substeps=substeps)
    tip = np.array([r.node_disp(bars + 1, d) for d in ("dx", "dy", "dz")])
    assert np.linalg.norm(tip - rod_tip) <= rel * np.linalg.norm(rod_tip)
    # The published figure, for the record: (-23.5, -13.6, 53.4).
    assert r.iterations <= 15 * substeps


# Lee's frame: two legs of 120, E = 720, A = 6, I = 2, pinned at both supports, the load at a
# fifth of the beam; published limit 18.5 EI / L^2 = 1.850 to 1.855.
LEE_LIMIT = 1.855


def lee(n, p=1.0):
    m = kestrane.Model()
    for i in range(n + 1):
        m.add_node(0.0, 0.0, 120.0 * i / n)
    for i in range(1, n + 1):
        m.add_node(120.0 * i / n, 0.0, 120.0)
    m.add_section(sx=6.0, ix=2.0, iy=2.0, iz=2.0)
    m.add_material(720.0, nu=0.3)
    for i in range(1, 2 * n + 1):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, 2 * n + 2):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx rz")
    m.support(2 * n + 1, "dx dy dz rx rz")
    m.load_case().nodal_force(n + 1 + n // 5, fz=-p)
    return m


# The deep clamped-hinged arch: radius 100, 215 degrees, EI = 1e6, EA = 1e8, crown load;
# published limit 8.97 EI / R^2 = 897.
ARCH_LIMIT = 897.0


def arch(n):
    m = kestrane.Model()
    half = math.radians(107.5)
    for i in range(n + 1):
        a = -half + 2 * half * i / n
        m.add_node(100.0 * math.sin(a), 0.0, 100.0 * math.cos(a))
    m.add_section(sx=100.0, ix=1.0, iy=1.0, iz=1.0)
    m.add_material(1e6, nu=0.3)
    for i in range(1, n + 1):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, n + 2):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx ry rz")
    m.support(n + 1, "dx dy dz rx rz")
    m.load_case().nodal_force(n // 2 + 1, fz=-1.0)
    return m


def peak_before_first_crossing(trace):
    crossings = trace.crossings()
    assert crossings, "the trace did not pass the limit point"
    return max(trace.lambdas()[: crossings[0]])


# bars per leg, and how far the coarse mesh's limit may lie from the published one.
LEE_ARCS = [(10, 1e-2), (20, 3e-3), (40, 1e-3), (80, 5e-4)]


@pytest.mark.parametrize("bars, rel", LEE_ARCS)
def test_lee_frame_arc_length_runs_with_default_tolerances(bars, rel):
    trace = lee(bars).arc_length_trace(3.0, max_steps=200)
    assert peak_before_first_crossing(trace) == pytest.approx(LEE_LIMIT, rel=rel)


# bars, steps of 4 that pass the limit, and the distance from the published limit.
ARCHES = [(20, 240, 4.5e-2), (40, 320, 1.2e-2), (80, 240, 3e-3), (160, 320, 1e-3)]


@pytest.fixture(scope="module")
def arch_peaks():
    return {n: peak_before_first_crossing(arch(n).arc_length_trace(4.0, max_steps=steps)) for n, steps, _ in ARCHES}


@pytest.mark.parametrize("bars, steps, rel", ARCHES)
def test_deep_arch_arc_length_runs_with_default_tolerances(arch_peaks, bars, steps, rel):
    assert arch_peaks[bars] == pytest.approx(ARCH_LIMIT, rel=rel)


@pytest.mark.parametrize("bars", [20, 40, 80])
def test_ruin_load_brackets_lee_frame_limit(bars):
    r = lee(bars).ruin_load()
    assert r.lambda_lower < r.lambda_upper <= r.lambda_lower * (1 + 1e-6)
    assert r.lambda_upper == pytest.approx(LEE_LIMIT, rel=3e-3)
    # Beyond a limit point load control finds no equilibrium: the evidence is the divergence.
    assert r.oracle.startswith("diverged(")


@pytest.mark.parametrize("bars", [20, 40, 80])
def test_ruin_load_brackets_the_arch_limit_of_its_own_mesh(arch_peaks, bars):
    r = arch(bars).ruin_load(lambda_init=100.0)
    assert r.lambda_lower < r.lambda_upper
    # The arc length samples the path every 4 units: its peak lies just below the limit, by
    # up to a quarter of a unit on these meshes.
    assert arch_peaks[bars] <= r.lambda_upper <= arch_peaks[bars] + 0.25


def end_moment_cantilever(turns_in_rad, bars=20):
    """`bars` bars over 2.0 along x (twenty of 0.1 by default), clamped at node 1; a tip moment
    bending them by the angle."""
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(2.0 * i / bars, 0.0, 0.0)
    m.add_section(sx=1e-3, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(210e9)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(bars + 1, my=turns_in_rad * 210e9 * 1e-4 / 2.0)
    return m


CHART = re.compile(r": a node rotates past 3\.1016 rad \(pi - 0\.04; a trial reached 3\.\d{4} rad\), the limit "
                   r"of the element's rotation chart, which neither more substeps nor a finer mesh pass$")


def test_a_solve_stopped_by_the_rotation_chart_says_so():
    with pytest.raises(ValueError) as e:
        end_moment_cantilever(3.5).solve_nonlinear(substeps=16)
    text = str(e.value)
    assert text.startswith("nonlinear analysis failed: corot Newton: no convergence in substep 15/16 after ")
    assert CHART.search(text) and "try more substeps" not in text
    # Short of the chart the old advice stands: three iterations leave a 2 rad turn far from it.
    with pytest.raises(ValueError) as e:
        end_moment_cantilever(2.0).solve_nonlinear(max_iterations=3)
    assert str(e.value).endswith("; try more substeps")


@pytest.mark.parametrize("bars", [4, 16])
def test_a_coarse_mesh_turns_as_far_as_a_fine_one_up_to_the_rotation_chart(bars):
    # The bars measure their end rotations as angles: four bars bend to 3 rad exactly as sixteen
    # do, their nodes on the arc's polygon, and both are stopped at 3.5 rad by the chart alone.
    r = end_moment_cantilever(3.0, bars=bars).solve_nonlinear(substeps=16)
    psi = 3.0 / bars
    radius = 2.0 / bars / (2.0 * math.sin(psi / 2.0))
    assert r.node_disp(bars + 1, "ry") == pytest.approx(3.0, abs=1e-9)
    assert r.node_disp(bars + 1, "dx") == pytest.approx(radius * math.sin(3.0) - 2.0, abs=1e-9)
    assert r.node_disp(bars + 1, "dz") == pytest.approx(-radius * (1 - math.cos(3.0)), abs=1e-9)
    with pytest.raises(ValueError) as e:
        end_moment_cantilever(3.5, bars=bars).solve_nonlinear(substeps=16)
    assert CHART.search(str(e.value)), str(e.value)


def test_an_arc_length_trace_ends_at_the_rotation_chart_instead_of_repeating_points():
    trace = end_moment_cantilever(3.5).arc_length_trace(0.2, max_steps=200)
    assert trace.end_reason == "rotation_limit"
    lambdas = trace.lambdas()
    # Every point advances along the path, and the last one stands near the chart's limit.
    assert len(lambdas) < 200 and all(b > a for a, b in zip(lambdas, lambdas[1:]))
    assert abs(trace.node_disp(len(lambdas) - 1, 21, "ry")) >= 3.1016 - 0.25


def test_a_bracket_on_a_newton_failure_alone_is_refused():
    # The tip rotation is the load factor, up to the chart at pi - 0.04; nothing buckles.
    with pytest.raises(ValueError) as e:
        end_moment_cantilever(1.0).ruin_load()
    text = str(e.value)
    assert text.startswith("ruin-load failed: ruin-load: no ruin load found: the solve diverges at lambda = 3.1015")
    assert text.endswith(" without a limit point or an indefinite tangent")


def test_ruin_load_takes_an_absolute_floor():
    r = lee(10).ruin_load(tol_abs=1e-9)
    assert r.lambda_upper == pytest.approx(LEE_LIMIT, rel=2e-2)
    with pytest.raises(ValueError) as e:
        lee(10).ruin_load(tol_abs=-1.0)
    assert str(e.value) == "ruin-load failed: bad ruin-load options: tol_abs must be finite and >= 0"
