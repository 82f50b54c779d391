"""A cantilever bent by a tip moment into a circular arc, on any mesh: each bar is linear in its
co-rotated frame with the end rotations measured as angles, so the tip turns by exactly M L / EI,
every node lies on the arc's polygon, every bar carries the end moments M that balance its nodes,
and the clamp holds M. Drawn along X, Y, Z and slanted, rolled, reversed, coarse and fine, in
N·m and kN·mm; then the end forces of bars bent and twisted off their planes balance every node."""

import math

import numpy as np
import pytest

import kestrane
from numpy_frame import bar_frame

# EIy / L = 8.4 MN·m: the tip moment (pi / 2) EIy / L = 13.1947 MN·m turns the tip by pi / 2.
E, A, J, IY, IZ = 210e9, 1e-2, 2e-4, 1e-4, 3e-4
L = 2.5
EIY = E * IY
AXES = {"x": (1.0, 0.0, 0.0), "y": (0.0, 1.0, 0.0), "z": (0.0, 0.0, 1.0), "slanted": (1.0, 2.0, -2.0)}
ROLLS = [0.0, 0.001, 0.3, math.pi / 2]
# (bars, tip turn M L / EI): one bar stays under the local-rotation guard of 0.7 rad per end.
MESHES = [(1, 1.2), (4, math.pi / 2), (16, math.pi / 2)]
# (length, force) units relative to metres and newtons.
UNITS = {"N.m": (1.0, 1.0), "kN.mm": (1000.0, 1e-3)}


def rotation(theta):
    """The rotation matrix of a rotation vector."""
    t = np.linalg.norm(theta)
    if t == 0.0:
        return np.eye(3)
    k = np.array([[0.0, -theta[2], theta[1]], [theta[2], 0.0, -theta[0]], [-theta[1], theta[0], 0.0]]) / t
    return np.eye(3) + math.sin(t) * k + (1.0 - math.cos(t)) * k @ k


def cantilever(axis, roll, bars, unit, reversed_bars=False, length=L):
    """The cantilever from the clamped node 1 along `axis`, its bars' local y axes rolled by
    `roll`; reversed bars run from the tip side to the base side with the roll that keeps the
    same principal axes. Returns the model, the local axes of the forward bars and the unit
    scales (length, force)."""
    lu, fu = UNITS[unit]
    d = np.asarray(AXES[axis]) / np.linalg.norm(AXES[axis])
    m = kestrane.Model()
    for i in range(bars + 1):
        p = lu * length * i / bars * d
        m.add_node(*p)
    m.add_section(sx=A * lu**2, ix=J * lu**4, iy=IY * lu**4, iz=IZ * lu**4)
    m.add_material(E * fu / lu**2, nu=0.3)
    for i in range(1, bars + 1):
        if reversed_bars:
            m.add_bar(i + 1, i, 1, 1, beta=-roll)
        else:
            m.add_bar(i, i + 1, 1, 1, beta=roll)
    m.support(1, "dx dy dz rx ry rz")
    _, axes = bar_frame((0.0, 0.0, 0.0), d, roll)
    return m, axes, (lu, fu)


CASES = [(axis, roll, bars, turn, unit, rev) for axis in AXES for roll in ROLLS for bars, turn in MESHES
         for unit in UNITS for rev in (False, True)
         if (unit == "N.m" and not rev) or (roll == 0.3 and bars == 4)]


