"""A bifurcation crossed within a load step is seen whatever the substeps and wherever the ruin
load starts. Perfect pinned circular arches under a crown load buckle antisymmetrically below
their symmetric limit, and straight cantilever columns at their Euler load; each mesh's own
critical load comes from an own plane co-rotational beam on the same mesh (`plane_corot_beam`).
The load-controlled solve past it is refused naming that load (or returns the inverted arch
flagged under `allow_snap_through`), and the ruin-load bracket holds it from every `lambda_init`
and substep count, drawn along Z and slanted, rolled, reversed and in kN and mm."""

import functools
import math
import re

import numpy as np
import pytest

import kestrane
import plane_corot_beam

R = 10.0
E, A, IY = 2.1e11, 1e-3, 4e-7
# (bars, half-angle): the 32-bar arch of rise 0.1123 m and the 16-bar arch of rise 0.447 m.
ARCHES = [(32, 0.15), (16, 0.3)]


def arch_points(bars, half):
    angles = [-half + 2 * half * i / bars for i in range(bars + 1)]
    return [(R * math.sin(a), R * math.cos(a) - R * math.cos(half)) for a in angles]


@functools.lru_cache(maxsize=None)
def arch_critical(bars, half):
    x = arch_points(bars, half)
    n = len(x)
    free = [j for j in range(3 * n) if j not in (0, 1, 3 * n - 3, 3 * n - 2)]
    load = np.zeros(3 * n)
    load[3 * (bars // 2) + 1] = -1.0
    return plane_corot_beam.first_critical(x, [(i, i + 1) for i in range(bars)], E * A, E * IY, free, load, 2000.0)


def arch(bars, half, p, reverse=False, mm=False):
    """The arch in the X-Z plane bending about y (its out-of-plane stiffness a thousand times
    larger), in N and m or kN and mm; the crown is node bars / 2 + 1."""
    unit, force = (1e3, 1e-3) if mm else (1.0, 1.0)
    m = kestrane.Model()
    for x, z in arch_points(bars, half):
        m.add_node((-x if reverse else x) * unit, 0.0, z * unit)
    m.add_section(sx=A * unit**2, ix=2 * IY * unit**4, iy=IY * unit**4, iz=1e3 * IY * unit**4)
    m.add_material(E * force / unit**2, nu=0.3)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, bars + 2):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx rz")
    m.support(bars + 1, "dx dy dz rx rz")
    m.load_case().nodal_force(bars // 2 + 1, fz=-p * force)
    return m


NAMED = re.compile(r"^nonlinear analysis failed: the load passes a bifurcation point of the equilibrium path at "
                   r"([0-9.]+) times the load case")


def test_the_own_beam_places_the_arches_bifurcations():
    assert arch_critical(32, 0.15) == pytest.approx(50559.27, rel=1e-6)
    assert arch_critical(16, 0.3) == pytest.approx(32822.84, rel=1e-6)


# (bars, half-angle, load over the bifurcation load, substeps, reversed, kN and mm): the last
# substeps' intermediate loads land on the bifurcation at twice its load.
@pytest.mark.parametrize("bars, half, ratio, substeps, reverse, mm", [
    (32, 0.15, 1.088, 1, False, False), (32, 0.15, 1.088, 16, False, False), (32, 0.15, 1.088, 20, True, False),
    (32, 0.15, 1.088, 24, False, True), (32, 0.15, 1.088, 32, False, False), (32, 0.15, 1.03, 32, False, False),
    (32, 0.15, 1.9779, 32, False, False), (16, 0.3, 2.0, 2, False, False), (16, 0.3, 2.0, 8, True, True),
    (16, 0.3, 2.0, 24, False, False), (16, 0.3, 2.0, 32, False, False),
])
def test_past_the_bifurcation_the_solve_names_it_whatever_the_substeps(bars, half, ratio, substeps, reverse, mm):
    p = ratio * arch_critical(bars, half)
    with pytest.raises(ValueError) as e:
        arch(bars, half, p, reverse, mm).solve_nonlinear(substeps=substeps)
    named = NAMED.match(str(e.value))
    assert named, str(e.value)
    assert float(named.group(1)) * p == pytest.approx(arch_critical(bars, half), rel=1e-5)
    r = arch(bars, half, p, reverse, mm).solve_nonlinear(substeps=substeps, allow_snap_through=True)
    assert r.snapped_through and r.negative_pivots == 0
    # The inverted arch, below its springings.
    assert r.node_disp(bars // 2 + 1, "dz") / (1e3 if mm else 1.0) < -1.5 * arch_points(bars, half)[bars // 2][1]


@pytest.mark.parametrize("bars, half", ARCHES)
@pytest.mark.parametrize("substeps", [1, 16, 32])
def test_just_below_the_bifurcation_the_solve_is_a_plain_success(bars, half, substeps):
    r = arch(bars, half, 0.97 * arch_critical(bars, half)).solve_nonlinear(substeps=substeps)
    assert not r.snapped_through and r.negative_pivots == 0
    assert -arch_points(bars, half)[bars // 2][1] < r.node_disp(bars // 2 + 1, "dz") < 0.0


def assert_brackets_one(r):
    assert r.lambda_lower < r.lambda_upper <= r.lambda_lower * (1 + 1.01e-6)
    assert r.lambda_lower <= 1.0 + 1e-6 and r.lambda_upper >= 1.0 - 1e-6
    assert r.oracle.startswith(("tangent_indefinite(", "singular_tangent("))


@pytest.mark.parametrize("bars, half", ARCHES)
@pytest.mark.parametrize("lambda_init", [0.1, 0.37, 1.0, 1.95, 2.3, 5.0])
@pytest.mark.parametrize("substeps", [1, 4, 16, 32])
def test_the_ruin_load_brackets_the_arches_bifurcation_from_every_start(bars, half, lambda_init, substeps):
    assert_brackets_one(arch(bars, half, arch_critical(bars, half)).ruin_load(lambda_init=lambda_init,
                                                                              substeps=substeps))


L, AC, IC = 5.0, 1e-2, 1e-5


@functools.lru_cache(maxsize=None)
def column_critical(bars):
    x = [(0.0, L * i / bars) for i in range(bars + 1)]
    n = len(x)
    load = np.zeros(3 * n)
    load[3 * bars + 1] = -1.0
    euler = math.pi**2 * E * IC / (4 * L * L)
    return plane_corot_beam.first_critical(x, [(i, i + 1) for i in range(bars)], E * AC, E * IC,
                                           list(range(3, 3 * n)), load, 0.05 * euler)


def column(bars, axis, roll, mm=False):
    """The cantilever column fixed at its base, under an axial tip load at its own critical load,
    equal stiffness about both axes."""
    unit, force = (1e3, 1e-3) if mm else (1.0, 1.0)
    a = np.array(axis, dtype=float) / np.linalg.norm(axis)
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(*(a * L * unit * i / bars))
    m.add_section(sx=AC * unit**2, ix=2 * IC * unit**4, iy=IC * unit**4, iz=IC * unit**4)
    m.add_material(E * force / unit**2, nu=0.3)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1, beta=roll)
    m.support(1, "dx dy dz rx ry rz")
    f = -column_critical(bars) * force * a
    m.load_case().nodal_force(bars + 1, fx=f[0], fy=f[1], fz=f[2])
    return m


def test_the_own_beam_places_the_columns_critical_load_above_eulers():
    euler = math.pi**2 * E * IC / (4 * L * L)
    assert column_critical(4) / euler == pytest.approx(1.0130, abs=1e-4)
    assert 1.0 < column_critical(8) / euler < column_critical(4) / euler


@pytest.mark.parametrize("bars, axis, roll, mm", [
    (4, (0, 0, 1), 0.0, False), (4, (0.6, 0, 0.8), 0.0, False), (4, (0.6, 0, 0.8), 0.7, False),
    (8, (0.6, 0, 0.8), 0.7, True), (8, (0, 1, 0), 0.0, False),
])
@pytest.mark.parametrize("lambda_init", [0.1, 0.5, 1.0, 1.95, 5.0])
@pytest.mark.parametrize("substeps", [1, 4, 32])
def test_the_ruin_load_brackets_the_columns_critical_load_from_every_start(bars, axis, roll, mm, lambda_init,
                                                                           substeps):
    assert_brackets_one(column(bars, axis, roll, mm).ruin_load(lambda_init=lambda_init, substeps=substeps))


# A fixed-base portal: columns of 4 m in 8 bars, a beam of 6 m in 12, equal loads on the column tops.
EP, AP, IP = 210e9, 1e-2, 8e-5


def portal_points():
    return ([(0.0, 4.0 * k / 8) for k in range(9)] + [(6.0 * k / 12, 4.0) for k in range(1, 13)]
            + [(6.0, 4.0 - 4.0 * k / 8) for k in range(1, 9)])


@functools.lru_cache(maxsize=None)
def portal_critical():
    x = portal_points()
    n = len(x)
    free = [j for j in range(3 * n) if j not in (0, 1, 2, 3 * n - 3, 3 * n - 2, 3 * n - 1)]
    load = np.zeros(3 * n)
    load[3 * 8 + 1] = load[3 * 20 + 1] = -1.0
    return plane_corot_beam.first_critical(x, [(i, i + 1) for i in range(n - 1)], EP * AP, EP * IP, free, load, 2e5)


def portal(p):
    m = kestrane.Model()
    points = portal_points()
    for x, z in points:
        m.add_node(x, 0.0, z)
    m.add_section(sx=AP, ix=2 * IP, iy=IP, iz=IP)
    m.add_material(EP, nu=0.3)
    for i in range(1, len(points)):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, len(points) + 1):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx ry rz")
    m.support(len(points), "dx dy dz rx ry rz")
    lc = m.load_case()
    lc.nodal_force(9, fz=-p)
    lc.nodal_force(21, fz=-p)
    return m


@pytest.mark.parametrize("lambda_init", [0.1, 1.0, 1.95, 5.0])
@pytest.mark.parametrize("substeps", [1, 4, 16, 32])
def test_the_ruin_load_brackets_the_portals_sway_bifurcation_from_every_start(lambda_init, substeps):
    r = portal(portal_critical() / 2).ruin_load(lambda_init=lambda_init, substeps=substeps)
    assert r.lambda_lower < r.lambda_upper <= r.lambda_lower * (1 + 1.01e-6)
    assert r.lambda_lower <= 2.0 * (1 + 1e-6) and r.lambda_upper >= 2.0 * (1 - 1e-6)


@pytest.mark.parametrize("substeps", [1, 4, 32])
def test_the_portal_either_side_of_its_bifurcation(substeps):
    r = portal(0.97 * portal_critical()).solve_nonlinear(substeps=substeps)
    assert r.negative_pivots == 0
    with pytest.raises(ValueError) as e:
        portal(1.03 * portal_critical()).solve_nonlinear(substeps=substeps)
    named = re.search(r"bifurcation point of the equilibrium path at ([0-9.]+) times", str(e.value))
    assert named, str(e.value)
    assert float(named.group(1)) * 1.03 == pytest.approx(1.0, abs=1e-5)



def test_the_bifurcation_bracket_does_not_depend_on_the_length_unit():
    # Forces and moments are tested against tolerances of their own: with one tolerance for both,
    # the rounding floor of the stiffest moment term (N mm in millimetres) let a state stand for a
    # higher load, and this arch in millimetres bracketed its bifurcation 2.4e-5 high.
    critical = arch_critical(64, 0.15)
    metres = arch(64, 0.15, critical).ruin_load()
    assert metres.lambda_lower == pytest.approx(1.0, abs=2e-6)
    for reverse, mm in ((False, True), (True, True)):
        drawn = arch(64, 0.15, critical, reverse, mm).ruin_load()
        assert drawn.lambda_lower == pytest.approx(metres.lambda_lower, rel=1e-9)
        with pytest.raises(ValueError) as e:
            arch(64, 0.15, 1.01 * critical, reverse, mm).solve_nonlinear(substeps=16)
        assert float(NAMED.match(str(e.value)).group(1)) * 1.01 == pytest.approx(1.0, abs=2e-6)
