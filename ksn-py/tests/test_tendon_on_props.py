"""A span cast on falsework and stressed on it: a 40 m girder on its abutment, its pier and three
compression-only props, its tendon one parabola stressed bar by bar at one date. The props are
judged on what the whole tendon leaves, against the three-moment equation; a tendon whose bars
are stressed on two dates is judged after each date's part, against an own beam solve."""

import numpy as np
import pytest

import kestrane
from drawing_units import Units

L, BAY = 40.0, 10.0  # span, prop spacing (m)
E, I, A = 35e9, 6.0, 7.0
Q = 1.5e5  # dead load, N/m
E_PIER, SAG = 0.3, 1.0  # tendon above the centroid at the pier; its sag below the chord (m)
T0 = 28.0


def ecc(x):
    """The tendon's height above the centroid at x (m)."""
    return E_PIER * x / L - 4 * SAG * x * (L - x) / L**2


def slope(x):
    return E_PIER / L - 4 * SAG * (L - 2 * x) / L**2


DRAWINGS = {"m N": (Units(1.0, 1.0), False), "m N reversed": (Units(1.0, 1.0), True),
            "mm kN": (Units(1e-3, 1e3), False), "mm kN reversed": (Units(1e-3, 1e3), True)}


def span(units, reversed_, bars):
    """The span in the vertical plane (Y up) with `bars` bars, pinned at the abutment (x = 0),
    on a roller at the pier, a prop (dy, pressing only) under every bay point. Returns the model,
    its nodes, its bars and the propped nodes."""
    u = units
    m = kestrane.Model("plane")
    xs = [L * i / bars for i in range(bars + 1)]
    nodes = [m.add_node(u.length(x), 0.0, 0.0) for x in xs]
    m.add_section(sx=A / u.m**2, ix=2 * I / u.m**4, iy=I / u.m**4, iz=I / u.m**4)
    m.add_material(E * u.m**2 / u.n)
    ids = [m.add_bar(b, a, 1, 1) if reversed_ else m.add_bar(a, b, 1, 1) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    props = [n for n, x in zip(nodes[1:-1], xs[1:-1]) if (x / BAY).is_integer()]
    for n in props:
        m.unilateral_support(n, "dy")
    return m, nodes, ids, props


def tendon(units, reversed_, bars, k, force):
    """Bar k's piece of the parabola: its eccentricity along the bar's local y, which points down
    on a bar drawn from the pier towards the abutment."""
    x0, x1 = L * k / bars, L * (k + 1) / bars
    e = [ecc(x0), ecc((x0 + x1) / 2), ecc(x1)]
    if reversed_:
        e = [-v for v in reversed(e)]
    return kestrane.Tendon(k + 1, *(units.length(v) for v in e), units.force(force))


def stressed(drawing, bars, force, date_after=None, split="date"):
    """Cast with its dead load and stressed at T0, all bars at once, or the bars from
    `date_after` on after a Date a week later (`split` "date"), or after an Etat or a Sauver of
    the state between. The state once the tendon is whole (the last Etat), or the refusal's
    text."""
    u, reversed_ = DRAWINGS[drawing]
    m, nodes, ids, props = span(u, reversed_, bars)
    tl = kestrane.Timeline()
    tl.activate(bars=ids, supports=[nodes[0], nodes[-1], *props])
    dead = kestrane.PhaseLoads()
    for b in ids:
        dead.bar_uniform(b, wy=-u.force(Q) * u.m)
    tl.charg(dead)
    for k in range(bars):
        if k == date_after:
            {"date": lambda: tl.date(T0 + 7.0), "etat": lambda: tl.etat("part"),
             "sauver": lambda: tl.sauver("part")}[split]()
        tl.prestress(tendon(u, reversed_, bars, k, force))
    tl.etat("stressed")
    try:
        return m.solve_phasage(kestrane.Concrete("ec2", 40.0), T0, tl).results(), props
    except ValueError as e:
        return str(e).removeprefix("phasage failed: "), props


def three_moment(force):
    """The props' reactions once the tendon is whole: four bays under the dead load less the
    tendon's uplift 8Pf/L², the anchor's couple P·e at the pier (its other anchor loads go
    straight into the end supports)."""
    p = Q - 8 * force * SAG / L**2
    rhs = np.full(3, -p * BAY**2 / 2)
    rhs[2] -= force * E_PIER
    m = np.linalg.solve(np.array([[4.0, 1.0, 0.0], [1.0, 4.0, 1.0], [0.0, 1.0, 4.0]]), rhs)
    ms = [0.0, *m, force * E_PIER]
    return [p * BAY + (ms[i - 1] - 2 * ms[i] + ms[i + 1]) / BAY for i in (1, 2, 3)]


def beam_solve(bars, force, stressed_bars):
    """An own solve of the span (Hermite beam elements, one per bar, supports rigid) under the
    dead load and the pieces of tendon on `stressed_bars`, each with its anchor loads: the props'
    reactions."""
    xs = [L * i / bars for i in range(bars + 1)]
    n = len(xs)
    k = np.zeros((2 * n, 2 * n))
    f = np.zeros(2 * n)
    for e in range(bars):
        h = xs[e + 1] - xs[e]
        ke = E * I / h**3 * np.array([[12, 6 * h, -12, 6 * h], [6 * h, 4 * h * h, -6 * h, 2 * h * h],
                                      [-12, -6 * h, 12, -6 * h], [6 * h, 2 * h * h, -6 * h, 4 * h * h]])
        dofs = [2 * e, 2 * e + 1, 2 * e + 2, 2 * e + 3]
        k[np.ix_(dofs, dofs)] += ke
        w = -Q + (8 * force * SAG / L**2 if e in stressed_bars else 0.0)
        f[dofs] += w * np.array([h / 2, h * h / 12, h / 2, -h * h / 12])
        if e in stressed_bars:
            f[2 * e] += force * slope(xs[e])
            f[2 * e + 1] -= force * ecc(xs[e])
            f[2 * e + 2] -= force * slope(xs[e + 1])
            f[2 * e + 3] += force * ecc(xs[e + 1])
    props = [i for i in range(1, bars) if (xs[i] / BAY).is_integer()]
    held = [0, *props, bars]
    free = [d for d in range(2 * n) if d not in {2 * i for i in held}]
    u = np.zeros(2 * n)
    u[free] = np.linalg.solve(k[np.ix_(free, free)], f[free])
    r = k @ u - f
    return [r[2 * i] for i in props]


def lift_off_force():
    """The tendon force at which the first prop lifts once the tendon is whole (reactions are
    linear in the force), and that prop's index."""
    r0, r1 = np.array(three_moment(0.0)), np.array(three_moment(1.0))
    forces = [a / (a - b) if b < a else np.inf for a, b in zip(r0, r1)]
    i = int(np.argmin(forces))
    return forces[i], i


def quoted_reaction(message, where, node):
    head = (f"model error: unsupported feature: {where}: the compression-only support at node {node} would "
            "lift off: its dy reaction is ")
    assert isinstance(message, str) and message.startswith(head), message
    return float(message[len(head):].split(",", 1)[0])


def test_the_references_agree_and_show_a_pull_only_between_the_bars():
    for force in (8e6, 15e6):
        assert beam_solve(8, force, range(8)) == pytest.approx(three_moment(force), rel=1e-9)
        assert beam_solve(4, force, range(4)) == pytest.approx(three_moment(force), rel=1e-9)
    # 15 MN: whole, every prop presses (905.4, 503.6, 1580.4 kN); three bars in, the first pulls.
    assert three_moment(15e6) == pytest.approx([905.357e3, 503.571e3, 1580.357e3], rel=1e-5)
    assert min(beam_solve(8, 15e6, range(3))) < -0.7e6
    assert min(min(beam_solve(8, 8e6, range(k))) for k in range(9)) > 0.3e6
    assert 15e6 < lift_off_force()[0] < 25e6


@pytest.mark.parametrize("drawing", DRAWINGS)
@pytest.mark.parametrize("bars", [4, 8])
@pytest.mark.parametrize("force", [8e6, 15e6])
def test_a_tendon_stressed_at_one_date_is_judged_once_whole(drawing, bars, force):
    u, _ = DRAWINGS[drawing]
    r, props = stressed(drawing, bars, force)
    assert not isinstance(r, str), r
    want = three_moment(force)
    for node, reaction in zip(props, want):
        assert r.reaction(node, "dy", 0) == pytest.approx(u.force(reaction), rel=1e-9)


@pytest.mark.parametrize("drawing", DRAWINGS)
@pytest.mark.parametrize("bars", [4, 8])
@pytest.mark.parametrize("share", [0.99, 1.01])
def test_a_prop_the_whole_tendon_lifts_is_refused_just_above_its_lift_off(drawing, bars, share):
    u, _ = DRAWINGS[drawing]
    lift, first = lift_off_force()
    force = share * lift
    r, props = stressed(drawing, bars, force)
    want = three_moment(force)
    scale = u.force(Q * L)
    if share < 1.0:
        assert not isinstance(r, str), r
        for node, reaction in zip(props, want):
            assert r.reaction(node, "dy", 0) == pytest.approx(u.force(reaction), abs=1e-9 * scale)
        assert r.reaction(props[first], "dy", 0) > 0.0
    else:
        where = f"phasage events 0 to {bars + 1} (Activate to Prestress) at date 28"
        quoted = quoted_reaction(r, where, props[first])
        assert quoted == pytest.approx(u.force(want[first]), abs=1e-9 * scale)
        assert quoted < 0.0


@pytest.mark.parametrize("drawing", DRAWINGS)
@pytest.mark.parametrize("force", [8e6, 15e6])
@pytest.mark.parametrize("split", ["date", "etat", "sauver"])
def test_a_tendon_stressed_on_two_dates_is_judged_after_each_part(drawing, force, split):
    """Three bars of eight stressed, then the rest a week later, or the state between recorded:
    at 15 MN the first prop pulls in between and the run is refused there; at 8 MN it never
    does."""
    u, _ = DRAWINGS[drawing]
    r, props = stressed(drawing, 8, force, date_after=3, split=split)
    between = beam_solve(8, force, range(3))
    if force < 1e7:
        assert min(between) > 0.0
        assert not isinstance(r, str), r
    else:
        first = int(np.argmin(between))
        quoted = quoted_reaction(r, "phasage events 0 to 4 (Activate to Prestress) at date 28", props[first])
        assert quoted == pytest.approx(u.force(between[first]), abs=1e-9 * u.force(Q * L))
