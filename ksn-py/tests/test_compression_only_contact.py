"""Compression-only (DECOL) bearings under beams whose contact set is far from the all-held
state: the contact solution against the enumeration of every contact set, or against Lemke's
method on an own beam model, and the refusal of loads the bearings cannot carry."""

import numpy as np
import pytest

import kestrane
from foundation_beam import beam_stiffness, condensed, contact_by_enumeration, lemke

E, IY = 2.1e11, 0.05  # EI = 1.05e10 N m2
EI = E * IY


def strip(length, bearing_every, loads, first_bearing=0, pin=False):
    """A beam along x with nodes every metre, DECOL bearings on dz every `bearing_every` m from
    `first_bearing`, node 1 also holding dx dy rx rz (and dz with `pin`), and one load case of
    nodal forces {x: fz}."""
    m = kestrane.Model("spatiale")
    for i in range(length + 1):
        m.add_node(float(i), 0.0, 0.0)
    m.add_section(sx=1.0, ix=0.1, iy=IY, iz=IY)
    m.add_material(E)
    for i in range(length):
        m.add_bar(i + 1, i + 2, 1, 1)
    m.support(1, "dx dy dz rx rz" if pin else "dx dy rx rz")
    for x in range(first_bearing, length + 1, bearing_every):
        m.unilateral_support(x + 1, "dz")
    case = m.load_case()
    for x, fz in loads.items():
        case.nodal_force(x + 1, fz=fz)
    return m


def reference_system(length, loads):
    xs = np.arange(length + 1, dtype=float)
    f = np.zeros(2 * len(xs))
    for x, fz in loads.items():
        f[2 * x] += fz
    return beam_stiffness(xs, EI), f


def assert_matches(r, length, bearing_every, u, reactions):
    scale = np.abs(reactions).max()
    w_scale = np.abs(u[0::2]).max()
    for x in range(length + 1):
        assert r.node_disp(x + 1, "dz") == pytest.approx(u[2 * x], abs=1e-7 * w_scale), x
    for x in range(0, length + 1, bearing_every):
        assert r.reaction(x + 1, "dz") == pytest.approx(reactions[2 * x], abs=1e-7 * scale), x


BEAM_LOADS = {2: -500e3, 3: -600e3, 5: 300e3}


def test_ten_metre_beam_matches_its_one_admissible_contact_set():
    k, f = reference_system(10, BEAM_LOADS)
    bearings = [2 * x for x in range(0, 11, 2)]
    found = contact_by_enumeration(k, f, bearings)
    assert len(found) == 1
    held, u, reactions = found[0]
    # Two bearings carry the load: 150 kN and 650 kN, the rest lift off.
    assert sorted(round(reactions[i] / 1e3, 6) for i in held) == [150.0, 650.0]
    r = strip(10, 2, BEAM_LOADS).solve_uplift()
    assert_matches(r, 10, 2, u, reactions)
    for x in range(0, 11, 2):
        if 2 * x not in held:
            assert abs(r.reaction(x + 1, "dz")) < 1e-12 * 600e3 and r.node_disp(x + 1, "dz") > 0.0


STRIP_LOADS = [
    {74: 76.01e3, 49: -468.04e3, 94: -285.53e3, 45: -964.17e3, 14: -20.43e3, 3: -300.41e3},
]
RNG = np.random.default_rng(126)
for _ in range(5):
    at = RNG.choice(np.arange(1, 100), size=6, replace=False)
    forces = -RNG.uniform(50e3, 1000e3, size=6)
    forces[0] = RNG.uniform(50e3, 200e3)  # one uplifting load
    STRIP_LOADS.append({int(x): float(fz) for x, fz in zip(at, forces)})


@pytest.mark.parametrize("loads", STRIP_LOADS)
def test_hundred_metre_strip_matches_lemke(loads):
    k, f = reference_system(100, loads)
    bearings = [2 * x for x in range(0, 101, 2)]
    s, r0 = condensed(k, f, bearings)
    g = lemke(s, r0)
    assert g is not None
    imposed = np.zeros(len(f))
    imposed[bearings] = g
    free = [i for i in range(len(f)) if i not in set(bearings)]
    u = imposed.copy()
    u[free] = np.linalg.solve(k[np.ix_(free, free)], f[free] - k[np.ix_(free, bearings)] @ g)
    reactions = k @ u - f
    assert (reactions[bearings] >= -1e-6 * np.abs(f).max()).all()
    r = strip(100, 2, loads).solve_uplift()
    assert_matches(r, 100, 2, u, reactions)
    # Equilibrium: the bearings carry the loads.
    total = sum(r.reaction(x + 1, "dz") for x in range(0, 101, 2))
    assert total == pytest.approx(-sum(loads.values()), rel=1e-9)


def test_where_no_bearing_lifts_the_linear_solve_stands():
    m = strip(10, 2, {x: -100e3 for x in range(1, 10)})
    r, linear = m.solve_uplift(), m.solve()
    for x in range(11):
        assert r.node_disp(x + 1, "dz") == linear.node_disp(x + 1, "dz")
        assert r.reaction(x + 1, "dz") == linear.reaction(x + 1, "dz")
    assert min(linear.reaction(x + 1, "dz") for x in range(0, 11, 2)) > 0.0


UPLIFT = "uplift analysis failed: load case 1: "


@pytest.mark.parametrize(
    "m, text",
    [
        # Pulled up as a whole, every bearing lifts off and nothing else holds the beam vertically.
        (strip(4, 2, {2: 10e3}),
         "every compression-only support lifts off (node 1 dz, node 3 dz, node 5 dz) and the structure is "
         "left free to move"),
        # A pin at node 1 holds the beam there; pulled up beyond the bearings, it swings up about the pin.
        (strip(4, 2, {4: 10e3}, first_bearing=2, pin=True),
         "every compression-only support lifts off (node 3 dz, node 5 dz) and the structure is left free to "
         "move"),
        # An overhang pulled down beyond what the far bearing can hold back: it would have to pull, and
        # the beam then turns about the near one.
        (strip(4, 2, {0: -100e3}, first_bearing=2),
         "the supports cannot hold the structure in one position: once these give way it is free to move: "
         "node 5 dz (lifts off)"),
    ],
)
def test_loads_the_bearings_cannot_carry_are_refused_naming_them(m, text):
    with pytest.raises(ValueError) as e:
        m.solve_uplift()
    assert str(e.value) == UPLIFT + text


def test_the_refusal_names_the_load_case_whose_bearings_lift_off():
    # The first case presses the beam onto its bearings; the second pulls it off them all.
    m = strip(4, 2, {2: -10e3})
    m.load_case().nodal_force(3, fz=10e3)
    with pytest.raises(ValueError) as e:
        m.solve_uplift()
    assert str(e.value) == (
        "uplift analysis failed: load case 2: every compression-only support lifts off (node 1 dz, node 3 dz, "
        "node 5 dz) and the structure is left free to move")
