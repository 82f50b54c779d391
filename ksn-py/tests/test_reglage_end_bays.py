"""Stay adjustment (reglage) of twelve stays from x = 20 m to 180 m with unstayed end bays: the
deck flat at six points under a plumb pylon, with two more flat points in or near the end bays,
under every objective. On stays balanced about a mid-span pylon every set is met (the own plane
frame with Irvine's catenaries re-solved at the answer), also on a pylon that stands clear of
the deck, where the l∞ norm leaves a face of answers and the least-l2 one of them is taken; on a
pylon at 75 m with steep back stays
no set of pulling stays meets them (own frame, stays replaced by pulls, by non-negative least
squares), and the reglage names the goals and the stays that would have to push or hang by their
own weight, never the optimiser's inner workings."""

import math

import numpy as np
import pytest

from stayed_fan import EndBays, Floating, Unbalanced, hanging_stay

INF = math.inf
EXTRA = [((10.0, 190.0), 1), ((10.0, 190.0), 2), ((5.0, 195.0), 2), ((25.0, 175.0), 2), ((), 1)]
IDS = ["10 190 cut 1", "10 190 cut 2", "5 195 cut 2", "25 175 cut 2", "none"]


def goal_dofs(fan, profile, extra):
    """Full-layout own DOFs of the goals: uz at each flat point, then ux of the pylon's top."""
    return [3 * (fan.node_at(x) - 1) + 1 for x in profile + extra] + [3 * (fan.top - 1)]


def adjust(fan, profile, extra, objective):
    m, cables = fan.model()
    goals = [("disp", fan.node_at(x), 2, 0, 0.0, 0.0) for x in profile + extra] + [("disp", fan.top, 0, 0, 0.0, 0.0)]
    return m.solve_reglage([("cable_l0", c, 1.0, -INF, INF) for c in cables], goals, objective=objective)


@pytest.mark.parametrize("objective", ["l2", "l1", "linf"])
@pytest.mark.parametrize("extra, cut", EXTRA, ids=IDS)
def test_flat_points_in_the_end_bays_are_met_under_every_objective(extra, cut, objective):
    profile = (30.0, 50.0, 70.0, 130.0, 150.0, 170.0)
    fan = EndBays(cut)
    assert fan.pulling_residual(goal_dofs(fan, profile, extra)) <= 1e-12
    out = adjust(fan, profile, extra, objective)
    assert out.iterations <= 10
    lengths = np.array(fan.stay_lengths()) + np.array(out.factors)
    u = fan.solve(lengths)
    assert np.max(np.abs(u[goal_dofs(fan, profile, extra)])) <= 1e-7
    _, _, ends = fan.cable_forces(u, lengths)
    assert min(h for h, _ in ends) > 1e5


def stay_labels(text):
    return [int(part.split()[1]) for part in text.split(", ") if part.endswith("in tension (a stay cannot push)")]


@pytest.mark.parametrize("objective", ["l2", "l1", "linf"])
@pytest.mark.parametrize("extra, cut", EXTRA, ids=IDS)
def test_flat_points_that_need_a_stay_to_push_are_refused_naming_the_stays(extra, cut, objective):
    # Before: "optimizer: singular KKT system in QP working-set KKT system", "KKT invariant violated
    # at the candidate solution ... (solver bug — hard error by construction)" or "no convergence
    # after 30 outer passes (max scaled violation 1.000e0 ...)" with nothing said of why.
    profile = (30.0, 50.0, 70.0, 105.0, 135.0, 165.0)
    fan = Unbalanced(cut)
    assert fan.pulling_residual(goal_dofs(fan, profile, extra)) >= 0.01
    with pytest.raises(ValueError) as e:
        adjust(fan, profile, extra, objective)
    text = str(e.value)
    for inner in ("optimizer", "KKT", "solver bug", "singular"):
        assert inner not in text
    assert ("infeasible constraint set; offending: target 0 equality on Displacement" in text
            or "from the last state the goals cannot be met without a cable pushing, offending: target 0 " in text)
    stays = stay_labels(text.removesuffix("; trace attached)"))
    assert stays and all(1 <= s <= 12 for s in stays)


