"""Stay adjustment (reglage) on dense cable-stayed fans and on the 12-stay bridge cut finer, in
several units, against the own plane frame with Irvine's catenaries: feasible problems converge
with the default options and the own re-solve meets their goals; a deck that needs a hold-down is
refused as infeasible under every objective, naming the stay, and so is a goal that zeroes the
structure's one moment reaction only with a stay paid out until it hangs by its own weight; a
reglage out of passes carries its trace."""

import math

import numpy as np
import pytest

import stayed_bridge as sb
from stayed_fan import L_DECK, Q, Fan, hanging_stay

INF = math.inf
UNITS = {"N m": (1.0, 1.0), "kN mm": (1e3, 1e-3), "N mm": (1e3, 1.0), "MN m": (1.0, 1e-6)}


def level_deck_goals(fan, length, force):
    """The deck at its level at every free anchor and no moment at the pylon's foot."""
    return [("disp", n, 2, 0, 0.0, 0.0) for n in fan.anchor_nodes if n != 1] + [
        ("bar_force", fan.pylon_bar, 0, 4, 0.0, 0.0)]


def adjust(fan, units, goals, bound, objective="l2"):
    length, force = UNITS[units]
    m, cables = fan.model(length, force)
    unknowns = [("cable_l0", c, 1.0, -bound * length, bound * length) for c in cables]
    return m.solve_reglage(unknowns, goals(fan, length, force), objective=objective), cables


@pytest.mark.parametrize("side", [36, 40])
@pytest.mark.parametrize("units", ["N m", "kN mm"])
def test_a_dense_fan_levels_its_deck_with_the_defaults(side, units):
    # 72 and 80 stays: before, no convergence after 30 passes for a factor drift that wandered
    # about its bound once the goals were met.
    fan = Fan(side, side, gap=2 * (L_DECK - sb.PX) / (side + 3))
    out, _ = adjust(fan, units, level_deck_goals, 5.0)
    assert out.iterations <= 8
    length = UNITS[units][0]
    lengths = np.array(fan.stay_lengths()) + np.array(out.factors) / length
    u = fan.solve(lengths)
    assert np.max(np.abs(u[[3 * (n - 1) + 1 for n in fan.anchor_nodes]])) <= 1e-7
    assert abs(fan.foot_moment(u)) <= 1e-6 * Q * sb.DX * sb.DX


def profile_goals(fan, length, force):
    """The deck within 1 cm of its level at every free node, the end bearing taking 1 MN and no
    moment at the pylon's foot: the goals of the 12-stay bridge's own tests."""
    return [("disp", n, 2, 0, -0.01 * length, 0.01 * length) for n in fan.deck_free] + [
        ("reaction", fan.end, 2, 0, 1e6 * force, 1e6 * force), ("bar_force", fan.pylon_bar, 0, 4, 0.0, 0.0)]


def own_goals(fan, lengths):
    """The own frame's free deck levels, end bearing reaction and pylon foot moment."""
    u = fan.solve(lengths)
    fc, _, _ = fan.cable_forces(u, lengths)
    reaction = (fan.k_frame @ u - fc - fan.loads())[3 * (fan.end - 1) + 1]
    return np.concatenate([u[[3 * (n - 1) + 1 for n in fan.deck_free]], [reaction, fan.foot_moment(u)]])


def meets_profile(fan, lengths):
    goals = own_goals(fan, lengths)
    assert np.max(np.abs(goals[:-2])) <= 0.01 + 1e-9
    assert goals[-2] == pytest.approx(1e6, rel=1e-8)
    assert abs(goals[-1]) <= 1e-6 * Q * sb.DX * sb.DX


# Passes allowed per fan (stays per side, cut): the L2 curvature of the finer cuts settles in
# 15 to 20.
PASSES = {(6, 2): 12, (6, 3): 24, (20, 2): 24}


@pytest.mark.parametrize("objective", ["l2", "l1", "linf"])
@pytest.mark.parametrize("units", ["N m", "N mm", "kN mm"])
@pytest.mark.parametrize("side, cut", PASSES, ids=["12 stays cut 2", "12 stays cut 3", "40 stays cut 2"])
def test_a_stayed_deck_cut_finer_converges_in_every_unit(side, cut, units, objective):
    # Before, in mm the drift was judged 13 times stricter than in m and refused met goals; under
    # l1 the linear programmes hopped between corners, 30 passes ending at a violation of 0.12
    # (12 stays cut twice) and 0.35 (three times); and with 40 stays under l2 the curvature
    # estimate froze once the steps fell below a millionth of a metre, the factors crawling to a
    # drift of 1e-8 in 30 passes.
    fan = Fan(side, side, cut=cut)
    out, _ = adjust(fan, units, profile_goals, INF, objective)
    assert out.iterations <= PASSES[side, cut]
    meets_profile(fan, np.array(fan.stay_lengths()) + np.array(out.factors) / UNITS[units][0])


