"""Stay adjustment (reglage) on a 12-stay cable-stayed bridge against an own plane frame with
Irvine catenaries solved by Newton: the same answer in any units, convergence to a point that
meets the first-order conditions (checked here with central-difference sensitivities), tangents
of the adjusted state linearised where that state is, readable refusals."""

import math

import numpy as np
import pytest

import kestrane
import stayed_bridge as sb

INF = math.inf
BAND = 0.01
FOOT_MOMENT = ("bar_force", sb.PYLON_BAR, 0, 4, 0.0, 0.0)
END_REACTION = ("reaction", sb.END, 2, 0, 1e6, 1e6)
PROFILE = [("disp", n, 2, 0, -BAND, BAND) for n in sb.DECK_FREE]
# Own observable positions: the deck profile, then the end reaction, then the foot moment.
OWN_REACTION, OWN_FOOT = len(sb.DECK_FREE), len(sb.DECK_FREE) + 1


@pytest.fixture(scope="module")
def foot_sign():
    """+1 or -1: the engine's origin end moment of the pylon over the own frame's."""
    m, _ = sb.bridge()
    engine = -m.solve_cable_static().results().bar_force_at(sb.PYLON_BAR, "my", 0.0)
    own = sb.observables_at(np.zeros(len(sb.ANCHORS)))[OWN_FOOT]
    assert abs(abs(engine) - abs(own)) <= 1e-8 * abs(own)
    return math.copysign(1.0, engine * own)


def own_zero_foot_moment(stay):
    """The length change of one stay that zeroes the own foot moment, by Newton."""
    x = 0.0
    for _ in range(20):
        e = np.zeros(len(sb.ANCHORS))
        e[stay] = 1.0
        g = sb.observables_at(x * e)[OWN_FOOT]
        slope = (sb.observables_at((x + 1e-5) * e)[OWN_FOOT] - sb.observables_at((x - 1e-5) * e)[OWN_FOOT]) / 2e-5
        x -= g / slope
        if abs(g) <= 1e-9 * sb.P * sb.DX:
            return x
    raise RuntimeError("own foot-moment Newton did not converge")


@pytest.mark.parametrize("length, force", [(1.0, 1.0), (1e3, 1e-3), (1.0, 1e-6)], ids=["N m", "kN mm", "MN m"])
def test_a_zero_foot_moment_converges_in_every_unit(length, force):
    m, cables = sb.bridge(length, force)
    out = m.solve_reglage([("cable_l0", cables[3], 1.0, -INF, INF)], [FOOT_MOMENT])
    assert out.iterations <= 8
    assert out.factors[0] / length == pytest.approx(own_zero_foot_moment(3), rel=1e-7)


@pytest.fixture(scope="module")
def si_at_fraction():
    """The two-stay zero foot moment of `two_stays_at` in N and m, per (objective, fraction)."""
    return {}


def two_stays_at(objective, fraction, length, force):
    """Stays 3 and 8 of the bridge under `fraction` of its loads and the stays' weight, adjusted
    to a zero pylon foot moment; the factors in metres and the reglage result."""
    m, cables = sb.bridge(length, force, fraction=fraction)
    out = m.solve_reglage([("cable_l0", cables[3], 1.0, -INF, INF), ("cable_l0", cables[8], 1.0, -INF, INF)],
                          [FOOT_MOMENT], objective)
    return [f / length for f in out.factors], out


@pytest.mark.parametrize("fraction", [1e-6, 1e-9])
@pytest.mark.parametrize("objective", ["l1", "l2", "linf"])
@pytest.mark.parametrize("length, force", [(1e3, 1e-3), (1.0, 1e-6)], ids=["kN mm", "MN m"])
def test_a_tiny_load_is_adjusted_alike_in_every_unit(objective, fraction, length, force, si_at_fraction):
    # The stays' chords are rounded to their length, 1e-14 of 100 m, while the load's own
    # displacements shrink with it: at 1e-9 the goal is resolved to about 1e-6 of the foot moment's
    # scale, and each goal is met to what that rounding leaves.
    key = (objective, fraction)
    if key not in si_at_fraction:
        si_at_fraction[key] = two_stays_at(objective, fraction, 1.0, 1.0)[0]
    factors, out = two_stays_at(objective, fraction, length, force)
    assert out.max_violation <= 1e-9
    assert factors == pytest.approx(si_at_fraction[key], rel=1e-5)


