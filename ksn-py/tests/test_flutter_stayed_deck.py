"""The flutter speed of a cable-stayed deck does not depend on the sweep. A 2 x 60 m deck floats
between the legs of a portal pylon at mid-length, hung on seven stay pairs a side in two planes,
the flat plate on the deck bars only, twelve leading modes. On the first deck two roots turn
undamped half a per cent apart (4.32 Hz, then 4.52 Hz); on the second one root turns undamped at
5.77 Hz, 3 % below the still deck's divergence. Every sweep that brackets the onset reports the
first crossing at zero damping, where an independent p-k iteration of every root finds it, and a
sweep that starts past it is unstable at its lower bound, never the later crossing."""

import functools

import numpy as np
import pytest

import kestrane

ZETA, B_REF, SIDE, DX, Z_DECK, LEG = 0.005, 12.0, 60.0, 3.0, 30.0, 8.0
STAY_OFFSETS = (12.0, 18.0, 24.0, 30.0, 36.0, 42.0, 48.0)  # from the pylon, on both sides
# Deck rigidities (E Pa, torsion constant m^4, vertical inertia m^4), mass (kg/m) and polar mass
# (kg m^2/m); each plane's distance from the deck's axis; stay rigidity EA (N); the pylon legs'
# inertia (m^4), their heads above the deck and each stay's height on them, nearest stay first.
DECKS = {
    "two crossings": dict(e=2.863e11, ix=1.291, iy=2.930, mass=1.694e4, polar=7.908e4, plane=2.872, ea=2.365e9,
                          leg_i=24.02, head=40.0, stay_z=(25.0, 40.0, 30.0, 40.0, 35.0, 40.0, 40.0)),
    "before the divergence": dict(e=3.44e11, ix=1.31, iy=2.55, mass=2.31e4, polar=6.61e4, plane=1.57, ea=2.07e10,
                                  leg_i=71.1, head=60.0, stay_z=(60.0,) * 7),
}


def stayed_deck(d):
    """The deck along X at z = 30 m (fork bearings at its ends, one of them fixed along it), two
    concrete legs clamped 20 m below it at y = -+8 m joined at their heads, each stay a pinned
    steel bar from a head to a rigid arm of the deck; the wind field with the flat plate on the
    deck bars. Returns (model, wind field, deck node ids)."""
    m = kestrane.Model()
    xs = [DX * i for i in range(round(2 * SIDE / DX) + 1)]
    deck = [m.add_node(x, 0.0, Z_DECK) for x in xs]
    deck_mat = m.add_material(d["e"], nu=0.3, rho=d["mass"])
    deck_sec = m.add_section(sx=1.0, ix=d["ix"], iy=d["iy"], iz=40.0, ipol=d["polar"] / d["mass"])
    deck_bars = [m.add_bar(a, b, deck_sec, deck_mat) for a, b in zip(deck, deck[1:])]
    concrete = m.add_material(35e9, nu=0.2, rho=2500.0)
    leg_sec = m.add_section(sx=12.0, ix=2 * d["leg_i"], iy=d["leg_i"], iz=d["leg_i"])
    arm_mat = m.add_material(210e9, nu=0.3, rho=1.0)
    arm_sec = m.add_section(sx=1.0, ix=1.0, iy=1.0, iz=1.0)
    m.support(deck[0], "dx dy dz rx")
    m.support(deck[-1], "dy dz rx")
    heights = sorted({-20.0, *(d["head"] * k / 4 for k in range(1, 5)), *d["stay_z"]})
    legs = []
    for y in (-LEG, LEG):
        leg = {z: m.add_node(SIDE, y, z + Z_DECK) for z in heights}
        for a, b in zip(heights, heights[1:]):
            m.add_bar(leg[a], leg[b], leg_sec, concrete)
        m.support(leg[-20.0], "dx dy dz rx ry rz")
        legs.append(leg)
    m.add_bar(legs[0][d["head"]], legs[1][d["head"]], leg_sec, concrete)
    steel = m.add_material(210e9, nu=0.3, rho=7850.0)
    stay_sec = m.add_section(sx=d["ea"] / 210e9, ix=1e-6, iy=1e-6, iz=1e-6)
    for side in (-1, 1):
        for offset, z in zip(STAY_OFFSETS, d["stay_z"]):
            x = SIDE + side * offset
            node = deck[round(x / DX)]
            for leg, y in zip(legs, (-d["plane"], d["plane"])):
                anchor = m.add_node(x, y, Z_DECK)
                m.add_bar(node, anchor, arm_sec, arm_mat)
                m.add_bar(leg[z], anchor, stay_sec, steel, ry_or=True, rz_or=True, ry_ex=True, rz_ex=True)
    wind = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0))
    plate = kestrane.aero_section_constant(B_REF, 1.0, 0.0, 0.0)
    for bar in deck_bars:
        wind.set_bar_aero(bar, plate)
    return m, wind, deck


@functools.lru_cache(maxsize=None)
def fixture(name):
    m, wind, deck = stayed_deck(DECKS[name])
    return m, wind, deck, m.modal_analysis().leading(12)


