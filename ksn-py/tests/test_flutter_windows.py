"""Windows of negative damping that a tabulated derivative opens over a band of reduced frequency:
the sweep reports the first crossing of any branch whatever its count of intervals and wherever
it starts below it, against the closed form of a heave branch whose damping only H1 changes."""

import functools

import numpy as np
import pytest

import kestrane
from spring_deck import LENGTH, spring_deck

RHO, ZETA = 1.225, 0.005


def wind(width):
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),
                              default_aero=kestrane.aero_section_constant(width, 1.0, 0.0, 0.0))


def thresholds(modes, width):
    """(H1, A2) at which the heave and the twist root lose their damping: the strips' damping
    (1/2 rho B^2 w H1 h^2 and 1/2 rho B^4 w A2 alpha^2 over the bar) equals 2 zeta w, the frequency
    dropping out; both strips read the nodes' heave and twist."""
    heave, twist = modes.mode_shape(0), modes.mode_shape(1)
    assert heave[3] == 0.0 and twist[2] == 0.0
    return (4 * ZETA / (RHO * width ** 2 * LENGTH * heave[2] ** 2),
            4 * ZETA / (RHO * width ** 4 * LENGTH * twist[3] ** 2))


def table(h1, a2):
    """The rows of H1 and A2, each given as (K, value) points, on the union of their knots: each
    linear between its own points and held outside them, as the table is read."""
    ks = sorted({k for k, _ in h1} | {k for k, _ in a2})
    h1_at = np.interp(ks, *zip(*h1))
    a2_at = np.interp(ks, *zip(*a2)) if a2 else np.zeros(len(ks))
    return [(k, h, 0, 0, 0, 0, a, 0, 0) for k, h, a in zip(ks, h1_at, a2_at)]


def crossings(points, threshold, scale):
    """The speeds U = scale / K at which the piecewise-linear derivative crosses `threshold`,
    ascending."""
    out = []
    for (k0, v0), (k1, v1) in zip(points, points[1:]):
        if (v0 - threshold) * (v1 - threshold) < 0:
            out.append(scale / (k0 + (threshold - v0) * (k1 - k0) / (v1 - v0)))
    return sorted(out)


# The first deck: B = 10 m, heave 0.483434 Hz whose H1 rises to 1.98971 times its threshold
# between K = 0.6 and 2.0; twist 1.00968 Hz whose A2 passes its threshold at K = 0.8.
FIRST = dict(f_h=0.483434, f_t=1.00968, inertia=2.0e6, width=10.0)


@functools.lru_cache(maxsize=None)
def first_deck():
    m, modes = spring_deck(FIRST["f_h"], FIRST["f_t"], FIRST["inertia"])
    h1_star, a2_star = thresholds(modes, FIRST["width"])
    h1 = [(0.6, 0.0), (1.2, 1.98971 * h1_star), (2.0, 0.0)]
    a2 = [(0.6, 2.0 * a2_star), (1.2, -a2_star)]
    omegas = modes.omegas()
    window = crossings(h1, h1_star, FIRST["width"] * omegas[0])
    onset = crossings(a2, a2_star, FIRST["width"] * omegas[1])
    return m, modes, kestrane.AeroDerivatives.tabulated(table(h1, a2)), window, onset


def first_speed(u_min, u_max, n):
    m, modes, derivs, _, _ = first_deck()
    return m.flutter_speed(modes, wind(FIRST["width"]), derivs, ZETA, kestrane.FlutterSweep(u_min, u_max, n))


def test_the_first_deck_opens_its_heave_window_before_the_twist_turns():
    _, modes, _, window, onset = first_deck()
    assert modes.frequencies() == pytest.approx([FIRST["f_h"], FIRST["f_t"]], rel=1e-12)
    assert window == pytest.approx([19.009, 33.692], rel=2e-5)
    assert onset == pytest.approx([79.30], rel=2e-5)


@pytest.mark.parametrize("u_min", [1.0, 5.0, 15.0, 18.9])
@pytest.mark.parametrize("n", [1, 2, 3, 7, 50, 1000])
def test_the_heave_window_is_the_critical_speed_for_every_sweep(u_min, n):
    """Coarse sweeps stepped over the window, whose ends were damped, to the twist's onset at
    79.30 m/s (mode 1), four times too high."""
    _, _, _, window, _ = first_deck()
    r = first_speed(u_min, 150.0, n)
    assert r.u_cr == pytest.approx(window[0], rel=1e-9)
    assert r.mode == 0
    assert r.freq == pytest.approx(FIRST["f_h"], rel=1e-9)
    assert abs(r.damping_ratio) < 1e-9


