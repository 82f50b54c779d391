"""Stay adjustment on the cable path of a deck whose stays reach anchors spread down a pylon head
standing clear of the deck's plane of support (its foot 30 m below), with unstayed end bays: the
deck flat at six stayed points and two in the end bays and the pylon's head plumb. Every
objective meets the set; a fresh cable statics of the adjusted model confirms each goal."""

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
