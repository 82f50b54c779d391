"""A fire section's fibre coordinates are measured from the bar axis, the line through its nodes:
a 0.3 m square concrete column at 20 °C under 1 MN shortens by the closed form of its hot law
when drawn about its centre, and drawn from its corner, its axial force 0.21 m off its centroid,
is refused as having lost its stiffness with the centroid's offset named. Checked in N·m and
kN·mm."""

import math

import pytest

import kestrane

SIDE, HEIGHT, LOAD, FCK = 0.3, 3.0, 1e6, 30e6
UNITS = {"N·m": (1.0, 1.0), "kN·mm": (1e3, 1e-3)}


def column(origin, length=1.0, force=1.0):
    """The column clamped at its foot and guided at its head, its square drawn from `origin`
    (its lower-left corner) at 20 °C; returns the fire result and the head node."""
    stress = force / length**2
    m = kestrane.Model()
    foot, head = m.add_node(0.0, 0.0, 0.0), m.add_node(0.0, 0.0, HEIGHT * length)
    m.add_section(sx=SIDE**2 * length**2, ix=0.141 * SIDE**4 * length**4, iy=SIDE**4 / 12 * length**4,
                  iz=SIDE**4 / 12 * length**4)
    m.add_material(33e9 * stress)
    bar = m.add_bar(foot, head, 1, 1)
    m.support(foot, "dx dy dz rx ry rz")
    m.support(head, "dx dy rx ry rz")
    m.load_case("fire").nodal_force(head, fz=-LOAD * force)
    y0, z0 = origin
    square = [(y0, z0), (y0 + SIDE, z0), (y0 + SIDE, z0 + SIDE), (y0, z0 + SIDE)]
    mesh = kestrane.fire_section_mesh([(y * length, z * length) for y, z in square], 0.05 * length)
    concrete = kestrane.fire_material("siliceous", 1.5, 2400.0, 33e9 * stress, FCK * stress)
    fire_bar = kestrane.fire_bar(bar, mesh, concrete, [20.0] * len(mesh), None)
    return kestrane.fire_solve(m, [fire_bar]), head


def closed_form_strain():
    """The shortening strain at which the 20 °C law 3 ε fc / (εc1 (2 + (ε/εc1)³)) carries N / A,
    less the law's free thermal strain at 20 °C (1.8e-7)."""
    law = kestrane.fire_material("siliceous", 1.5, 2400.0, 33e9, FCK)
    fc, e1 = law.fck(20.0), law.eps_c1(20.0)
    lo, hi = 0.0, e1
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if 3 * mid * fc / (e1 * (2 + (mid / e1) ** 3)) < LOAD / SIDE**2:
            lo = mid
        else:
            hi = mid
    return lo - law.thermal_strain(20.0)


@pytest.mark.parametrize("units", list(UNITS))
def test_a_column_drawn_about_its_centre_takes_its_load_on_the_axis(units):
    length, force = UNITS[units]
    result, head = column((-SIDE / 2, -SIDE / 2), length, force)
    assert -result.node_disp(head, "dz") / length == pytest.approx(closed_form_strain() * HEIGHT, rel=1e-6)


@pytest.mark.parametrize("units", list(UNITS))
def test_a_column_drawn_from_its_corner_is_refused_naming_the_offset(units):
    length, force = UNITS[units]
    assert math.hypot(SIDE / 2, SIDE / 2) == pytest.approx(0.21, abs=0.005)
    with pytest.raises(ValueError) as e:
        column((0.0, 0.0), length, force)
    text = str(e.value)
    assert "fire bar 1 has lost its stiffness" in text
    offset = {"N·m": "1.5000e-1", "kN·mm": "1.5000e2"}[units]
    assert (f"its section's centroid lies at y = {offset}, z = {offset} from the bar axis, the line through its "
            "nodes that fibre coordinates are measured from, so the axial force acts off the centroid") in text
