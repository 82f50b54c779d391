"""The material-nonlinear solve next to the plastic collapse of a fixed-base portal: loads up to
the collapse load of the discretised model converge, loads above it are refused. The collapse
load is computed here independently, by the static theorem: the largest load factor for which
an equilibrium exists whose section forces all lie within the fibre section's N-M capacity
(a small linear programme)."""

import functools

import numpy as np
import pytest

import kestrane
import plastic_collapse

E, FY = 2e11, 2.5e8
B = 0.15  # square steel section, B x B
HEIGHT, SPAN = 4.0, 8.0
STEEL = kestrane.fiber_law_ec3_bilinear(E, FY)
MP = FY * B**3 / 4
# Simple plastic theory with Mp: the combined mechanism, P·h + P·L/2 = 6·Mp.
PC = 6 * MP / (HEIGHT + SPAN / 2)


def fibres(n):
    d = B / n
    return [((i + 0.5) * d - B / 2, (j + 0.5) * d - B / 2, d * d, 0) for i in range(n) for j in range(n)]


def portal(p, n):
    """Columns 1-2 and 5-4, beam 2-3-4 in the X-Z plane, both bases fixed; P along X at the
    top of the first column, P downwards at mid-span."""
    m = kestrane.Model()
    for x, z in [(0, 0), (0, HEIGHT), (SPAN / 2, HEIGHT), (SPAN, HEIGHT), (SPAN, 0)]:
        m.add_node(x, 0, z)
    m.add_section(sx=B * B, ix=0.141 * B**4, iy=B**4 / 12, iz=B**4 / 12)
    m.add_material(E, nu=0.3)
    for a in range(1, 5):
        m.add_bar(a, a + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(5, "dx dy dz rx ry rz")
    case = m.load_case("P")
    case.nodal_force(2, fx=p)
    case.nodal_force(3, fz=-p)
    for bar in range(1, 5):
        m.add_fiber_bar(bar, fibres(n), [STEEL])
    return m


def facets(n):
    """The square section's N-M capacity: n rows of fibres, each of plastic force fy·B·B/n."""
    return plastic_collapse.rectangle_facets(B, n, FY * B * B / n)


def plastic_moment(n, axial):
    return plastic_collapse.plastic_moment(facets(n), axial)


@functools.lru_cache(maxsize=None)
def collapse_factor(n):
    """The largest λ with loads λ·PC that an equilibrium within the sections' capacity carries.
    Unknowns (λ, Rx, Rz, My) with (Rx, Rz, My) the reactions at node 1; every other section
    force follows by statics from the part of the frame between node 1 and the section."""
    nodes = {1: (0.0, 0.0), 2: (0.0, HEIGHT), 3: (SPAN / 2, HEIGHT), 4: (SPAN, HEIGHT), 5: (SPAN, 0.0)}
    loads = {2: (PC, 0.0), 3: (0.0, -PC)}  # per unit λ
    # (node at the section, loaded nodes in the part, the member's direction away from node 1)
    sections = [(1, [], (0, 1)), (2, [], (0, 1)), (2, [2], (1, 0)), (3, [2], (1, 0)),
                (4, [2, 3], (1, 0)), (4, [2, 3], (0, -1)), (5, [2, 3], (0, -1))]
    z, cap = facets(n)
    a, b = [], []
    for node, loaded, t in sections:
        px, pz = nodes[node]
        # Forces and moment about y on the part, as linear forms in (λ, Rx, Rz, My); the
        # section carries their opposite.
        fx = np.array([sum(loads[i][0] for i in loaded), 1.0, 0.0, 0.0])
        fz = np.array([sum(loads[i][1] for i in loaded), 0.0, 1.0, 0.0])
        lever = lambda x, zz, ffx, ffz: (zz - pz) * ffx - (x - px) * ffz
        my = np.array([sum(lever(*nodes[i], *loads[i]) for i in loaded),
                       lever(0.0, 0.0, 1.0, 0.0), lever(0.0, 0.0, 0.0, 1.0), 1.0])
        axial = -(fx * t[0] + fz * t[1])
        moment = -my
        for zi, ci in zip(z, cap):
            for sign in (1.0, -1.0):
                a.append(sign * (moment - zi * axial))
                b.append(ci)
    x = plastic_collapse.simplex_max(np.array([1.0, 0.0, 0.0, 0.0]), np.array(a), np.array(b))
    return x[0]


def test_the_programme_finds_the_simple_plastic_load_without_axial_interaction():
    # Rows so fine that N barely lowers Mp: the factor tends to 1 from below.
    assert 0.999 < collapse_factor(200) < 1.0


@pytest.mark.parametrize("n", [8, 24])
def test_the_frame_programme_agrees_with_the_statics_of_the_parts(n):
    # The general programme (bar forces on the null space of the equilibrium matrix) and the
    # one written from the statics of the portal's parts give the same factor.
    nodes = [(0, 0), (0, HEIGHT), (SPAN / 2, HEIGHT), (SPAN, HEIGHT), (SPAN, 0)]
    fixed = ("dx", "dz", "ry")
    general = plastic_collapse.collapse_factor(nodes, [(0, 1), (1, 2), (2, 3), (3, 4)], {0: fixed, 4: fixed},
                                               {1: (PC, 0.0), 2: (0.0, -PC)}, facets(n))
    assert general == pytest.approx(collapse_factor(n), rel=1e-12)


# The hinges of the combined mechanism as (bar, station), in the order they form: the leeward
# corner and base, mid-span, and the windward base at the collapse load itself.
HINGES = [(3, -1), (4, -1), (2, -1), (1, 0)]


# (mesh, load / PC, hinges formed: within 1 % of Mp(N)).
@pytest.mark.parametrize("n, ratio, formed", [(8, 0.97, 2), (8, 0.99, 3), (8, 0.995, 4), (24, 0.998, 4)])
def test_portal_converges_up_to_its_collapse_load(n, ratio, formed):
    assert ratio < collapse_factor(n)
    r = portal(ratio * PC, n).solve_material_nl()
    assert r.residual_trace[-1] <= 1e-10 * PC
    for bar in range(1, 5):
        for _, _, (axial, _, moment) in r.bar_section_states(bar):
            assert abs(moment) <= plastic_moment(n, axial) * (1 + 1e-9)
    for k, (bar, station) in enumerate(HINGES):
        _, _, (axial, _, moment) = r.bar_section_states(bar)[station]
        assert (abs(moment) >= 0.99 * plastic_moment(n, axial)) == (k < formed)
    # Equilibrium of the whole frame with its supports.
    assert r.reaction(1, "dx") + r.reaction(5, "dx") == pytest.approx(-ratio * PC, rel=1e-9)
    assert r.reaction(1, "dz") + r.reaction(5, "dz") == pytest.approx(ratio * PC, rel=1e-9)


@pytest.mark.parametrize("n, ratio", [(8, 1.0), (8, 1.005)])
def test_portal_above_its_collapse_load_is_refused(n, ratio):
    assert ratio > collapse_factor(n)
    with pytest.raises(ValueError) as e:
        portal(ratio * PC, n).solve_material_nl()
    text = str(e.value)
    assert text.startswith("material-NL analysis failed: material-NL Newton: no convergence in substep 1/1 after ")
    assert text.endswith("the load exceeds the collapse load: a mechanism of the frame does more work under it than"
                         " its fibre sections can dissipate")
