"""The flutter speed does not depend on the sweep: two decks side by side in one wind, whose
torsional branches turn undamped a few per cent apart, give one critical speed with zero damping
for every sweep that brackets it, and a sweep that starts between the two crossings is unstable
at its lower bound."""

import functools
import math

import numpy as np
import pytest

import kestrane

SPAN, MASS, INERTIA, WIDTH, ZETA = 300.0, 2.0e4, 2.0e6, 30.0, 0.005
# Vertical and torsional frequencies (Hz) of the two decks: the second twists 6 % faster and
# flutters later, its torsional root a little above the first's.
DECKS = ((0.2, 0.5), (0.2, 0.53))
N_BARS = 4


def two_decks():
    """Two simply supported 300 m flat-plate decks along X, 100 m apart, each of N_BARS bars (fork
    supports at the ends, lateral and axial motion held): their modes are each one deck's own."""
    m = kestrane.Model()
    mat = m.add_material(2.1e11, nu=0.3, rho=MASS)
    for d, (f_v, f_t) in enumerate(DECKS):
        iy = MASS * (2 * math.pi * f_v * SPAN * SPAN / math.pi ** 2) ** 2 / 2.1e11
        ix = INERTIA * (2 * math.pi * f_t * SPAN / math.pi) ** 2 / (2.1e11 / 2.6)
        sec = m.add_section(sx=1.0, ix=ix, iy=iy, iz=100 * iy, ipol=INERTIA / MASS)
        nodes = [m.add_node(SPAN * i / N_BARS, 100.0 * d, 10.0) for i in range(N_BARS + 1)]
        for a, b in zip(nodes, nodes[1:]):
            m.add_bar(a, b, sec, mat)
        for i, n in enumerate(nodes):
            end = i in (0, N_BARS)
            m.support(n, " ".join(["dx", "dy"] + ["dz", "rx"] * end + ["rz"]))
    return m


def wind():
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),
                              default_aero=kestrane.aero_section_constant(WIDTH, 1.0, 0.0, 0.0))


@functools.lru_cache(maxsize=None)
def fixture():
    m = two_decks()
    return m, m.modal_analysis()


def speed(u_min, u_max, n_intervals):
    m, modes = fixture()
    return m.flutter_speed(modes, wind(), kestrane.AeroDerivatives.flat_plate(), ZETA,
                           kestrane.FlutterSweep(u_min, u_max, n_intervals))


@functools.lru_cache(maxsize=None)
def own_crossings():
    """Each deck's own onset by the independent k-method over its modes and strips: (U, w) of
    the first deck, then of the second."""
    import pk_flutter

    _, modes = fixture()
    n = modes.n_modes()
    per_deck = N_BARS + 1
    out = []
    for d in range(len(DECKS)):
        nodes = range(d * per_deck, (d + 1) * per_deck)
        strip_set = pk_flutter.strips(modes, n, list(zip(nodes, nodes[1:])), [SPAN / N_BARS] * N_BARS)
        out.append(pk_flutter.vg_flutter_speed(np.array(modes.omegas()), ZETA, strip_set, WIDTH, 1.225, n_k=1000))
    return out


def test_the_two_decks_turn_undamped_a_few_per_cent_apart():
    (u1, w1), (u2, w2) = own_crossings()
    assert 1.03 * u1 < u2 < 1.1 * u1
    assert abs(w2 - w1) < 0.1 * w1


@functools.lru_cache(maxsize=None)
def fine():
    return speed(1.0, 200.0, 199)


@pytest.mark.parametrize("n_intervals", [1, 2, 3, 4, 5, 6, 8, 10, 15, 100])
def test_every_sweep_that_brackets_the_onset_reports_it(n_intervals):
    """However long the sweep's step, no followed root takes the other deck's branch: one speed,
    the first deck's onset, at zero damping."""
    (u1, w1), _ = own_crossings()
    r = speed(1.0, 200.0, n_intervals)
    assert r.u_cr == pytest.approx(fine().u_cr, rel=1e-9)
    assert r.u_cr == pytest.approx(u1, rel=5e-3)
    assert r.omega == pytest.approx(w1, rel=1e-2)
    assert abs(r.damping_ratio) < 1e-9
    assert r.mode == fine().mode


@pytest.mark.parametrize("below", [True, False])
def test_a_sweep_starting_past_the_onset_is_unstable_at_its_lower_bound(below):
    """Started just below the first deck's onset, the sweep finds it; just above it (the second
    deck still damped up to its own), it says the structure is unstable at u_min rather than
    report the second crossing."""
    u_cr = fine().u_cr
    u_min = u_cr * (0.999 if below else 1.001)
    if below:
        assert speed(u_min, 200.0, 10).u_cr == pytest.approx(u_cr, rel=1e-9)
        return
    with pytest.raises(ValueError) as e:
        speed(u_min, 200.0, 10)
    assert str(e.value).startswith("wind: the structure is already aeroelastically unstable at the sweep "
                                   "lower bound u_min = ")
