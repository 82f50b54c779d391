"""Modal analysis of a building with its floor masses on the translations only: the DOFs
without mass follow the others statically, so the periods, participating masses and spectra
are those of the condensed problem, checked against an own 3-D frame condensed in numpy; and
DOFs without mass that have no stiffness either are refused, naming them."""

import math

import numpy as np
import pytest

import kestrane

E, NU = 210e9, 0.3
G = E / (2 * (1 + NU))
BAYS_X, BAYS_Y, STOREYS = (6.0, 6.0, 6.0), (5.0, 5.0), 4
H = 3.5
FLOOR_MASS = 151.2e3
# (area, torsion, iy, iz) of the columns and of the beams.
COLUMN = (1.6e-2, 2e-6, 3.0e-4, 1.0e-4)
BEAM = (1.0e-2, 1e-6, 2.0e-4, 1.5e-5)


def grid():
    xs = np.concatenate([[0.0], np.cumsum(BAYS_X)])
    ys = np.concatenate([[0.0], np.cumsum(BAYS_Y)])
    nodes = [(x, y, H * k) for k in range(STOREYS + 1) for y in ys for x in xs]
    per_floor = len(xs) * len(ys)
    at = lambda i, j, k: k * per_floor + j * len(xs) + i
    bars = []
    for k in range(STOREYS):
        for j in range(len(ys)):
            for i in range(len(xs)):
                bars.append((at(i, j, k), at(i, j, k + 1), COLUMN))
    for k in range(1, STOREYS + 1):
        for j in range(len(ys)):
            for i in range(len(xs) - 1):
                bars.append((at(i, j, k), at(i + 1, j, k), BEAM))
        for j in range(len(ys) - 1):
            for i in range(len(xs)):
                bars.append((at(i, j, k), at(i, j + 1, k), BEAM))
    return nodes, bars, per_floor


def building():
    nodes, bars, per_floor = grid()
    m = kestrane.Model()
    for p in nodes:
        m.add_node(*p)
    column = m.add_section(sx=COLUMN[0], ix=COLUMN[1], iy=COLUMN[2], iz=COLUMN[3])
    beam = m.add_section(sx=BEAM[0], ix=BEAM[1], iy=BEAM[2], iz=BEAM[3])
    mat = m.add_material(E, nu=NU)
    for a, b, props in bars:
        m.add_bar(a + 1, b + 1, column if props is COLUMN else beam, mat)
    for n in range(per_floor):
        m.support(n + 1, "dx dy dz rx ry rz")
    m.load_case("unloaded")
    mass = FLOOR_MASS / per_floor
    masses = [(n + 1, [mass, mass, 0.0, 0.0, 0.0, 0.0]) for n in range(per_floor, len(nodes))]
    return m, masses


def local_stiffness(length, props):
    a, j, iy, iz = props
    k = np.zeros((12, 12))
    ea, gj = E * a / length, G * j / length
    for p, q, v in ((0, 6, ea), (3, 9, gj)):
        k[p, p] = k[q, q] = v
        k[p, q] = k[q, p] = -v
    # Bending in x-y (v, rz) with iz and in x-z (w, ry) with iy, where ry = -w'.
    for (w1, t1, w2, t2), ei, s in (((1, 5, 7, 11), E * iz, 1.0), ((2, 4, 8, 10), E * iy, -1.0)):
        L = length
        block = ei / L**3 * np.array([[12, 6 * L, -12, 6 * L], [6 * L, 4 * L * L, -6 * L, 2 * L * L],
                                      [-12, -6 * L, 12, -6 * L], [6 * L, 2 * L * L, -6 * L, 4 * L * L]])
        sign = np.array([1.0, s, 1.0, s])
        k[np.ix_((w1, t1, w2, t2), (w1, t1, w2, t2))] = block * np.outer(sign, sign)
    return k


def axes(d):
    x = d / np.linalg.norm(d)
    if abs(x[2]) > 1 - 1e-12:
        y = np.array([0.0, 1.0, 0.0])
        z = np.cross(x, y)
    else:
        z = np.array([0.0, 0.0, 1.0]) - x[2] * x
        z /= np.linalg.norm(z)
        y = np.cross(z, x)
    return np.array([x, y, z])


def reference():
    """Own frame: periods and X, Y effective-mass ratios of the problem with the DOFs without
    mass condensed statically."""
    nodes, bars, per_floor = grid()
    n = 6 * len(nodes)
    k = np.zeros((n, n))
    for a, b, props in bars:
        d = np.subtract(nodes[b], nodes[a])
        t = np.kron(np.eye(4), axes(d))
        dofs = list(range(6 * a, 6 * a + 6)) + list(range(6 * b, 6 * b + 6))
        k[np.ix_(dofs, dofs)] += t.T @ local_stiffness(np.linalg.norm(d), props) @ t
    free = np.arange(6 * per_floor, n)
    massed = np.array([i for i in free if i % 6 < 2])
    massless = np.array([i for i in free if i % 6 >= 2])
    kc = k[np.ix_(massed, massed)] - k[np.ix_(massed, massless)] @ np.linalg.solve(
        k[np.ix_(massless, massless)], k[np.ix_(massless, massed)])
    mass = FLOOR_MASS / per_floor
    lam, phi = np.linalg.eigh(kc / mass)
    phi /= math.sqrt(mass)
    ratios = []
    for d in (0, 1):
        r = np.array([1.0 if i % 6 == d else 0.0 for i in massed])
        gamma = phi.T @ (mass * r)
        ratios.append(gamma**2 / (mass * r.sum()))
    return 2 * math.pi / np.sqrt(lam), ratios