@pytest.mark.parametrize("objective", ["l2", "l1", "linf"])
@pytest.mark.parametrize("weighted", [False, True], ids=["weightless", "weighted"])
def test_a_square_goal_set_that_no_pulling_stays_meet_is_infeasible(weighted, objective):
    # Eleven anchors flat and the pylon plumb on twelve stays. Weightless, before: "cable equilibrium
    # solve failed: ... model error: cable element 2: weightless (w = 0) and slack ... a cable cannot
    # push", the trial step's failure instead of the goal set's. With their weight, before: returned
    # as met with stay 2 paid out by 30.61 km (H = 1.52 kN) and stay 4 by 857 m (H = 1.30 kN), loops
    # hanging by their own weight, which held the deck down.
    fan = Unbalanced(1)
    if not weighted:
        fan.w = [0.0] * len(fan.w)
    profile = tuple(fan.anchors[1:])
    assert fan.pulling_residual(goal_dofs(fan, profile, ())) >= 0.01
    with pytest.raises(ValueError) as e:
        adjust(fan, profile, (), objective)
    text = str(e.value)
    assert text.startswith("reglage failed: infeasible constraint set; offending: target 0 equality on Displacement")
    assert "model error" not in text
    if not weighted:
        assert stay_labels(text)
        return
    assert "target 11 equality on Displacement" in text
    l0, chord, hanging = hanging_stay(text, 2)
    assert l0 >= 100.0 * chord
    assert "and holds the node down with -" in hanging


FLOAT_PROFILE, FLOAT_EXTRA = (30.0, 50.0, 70.0, 130.0, 150.0, 170.0), (25.0, 175.0)
# The third stay let out by at least 0.3 m: the l∞ norm is then that bound's, and the other stays
# are left a face of equal-norm answers.
LET_OUT = {None: [], "stay 3 let out": [(2, 0.3)]}


def adjust_floating(fan, objective, bounds=(), length=1.0, force=1.0, reverse=False):
    """The deck clear of its pylon: flat at the six points, the pylon's head plumb, then flat at
    25 and 175 m, each stay's length change at least `bounds` {stay: metres}, the deck drawn
    reversed and the stays listed from the last when `reverse`; returns the factors in metres, in
    the stays' order, and the result."""
    m, cables = fan.model(length, force, reverse=reverse)
    lower = dict(bounds)
    unknowns = [("cable_l0", c, 1.0, lower[k] * length if k in lower else -INF, INF) for k, c in enumerate(cables)]
    if reverse:
        unknowns.reverse()
    flat = [("disp", fan.node_at(x), 2, 0, 0.0, 0.0) for x in FLOAT_PROFILE]
    plumb = [("disp", fan.top, 0, 0, 0.0, 0.0)]
    extra = [("disp", fan.node_at(x), 2, 0, 0.0, 0.0) for x in FLOAT_EXTRA]
    out = m.solve_reglage(unknowns, flat + plumb + extra, objective=objective)
    factors = np.array(out.factors) / length
    return (factors[::-1] if reverse else factors), out


@pytest.fixture(scope="module")
def floating():
    fan = Floating(2)
    assert fan.pulling_residual(goal_dofs(fan, FLOAT_PROFILE, FLOAT_EXTRA)) <= 1e-12
    return fan


@pytest.mark.parametrize("objective", ["l2", "l1", "linf"])
@pytest.mark.parametrize("length, force, reverse", [(1.0, 1.0, False), (1e3, 1e-3, False), (1.0, 1.0, True)],
                         ids=["N m", "kN mm", "reversed"])
@pytest.mark.parametrize("let_out", list(LET_OUT), ids=["free", "stay 3 let out"])
def test_a_deck_clear_of_its_pylon_is_met_under_every_objective(floating, let_out, length, force, reverse,
                                                                objective):
    # Before, with stay 3 let out, under linf: "reglage: no convergence after 30 outer passes (max
    # scaled violation 2.298e-1, factor drift 3.210e-1; trace attached)", the factors hopping
    # between two answers of equal norm pass after pass.
    x, out = adjust_floating(floating, objective, LET_OUT[let_out], length, force, reverse)
    assert out.iterations <= 25
    assert all(x[k] >= low - 1e-12 for k, low in LET_OUT[let_out])
    lengths = np.array(floating.stay_lengths()) + x
    u = floating.solve(lengths)
    assert np.max(np.abs(u[goal_dofs(floating, FLOAT_PROFILE, FLOAT_EXTRA)])) <= 1e-7
    _, _, ends = floating.cable_forces(u, lengths)
    assert min(h for h, _ in ends) > 5e4


@pytest.mark.parametrize("let_out", list(LET_OUT), ids=["free", "stay 3 let out"])
def test_the_linf_answer_is_no_longer_than_the_l2_one_and_repeats(floating, let_out):
    l2, _ = adjust_floating(floating, "l2", LET_OUT[let_out])
    linf, out = adjust_floating(floating, "linf", LET_OUT[let_out])
    assert np.max(np.abs(linf)) <= np.max(np.abs(l2))
    assert out.objective == pytest.approx(np.max(np.abs(linf)), rel=1e-12)
    again, _ = adjust_floating(floating, "linf", LET_OUT[let_out])
    assert np.array_equal(again, linf)
    reversed_, _ = adjust_floating(floating, "linf", LET_OUT[let_out], reverse=True)
    assert np.max(np.abs(reversed_ - linf)) <= 1e-9 * np.max(np.abs(linf))
