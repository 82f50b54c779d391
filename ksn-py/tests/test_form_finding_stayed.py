"""Form finding of the stays of a cable-stayed fan (12 to 40 stays, the outer back stay on the end
pier) against own references: the deck as a continuous beam on rigid anchors gives the force each
anchor needs, and the own plane frame with Irvine's catenaries re-solves a found form."""

import numpy as np
import pytest

import stayed_bridge as sb
from stayed_fan import L_DECK, Fan

UNITS = {"N m": (1.0, 1.0), "kN m": (1.0, 1e-3), "kN mm": (1e3, 1e-3)}


def find(fan, units, targets):
    length, force = UNITS[units]
    m, cables = fan.model(length, force)
    unknowns = [("cable", c) for c in cables]
    init = [l0 * length for l0 in fan.stay_lengths()]
    return m.solve_initial_state(unknowns, [(n, comp, v * length) for n, comp, v in targets], init), cables


def level_deck(fan):
    """The deck at its level at every free anchor and the pylon plumb: one goal per stay."""
    return [(n, 2, 0.0) for n in fan.anchor_nodes if n != 1] + [(fan.top, 0, sb.PX)]


@pytest.mark.parametrize("stays", [12, 24, 40])
@pytest.mark.parametrize("units", ["N m", "kN m"])
def test_a_target_on_a_blocked_dof_is_named_in_every_unit(stays, units):
    # The deck at its level at every anchor, the one on the end pier included: before, a Jacobi
    # SVD that did not converge in 60 sweeps, or a rank deficiency, depending on the units.
    fan = Fan(stays // 2, stays // 2)
    with pytest.raises(ValueError) as e:
        find(fan, units, [(n, 2, 0.0) for n in fan.anchor_nodes])
    assert str(e.value) == ("form finding failed: target on node 1 component 2: blocked DOF — zero sensitivity row "
                            "(no unknown moves it; drop the target or add an unknown that moves it)")


def two_spacings(side):
    """A main-span layout whose unstayed bay before the end bearing is two stay spacings long."""
    return Fan(side, side, gap=2 * (L_DECK - sb.PX) / (side + 3))


@pytest.mark.parametrize(
    "fan, units",
    [
        (Fan(6, 6), "N m"),
        (Fan(6, 6), "kN mm"),
        (Fan(20, 20), "N m"),
        (Fan(20, 20, gap=30.0), "N m"),
        (Fan(20, 20, gap=30.0), "kN mm"),
        (Fan(56, 56), "N m"),
    ],
    ids=["12 stays", "12 stays kN mm", "40 stays", "40 stays 30 m bay", "40 stays 30 m bay kN mm", "112 stays"],
)
def test_a_stay_asked_to_hold_the_deck_down_is_named(fan, units):
    # The bay beside the last main stay is long enough that a beam on rigid anchors needs a
    # hold-down at the anchor before it. Before, a converged form whose stay hung a kilometre
    # long below the deck to pull it down with its weight.
    reactions = fan.anchor_reactions()
    stay = int(np.argmin(reactions))
    assert reactions[stay] < 0.0
    length, force = UNITS[units]
    with pytest.raises(ValueError) as e:
        find(fan, units, level_deck(fan))
    text = str(e.value)
    prefix = f"form finding failed: the profile asks cable element {stay + 1} for a vertical force of "
    assert text.startswith(prefix)
    asked = float(text[len(prefix):].split(" ")[0])
    assert asked == pytest.approx(reactions[stay] * force, rel=1e-3)
    assert f"on its lower end, node {fan.anchor_nodes[stay]} (a hold-down)" in text
    assert "no taut cable gives it" in text


@pytest.mark.parametrize("side", [6, 20])
@pytest.mark.parametrize("units", ["N m", "kN mm"])
def test_a_form_every_stay_holds_taut_converges(side, units):
    # The other side: the end bay two spacings long, every anchor taking an upward force.
    fan = two_spacings(side)
    assert min(fan.anchor_reactions()[1:]) > 0.0
    length, force = UNITS[units]
    out, _ = find(fan, units, level_deck(fan))
    lengths = np.array(out.values) / length
    u = fan.solve(lengths)
    free_anchors = [n for n in fan.anchor_nodes if n != 1]
    assert np.max(np.abs(u[[3 * (n - 1) + 1 for n in free_anchors]])) <= 1e-6
    assert abs(u[3 * (fan.top - 1)]) <= 1e-6
    _, _, ends = fan.cable_forces(u, lengths)
    assert min(v for _, v in ends) > 0.0


@pytest.mark.parametrize(
    "fan, units",
    [
        (Fan(20, 20, gap=40.0), "N m"),
        (Fan(20, 20, gap=40.0), "kN mm"),
        (Fan(60, 60), "N m"),
        (Fan(60, 60), "kN m"),
    ],
    ids=["40 stays 40 m bay", "40 stays 40 m bay kN mm", "120 stays", "120 stays kN m"],
)
def test_a_hold_down_that_stops_the_iterations_is_named_with_its_force(fan, units):
    # Where the hanging stay drives the iterations to fail before any form is found: before, a
    # plain "no convergence after 3 iterations" (40 m bay) or a rank-deficient Jacobian (120
    # stays), with no word of the stay.
    reactions = fan.anchor_reactions()
    stay = int(np.argmin(reactions))
    assert reactions[stay] < 0.0
    length, force = UNITS[units]
    with pytest.raises(ValueError) as e:
        find(fan, units, level_deck(fan))
    text = str(e.value)
    prefix = f"form finding failed: the profile asks cable element {stay + 1} for a vertical force of "
    assert text.startswith(prefix)
    asked = float(text[len(prefix):].split(" ")[0])
    assert asked == pytest.approx(reactions[stay] * force, rel=1e-3)
    assert f"on its lower end, node {fan.anchor_nodes[stay]} (a hold-down) when the frame alone is held" in text
    assert "no taut cable gives it, and the iterations ended with: " in text
