"""Nodal moments on the co-rotational frame are fixed in global axes: a cantilever whose torsional
stiffness is half its bending stiffness, under a tip moment off its bending planes, meets an
exact Kirchhoff rod shot in the test (same moment, fixed in space) at two rotation levels."""

import math

import numpy as np
import pytest

import kestrane

L, EI = 10.0, 1.0
E, NU = 1e4, 0.2
I = EI / E
GJ = 0.5 * EI
# The torsion constant that gives GJ with G = E / (2 (1 + nu)).
J = GJ * 2 * (1 + NU) / E
N_BARS = 20
TIP = N_BARS + 1
DIRECTION = np.array([1.0, 0.0, 2.0]) / math.sqrt(5)


def cantilever():
    """The 20-bar cantilever along x from the clamped node 1."""
    m = kestrane.Model()
    for i in range(N_BARS + 1):
        m.add_node(L * i / N_BARS, 0.0, 0.0)
    m.add_section(sx=1.0, ix=J, iy=I, iz=I)
    m.add_material(E, nu=NU)
    for i in range(1, N_BARS + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    return m


def rod_tip(moment, n=2000):
    """The tip position of an inextensible Kirchhoff rod along x, clamped at s = 0, under the end
    moment `moment` fixed in space: with no force the section moment is that moment everywhere,
    so the material curvature is C^-1 R^T M; the frame (a unit quaternion) and the position are
    integrated by RK4."""
    c_inv = np.array([1.0 / GJ, 1.0 / EI, 1.0 / EI])

    def frame(q):
        w, x, y, z = q
        return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                         [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                         [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])

    def rate(state):
        q = state[:4] / np.linalg.norm(state[:4])
        r = frame(q)
        k = c_inv * (r.T @ moment)
        w, x, y, z = q
        dq = 0.5 * np.array([-x * k[0] - y * k[1] - z * k[2], w * k[0] + y * k[2] - z * k[1],
                             w * k[1] + z * k[0] - x * k[2], w * k[2] + x * k[1] - y * k[0]])
        return np.concatenate([dq, r[:, 0]])

    state = np.array([1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0])
    h = L / n
    for _ in range(n):
        k1 = rate(state)
        k2 = rate(state + h / 2 * k1)
        k3 = rate(state + h / 2 * k2)
        k4 = rate(state + h * k3)
        state = state + h / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
    return state[4:]


# |M| L / EI, and the substeps of the load-controlled solve.
LEVELS = [(1.0, 4), (2.0, 8)]


@pytest.mark.parametrize("level, substeps", LEVELS)
def test_a_tip_moment_off_the_bending_planes_meets_the_rod_solution(level, substeps):
    moment = level * EI / L * DIRECTION
    m = cantilever()
    m.load_case().nodal_force(TIP, mx=moment[0], my=moment[1], mz=moment[2])
    r = m.solve_nonlinear(substeps=substeps)
    tip = np.array([L + r.node_disp(TIP, "dx"), r.node_disp(TIP, "dy"), r.node_disp(TIP, "dz")])
    exact = rod_tip(moment)
    print(f"|M| L / EI = {level}: engine {tip}, rod {exact}, {r.iterations} iterations")
    assert np.linalg.norm(tip - exact) < 5e-3 * L
    # The clamp holds the moment: reactions balance the applied moment, fixed in space.
    reaction = np.array([r.reaction(1, d) for d in ("rx", "ry", "rz")])
    assert reaction == pytest.approx(-moment, abs=1e-8 * abs(level * EI / L))
    # The moment's load stiffness keeps the iteration count of a load of forces.
    assert r.iterations <= 8 * substeps


def test_the_same_moment_in_an_arc_length_trace_meets_the_rod_solution():
    moment = EI / L * DIRECTION
    m = cantilever()
    m.load_case().nodal_force(TIP, mx=moment[0], my=moment[1], mz=moment[2])
    t = m.arc_length_trace(0.5, max_steps=200, stop_lambda=2.0, desired_iterations=4)
    lambdas = t.lambdas()
    assert lambdas[-1] >= 2.0
    for k in (len(t) - 2, len(t) - 1):
        tip = np.array([L + t.node_disp(k, TIP, "dx"), t.node_disp(k, TIP, "dy"), t.node_disp(k, TIP, "dz")])
        assert np.linalg.norm(tip - rod_tip(lambdas[k] * moment)) < 5e-3 * L
