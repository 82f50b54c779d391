"""Prestress acts where it is: in a pretensioned strand's transmission zone the moment along
the bars follows the developed force (the bond grips the concrete at the strand's
eccentricity), and a tendon's anchor moments act on its own bar, through the bar's end
releases and phase hinges, so a hinged span carries P·e over its whole length."""

import pytest

import kestrane

E, A, IZ, T0 = 30e9, 0.5, 0.08, 28.0


def law():
    return kestrane.Concrete("ec2", 40.0)


def beam(xs):
    """One bar between each two consecutive nodes at `xs` along X; the caller supports it."""
    m = kestrane.Model()
    for x in xs:
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * IZ, iy=IZ, iz=IZ)
    m.add_material(E)
    for i in range(len(xs) - 1):
        m.add_bar(i + 1, i + 2, 1, 1)
    return m


# --- 1. the transmission zone -------------------------------------------------------------

L, P, ECC, W = 6.0, 2e6, 0.3, 2e4
XS = [0.0, 0.5, 1.0, 5.0, 5.5, 6.0]


def developed(word, l_bt, s):
    t = min(s / l_bt, 1.0)
    return t if word == "lineaire" else 1.0 - (1.0 - t) ** 2


@pytest.mark.parametrize("word, l_bt", [("lineaire", 0.8), ("parabol", 0.8), ("lineaire", 0.4)])
def test_the_moment_in_a_transmission_zone_follows_the_developed_force(word, l_bt):
    # A straight strand released on a simply supported girder with its own weight: at every
    # bar end M(x) = P(x)·e + (the span moment of w), zero at the free ends and the same on
    # both sides of each node; the bars hold no staircase of their mid-bar forces.
    m = beam(XS)
    m.support(1, "dx dy dz rx")
    m.support(len(XS), "dy dz")
    tl = kestrane.Timeline()
    tl.activate(bars=list(range(1, len(XS))), supports=[1, len(XS)])
    for bar in range(1, len(XS)):
        xa, xb = XS[bar - 1], XS[bar]
        tl.prestress_losses(kestrane.Tendon(bar, ECC, ECC, ECC, P), pretension=word, l_bt=l_bt,
                            origin_transfer=xa < l_bt, origin_offset=xa,
                            extremity_transfer=L - xb < l_bt, extremity_offset=L - xb)
    loads = kestrane.PhaseLoads()
    for bar in range(1, len(XS)):
        loads.bar_uniform(bar, wy=-W)
    tl.charg(loads)
    r = m.solve_phasage(law(), T0, tl).results()

    def reference(x):
        return P * developed(word, l_bt, min(x, L - x)) * ECC + W * x * (L - x) / 2

    scale = P * ECC
    for bar in range(1, len(XS)):
        for xi, x in ((0.0, XS[bar - 1]), (0.5, 0.5 * (XS[bar - 1] + XS[bar])), (1.0, XS[bar])):
            assert r.bar_force_at(bar, "Mz", xi) == pytest.approx(reference(x), abs=1e-6 * scale), (bar, xi)
    # The bond moves no shear into the bar: only the weight's.
    assert r.bar_force_at(1, "Ty", 0.5) == pytest.approx(r.bar_force_at(1, "Ty", 0.0) + W * 0.25, abs=1e-6 * P)


# --- 2. anchors through hinges --------------------------------------------------------------

SPAN, FORCE, E_T = 10.0, 4e6, 0.5
TWO_SPANS = [2.5 * i for i in range(9)]


def two_spans(hinge):
    """Two 10 m spans of four bars on a shared pier node (node 5); the span-1 girder's end or
    the span-2 girder's start turns free at the pier, by a phase hinge."""
    m = beam(TWO_SPANS)
    m.support(1, "dx dy dz rx")
    m.support(5, "dy dz")
    m.support(9, "dy dz")
    tl = kestrane.Timeline()
    tl.activate(bars=list(range(1, 9)), supports=[1, 5, 9])
    tl.place_hinge(*hinge, rz=True)
    for bar in range(1, 9):
        tl.prestress(kestrane.Tendon(bar, E_T, E_T, E_T, FORCE))
    return m, tl


@pytest.mark.parametrize("hinge", [(4, "extremity"), (5, "origin")])
def test_a_hinged_span_carries_the_prestress_moment_over_its_whole_length(hinge):
    m, tl = two_spans(hinge)
    r = m.solve_phasage(law(), T0, tl).results()
    for bar in range(1, 9):
        for xi in (0.0, 0.5, 1.0):
            assert r.bar_force_at(bar, "Mz", xi) == pytest.approx(FORCE * E_T, rel=1e-9), (bar, xi)
    # Each span bends as a simply supported one under a uniform moment.
    camber = -FORCE * E_T * SPAN**2 / (8 * E * IZ)
    assert r.node_disp(3, "dy") == pytest.approx(camber, rel=1e-9)
    assert r.node_disp(7, "dy") == pytest.approx(camber, rel=1e-9)


GIRDER, T_JOIN, T_END = 25.0, 60.0, 10000.0


def continuity(load, hinged):
    """Two 25 m girders (two bars each) on a pier node, loaded at T0 by `load` ("prestress" or
    "weight"); hinged at the pier until T_JOIN when `hinged`. The pier moment of the loaded
    state and at T_END."""
    m = beam([0.0, 12.5, 25.0, 37.5, 50.0])
    m.support(1, "dx dy dz rx")
    m.support(3, "dy dz")
    m.support(5, "dy dz")
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2, 3, 4], supports=[1, 3, 5])
    if hinged:
        tl.place_hinge(2, "extremity", rz=True)
    if load == "prestress":
        for bar in (1, 2, 3, 4):
            tl.prestress(kestrane.Tendon(bar, -E_T, -E_T, -E_T, FORCE))
    else:
        loads = kestrane.PhaseLoads()
        for bar in (1, 2, 3, 4):
            loads.bar_uniform(bar, wy=-6e4)
        tl.charg(loads)
    tl.etat("loaded")
    tl.date(T_JOIN)
    if hinged:
        tl.close_hinge(2, "extremity")
    tl.date(T_END)
    r = m.solve_phasage(law(), T0, tl).results()
    return r.bar_force_at(2, "Mz", 1.0, 0), r.bar_force_at(2, "Mz", 1.0, 1)


def test_continuity_made_at_a_hinge_collects_the_creep_restraint_of_the_prestress():
    # Made continuous after loading, the pier collects the part F(t) of the monolithic pier
    # moment's change that creep brings, the same part for every load held since T0 (the
    # girders creep alike): the prestress through the hinge collects what the weight does.
    def fraction(kind):
        simple, final = continuity(kind, hinged=True)
        mono, _ = continuity(kind, hinged=False)
        return (final - simple) / (mono - simple)

    weight = fraction("weight")
    assert 0.2 < weight < 0.9
    assert fraction("prestress") == pytest.approx(weight, rel=0.05)