def kkt_residuals(objective, factors, multipliers, targets, foot_sign):
    """The first-order conditions at the engine's answer, on the own frame: feasibility of every
    goal, and the stationarity of the norm under the engine's multipliers with the own
    central-difference sensitivities. Returns (stationarity residual relative to its terms)."""
    x = np.asarray(factors)
    y = sb.observables_at(x)
    jac = sb.sensitivities(x)
    own_rows = {("disp", n): i for i, n in enumerate(sb.DECK_FREE)}
    rows, nu = [], []
    for t, mu in zip(targets, multipliers):
        kind, a, _, _, lo, hi = t
        if kind == "disp":
            i, value, sign = own_rows[(kind, a)], y[own_rows[(kind, a)]], 1.0
        elif kind == "reaction":
            i, value, sign = OWN_REACTION, y[OWN_REACTION], 1.0
        else:
            i, value, sign = OWN_FOOT, foot_sign * y[OWN_FOOT], foot_sign
        if lo == hi:
            scale = 1.0 if kind == "bar_force" else abs(lo)
            assert abs(value - lo) <= 1e-7 * max(scale, 1.0) + (1.0 if kind == "bar_force" else 0.0)
        else:
            assert lo - 1e-9 <= value <= hi + 1e-9
            if mu > 0:
                assert value == pytest.approx(hi, abs=1e-9)
            elif mu < 0:
                assert value == pytest.approx(lo, abs=1e-9)
        rows.append(sign * jac[i])
        nu.append(mu)
    g = -np.asarray(nu) @ np.asarray(rows)
    terms = np.abs(np.asarray(nu)) @ np.abs(np.asarray(rows))
    if objective == "l2":
        return np.max(np.abs(g - 2.0 * x) / (terms + 2.0 * np.abs(x)))
    if objective == "l1":
        big = np.abs(x) > 1e-9 * np.max(np.abs(x))
        assert np.all(np.abs(g[~big]) <= 1.0 + 1e-6)
        return np.max(np.abs(g[big] - np.sign(x[big])) / (terms[big] + 1.0))
    top = np.max(np.abs(x))
    below = np.abs(x) < top * (1 - 1e-7)
    assert np.all(g[~below] * np.sign(x[~below]) >= -1e-6)
    assert np.sum(np.abs(g)) == pytest.approx(1.0, rel=1e-5)
    return np.max(np.abs(g[below]) / (terms[below] + 1.0)) if below.any() else 0.0


@pytest.mark.parametrize(
    "objective, goals",
    [
        # Old loop: 57 passes; 400 passes unconverged with the foot moment (both units issues and
        # a crawl); the L-inf variant cycled with a violation of 1e7.
        ("l2", [END_REACTION]),
        ("l2", [FOOT_MOMENT]),
        ("l2", [END_REACTION, FOOT_MOMENT]),
        ("l1", [END_REACTION, FOOT_MOMENT]),
        ("linf", [END_REACTION, FOOT_MOMENT]),
    ],
    ids=["l2 reaction", "l2 foot", "l2 both", "l1 both", "linf both"],
)
def test_all_stays_meet_the_profile_at_a_first_order_optimum(objective, goals, foot_sign):
    m, cables = sb.bridge()
    targets = PROFILE + goals
    out = m.solve_reglage([("cable_l0", c, 1.0, -INF, INF) for c in cables], targets, objective=objective)
    assert out.iterations <= 30
    assert kkt_residuals(objective, out.factors, out.target_multipliers, targets, foot_sign) <= 1e-5


def own_displacement_response(u, lengths, loaded, observed):
    """uz of `observed` under a unit downward... unit +Z force at each of `loaded`, on the own tangent."""
    kt = sb.tangent(u, lengths)
    free = {d: k for k, d in enumerate(sb.FREE)}
    out = []
    for node in loaded:
        f = np.zeros(len(sb.FREE))
        f[free[3 * (node - 1) + 1]] = 1.0
        du = np.linalg.solve(kt, f)
        out.append(du[free[3 * (observed - 1) + 1]])
    return np.array(out)


def reglage_state():
    m, cables = sb.bridge()
    out = m.solve_reglage([("cable_l0", c, 1.0, -INF, INF) for c in cables], PROFILE + [END_REACTION])
    return out.state(), np.array(sb.stay_lengths()) + np.array(out.factors)


def shortened_state():
    lengths = np.array(sb.stay_lengths(0.05))
    m, _ = sb.bridge(lengths=list(lengths))
    return m.solve_cable_static(), lengths


@pytest.mark.parametrize("state_of", [reglage_state, shortened_state], ids=["after a reglage", "stays 0.05 m shorter"])
def test_a_cable_tangent_is_linearised_at_the_lengths_of_its_state(state_of):
    # Before, both were linearised at the model's lengths: a residual of 2.4 MN, influence lines
    # and increments off by about 1 %.
    state, lengths = state_of()
    m, _ = sb.bridge()
    tangent = m.tangent_of_cable_state(state)
    u = sb.solve(lengths)
    observed = 10
    line = m.cable_influence_about(tangent, observed, 2, sb.DECK_FREE, 2)
    own = own_displacement_response(u, lengths, sb.DECK_FREE, observed)
    assert np.max(np.abs(np.array(line.values) - own)) <= 1e-7 * np.max(np.abs(own))
    m.load_case("live").nodal_force(observed, fz=-1e6)
    increment = np.array(m.linearized_increment_about(tangent, 1))
    own_increment = -1e6 * own
    assert increment[[6 * (n - 1) + 2 for n in sb.DECK_FREE]] == pytest.approx(own_increment, rel=1e-7,
                                                                                  abs=1e-7 * np.max(np.abs(own_increment)))