@pytest.mark.parametrize("cut", [1, 2, 3])
def test_the_l1_adjustment_is_the_least_norm_of_its_own_linearisation(cut):
    # The dual bound of the own frame's linearisation at the answer, from the engine's
    # multipliers and own central differences, equals the answer's Σ|x|: no factor vector meeting
    # the linearised goals has a smaller norm.
    fan = Fan(6, 6, cut=cut)
    m, _ = fan.model()
    engine = m.solve_cable_static().results().bar_force_at(fan.pylon_bar, "my", 0.0)
    own = own_goals(fan, fan.stay_lengths())[-1]
    foot_sign = math.copysign(1.0, -engine * own)
    out, _ = adjust(fan, "N m", profile_goals, INF, "l1")
    x = np.array(out.factors)
    lengths = np.array(fan.stay_lengths()) + x
    goals = own_goals(fan, lengths)
    h = 1e-5
    jac = np.array([(own_goals(fan, lengths + h * e) - own_goals(fan, lengths - h * e)) / (2 * h)
                    for e in np.eye(len(x))]).T
    jac[-1] *= foot_sign
    nu = np.array(out.target_multipliers)
    for value, mu in zip(goals[:-2], nu[:-2]):
        if mu != 0.0:
            assert value == pytest.approx(math.copysign(0.01, mu), abs=1e-9)
    s = -nu @ jac
    assert np.max(np.abs(s)) <= 1.0 + 1e-6
    assert np.sum(np.abs(x)) - s @ x <= 1e-6 * np.sum(np.abs(x))
    assert out.objective == pytest.approx(np.sum(np.abs(x)), rel=1e-12)


@pytest.mark.parametrize("objective", ["l2", "l1", "linf"])
def test_a_deck_that_needs_a_hold_down_is_infeasible_under_every_objective(objective):
    # 120 stays and three spacings unstayed before the end bearing: a beam on rigid anchors needs
    # a hold-down at one anchor, which no stay within 10 m of its length gives. Before, under l2
    # a "KKT invariant violated (solver bug)".
    fan = Fan(60, 60)
    reactions = fan.anchor_reactions()
    stay = int(np.argmin(reactions))
    assert reactions[stay] < 0.0
    with pytest.raises(ValueError) as e:
        adjust(fan, "N m", level_deck_goals, 10.0, objective)
    text = str(e.value)
    assert text.startswith("reglage failed: infeasible constraint set; offending: target ")
    assert f"unknown {stay} upper bound on CableL0 {{ cable: {stay + 1} }}" in text


def own_foot_reaction(fan, lengths):
    """The own frame's moment reaction at the pylon's foot: the pylon's and the deck's end moments there."""
    u = fan.solve(lengths)
    fc, _, _ = fan.cable_forces(u, lengths)
    return (fan.k_frame @ u - fc - fan.loads())[3 * (fan.foot - 1) + 2]


# Stays per side, deck axis, units, objective.
ZERO_FOOT_CASES = [
    (6, "x", "N m", "l2"), (6, "y", "kN mm", "l1"), (6, "x", "MN m", "linf"),
    (8, "x", "N m", "l2"), (8, "y", "N m", "l1"), (8, "x", "kN mm", "linf"),
    (8, "y", "kN mm", "l2"), (8, "x", "MN m", "l1"),
    (24, "x", "N m", "l2"), (24, "y", "kN mm", "l1"), (24, "x", "kN mm", "linf"), (24, "y", "N m", "linf"),
]


