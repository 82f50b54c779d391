"""Bars with rigid end offsets: their frame and flexible length run between the offset ends,
so a rigid-body motion strains nothing; their self weight and their mass hang on the same
rigid links as their stiffness. Against closed forms and a numpy frame model."""

import math

import numpy as np
import pytest

import kestrane
import numpy_frame

E, NU, RHO, G_ACC = 2.1e11, 0.3, 7850.0, 9.81
SEC = dict(A=0.01, J=2e-4, Iy=1e-4, Iz=3e-4)
HELD = "dx dy dz rx ry rz"
DOFS = ["dx", "dy", "dz", "rx", "ry", "rz"]
COMPS = ["N", "Ty", "Tz", "Mx", "My", "Mz"]


def add_section(m, shear_area=None):
    return m.add_section(sx=SEC["A"], sy=shear_area, sz=shear_area, ix=SEC["J"], iy=SEC["Iy"], iz=SEC["Iz"])


# name, origin, extremity, offsets (or, ex), rotation vector, translation
MOTIONS = [
    ("axial end zones, turn about Z", (0, 0, 0), (6, 0, 0), ([0.3, 0, 0], [-0.3, 0, 0]), (0, 0, 1e-3), (0, 0, 0)),
    ("unequal transverse offsets, turn about Z", (0, 0, 0), (6, 0, 0), ([0, 0.4, 0], [0, -0.2, 0]), (0, 0, 1e-3),
     (0, 0, 0)),
    ("deck on bearings, turn about Y and lift", (0, 0, 0), (8, 0, 0), ([0, 0, 1.2], [0, 0, 0.7]), (0, 2e-3, 0),
     (1e-3, 0, 5e-3)),
    ("equal offsets, turn about X", (0, 0, 0), (6, 0, 0), ([0, 0, 0.5], [0, 0, 0.5]), (1e-3, 0, 0), (0, 0, 0)),
    ("one offset, skew bar, general motion", (1, 2, 0.5), (4, -1, 3), ([0.2, -0.1, 0.3], None), (1e-3, -2e-3, 5e-4),
     (2e-3, 1e-3, -1e-3)),
    ("skew bar, both offsets, rolled", (0, 0, 0), (3, 4, 2), ([0.5, 0.1, -0.2], [-0.3, 0.6, 0.4]), (-1e-3, 1e-3, 2e-3),
     (0, 0, 0)),
]


@pytest.mark.parametrize("name,p1,p2,offsets,theta,t", MOTIONS, ids=[c[0] for c in MOTIONS])
def test_a_rigid_body_motion_strains_an_offset_bar_nothing(name, p1, p2, offsets, theta, t):
    m = kestrane.Model("spatiale")
    for p in (p1, p2, (p2[0], p2[1] + 2.0, p2[2])):
        m.add_node(*p)
    add_section(m, shear_area=0.008)
    m.add_material(E, nu=NU)
    m.add_bar(1, 2, 1, 1, beta=0.4, ecc_or=offsets[0], ecc_ex=offsets[1])
    m.add_bar(2, 3, 1, 1)  # follows the motion freely
    m.support(1, HELD)
    m.support(2, HELD)
    case = m.load_case()
    for node, p in ((1, p1), (2, p2)):
        u = np.asarray(t) + np.cross(theta, p)
        case.support_disp(node, *u, *theta)
    r = m.solve()
    # Bending a 6 m bar by the rotation alone would give forces of the order E·I·θ/L.
    scale = E * SEC["Iz"] * 1e-3 / 6.0
    for xi in (0.0, 0.5, 1.0):
        for comp in COMPS:
            assert abs(r.bar_force_at(1, comp, xi)) <= 1e-9 * scale, (xi, comp)
    for dof in DOFS:
        assert abs(r.reaction(1, dof)) <= 1e-9 * scale, dof


def offset_frame(shear_area=None, weight=False):
    """A two-storey bent: columns 1-2 and 3-4, a beam 2-4 whose ends sit on the column faces
    and below the column tops (unequal offsets), rolled; a cantilever 4-5 offset sideways."""
    nodes = [(0, 0, 0), (0, 0, 4), (7, 0, 0), (7, 0.5, 4.5), (10, 0.5, 4.5)]
    bars = [(0, 1, (0, 0, 0), (0, 0, 0), 0.0), (2, 3, (0, 0, 0), (0, 0, 0), 0.2),
            (1, 3, (0.25, 0, -0.4), (-0.3, 0.1, -0.6), 0.3), (3, 4, (0, 0.35, 0), (0, -0.1, 0.2), 0.0)]
    m = kestrane.Model("spatiale")
    ref = numpy_frame.Frame(E, NU)
    for p in nodes:
        m.add_node(*p)
        ref.node(*p)
    add_section(m, shear_area)
    m.add_material(E, nu=NU, rho=RHO)
    sec = dict(SEC, Ay=shear_area, Az=shear_area) if shear_area else SEC
    for a, b, e1, e2, beta in bars:
        m.add_bar(a + 1, b + 1, 1, 1, beta=beta, ecc_or=list(e1), ecc_ex=list(e2))
        ref.bar(a, b, sec, beta=beta, e1=e1, e2=e2, q=(0, 0, -RHO * SEC["A"] * G_ACC) if weight else (0, 0, 0),
                rho=RHO)
    for n in (0, 2):
        m.support(n + 1, HELD)
        ref.support(n, range(6))
    return m, ref


