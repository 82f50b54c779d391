"""Where the engine words a refusal, orders its checks or gives a value a meaning, the entry
points keep them: the engine's whole text when an argument is refused, its first refusal when
two arguments are wrong, and the answer it gives a value (an omega <= 0, a negative period, an
infinite cut-off, a duration <= 0, an alpha a Newmark scheme does not read)."""

import math

import pytest

import kestrane
from test_moving_load_dynamics import beam as massive_beam
from test_time_history import oscillator
from traffic_beam import beam, midspan_moment

NAN, INF = math.nan, math.inf
ALPHA = ("LM71/SW0 classification factor alpha = {} is not one of the EN 1991-2 §6.3.2(3)P values "
         "0.75/0.83/0.91/1.00/1.10/1.21/1.33/1.46 (alpha is required, with no default)")
LENGTH = "length must be > 0 (got {})"
MAINTENANCE = "maintenance must be 'standard' or 'careful', got '{}'"
HSLM_B = ("HSLM-B is defined for spans 1 m <= L < 7 m (EN 1991-2 Figure 6.14, Table 6.4); got L = {} m - for "
          "L >= 7 m use HSLM-A (hslm_a)")
MODEL_FREE = ("hslm_resonance_sweep: a model-free HSLM resonance/dynamic sweep cannot define the dynamic system "
              "(M, C, K); use the model-aware time-history sweep hslm_resonance_sweep_dynamic, or static HSLM "
              "placement (hslm_a / hslm_b + pattern_extreme)")
CHARGEABLE = "carriageway chargeable width = {} m must be finite and > 0 (Fascicule 61 Titre II Art. 2.1)"
ROULABLE = ("EN 1991-2 carriageway roulable width = {} m is below the smallest notional lane (3 m): outside the "
            "EC1-2 Table 4.1 / Setra Tableau 1-1 domain (a road carriageway is >= 3 m)")
TRAFFIC_CLASS = ("EN 1991-2 traffic class must be 1, 2, 3 (EN/Setra) or 4, 5, 6 (tonnage class 19t/12t/3.5t) "
                 "(got {}); the class is required - no default")
A1_CELL = ("Fascicule 61 Titre II Art. 4.21 a1 has no cell for class Troisieme with 4 loaded lane(s) (empty cell - "
           "excluded by the class definition)")
LOADED_LENGTH = ("length law evaluated at loaded length L = {} m: L must be finite and >= 0 (it is a sum of "
                 "influence-line zone lengths, Fascicule 61 Titre II Art. 4.3)")
DEVICE = "seismic-isolation device: required parameter "
HDR_ROWS = [(0.5, 1e6, 0.2), (1.0, 0.8e6, 0.15), (2.0, 0.6e6, 0.12)]


def lrb():
    return kestrane.bilinear_lrb(1e7, 1e6, 1e5)


def hdr():
    return kestrane.hdr_bearing(0.5, 0.2, HDR_ROWS)