def speed(name, u_min, u_max, n_intervals):
    m, wind, _, modes = fixture(name)
    return m.flutter_speed(modes, wind, kestrane.AeroDerivatives.flat_plate(), ZETA,
                           kestrane.FlutterSweep(u_min, u_max, n_intervals))


@functools.lru_cache(maxsize=None)
def fine(name):
    return speed(name, 1.0, 1500.0, 300)


@functools.lru_cache(maxsize=None)
def own_roots(name):
    """(omegas, strips) of the independent p-k: the deck's heave and twist on two strips a bar."""
    import pk_flutter

    _, _, deck, modes = fixture(name)
    nodes = [n - 1 for n in deck]
    strip_set = pk_flutter.strips(modes, 12, list(zip(nodes, nodes[1:])), [DX] * (len(nodes) - 1))
    return np.array(modes.omegas()), strip_set


def own_settled_roots(name, u, f_near):
    """Every root of the modal state matrix within 30 % of f_near Hz, each settled by the
    independent p-k at speed u: [(Hz, damping ratio)]."""
    import pk_flutter

    omegas, strip_set = own_roots(name)
    return pk_flutter.settled_roots(omegas, ZETA, strip_set, B_REF, 1.225, u, f_near)


def own_undamped(name, u, f_near):
    return [(f, zeta) for f, zeta in own_settled_roots(name, u, f_near) if zeta < 0.0]


@pytest.mark.parametrize("name", DECKS)
def test_the_onset_is_where_an_independent_p_k_finds_a_root_turn_undamped(name):
    r = fine(name)
    assert r.instability == "flutter"
    assert own_undamped(name, r.u_cr * (1 - 2e-4), r.freq) == []
    turned = own_undamped(name, r.u_cr * (1 + 2e-4), r.freq)
    assert len(turned) == 1
    assert turned[0][0] == pytest.approx(r.freq, rel=1e-3)


def test_the_first_deck_turns_a_second_root_undamped_half_a_per_cent_later():
    """The crossing the sweep must not report in place of the first: another root, 0.2 Hz higher."""
    r = fine("two crossings")
    beyond = own_undamped("two crossings", r.u_cr * 1.007, r.freq)
    assert len(own_undamped("two crossings", r.u_cr * 1.004, r.freq)) == 1
    assert len(beyond) == 2
    assert max(f for f, _ in beyond) == pytest.approx(r.freq + 0.2, abs=0.03)


FROM_STILL_AIR = [(name, 1.0, 1500.0, n) for name in DECKS for n in (1, 2, 3, 4, 6, 8, 10, 20, 50)]
NEAR_THE_ONSET = ([("two crossings", 1028.0, 1500.0, n) for n in (1, 10, 100)]
                  + [("before the divergence", 1211.0, 1500.0, n) for n in (1, 10, 100)])


@pytest.mark.parametrize("name, u_min, u_max, n_intervals", FROM_STILL_AIR + NEAR_THE_ONSET)
def test_every_sweep_that_brackets_the_onset_reports_it(name, u_min, u_max, n_intervals):
    """However coarse the sweep, and from just below the onset, the first crossing at zero
    damping: neither the second root's crossing nor the divergence a little above it."""
    r, ref = speed(name, u_min, u_max, n_intervals), fine(name)
    assert r.u_cr == pytest.approx(ref.u_cr, rel=1e-9)
    assert r.freq == pytest.approx(ref.freq, rel=1e-9)
    assert r.instability == "flutter"
    assert abs(r.damping_ratio) < 1e-9


@functools.lru_cache(maxsize=None)
def own_critical_mode(name):
    """The mode with the largest frequency times modal amplitude in the shape of the root that the
    independent iteration settles at the onset, from the reported frequency."""
    import pk_flutter

    omegas, strip_set = own_roots(name)
    r = fine(name)
    _, shape = pk_flutter.settle(omegas, ZETA, strip_set, B_REF, 1.225, r.u_cr, complex(0.0, r.omega))
    return int(np.argmax(pk_flutter.strain_energy_shares(omegas, shape)))


@pytest.mark.parametrize("name, u_min, u_max, n_intervals", FROM_STILL_AIR + NEAR_THE_ONSET)
def test_every_sweep_names_the_mode_that_flutters(name, u_min, u_max, n_intervals):
    """Two branches meet on the way to the onset and the root one of them gave up is picked up
    again, at a speed that depends on the sweep: the mode named is then the one carrying the most
    of the critical root's strain energy, the same for a sweep from still air and one starting
    near the onset."""
    assert speed(name, u_min, u_max, n_intervals).mode == own_critical_mode(name)


@pytest.mark.parametrize("name, past", [("two crossings", 1.003), ("two crossings", 1.02),
                                        ("before the divergence", 1.01), ("before the divergence", 1.02)])
@pytest.mark.parametrize("n_intervals", [1, 10, 100])
def test_a_sweep_starting_past_the_onset_is_unstable_at_its_lower_bound(name, past, n_intervals):
    """Started between the two crossings, or past both but below the divergence, the sweep says
    the deck is already unstable at u_min rather than report a later instability."""
    with pytest.raises(ValueError) as e:
        speed(name, past * fine(name).u_cr, 1500.0, n_intervals)
    assert str(e.value).startswith("wind: the structure is already aeroelastically unstable at the sweep "
                                   "lower bound u_min = ")