@pytest.mark.parametrize("side, along, units, objective", ZERO_FOOT_CASES)
def test_a_goal_that_zeroes_the_one_moment_reaction_with_a_stay_hanging_by_its_weight_is_refused(
        side, along, units, objective):
    # The deck level at every anchor and no moment reaction at the pylon's foot, the structure's one
    # moment reaction. Before, every case ran to "no convergence after 30 outer passes (max scaled
    # violation 1.000e0, ...)": the goal was scaled by the largest moment reaction, itself. Then every
    # case was returned as met with the last main stay but one paid out by 878 to 895 m over a chord
    # of about 117 m (6 per side: 883.6 m, H = 6.17 kN, 364 kN holding the deck down on the own
    # frame): a loop hanging by its own weight, its weight the hold-down. That expectation encoded
    # the fault; the goal set is now refused naming the goals and that stay.
    fan = Fan(side, side)
    length, force = UNITS[units]
    m, cables = fan.model(length, force, along=along)
    goals = [("disp", n, 2, 0, 0.0, 0.0) for n in fan.anchor_nodes if n != 1] + [
        ("reaction", fan.foot, 4 if along == "x" else 3, 0, 0.0, 0.0)]
    assert abs(own_foot_reaction(fan, fan.stay_lengths())) >= 1e6
    with pytest.raises(ValueError) as e:
        m.solve_reglage([("cable_l0", c, 1.0, -INF, INF) for c in cables], goals, objective=objective)
    text = str(e.value)
    assert text.startswith("reglage failed: infeasible constraint set; offending: target 0 equality on Displacement")
    assert f"target {len(goals) - 1} equality on Reaction {{ node: {fan.foot}, " in text
    stay = 2 * side - 1
    l0, chord, hanging = hanging_stay(text, cables[stay - 1])
    l0, chord = l0 / length, chord / length
    own_chord = math.hypot(fan.anchors[stay - 1] - sb.PX, sb.PH)
    assert chord == pytest.approx(own_chord, rel=0.01)
    assert l0 - own_chord == pytest.approx(885.0, abs=10.0)
    assert "and holds the node down with -" in hanging


def test_a_reglage_out_of_passes_carries_its_trace():
    fan = Fan(6, 6)
    m, cables = fan.model()
    with pytest.raises(ValueError) as e:
        m.solve_reglage([("cable_l0", c, 1.0, -INF, INF) for c in cables], level_deck_goals(fan, 1.0, 1.0),
                        max_outer=2)
    text = str(e.value)
    assert text.startswith("reglage failed: reglage: no convergence after 2 outer passes (max scaled violation ")
    assert text.endswith("; trace attached)")
    trace = e.value.violation_trace
    assert len(trace) == 2 and all(isinstance(v, float) for v in trace)
    mantissa, exponent = f"{trace[-1]:.3e}".split("e")
    assert f"max scaled violation {mantissa}e{int(exponent)}," in text



FLAT = (12.5, 37.5, 62.5, 100.0, 125.0, 150.0)


def flat_and_plumb(fan):
    """The deck at its level at six points and the pylon's top plumb: (node, dof) of each goal."""
    return [(fan.node_at(x), 2) for x in FLAT] + [(fan.top, 0)]


def own_flat_and_plumb(fan, lengths):
    u = fan.solve(lengths)
    return np.array([u[3 * (n - 1) + (1 if dof == 2 else 0)] for n, dof in flat_and_plumb(fan)])


@pytest.mark.parametrize("objective", ["l2", "l1", "linf"])
@pytest.mark.parametrize("drawing", ["N m", "N mm", "MN m", "reversed"])
@pytest.mark.parametrize("cut", [2, 3])
def test_a_fine_deck_flat_at_six_points_under_a_plumb_pylon_converges(cut, drawing, objective):
    # The 12-stay bridge cut finer, each stay weighted. Before, under l2 with the deck cut three
    # times, in N m and reversed: "no convergence after 30 outer passes (max scaled violation
    # 9.681e-13, factor drift 8.227e-10)", the goals met and the factors the goals leave free
    # wandering with the re-analysis' own rounding; the other cases took up to 23 passes.
    fan = Fan(6, 6, cut=cut)
    length, force = UNITS["N m" if drawing == "reversed" else drawing]
    m, cables = fan.model(length, force, reverse=drawing == "reversed")
    weights = [1.0 + 0.25 * k for k in range(len(cables))]
    goals = [("disp", n, dof, 0, 0.0, 0.0) for n, dof in flat_and_plumb(fan)]
    out = m.solve_reglage([("cable_l0", c, w, -INF, INF) for c, w in zip(cables, weights)], goals,
                          objective=objective)
    assert out.iterations <= 8
    x = np.array(out.factors) / length
    lengths = np.array(fan.stay_lengths()) + x
    assert np.max(np.abs(own_flat_and_plumb(fan, lengths))) <= 1e-7
    if objective == "l2":
        # Stationarity on the own frame: 2 W² x lies in the span of the goals' own
        # central-difference sensitivities.
        h = 1e-5
        jac = np.array([(own_flat_and_plumb(fan, lengths + h * e) - own_flat_and_plumb(fan, lengths - h * e)) / (2 * h)
                        for e in np.eye(len(x))]).T
        g = 2.0 * np.array(weights) ** 2 * x
        nu = np.linalg.lstsq(jac.T, -g, rcond=None)[0]
        assert np.max(np.abs(g + jac.T @ nu)) <= 1e-5 * np.max(np.abs(g))