@pytest.mark.parametrize("axis, roll, bars, turn, unit, reversed_bars", CASES)
def test_a_tip_moment_bends_any_mesh_into_the_arc_with_its_moment_in_every_bar(axis, roll, bars, turn, unit,
                                                                                reversed_bars):
    m, (ex, ey, ez), (lu, fu) = cantilever(axis, roll, bars, unit, reversed_bars)
    moment = turn * EIY / L
    tip = bars + 1
    mv = moment * fu * lu * ey
    m.load_case().nodal_force(tip, mx=mv[0], my=mv[1], mz=mv[2])
    r = m.solve_nonlinear(substeps=4)
    # The tip turns about the bending axis by exactly M L / EI.
    theta = np.array([r.node_disp(tip, c) for c in ("rx", "ry", "rz")])
    assert theta == pytest.approx(turn * ey, abs=1e-9 * turn)
    # The bars keep their length (no axial force) and each turns by psi = turn / bars, so the
    # nodes lie on the arc's polygon: radius l / (2 sin(psi / 2)) instead of L / turn.
    psi = turn / bars
    radius = L / bars / (2.0 * math.sin(psi / 2.0))
    for k in range(1, bars + 1):
        angle = k * psi
        position = radius * (math.sin(angle) * ex + (math.cos(angle) - 1.0) * ez)
        got = np.array([r.node_disp(k + 1, c) for c in ("dx", "dy", "dz")]) / lu
        assert got == pytest.approx(position - k * L / bars * ex, abs=1e-9 * L)
    # Against the continuous arc, the polygon's tip is off by its radius's excess psi^2 / 24.
    arc = L / turn * (math.sin(turn) * ex + (math.cos(turn) - 1.0) * ez)
    tip_position = np.array([r.node_disp(tip, c) for c in ("dx", "dy", "dz")]) / lu + L * ex
    assert np.linalg.norm(tip_position - arc) <= (psi**2 / 24.0 + 1e-9) * L
    # Every bar carries the end moments -M and M about its local y axis and nothing else (a
    # reversed bar's ends are swapped, and its y axis too unless it stands vertical).
    scale = moment * fu * lu
    expected = np.zeros(12)
    expected[4], expected[10] = -1.0, 1.0
    if reversed_bars:
        d = np.asarray(AXES[axis]) / np.linalg.norm(AXES[axis])
        expected *= -np.dot(bar_frame(d, (0.0, 0.0, 0.0), -roll)[1][1], ey)
    for bar in range(1, bars + 1):
        assert np.array(r.bar_force_local(bar)) / scale == pytest.approx(expected, abs=1e-9)
    # The clamp holds M.
    reaction = np.array([r.reaction(1, c) for c in ("rx", "ry", "rz")])
    assert reaction == pytest.approx(-mv, abs=1e-9 * scale)


def corotated_frame(p1, p2, theta1, theta2, ey0):
    """The co-rotated frame of a bar at its deformed ends: x along the chord, z along x times
    the mean of the two ends' turned reference y axes."""
    e1 = (p2 - p1) / np.linalg.norm(p2 - p1)
    p = 0.5 * (rotation(theta1) @ ey0 + rotation(theta2) @ ey0)
    e3 = np.cross(e1, p)
    e3 /= np.linalg.norm(e3)
    return np.column_stack([e1, np.cross(e3, e1), e3])


@pytest.mark.parametrize("unit", UNITS)
@pytest.mark.parametrize("bars", [1, 6])
def test_the_end_forces_of_bent_and_twisted_bars_balance_every_node(bars, unit):
    # A slanted, rolled cantilever under a tip force and a moment off its planes turns its tip by
    # about a radian, bending and twisting its bars: the end forces each bar reports, turned by its co-rotated
    # frame, sum at every node to the load on it (the clamp's reaction at the base).
    m, (ex, ey, ez), (lu, fu) = cantilever("slanted", 0.3, bars, unit, length=L)
    tip = bars + 1
    force = 0.8 * EIY / L**2 * (0.5 * ey + ez) * fu
    moment = EIY / L * (0.6 * ex + ey - 0.5 * ez) * fu * lu
    m.load_case().nodal_force(tip, *force, *moment)
    r = m.solve_nonlinear(substeps=4)
    d = np.asarray(AXES["slanted"]) / np.linalg.norm(AXES["slanted"])
    pos = [lu * L * k / bars * d + np.array([r.node_disp(k + 1, c) for c in ("dx", "dy", "dz")])
           for k in range(bars + 1)]
    rot = [np.array([r.node_disp(k + 1, c) for c in ("rx", "ry", "rz")]) for k in range(bars + 1)]
    assert np.linalg.norm(rot[-1]) > 0.9
    sums = [np.zeros(6) for _ in range(bars + 1)]
    for b in range(bars):
        rr = corotated_frame(pos[b], pos[b + 1], rot[b], rot[b + 1], ey)
        f = np.array(r.bar_force_local(b + 1))
        for end, node in ((0, b), (1, b + 1)):
            sums[node][:3] += rr @ f[6 * end:6 * end + 3]
            sums[node][3:] += rr @ f[6 * end + 3:6 * end + 6]
    load_scale = max(np.linalg.norm(force) * lu * L, np.linalg.norm(moment))
    for node in range(1, bars):
        assert np.abs(sums[node]).max() <= 1e-8 * load_scale
    assert sums[-1] == pytest.approx(np.concatenate([force, moment]), abs=1e-8 * load_scale)
    base = np.array([r.reaction(1, c) for c in ("dx", "dy", "dz", "rx", "ry", "rz")])
    assert sums[0] == pytest.approx(base, abs=1e-8 * load_scale)