def test_floor_masses_without_rotational_inertia_give_the_condensed_modes():
    m, masses = building()
    periods, ratios = reference()
    r = m.modal_analysis(masses)
    # One mode per DOF with mass: two per floor node.
    assert r.n_modes() == len(periods) == 2 * 12 * STOREYS
    assert r.periods()[:4] == pytest.approx(periods[:4], rel=1e-9)
    assert 0.5 < periods[0] < 3.0
    for d in (0, 1):
        assert r.total_mass(d) == pytest.approx(STOREYS * FLOOR_MASS, rel=1e-12)
        assert r.mass_ratio(d)[:4] == pytest.approx(ratios[d][:4], abs=1e-9)
        assert r.cumulative_ratio(d)[-1] == pytest.approx(1.0, rel=1e-9)
    # The shapes are mass-normalised over the floors and carry the condensed rotations.
    shape = np.array(r.mode_shape(0))
    lumped = np.array([FLOOR_MASS / 12 if i >= 6 * 12 and i % 6 < 2 else 0.0 for i in range(shape.size)])
    assert float(shape @ (lumped * shape)) == pytest.approx(1.0, rel=1e-9)
    assert np.abs(shape[3::6]).max() > 0.0
    # A flat spectrum gives every mode's share of the floor masses: the base shear in X by SRSS.
    flat = kestrane.Spectrum.table([(0.0, 2.0), (10.0, 2.0)])
    v, per_mode, _, rule = r.response_spectrum(0, flat, 0.05, "srss")
    assert rule == "srss"
    expected = 2.0 * STOREYS * FLOOR_MASS * np.asarray(ratios[0])
    assert per_mode[:4] == pytest.approx(expected[:4], rel=1e-8, abs=1e-6)
    assert v == pytest.approx(math.sqrt(float(np.sum(expected**2))), rel=1e-8)


def test_every_modal_entry_point_condenses_the_same_way():
    m, masses = building()
    plain = m.modal_analysis(masses)
    blocks = [(node, np.diag(mass).tolist()) for node, mass in masses]
    assert m.modal_analysis_full(blocks).omegas() == plain.omegas()
    t = m.tangent_of_case(m.solve(), 0)
    assert m.modal_analysis_on_state(t, masses).omegas() == plain.omegas()


def released_tip(option="spatiale"):
    """A cantilever along X whose tip releases both bending rotations, a mass on its tip's
    translations only: those rotations have neither mass nor stiffness."""
    m = kestrane.Model(option)
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(3.0, 0.0, 0.0)
    m.add_section(sx=1e-2, ix=2e-6, iy=1e-4, iz=1e-4)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1, ry_ex=True, rz_ex=True)
    m.support(1, "dx dy dz rx ry rz")
    m.support(2, "rx")
    return m


def test_dofs_without_mass_or_stiffness_are_refused_by_name():
    m = released_tip()
    with pytest.raises(ValueError) as e:
        m.modal_analysis([(2, [5.0, 5.0, 5.0, 0.0, 0.0, 0.0])])
    assert str(e.value).endswith(
        "modal: the DOFs without mass (node 2 ry, node 2 rz) have no stiffness of their own to follow the "
        "masses statically; give them mass or restrain them")
    # With inertia on them the same model solves: the tip mass swings on the bar's axial and
    # bending stiffness alone.
    r = m.modal_analysis([(2, [5.0, 5.0, 5.0, 0.0, 1.0, 1.0])])
    assert r.n_modes() == 5


def hinged_portal():
    """A plane portal, columns 1-2 and 5-4 clamped at their feet, its beam two bars both released
    in rotation at their shared middle node 3: node 3's rotation alone has neither mass nor
    stiffness; its translations hang on the beam's bars and the column tops' rotations on the
    columns."""
    m = kestrane.Model("plane")
    for x, y in ((0.0, 0.0), (0.0, 4.0), (3.0, 4.0), (6.0, 4.0), (6.0, 0.0)):
        m.add_node(x, y, 0.0)
    m.add_section(sx=1e-2, ix=2e-6, iy=1e-4, iz=1e-4)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1, rz_ex=True)
    m.add_bar(3, 4, 1, 1, rz_or=True)
    m.add_bar(5, 4, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(5, "dx dy dz rx ry rz")
    return m


def test_the_refusal_names_only_the_massless_dofs_without_stiffness():
    m = hinged_portal()
    with pytest.raises(ValueError) as e:
        m.modal_analysis([(2, [1e3, 1e3, 0.0, 0.0, 0.0, 0.0]), (4, [1e3, 1e3, 0.0, 0.0, 0.0, 0.0])])
    assert str(e.value).endswith(
        "modal: the DOFs without mass (node 3 rz) have no stiffness of their own to follow the masses "
        "statically; give them mass or restrain them")
    # The building's floors leave hundreds of rotations and vertical translations without mass,
    # all stiff but the two bending rotations of a roof node between two bars released there.
    b, masses = building()
    top = len(grid()[0]) - len(BAYS_X) - 1
    x0, y0, z0 = grid()[0][top]
    mid = b.add_node(x0 + BAYS_X[0] / 2, y0, z0)
    b.add_bar(top + 1, mid, 2, 1, ry_ex=True, rz_ex=True)
    b.add_bar(mid, top + 2, 2, 1, ry_or=True, rz_or=True)
    with pytest.raises(ValueError) as e:
        b.modal_analysis(masses)
    assert str(e.value).endswith(
        f"modal: the DOFs without mass (node {mid} ry, node {mid} rz) have no stiffness of their own to follow "
        "the masses statically; give them mass or restrain them")