@pytest.mark.parametrize("shear_area", [None, 0.008])
def test_loaded_offset_frame_against_a_numpy_frame(shear_area):
    m, ref = offset_frame(shear_area, weight=True)
    case = m.load_case()
    case.nodal_force(5, fx=3e3, fy=-2e3, fz=-8e3, mx=1e3)
    case.self_weight()
    r = m.solve()
    u = ref.solve({4: [3e3, -2e3, -8e3, 1e3, 0, 0]})
    scale = np.abs(u).max()
    for node in range(1, 6):
        for k, dof in enumerate(DOFS):
            assert r.node_disp(node, dof) == pytest.approx(u[6 * (node - 1) + k], abs=1e-9 * scale), (node, dof)
    for bar in range(1, 5):
        f = ref.end_forces(bar - 1, u)
        f_scale = np.abs(f).max()
        for k, comp in enumerate(COMPS):
            assert r.bar_force_at(bar, comp, 0.0) == pytest.approx(-f[k], abs=1e-9 * f_scale), (bar, comp)
            assert r.bar_force_at(bar, comp, 1.0) == pytest.approx(f[6 + k], abs=1e-9 * f_scale), (bar, comp)


def cantilever(ecc, load):
    m = kestrane.Model("spatiale")
    m.add_node(0, 0, 0)
    m.add_node(6, 0, 0)
    add_section(m)
    m.add_material(E, nu=NU, rho=RHO)
    m.add_bar(1, 2, 1, 1, ecc_or=ecc, ecc_ex=ecc)
    m.support(1, HELD)
    case = m.load_case()
    if load == "weight":
        case.self_weight()
    else:
        case.bar_uniform(1, wz=-RHO * SEC["A"] * G_ACC)
    return m.solve()


@pytest.mark.parametrize("ecc", [[0, 0.5, 0], [0, -0.3, 0.8], [0.2, 0.4, -0.5]])
def test_self_weight_of_an_offset_bar_hangs_on_its_offset_axis(ecc):
    weight = RHO * SEC["A"] * G_ACC * 6.0
    r = cantilever(ecc, "weight")
    # The weight acts on the axis at y = ey: the support takes its torsion W·ey.
    assert r.reaction(1, "rx") == pytest.approx(weight * ecc[1], rel=1e-12)
    assert r.reaction(1, "dz") == pytest.approx(weight, rel=1e-12)
    # The same density as a uniform bar load gives the same state.
    line = cantilever(ecc, "uniform")
    for dof in DOFS:
        assert r.reaction(1, dof) == pytest.approx(line.reaction(1, dof), rel=1e-12, abs=1e-9), dof
        assert r.node_disp(2, dof) == pytest.approx(line.node_disp(2, dof), rel=1e-12, abs=1e-18), dof
    for comp in COMPS:
        for xi in (0.0, 0.4, 1.0):
            assert r.bar_force_at(1, comp, xi) == pytest.approx(line.bar_force_at(1, comp, xi), rel=1e-12,
                                                              abs=1e-9), (comp, xi)


def pier_and_offset_deck(explicit_link):
    """A 10 m pier whose top carries the end of a deck bar 1.5 m above it, the other end on a
    bearing: through an end offset, or drawn with a stiff massless link."""
    m = kestrane.Model("spatiale")
    for p in [(0, 0, 0), (0, 0, 10), (12, 0, 11.5)]:
        m.add_node(*p)
    m.add_section(sx=2.0, ix=1.2, iy=0.6, iz=0.6)      # pier
    m.add_section(sx=0.8, ix=0.3, iy=0.4, iz=3.0)      # deck
    m.add_material(3.5e10, nu=0.2, rho=2500.0)
    m.add_bar(1, 2, 1, 1)
    if explicit_link:
        m.add_node(0, 0, 11.5)
        m.add_section(sx=50.0, ix=50.0, iy=50.0, iz=50.0)
        m.add_material(3.5e13, nu=0.2)  # no density: the link carries no mass
        m.add_bar(2, 4, 3, 2)
        m.add_bar(4, 3, 2, 1)
    else:
        m.add_bar(2, 3, 2, 1, ecc_or=[0, 0, 1.5])
    m.support(1, HELD)
    m.support(3, "dy dz rx")
    return m


def test_an_offset_deck_vibrates_as_the_same_deck_on_an_explicit_link():
    offset = pier_and_offset_deck(False).modal_analysis().omegas()
    link = pier_and_offset_deck(True).modal_analysis().omegas()

    ref = numpy_frame.Frame(3.5e10, 0.2)
    for p in [(0, 0, 0), (0, 0, 10), (12, 0, 11.5)]:
        ref.node(*p)
    ref.bar(0, 1, dict(A=2.0, J=1.2, Iy=0.6, Iz=0.6), rho=2500.0)
    ref.bar(1, 2, dict(A=0.8, J=0.3, Iy=0.4, Iz=3.0), e1=(0, 0, 1.5), rho=2500.0)
    ref.support(0, range(6))
    ref.support(2, (1, 2, 3))
    exact = ref.omegas()
    for k in range(4):
        # The transformed mass EᵀME, to rounding; the explicit stiff link, to its flexibility.
        assert offset[k] == pytest.approx(exact[k], rel=1e-9), k
        assert offset[k] == pytest.approx(link[k], rel=1e-4), k
