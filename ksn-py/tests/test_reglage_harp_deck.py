"""Stay adjustment on the cable path of a deck whose stays reach anchors spread down a pylon head
standing clear of the deck's plane of support (its foot 30 m below), with unstayed end bays: the
deck flat at six stayed points and two in the end bays and the pylon's head plumb. Every
objective meets the set; a fresh cable statics of the adjusted model confirms each goal. Under l∞
the linear passes hop (a stay held at the largest change with one sign, then the other) and are
run again carrying the goals' curvature."""

import math

import numpy as np
import pytest

from harp_deck import FLAT, HarpDeck

INF = math.inf


@pytest.mark.parametrize("objective", ["linf", "l2", "l1"])
@pytest.mark.parametrize("step", [5.0, 10.0], ids=["bars of 5 m", "bars of 10 m"])
def test_the_end_bay_goals_are_met_under_every_objective(step, objective):
    deck = HarpDeck(step)
    m, cables = deck.model()
    out = m.solve_reglage([("cable_l0", c, 1.0, -INF, INF) for c in cables], deck.goals(), objective=objective)
    lengths = np.array(deck.stay_lengths()) + np.array(out.factors)
    check, _ = deck.model(list(lengths))
    r = check.solve_cable_static().results()
    flat = [r.node_disp(deck.deck_node[x], "dz") for x in FLAT]
    assert np.max(np.abs(flat)) <= 1e-6
    assert abs(r.node_disp(deck.head, "dx")) <= 1e-6
    assert out.objective == pytest.approx(
        {"linf": np.max(np.abs(out.factors)), "l2": np.linalg.norm(out.factors),
         "l1": np.sum(np.abs(out.factors))}[objective], rel=1e-12)


@pytest.mark.parametrize("step", [5.0, 10.0], ids=["bars of 5 m", "bars of 10 m"])
def test_the_linf_answer_is_no_longer_than_the_l2_one(step):
    # Before: "reglage: no convergence after 30 outer passes (max scaled violation 1.639e-2,
    # factor drift 1.544e0; trace attached)", the passes hopping between stay 11 let out and
    # taken in by the largest change.
    deck = HarpDeck(step)
    m, cables = deck.model()
    unknowns = [("cable_l0", c, 1.0, -INF, INF) for c in cables]
    l2 = m.solve_reglage(unknowns, deck.goals(), objective="l2")
    linf = m.solve_reglage(unknowns, deck.goals(), objective="linf")
    assert linf.objective < np.max(np.abs(l2.factors))
    # Both runs counted, their traces joined.
    assert len(linf.violation_trace) == linf.iterations
    again = m.solve_reglage(unknowns, deck.goals(), objective="linf")
    assert again.factors == linf.factors
    reversed_ = m.solve_reglage(unknowns[::-1], deck.goals(), objective="linf")
    assert np.max(np.abs(np.array(reversed_.factors[::-1]) - linf.factors)) <= 1e-8 * linf.objective
