"""Flutter of decks whose frequencies are equal or nearly so: a symmetric box deck, a symmetric
continuous deck whose side spans twist at one frequency beside its unsymmetric twin, and a
cable-stayed deck whose p-k roots fold over the speed. Every sweep that brackets the onset gives
one speed and names one mode, the mode named follows from the critical root's own shape, and a
sweep that starts where a root is already undamped is refused, whichever branch holds that root."""

import functools

import numpy as np
import pytest

from child_calls import same_output_on_thread_counts
import pk_flutter
import symmetric_decks as sd

COUNTS = (1, 2, 3, 5, 7, 20, 50, 200)


def deck_strips(deck, lengths):
    """(omegas, strips) of the independent p-k: the deck's first nodes in a row along X, bars of
    the lengths given between them."""
    _, _, modes = deck
    pairs = [(i, i + 1) for i in range(len(lengths))]
    return np.array(modes.omegas()), pk_flutter.strips(modes, modes.n_modes(), pairs, lengths)


DECKS = {
    "box 80 + 120 + 80": (sd.box_deck, sd.bar_lengths((80.0, 120.0, 80.0), 8), 25.0, 1.6 * 262.31),
    "continuous 60 + 90 + 60": (lambda: sd.continuous_deck(60.0), sd.bar_lengths((60.0, 90.0, 60.0), 20), 20.0, 300.0),
    "continuous 60 + 90 + 70": (lambda: sd.continuous_deck(70.0), sd.bar_lengths((60.0, 90.0, 70.0), 20), 20.0, 300.0),
}


@functools.lru_cache(maxsize=None)
def sweep(name, n_intervals, u_min=1.0):
    build, _, _, u_max = DECKS[name]
    return sd.speed(build(), u_min, u_max, n_intervals)


def test_the_symmetric_decks_have_equal_torsional_frequencies():
    """Equal side spans twist alike, symmetric and antisymmetric, at one frequency; the twin with
    a longer side span does not."""
    for build in (sd.box_deck, lambda: sd.continuous_deck(60.0)):
        f = np.array(build()[2].frequencies())
        assert np.min(np.abs(np.diff(f)) / f[1:]) < 1e-9
    f = np.array(sd.continuous_deck(70.0)[2].frequencies())
    assert np.min(np.abs(np.diff(f)) / f[1:]) > 1e-3


@pytest.mark.parametrize("name", DECKS)
def test_the_onset_is_where_an_independent_p_k_turns_a_root_undamped(name):
    build, lengths, width, _ = DECKS[name]
    r = sweep(name, 200)
    assert r.instability == "flutter" and abs(r.damping_ratio) < 1e-9
    omegas, strip_set = deck_strips(build(), lengths)
    below = pk_flutter.settled_roots(omegas, 0.005, strip_set, width, 1.225, r.u_cr * (1 - 2e-4), r.freq, 0.05)
    above = pk_flutter.settled_roots(omegas, 0.005, strip_set, width, 1.225, r.u_cr * (1 + 2e-4), r.freq, 0.05)
    assert all(zeta > 0 for _, zeta in below)
    turned = [f for f, zeta in above if zeta < 0]
    assert len(turned) == 1 and turned[0] == pytest.approx(r.freq, rel=1e-3)


@pytest.mark.parametrize("name", DECKS)
@pytest.mark.parametrize("n_intervals", COUNTS)
def test_every_count_of_intervals_gives_one_speed_and_one_mode(name, n_intervals):
    r, ref = sweep(name, n_intervals), sweep(name, 200)
    assert r.u_cr == pytest.approx(ref.u_cr, rel=1e-9)
    assert r.freq == pytest.approx(ref.freq, rel=1e-9)
    assert r.mode == ref.mode


@pytest.mark.parametrize("name", DECKS)
def test_the_named_mode_carries_the_most_of_the_roots_strain_energy(name):
    build, lengths, width, _ = DECKS[name]
    r = sweep(name, 200)
    omegas, strip_set = deck_strips(build(), lengths)
    _, shape = pk_flutter.settle(omegas, 0.005, strip_set, width, 1.225, r.u_cr, complex(0.0, r.omega))
    assert r.mode == int(np.argmax(pk_flutter.strain_energy_shares(omegas, shape)))


def test_the_result_does_not_depend_on_the_thread_count():
    assert same_output_on_thread_counts(
        "import test_flutter_symmetric_decks as t; "
        "print(*[repr((r.u_cr, r.freq, r.mode, r.damping_ratio)) for r in "
        "(t.sweep(name, n) for name in t.DECKS for n in (1, 7))])", counts=(1, 3))


# The cable-stayed deck: its onset from every lower bound below it, and a refusal from above it.
STAYED_U_CR, STAYED_F = 624.54, 2.7267


@functools.lru_cache(maxsize=None)
def stayed_sweep(u_min, n_intervals):
    return sd.speed(sd.stayed_deck(), u_min, 900.0, n_intervals)


@pytest.mark.parametrize("u_min, n_intervals", [(1.0, 1), (1.0, 10), (1.0, 200), (300.0, 7), (600.0, 3),
                                                (620.0, 1)])
def test_the_stayed_deck_flutters_at_its_onset_from_every_lower_bound_below_it(u_min, n_intervals):
    r = stayed_sweep(u_min, n_intervals)
    assert r.u_cr == pytest.approx(STAYED_U_CR, rel=1e-5)
    assert r.freq == pytest.approx(STAYED_F, rel=1e-4)
    assert r.u_cr == pytest.approx(stayed_sweep(1.0, 10).u_cr, rel=1e-9)
    assert r.mode == stayed_sweep(1.0, 10).mode


@pytest.mark.parametrize("u_min", [630.0, 650.0, 700.0])
@pytest.mark.parametrize("n_intervals", [1, 10])
def test_the_stayed_deck_is_refused_from_a_lower_bound_past_its_onset(u_min, n_intervals):
    """The root that turned at the onset is still undamped there (an independent p-k finds it):
    the sweep says so rather than report another root's later crossing."""
    omegas, strip_set = deck_strips(sd.stayed_deck(), [3.75] * 32)
    undamped = [f for f, zeta in pk_flutter.settled_roots(omegas, 0.005, strip_set, 12.0, 1.225, u_min, STAYED_F,
                                                          0.05) if zeta < 0]
    assert undamped
    with pytest.raises(ValueError) as e:
        stayed_sweep(u_min, n_intervals)
    assert str(e.value).startswith("wind: the structure is already aeroelastically unstable at the sweep "
                                   "lower bound u_min = ")


def test_a_deck_of_many_nearly_equal_frequencies_sweeps_to_one_speed():
    """The 179 modes of a deck on nodal masses of small rotary inertia: roots whose frozen
    frequency swings as fast as the trial one moves, where the p-k passes alone do not settle.
    Sweeps of different interval counts give one speed, frequency and mode."""
    deck = sd.light_rotary_deck()
    assert deck[2].n_modes() == 179
    coarse, fine = sd.speed(deck, 20.0, 400.0, 7), sd.speed(deck, 20.0, 400.0, 38)
    assert fine.instability == "flutter"
    assert coarse.u_cr == pytest.approx(fine.u_cr, rel=1e-9)
    assert coarse.freq == pytest.approx(fine.freq, rel=1e-9)
    assert coarse.mode == fine.mode