@pytest.mark.parametrize("u_min, verdict", [(25.0, None), (33.0, None), (34.0, "twist")])
def test_a_sweep_from_within_the_window_is_refused_and_one_past_it_finds_the_twist(u_min, verdict):
    _, _, _, _, onset = first_deck()
    if verdict is None:
        with pytest.raises(ValueError, match="already aeroelastically unstable at the sweep lower bound"):
            first_speed(u_min, 150.0, 10)
        return
    for n in (1, 10):
        r = first_speed(u_min, 150.0, n)
        assert r.u_cr == pytest.approx(onset[0], rel=1e-9) and r.mode == 1


# The second deck: B = 20 m, heave 0.2995 Hz and twist 0.75 Hz; H1 = 3 over a band of K whose
# edges ramp to 0 over 0.021 % of K, A2 (where there is a later onset) passing its threshold at
# 145.98 m/s.
SECOND = dict(f_h=0.2995, f_t=0.75, inertia=4.0e6, width=20.0)
U_MIN, U_MAX = 5.0, 150.0
RAMP = 2.1e-4
LATER = 145.98


@functools.lru_cache(maxsize=None)
def second_deck(low, high, later):
    """The deck whose H1 is 3 where the heave's reduced frequency at zero damping lies in the
    band read at speeds from `low` to `high`; A2 turns the twist at LATER when `later`. Returns
    the model, its modes, the derivatives and the closed-form critical speed."""
    m, modes = spring_deck(SECOND["f_h"], SECOND["f_t"], SECOND["inertia"])
    h1_star, a2_star = thresholds(modes, SECOND["width"])
    omegas = modes.omegas()
    scale = SECOND["width"] * omegas[0]
    h1 = [(scale / high * (1 - RAMP), 0.0), (scale / high, 3.0), (scale / low, 3.0), (scale / low * (1 + RAMP), 0.0)]
    k_t = SECOND["width"] * omegas[1] / LATER
    a2 = [(0.9 * k_t, 2.0 * a2_star), (1.1 * k_t, 0.0)] if later else []
    first = crossings(h1, h1_star, scale)[0]
    if later:
        first = min(first, crossings(a2, a2_star, SECOND["width"] * omegas[1])[0])
    return m, modes, kestrane.AeroDerivatives.tabulated(table(h1, a2)), first


def second_speed(low, high, later, n):
    m, modes, derivs, _ = second_deck(low, high, later)
    return m.flutter_speed(modes, wind(SECOND["width"]), derivs, ZETA, kestrane.FlutterSweep(U_MIN, U_MAX, n))


def middle_window(share):
    span = U_MAX - U_MIN
    centre = U_MIN + 0.5 * span
    return centre - 0.5 * share * span, centre + 0.5 * share * span


def test_the_second_deck_turns_its_heave_at_the_closed_form_speed():
    _, modes, _, first = second_deck(*middle_window(0.05), True)
    assert middle_window(0.05) == pytest.approx((73.875, 81.125), rel=1e-15)
    assert first == pytest.approx(73.8616, rel=1e-6)
    assert modes.frequencies()[0] == pytest.approx(0.2995, rel=1e-12)


@pytest.mark.parametrize("n", range(1, 101))
def test_the_second_deck_is_found_at_every_count(n):
    """1, 3 and 5 intervals reported the twist's 145.98 m/s."""
    _, _, _, first = second_deck(*middle_window(0.05), True)
    r = second_speed(*middle_window(0.05), True, n)
    assert r.u_cr == pytest.approx(first, rel=1e-9)
    assert r.mode == 0 and r.freq == pytest.approx(0.2995, rel=1e-9)


def window(share, place):
    """A window of `share` of the range: 2 % of the range past u_min, centred, or ending 2 % short
    of u_max."""
    span = U_MAX - U_MIN
    if place == "start":
        low = U_MIN + 0.02 * span
    elif place == "middle":
        low = middle_window(share)[0]
    else:
        low = U_MAX - (0.02 + share) * span
    return low, low + share * span


@pytest.mark.parametrize("later", [True, False])
@pytest.mark.parametrize("place", ["start", "middle", "end"])
@pytest.mark.parametrize("share", [0.01, 0.05, 0.3])
def test_every_window_is_found_at_every_coarse_count(share, place, later):
    """Each window was missed at some count: the start window of 1 % was reported at the twist's
    145.98 m/s, 18.5 times its 7.90 m/s, and without the twist the deck was reported stable."""
    low, high = window(share, place)
    _, _, _, first = second_deck(low, high, later)
    assert first < low
    for n in (1, 2, 3, 5, 10):
        r = second_speed(low, high, later, n)
        assert (n, r.u_cr) == (n, pytest.approx(first, rel=1e-9))
        assert r.mode == 0
