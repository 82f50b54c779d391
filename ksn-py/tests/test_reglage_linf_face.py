"""Under the l∞ norm the adjusted factors are, of every answer of least norm, the least-l2 one:
checked on the linear path against an own least-distance solver (Lawson and Hanson's, through
NNLS) on the face of minimisers, which an own bisection confirms: stays as pinned bars with one
imposed-strain case each and a ballast case whose lower bound fixes the norm, the stays' forces
held in a range; two cases that tie, the same goals listed twice (a degenerate vertex), and the
unknowns in several orders."""

import math

import numpy as np
import pytest

import least_distance as ld
from harp_deck import FLAT, HarpDeck, PX

INF = math.inf
MN = 1e6
BALLAST = 2e5
# The stays' weights, 0.8 to 1.3, and the ballast's, 1.
WEIGHTS = [0.8 + 0.5 * k / 11 for k in range(12)]


def read_deck(twin):
    """The linear harp deck (with a second case of stay 1 when `twin`), its per-case responses
    read from plain solves: the flat points' dz, the pylon foot's moment and each stay's axial
    force, per case in creation order (dead first, the ballast last)."""
    fan = HarpDeck(5.0)
    m, bars, cases, ballast = fan.linear_model(BALLAST, twin)
    r = m.solve()
    foot_bar = len(fan.xs)  # the deck's bars come first, then the pylon's from its foot
    flat = [fan.deck_node[x] for x in (50.0, 135.0)]
    resp = []
    for c in range(len(cases) + 2):
        dz = [r.node_disp(n, "dz", c) for n in flat]
        foot = r.bar_force_at(foot_bar, "my", 0.0, c)
        forces = [r.bar_force_at(b, "n", 0.5, c) for b in bars]
        resp.append(dz + [foot] + forces)
    resp = np.array(resp).T
    return dict(model=m, bars=bars, cases=cases, ballast=ballast, flat=flat, foot_bar=foot_bar, dead=resp[:, 0],
                sens=resp[:, 1:])


@pytest.fixture(scope="module")
def decks():
    return {twin: read_deck(twin) for twin in (False, True)}


def problem(deck, force_range, twice=False):
    """The unknowns (every stay case bounded ±3, the ballast [2, 4]), the targets (dz = 0 at 50
    and 135 m, no moment at the pylon foot, each stay's force in `force_range` MN, listed twice
    when `twice`) and the own rows (weights, A, b, G, h) in unknown order."""
    cases = deck["cases"]
    weights = (WEIGHTS + WEIGHTS[:1])[:len(cases)]
    unknowns = [("case", c, w, -3.0, 3.0) for c, w in zip(cases, weights)] + [("case", deck["ballast"], 1.0, 2.0, 4.0)]
    weights = weights + [1.0]
    lo, hi = force_range
    # A bar's origin-end force is minus its tension.
    targets = [("disp", n, 2, 0, 0.0, 0.0) for n in deck["flat"]] + [("bar_force", deck["foot_bar"], 0, 4, 0.0, 0.0)]
    stays = [("bar_force", b, 0, 0, -hi * MN, -lo * MN) for b in deck["bars"]]
    targets += stays + (stays if twice else [])
    dead, sens = deck["dead"], deck["sens"]
    # The foot's origin-end moment and bar_force_at's My there differ at most in sign: 0 either way.
    a, b = sens[:3], -dead[:3]
    n = len(weights)
    g = np.vstack([sens[3:], -sens[3:], np.eye(n), -np.eye(n)])
    h = np.concatenate([hi * MN - dead[3:], -(lo * MN) + dead[3:], [3.0] * (n - 1) + [4.0], [3.0] * (n - 1) + [-2.0]])
    return unknowns, targets, np.array(weights), a, b, g, h


RANGES = {"0.2-8 MN": (0.2, 8.0), "1.5-5.5 MN": (1.5, 5.5)}
SHAPES = {"plain": (False, False), "twin cases": (True, False), "goals twice": (False, True)}


@pytest.mark.parametrize("shape", list(SHAPES))
@pytest.mark.parametrize("force_range", list(RANGES))
def test_linf_answer_is_the_least_l2_point_of_the_face_in_every_order(decks, force_range, shape):
    twin, twice = SHAPES[shape]
    deck = decks[twin]
    unknowns, targets, w, a, b, g, h = problem(deck, RANGES[force_range], twice)
    n = len(w)
    # The ballast's lower bound fixes the norm at 2: below it no answer meets the goals with the
    # ballast at 2, above it some does.
    assert ld.nearest(w, a, b, *ld.linf_face(w, a, b, g, h, 2.0 * (1 - 1e-6))) is None
    own = ld.nearest(w, a, b, *ld.linf_face(w, a, b, g, h, 2.0))
    assert own is not None
    assert np.max(np.abs(w[:-1] * own[:-1])) < 2.0 * (1 - 1e-3)
    orders = [list(range(n)), list(range(n))[::-1], [k for k in range(n) if k % 2] + [k for k in range(n) if not k % 2]]
    answers = []
    for order in orders:
        out = deck["model"].solve_reglage([unknowns[k] for k in order], targets, objective="linf")
        x = np.empty(n)
        x[order] = out.factors
        answers.append(x)
        assert out.objective == pytest.approx(2.0, rel=1e-12)
        assert np.max(w * np.abs(x)) == pytest.approx(2.0, rel=1e-12)
        # On the face: the goals, the ranges and the bounds hold.
        assert np.max(np.abs(a @ x - b)) <= 1e-9 * np.max(np.abs(a))
        assert np.max(g @ x - h) <= 1e-6
        # The least-l2 point of the face, to the solvers' rounding.
        assert np.max(np.abs(x - own)) <= 1e-7 * np.max(np.abs(own))
        assert np.sum((w * x) ** 2) <= np.sum((w * own) ** 2) * (1 + 1e-10)
    if twin:
        # Stay 1's two cases tie: the least-l2 point splits the stay's change between them.
        assert answers[0][0] == pytest.approx(answers[0][12], rel=1e-9)
