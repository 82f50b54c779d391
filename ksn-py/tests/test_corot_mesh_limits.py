"""What the co-rotational bars leave to the mesh, with the figures the docstring of
`solve_nonlinear` quotes: a bar's ends turn at most 0.7 rad within its chord, and a solve that
needs more is refused naming the bar and asking for a finer mesh; a tip moment bends a cantilever
with its rotations and end moments exact but its nodes on a circle of its own, off the arc; and a
compressed pinned member with four or eight bars reads its mid-span deflection and moment low, the
more so towards its Euler load (against the closed-form beam-column)."""

import math

import pytest

import kestrane

LB, EB, IB = 10.0, 1e7, 1.0 / 12.0


def cantilever(bars, turn, reverse=False):
    """A cantilever of `bars` bars along X (along -X when `reverse`), a tip moment turning it by
    `turn` = M L / EI about Y."""
    sign = -1.0 if reverse else 1.0
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(sign * LB * i / bars, 0.0, 0.0)
    m.add_section(sx=1.0, ix=2 * IB, iy=IB, iz=IB)
    m.add_material(EB, nu=0.3)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(bars + 1, my=sign * turn * EB * IB / LB)
    return m


GUARD = ("bar 1 turns an end 0.700 rad within its chord, and the element takes no more than 0.7 rad there (its "
         "guard on the rotation within the chord); refine the mesh, which more substeps do not replace")


# One bar in pure bending turns each end by half the tip's turn within its chord.
@pytest.mark.parametrize("bars, turn, substeps, reverse, refused", [
    (1, 1.39, 1, False, False), (1, 1.41, 1, False, True), (1, 1.5, 1, True, True), (1, 1.5, 50, False, True),
    (2, 1.5, 1, False, False), (2, 1.5, 1, True, False),
])
def test_a_bar_turned_past_its_guard_is_refused_naming_it_and_the_mesh(bars, turn, substeps, reverse, refused):
    m = cantilever(bars, turn, reverse)
    if not refused:
        r = m.solve_nonlinear(substeps=substeps)
        assert r.node_disp(bars + 1, "ry") == pytest.approx((-1.0 if reverse else 1.0) * turn, abs=1e-9)
        return
    with pytest.raises(ValueError) as e:
        m.solve_nonlinear(substeps=substeps)
    assert str(e.value).endswith(GUARD), str(e.value)
    assert "try more substeps" not in str(e.value)


# (bars, the tip's distance from the continuous arc, over L) at a turn of 0.5 rad.
OFF_THE_ARC = [(1, 0.0104), (2, 0.0026), (8, 0.00016)]


@pytest.mark.parametrize("bars, off", OFF_THE_ARC)
def test_pure_bending_is_exact_in_rotation_and_moment_not_in_position(bars, off):
    turn = 0.5
    r = cantilever(bars, turn).solve_nonlinear()
    assert r.node_disp(bars + 1, "ry") == pytest.approx(turn, abs=1e-12)
    for bar in range(1, bars + 1):
        assert abs(r.bar_force_local(bar)[10]) == pytest.approx(turn * EB * IB / LB, rel=1e-9)
    # The arc's tip against the mesh's: the module turns y into -z for a positive ry.
    arc_x, arc_z = LB / turn * math.sin(turn), -LB / turn * (1 - math.cos(turn))
    tip_x = LB + r.node_disp(bars + 1, "dx")
    tip_z = r.node_disp(bars + 1, "dz")
    assert math.hypot(tip_x - arc_x, tip_z - arc_z) / LB == pytest.approx(off, rel=0.03)


E, A, I, L = 2.1e11, 1e-2, 1e-5, 5.0
EULER = math.pi**2 * E * I / L**2


def pinned_member_errors(bars, ratio):
    """The relative errors of the mid-span deflection and moment of a pinned member under an
    axial load `ratio` times Euler's and a small mid-span lateral load, against the closed-form
    beam-column."""
    p = ratio * EULER
    q = 1e-4 * p
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(L * i / bars, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E, nu=0.3)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
    for node in range(1, bars + 2):
        m.support(node, "dy rx rz")
    m.support(1, "dx dz")
    m.support(bars + 1, "dz")
    lc = m.load_case()
    lc.nodal_force(bars + 1, fx=-p)
    lc.nodal_force(bars // 2 + 1, fz=-q)
    r = m.solve_nonlinear(substeps=4)
    u = math.sqrt(p / (E * I)) * L / 2
    deflection = q * L**3 / (48 * E * I) * 3 * (math.tan(u) - u) / u**3
    moment = q * L / 4 * math.tan(u) / u
    return (-r.node_disp(bars // 2 + 1, "dz") / deflection - 1, abs(r.bar_force_local(bars // 2)[10]) / moment - 1)


# (bars, axial load over Euler's, deflection error, moment error): the figures the docstring quotes.
BEAM_COLUMN = [(4, 0.5, -0.047, -0.021), (4, 0.8, -0.167, -0.127), (8, 0.5, -0.013, -0.006), (8, 0.8, -0.050, -0.038)]


@pytest.mark.parametrize("bars, ratio, deflection, moment", BEAM_COLUMN)
def test_the_mesh_error_of_a_compressed_member_grows_towards_its_euler_load(bars, ratio, deflection, moment):
    got = pinned_member_errors(bars, ratio)
    assert got[0] == pytest.approx(deflection, abs=0.001)
    assert got[1] == pytest.approx(moment, abs=0.001)
