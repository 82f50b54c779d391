"""A root that no branch follows: a two-spring deck whose tabulated H4 stiffens the heave less at
low reduced frequency than at high, so that its heave roots fold over the speed. At low speed the
heave has one root (at 1.83 times its still frequency); past 58.5 m/s a fold opens two more, and
the lower of them, at 1.12 times, is damped by H1 less and less until it turns undamped at
65.04 m/s, while the root continued from the structural one stays damped until it meets the third
and both vanish at 73.5 m/s. Every sweep reports the onset of the opened root, against an
independent census of every p-k root over the band in numpy, whatever its count of intervals and
wherever it starts below the onset; one that starts past it is unstable at its lower bound."""

import functools
import math

import numpy as np
import pytest

import kestrane
from spring_deck import LENGTH, spring_deck

RHO, ZETA, INERTIA, WIDTH = 1.225, 0.005, 2.0e6, 10.0
F_H, F_T = 0.5, 1.25
# H4 lowers the heave's stiffness ratio 1 + s H4 (s its aerodynamic share) from 0.8 at K = 0.6 to
# 0.3 at K = 0.78: the root of reduced frequency K stands at the speed B w_h / (K sqrt(1 + s H4)),
# which falls as K rises from 0.6 to 0.78. H1 rises from 0 at K = 0.57 to twice the heave's
# threshold at 0.51.
FOLD = ((0.6, 0.8), (0.78, 0.3))
RAMP = ((0.51, 2.0), (0.57, 0.0))


@functools.lru_cache(maxsize=None)
def deck():
    """A 20 m bar on heave and twist springs at both ends carrying 100 t and 2,000 t m^2 at each,
    the bar itself stiff and all but massless: the even heave (0.5 Hz) and twist (1.25 Hz), which
    the strips read as uniform, and the table. Returns (model, modes, table rows)."""
    m, modes = spring_deck(F_H, F_T, INERTIA)
    share = 0.5 * RHO * WIDTH ** 2 * LENGTH * modes.mode_shape(0)[2] ** 2
    # The heave's damping 2 zeta w_h less s w H1 is zero at H1 = 2 zeta sqrt(0.8) / s on the
    # opened root (w = w_h / sqrt(0.8)).
    threshold = 2 * ZETA * math.sqrt(FOLD[0][1]) / share
    h4 = [(k, (ratio - 1) / share) for k, ratio in FOLD]
    h1 = [(k, f * threshold) for k, f in RAMP]
    ks = sorted({k for k, _ in h1} | {k for k, _ in h4})
    rows = [(k, h, 0, 0, s, 0, 0, 0, 0) for k, h, s in zip(ks, np.interp(ks, *zip(*h1)), np.interp(ks, *zip(*h4)))]
    return m, modes, rows


def wind():
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),
                              default_aero=kestrane.aero_section_constant(WIDTH, 1.0, 0.0, 0.0))


def sweep(u_min, n):
    m, modes, rows = deck()
    return m.flutter_speed(modes, wind(), kestrane.AeroDerivatives.tabulated(rows), ZETA,
                           kestrane.FlutterSweep(u_min, 150.0, n))


def state_roots(u, ws):
    """The state matrix's roots in the upper half-plane at speed u for each trial circular
    frequency in ws, (len(ws), 2): the table read linear in K = B w / U and held past its ends,
    the strips' self-excited forces in the unit-mass modal equations."""
    _, modes, rows = deck()
    table = np.asarray(rows, float)
    ws = np.atleast_1d(np.asarray(ws, float))
    big_k = WIDTH * ws / u
    h1, h4 = (np.interp(big_k, table[:, 0], table[:, j]) for j in (1, 4))
    omegas = np.asarray(modes.omegas())
    heave = np.array([modes.mode_shape(k)[2] for k in range(2)])
    outer = np.outer(heave, heave) * 0.5 * RHO * LENGTH * WIDTH ** 2
    k_mat = np.diag(omegas ** 2) - (ws ** 2 * h4)[:, None, None] * outer
    c_mat = np.diag(2 * ZETA * omegas) - (ws * h1)[:, None, None] * outer
    state = np.zeros((len(ws), 4, 4))
    state[:, :2, 2:] = np.eye(2)
    state[:, 2:, :2] = -k_mat
    state[:, 2:, 2:] = -c_mat
    lam = np.linalg.eigvals(state)
    upper = lam[lam.imag > 0].reshape(len(ws), 2)
    return np.take_along_axis(upper, np.argsort(upper.imag, axis=1), axis=1)