REFUSALS = [
    # Rail: alpha before the length, the maintenance keyword before L_phi, every length with one text.
    (lambda: kestrane.lm71_pattern(1.05, -1.0), ALPHA.format("1.05")),
    (lambda: midspan_moment().lm71_dynamic(0.8, -1.0), ALPHA.format("0.8")),
    (lambda: midspan_moment().lm71(NAN), ALPHA.format("NaN")),
    (lambda: kestrane.lm71_pattern(1.0, 0.0), LENGTH.format("0")),
    (lambda: kestrane.lm71_pattern(1.0, INF), LENGTH.format("inf")),
    (lambda: kestrane.lm71_pattern(1.0, NAN), LENGTH.format("NaN")),
    (lambda: kestrane.unloaded_train(-2.5), LENGTH.format("-2.5")),
    (lambda: kestrane.phi3(0.0), LENGTH.format("0")),
    (lambda: kestrane.phi2(NAN), LENGTH.format("NaN")),
    (lambda: kestrane.dynamic_factor(-INF), LENGTH.format("-inf")),
    (lambda: kestrane.dynamic_factor(-1.0, "Bad"), MAINTENANCE.format("bad")),
    (lambda: midspan_moment().lm71_dynamic(1.0, -1.0, maintenance="x"), MAINTENANCE.format("x")),
    (lambda: midspan_moment().pattern_extreme_dynamic([], [], NAN), LENGTH.format("NaN")),
    (lambda: kestrane.hslm_b(-1.0), HSLM_B.format("-1")),
    (lambda: kestrane.hslm_b_nd(NAN), HSLM_B.format("NaN")),
    (lambda: kestrane.hslm_b_nd(INF), HSLM_B.format("inf")),
    (lambda: kestrane.hslm_resonance_sweep([(NAN, 1.0)], [(0.0, -1.0, INF)], [NAN]), MODEL_FREE),
    # Road: the width's own text, after the class checks that come first.
    (lambda: beam().add_carriageway([1], 0.0), CHARGEABLE.format("0")),
    (lambda: beam().add_carriageway([1], -2.5), CHARGEABLE.format("-2.5")),
    (lambda: beam().add_carriageway([1], NAN), CHARGEABLE.format("NaN")),
    (lambda: beam().add_carriageway([1], INF), CHARGEABLE.format("inf")),
    (lambda: beam().add_carriageway([1], NAN, 4), "bridge class must be 1, 2 or 3 (got 4)"),
    (lambda: kestrane.en_notional_lanes(INF), ROULABLE.format("inf")),
    (lambda: kestrane.en_notional_lanes(NAN), ROULABLE.format("NaN")),
    (lambda: kestrane.en_notional_lanes(2.999), ROULABLE.format("2.999")),
    (lambda: kestrane.en_lm1_loads(INF, 7), TRAFFIC_CLASS.format("7")),
    (lambda: kestrane.en_lm1_loads(INF, 1), ROULABLE.format("inf")),
    (lambda: kestrane.en_lm1_loads(2.5, 3), ROULABLE.format("2.5")),
    (lambda: midspan_moment().lm1_en_worst_placement(NAN, 9), TRAFFIC_CLASS.format("9")),
    (lambda: midspan_moment().lm1_en_worst_placement(-INF, 1), ROULABLE.format("-inf")),
    (lambda: kestrane.system_a_intensity(3, 4, INF, 3.0), A1_CELL),
    (lambda: kestrane.system_a_intensity(1, 1, NAN, 3.0), LOADED_LENGTH.format("NaN")),
    (lambda: kestrane.system_a_intensity(1, 1, -2.5, 3.0), LOADED_LENGTH.format("-2.5")),
    # Isolation devices: every number reaches the device's own checks, NaN included.
    (lambda: lrb().k_eff(NAN), DEVICE + "D (cyclic amplitude) for k_eff must be finite and > 0"),
    (lambda: lrb().xi_eff(-INF), DEVICE + "D (cyclic amplitude) for k_eff must be finite and > 0"),
    (lambda: lrb().edc(NAN), DEVICE + "D (cyclic amplitude) for EDC must be finite and > 0"),
    (lambda: hdr().k_eff(NAN), DEVICE + "D (design displacement) for HDR k_eff must be finite and > 0"),
    (lambda: hdr().g_at(NAN),
     "HDR strain γ=NaN is outside the supplied G(γ)/ξ(γ) table range [0.5, 2]: supply a table covering the "
     "design strain (no silent extrapolation of a fitted rubber law)"),
    (lambda: kestrane.bilinear_lrb(NAN, 1e6, 1e5), DEVICE + "k1 (elastic stiffness) must be finite and > k2"),
    (lambda: kestrane.hdr_bearing(NAN, 0.2, HDR_ROWS), DEVICE + "A (bonded plan area) must be finite and > 0"),
    (lambda: kestrane.hdr_bearing(0.5, 0.2, [(0.5, NAN, 0.2)]), DEVICE + "strain table G(γ) must be finite and > 0"),
    # A scheme that reads alpha refuses it outside its range; the others leave it unread.
    (lambda: oscillator().time_history(1e-3, [[0.0]] * 2, scheme="HHT", alpha=INF),
     "time_history: alpha must be a finite number in [-1/3, 0], got inf"),
    (lambda: oscillator().time_history(1e-3, [[0.0]] * 2, scheme="newmark", alpha=0.3), "unknown scheme 'newmark'"),
]


