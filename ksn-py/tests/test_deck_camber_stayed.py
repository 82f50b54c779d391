"""Deck camber of a slender cable-stayed deck with the default options, against a Newton on the
shifted geometry written here: each Newton step solves the cable statics of the deck built at
the trial camber and differentiates the deviations by central differences."""

import math

import numpy as np
import pytest

import kestrane

SPAN, PANEL, PYLON = 200.0, 10.0, 60.0
E_DECK, A_DECK, Q_DECK = 35e9, 0.8, 1.5e5
EA_STAY, W_STAY = 4e9, 600.0
STAY_X = (20.0, 40.0, 60.0, 80.0, 120.0, 140.0, 160.0, 180.0)


def deck_nodes():
    return [PANEL * i for i in range(int(SPAN / PANEL) + 1)]


def targets():
    """Every deck node off the supports (the ends and the pylon), aimed at z = 0."""
    xs = deck_nodes()
    return [(i + 1, 0.0) for i, x in enumerate(xs) if x not in (0.0, SPAN / 2, SPAN)]


def stayed_deck(inertia, camber=None):
    """Two 100 m spans on end bearings and the pylon's foot, a 60 m pylon, eight stays from its
    top to the deck; the deck in the X-Z plane, held out of it; its dead load on the bars. A
    camber {node: dz} raises deck nodes of the built geometry."""
    camber = camber or {}
    m = kestrane.Model()
    xs = deck_nodes()
    for i, x in enumerate(xs):
        m.add_node(x, 0.0, camber.get(i + 1, 0.0))
    top = m.add_node(SPAN / 2, 0.0, PYLON)
    deck = m.add_section(sx=A_DECK, ix=2 * inertia, iy=inertia, iz=inertia)
    pylon = m.add_section(sx=8.0, ix=20.0, iy=10.0, iz=10.0)
    concrete = m.add_material(E_DECK)
    bars = [m.add_bar(i + 1, i + 2, deck, concrete) for i in range(len(xs) - 1)]
    foot = xs.index(SPAN / 2) + 1
    m.add_bar(foot, top, pylon, concrete)
    m.support(1, "dx dy dz rx rz")
    m.support(len(xs), "dy dz rx rz")
    m.support(foot, "dy dz rx rz")
    for node in range(2, len(xs)):
        if node != foot:
            m.support(node, "dy rx rz")
    m.support(top, "dy rx rz")
    for x in STAY_X:
        # Each stay shortened by the stretch of its share of the deck's weight, as erected stays
        # are: the deck then hangs close to its level and the camber stays small.
        chord = math.hypot(x - SPAN / 2, PYLON)
        tension = Q_DECK * (STAY_X[1] - STAY_X[0]) * chord / PYLON
        m.add_cable_element(top, xs.index(x) + 1, chord * (1.0 - tension / EA_STAY), EA_STAY, W_STAY)
    case = m.load_case("dead")
    for bar in bars:
        case.bar_uniform(bar, wz=-Q_DECK)
    return m


def deviations(inertia, camber):
    nodes = [node for node, _ in targets()]
    m = stayed_deck(inertia, dict(zip(nodes, camber)))
    u = m.solve_cable_static().u_full()
    return np.array([c + u[6 * (node - 1) + 2] - z for c, (node, z) in zip(camber, targets())])


def independent_camber(inertia):
    c = np.zeros(len(targets()))
    for _ in range(12):
        d = deviations(inertia, c)
        if np.max(np.abs(d)) <= 1e-11:
            return c
        jac = np.zeros((len(c), len(c)))
        for k in range(len(c)):
            step = np.zeros(len(c))
            step[k] = 1e-4
            jac[:, k] = (deviations(inertia, c + step) - deviations(inertia, c - step)) / 2e-4
        c = c - np.linalg.solve(jac, d)
    raise RuntimeError("the independent camber Newton did not converge")


@pytest.mark.parametrize("inertia", [0.8, 0.1, 0.03])
def test_stayed_deck_camber_converges_with_the_defaults(inertia):
    result = stayed_deck(inertia).solve_deck_camber(targets())
    assert result.state_kind == "cable"
    assert result.max_deviation <= 1e-9 * result.span_scale
    assert len(result.deviation_trace) == result.iterations + 1 <= 31
    assert result.camber == pytest.approx(independent_camber(inertia), rel=0.0, abs=1e-6)