def test_a_state_of_another_structure_is_refused_naming_its_residual():
    stiffer, _ = sb.bridge(ea=1.1 * sb.EA)
    m, _ = sb.bridge()
    with pytest.raises(ValueError) as e:
        m.tangent_of_cable_state(stiffer.solve_cable_static())
    text = str(e.value)
    assert text.startswith("cable tangent failed: assembly error: unsupported: of_cable_state: the state is not in "
                           "equilibrium for this model")
    assert "leave a residual force of " in text and f"on node {sb.TOP} dof " in text


@pytest.mark.parametrize("objective", ["l1", "l2", "linf"])
def test_an_unreachable_goal_names_the_bound_that_keeps_it_out_of_reach(objective):
    # One stay may move 0.1 m where the zero foot moment needs -0.43 m; before, only the goal
    # was named.
    m, cables = sb.bridge()
    with pytest.raises(ValueError) as e:
        m.solve_reglage([("cable_l0", cables[3], 1.0, -0.1, 0.1)], [FOOT_MOMENT], objective=objective)
    assert str(e.value) == (
        "reglage failed: infeasible constraint set; offending: target 0 equality on BarForce { bar: "
        f"{sb.PYLON_BAR}, end: Origin, comp: 4 }}, unknown 0 lower bound on CableL0 {{ cable: {cables[3]} }}")


def test_a_cable_tension_goal_is_the_horizontal_tension():
    doc = kestrane.Model.solve_reglage.__doc__
    assert "horizontal tension H" in doc and "chord tension" in doc
    m, cables = sb.bridge()
    out = m.solve_reglage([("cable_l0", cables[10], 1.0, 0.0, 0.0)], [("cable_tension", cables[10], 0, 0, 0.0, INF)])
    lengths = sb.stay_lengths()
    _, _, hs = sb.cable_forces(sb.solve(lengths), lengths)
    assert out.observables[0] == pytest.approx(hs[10], rel=1e-9)
    row = m.solve_cable_static().cable_forces()[10]
    assert row[3] == pytest.approx(hs[10], rel=1e-9) and row[4] > 1.5 * row[3]


@pytest.mark.parametrize(
    "target, text",
    [
        (("disp", 2, 6, 0, 0.0, 0.0), "target 0: displacement dof must be 0..5"),
        (("reaction", 1, 6, 0, 0.0, 0.0), "target 0: reaction dof must be 0..5"),
        (("bar_force", 1, 0, 6, 0.0, 0.0), "target 0: bar force component must be 0..5"),
    ],
)
def test_range_texts_name_the_last_allowed_index(target, text):
    m, cables = sb.bridge()
    with pytest.raises(ValueError) as e:
        m.solve_reglage([("cable_l0", cables[0], 1.0, -INF, INF)], [target])
    assert str(e.value) == "reglage failed: " + text


def stays_or_pulls(path, length, force):
    """The bridge with its twelve stay lengths as the unknowns ("cables"), or without its stays and
    with a unit upward pull at each stay's anchor as a template case ("pulls")."""
    m, cables = sb.bridge(length, force, stays=path == "cables")
    if path == "cables":
        return m, [("cable_l0", c, 1.0, -INF, INF) for c in cables]
    unknowns = []
    for x in sb.ANCHORS:
        case = m.load_case(f"pull {x}")
        case.nodal_force(sb.XS.index(x) + 1, fz=1e6 * force)
        unknowns.append(("case", case.id, 1.0, -INF, INF))
    return m, unknowns


@pytest.mark.parametrize("objective", ["l1", "l2", "linf"])
@pytest.mark.parametrize("length, force", [(1.0, 1.0), (1e3, 1e-3)], ids=["N m", "kN mm"])
@pytest.mark.parametrize("path", ["cables", "pulls"])
@pytest.mark.parametrize(
    "second, text",
    [
        (0.01, "equality targets [0, 1] contradict each other (dependent rows, inconsistent values)"),
        (0.05, "equality targets [0, 1] contradict each other (dependent rows, inconsistent values)"),
        (0.0, "equality targets [0, 1] are linearly dependent (redundant): drop one or replace with ranges"),
    ],
    ids=["0 and 10 mm", "0 and 50 mm", "0 twice"],
)
def test_two_equalities_on_one_dof_are_named_alike_with_and_without_cables(second, text, path, length, force,
                                                                         objective):
    # Before, on the cables: "infeasible constraint set; offending: target 0 equality on Displacement
    # { node: 5, dof: 2 }, target 1 equality on ...", the reading of what the cables could meet.
    m, unknowns = stays_or_pulls(path, length, force)
    goals = [("disp", 5, 2, 0, v * length, v * length) for v in (0.0, second)]
    with pytest.raises(ValueError) as e:
        m.solve_reglage(unknowns, goals, objective=objective)
    assert str(e.value) == "reglage failed: " + text