@pytest.mark.parametrize("call, text", REFUSALS)
def test_the_engine_text_and_order_are_kept(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def spectra():
    """(spectrum, its value at T = 0 as the formulas give it) for every kind."""
    ag, s, q, beta = 3.0, 1.2, 1.5, 0.2
    return [
        (kestrane.Spectrum.ec8_elastic(ag, s, 0.15, 0.5, 2.0, 1.0), ag * s),
        (kestrane.Spectrum.ec8_design(ag, s, 0.15, 0.5, 2.0, q, beta), ag * s * 2.0 / 3.0),
        (kestrane.Spectrum.ps92(ag, "S2", design=False), ag * 0.9),
        (kestrane.Spectrum.ps92(ag, "S2", q=2.0), ag * max(2.25 / 2.0, 0.9)),
        (kestrane.Spectrum.table([(0.5, 4.0), (1.0, 2.0)]), 4.0),
    ]


@pytest.mark.parametrize("t", [-1e-300, -1.0, -INF])
def test_a_negative_period_reads_the_spectrum_at_zero(t):
    for spectrum, at_zero in spectra():
        assert spectrum.sa(t) == spectrum.sa(0.0) == pytest.approx(at_zero, rel=1e-15)


def test_an_infinite_period_is_a_rigid_mode():
    elastic, design, ps92_elastic, ps92_design, table = (s for s, _ in spectra())
    assert (elastic.sa(INF), ps92_elastic.sa(INF), ps92_design.sa(INF)) == (0.0, 0.0, 0.0)
    assert design.sa(INF) == pytest.approx(0.2 * 3.0)
    assert table.sa(INF) == 2.0


def test_rayleigh_ratio_of_no_frequency_is_zero():
    for omega in (0.0, -1e-300, -5.0):
        assert kestrane.rayleigh_modal_ratio(0.1, 1e-3, omega) == 0.0
    assert kestrane.rayleigh_modal_ratio(0.1, 1e-3, 1e-300) > 0.0


def test_a_frequency_cut_off_counts_modes_from_none_to_all():
    modes = massive_beam().modal_analysis()
    n = modes.n_modes()
    f = modes.frequencies()
    assert n > 2
    assert modes.select_modes_by_frequency(INF) == n
    assert modes.select_modes_by_frequency(-1.0) == modes.select_modes_by_frequency(-INF) == 0
    assert modes.select_modes_by_frequency(f[1]) == 2
    assert modes.select_modes_by_frequency(math.nextafter(f[1], 0.0)) == 1
    assert modes.up_to_frequency(INF).n_modes() == n


@pytest.mark.parametrize("target", [1.0 + 1e-6, 1.5, INF])
def test_a_mass_ratio_target_above_one_keeps_every_mode(target):
    modes = massive_beam().modal_analysis()
    assert modes.select_modes_by_ratio(target) == modes.select_modes_each_direction(target) == modes.n_modes()
    assert modes.select_modes_by_ratio(0.0) == 1


@pytest.mark.parametrize("t_d", [0.0, -1.0, -INF])
def test_no_strong_motion_duration_correlates_only_equal_frequencies(t_d):
    xis = [0.05, 0.05]
    assert kestrane.combine_double_sum([3.0, 4.0], [10.0, 20.0], xis, t_d) == pytest.approx(5.0, rel=1e-15)
    assert kestrane.combine_double_sum([3.0, 4.0], [10.0, 10.0], xis, t_d) == pytest.approx(7.0, rel=1e-15)
    # Any positive duration correlates close frequencies in part.
    assert kestrane.combine_double_sum([3.0, 4.0], [10.0, 10.5], xis, 1e-300) > 5.0


def test_a_frequency_of_no_vibration_correlates_only_with_its_equal():
    xis = [0.05, 0.05]
    assert kestrane.combine_double_sum([3.0, 4.0], [0.0, 10.0], xis, 10.0) == pytest.approx(5.0, rel=1e-15)
    assert kestrane.combine_double_sum([3.0, 4.0], [-1.0, -2.0], xis, 10.0) == pytest.approx(5.0, rel=1e-15)
    assert kestrane.combine_double_sum([3.0, 4.0], [-1.0, -1.0], xis, 10.0) == pytest.approx(7.0, rel=1e-15)


def test_newmark_schemes_leave_alpha_unread():
    force = [[1000.0]] * 50
    for scheme in ("Linear_Acceleration", "average"):
        plain = oscillator().time_history(1e-3, force, scheme=scheme)
        for alpha in (0.3, -5.0, INF):
            assert oscillator().time_history(1e-3, force, scheme=scheme, alpha=alpha) == plain
    modes = oscillator().modal_analysis()
    modal_force = [[0.0] * 6 + [1000.0] + [0.0] * 5] * 50
    assert modes.time_history_modal(1e-3, modal_force, [0.02], "linear", 0.3) == \
        modes.time_history_modal(1e-3, modal_force, [0.02], "linear")
    # HHT reads it on its closed range.
    assert oscillator().time_history(1e-3, force, scheme="hht", alpha=0.0) == \
        oscillator().time_history(1e-3, force, scheme="average")


def test_trucks_closer_than_their_length_keep_their_length():
    assert kestrane.bc_convoy(-5.0) == kestrane.bc_convoy(5.0) == kestrane.bc_convoy(10.5) == kestrane.bc_convoy()
    assert kestrane.bc_convoy(12.0)[0][3] == (12.0, 6.0)


@pytest.mark.parametrize("chargeable_width", [0.0, -1e-300, -7.0])
def test_a_chargeable_width_not_above_zero_leaves_the_tonnage_udls_unscaled(chargeable_width):
    class_4 = (0.32, 0.48, 0.58, 2.09, 2.09, 0.56)
    unscaled = kestrane.lm1_lane_loads_from_alphas(class_4, [3.0, 3.0], 1.0)
    assert kestrane.lm1_lane_loads(4, [3.0, 3.0], chargeable_width) == unscaled
    # Above zero the width factor applies: (2 / 4.0) * 3 = 1.5.
    assert kestrane.lm1_lane_loads(4, [3.0, 3.0], 4.0) == kestrane.lm1_lane_loads_from_alphas(class_4, [3.0, 3.0], 1.5)
