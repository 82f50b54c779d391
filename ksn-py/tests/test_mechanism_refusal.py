"""A mechanism is refused whatever the load: a free tip hinged to the frame has no stiffness
of its own, and a load that does not excite it must not be answered with displacements made
of rounding. Stiff but sound frames still solve."""

import re

import numpy as np
import pytest

import kestrane

E, NU = 2.1e11, 0.3
REFUSAL = re.compile(r"^analysis failed: solve error: matrix not positive-definite \(Numeric\(NonPositivePivot "
                     r"\{ index: \d+ \}\)\); check for a mechanism / unrestrained DOF at node 3, (dx|dy|dz|rx|ry|rz)$")


def unit(v):
    return v / np.linalg.norm(v)


def hinged_tip(seed, hinge=True):
    """A cantilever 1-2 fixed at node 1 and a bar 2-3 hinged about its local y at node 2 with
    node 3 free, in a seeded skew geometry; loaded only along the first bar."""
    rng = np.random.default_rng(seed)
    a = unit(rng.normal(size=3)) * rng.uniform(2, 8)
    b = unit(rng.normal(size=3)) * rng.uniform(2, 8)
    m = kestrane.Model("spatiale")
    for p in ((0, 0, 0), a, a + b):
        m.add_node(*p)
    m.add_section(sx=0.01, ix=2e-4, iy=1e-4, iz=2e-4)
    m.add_material(E, nu=NU)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1, beta=rng.uniform(0, 3), ry_or=hinge)
    m.support(1, "dx dy dz rx ry rz")
    f = unit(a) * 1e5
    m.load_case().nodal_force(2, fx=f[0], fy=f[1], fz=f[2])
    return m


@pytest.mark.parametrize("seed", range(10))
def test_a_hinged_free_tip_is_refused_whatever_the_load(seed):
    with pytest.raises(ValueError) as e:
        hinged_tip(seed).solve()
    assert REFUSAL.match(str(e.value)), str(e.value)


@pytest.mark.parametrize("seed", range(3))
def test_the_same_frame_without_the_hinge_solves(seed):
    r = hinged_tip(seed, hinge=False).solve()
    # The tip follows node 2 rigidly: the load stretches the first bar only.
    for dof in ("dx", "dy", "dz"):
        assert r.node_disp(3, dof) == pytest.approx(r.node_disp(2, dof), rel=1e-9, abs=1e-15)


def test_a_frame_of_very_unequal_stiffnesses_is_not_a_mechanism():
    # A flexible cantilever carried by a bar a million times stiffer, and a soft spring at the
    # tip: large ratios between pivots, none of them rounding.
    m = kestrane.Model("spatiale")
    for x in (0.0, 1.0, 11.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=0.01, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(E * 1e6, nu=NU)
    m.add_material(E, nu=NU)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 2)
    m.support(1, "dx dy dz rx ry rz")
    m.elastic_support(3, kz=1.0)
    m.load_case().nodal_force(3, fz=-1e3)
    r = m.solve()
    ei = E * 1e-4
    k = 3 * ei / 10.0**3 + 1.0
    # The stiff bar bends a millionth as much: the tip is the flexible cantilever's on its spring.
    assert r.node_disp(3, "dz") == pytest.approx(-1e3 / k, rel=1e-5)