def every_root(u):
    """Every p-k root at speed u over 0.3 to 1.5 times the modes' band: each path of the state
    matrix's roots over a dense grid of trial frequencies, where its frequency less the trial one
    changes sign, bisected to the root at its own frequency."""
    _, modes, _ = deck()
    omegas = modes.omegas()
    ws = np.linspace(0.3 * omegas[0], 1.5 * omegas[1], 3001)
    lam = state_roots(u, ws)
    found = []
    for path in range(2):
        miss = lam[:, path].imag - ws
        for i in np.nonzero(np.sign(miss[:-1]) != np.sign(miss[1:]))[0]:
            lo, hi = ws[i], ws[i + 1]
            for _ in range(60):
                mid = 0.5 * (lo + hi)
                root = state_roots(u, mid)[0, path]
                if (root.imag - mid > 0) == (miss[i] > 0):
                    lo = mid
                else:
                    hi = mid
            found.append(state_roots(u, lo)[0, path])
    return sorted(found, key=lambda r: r.imag)


@functools.lru_cache(maxsize=None)
def onset():
    """The lowest speed at which a p-k root is undamped, bisected to 1e-12, and that root."""
    def undamped(u):
        return [r for r in every_root(u) if r.real >= 0]

    lo, hi = 50.0, 72.0
    assert not undamped(lo) and undamped(hi)
    while hi - lo > 1e-12 * hi:
        mid = 0.5 * (lo + hi)
        lo, hi = (lo, mid) if undamped(mid) else (mid, hi)
    return hi, undamped(hi)[0]


def test_the_fold_opens_a_root_that_turns_undamped_while_the_continued_one_is_damped():
    """The census at 50, 70 and 75 m/s: one heave root, then three with the lowest undamped and the
    one continued from low speed damped, then only the undamped one; the twist stays damped."""
    _, modes, _ = deck()
    w_h = modes.omegas()[0]
    heave = {u: [r for r in every_root(u) if r.imag < 2.2 * w_h] for u in (50.0, 70.0, 75.0)}
    assert [r.imag / w_h for r in heave[50.0]] == pytest.approx([1 / math.sqrt(0.3)], rel=1e-4)
    assert [r.imag / w_h for r in heave[70.0]][::2] == pytest.approx([1 / math.sqrt(0.8), 1 / math.sqrt(0.3)], rel=1e-4)
    assert [r.real >= 0 for r in heave[70.0]] == [True, False, False]
    assert [r.real >= 0 for r in heave[75.0]] == [True]
    u_cr, root = onset()
    assert u_cr == pytest.approx(65.0446, rel=1e-5) and root.imag / w_h == pytest.approx(1 / math.sqrt(0.8), rel=1e-4)


@pytest.mark.parametrize("u_min", [1.0, 30.0, 60.0, 64.9])
@pytest.mark.parametrize("n", [1, 2, 3, 5, 10, 20, 50, 200])
def test_every_sweep_reports_the_opened_root(u_min, n):
    """Sweeps from below the fold reported 73.534 m/s, where the continued root vanishes."""
    u_cr, root = onset()
    r = sweep(u_min, n)
    assert r.u_cr == pytest.approx(u_cr, rel=1e-9)
    assert r.omega == pytest.approx(root.imag, rel=1e-9)
    assert r.mode == 0
    assert abs(r.damping_ratio) < 1e-9


@pytest.mark.parametrize("u_min", [65.1, 70.0, 74.0])
def test_a_sweep_past_the_onset_is_unstable_at_its_lower_bound(u_min):
    with pytest.raises(ValueError, match="already aeroelastically unstable at the sweep lower bound"):
        sweep(u_min, 5)
