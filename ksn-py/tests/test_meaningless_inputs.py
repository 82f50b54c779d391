"""Inputs that mean nothing are refused with a ValueError naming the argument, where they were
once answered with numbers: a time step that is not finite and positive, two equal frequencies
for Rayleigh damping, a CQC ratio that would make its sum read 0, a NaN period and a load block of
no length; numbers whose rules give them a meaning are taken with it, and a convoy's axles and the
other numbers of its blocks are taken as given."""

import math

import pytest

import kestrane
from test_time_history import oscillator
from traffic_beam import beam, midspan_moment, nodes

NAN, INF = math.nan, math.inf


def line():
    return beam().influence_line("reaction", nodes(), node=1, comp=2)


def spectrum():
    return kestrane.Spectrum.ec8_elastic(3.0, 1.2, 0.15, 0.5, 2.0, 1.0)


TH = "time history failed: assembly error: unsupported: time_integrate: dt must be a finite time step > 0 (s), got "
RAYLEIGH = "rayleigh_from_damping: "
REFUSALS = [
    (lambda: oscillator().time_history(NAN, [[0.0]] * 3), TH + "NaN"),
    (lambda: oscillator().time_history(INF, [[0.0]] * 3), TH + "inf"),
    (lambda: oscillator().time_history(0.0, [[0.0]] * 3), TH + "0"),
    (lambda: oscillator().time_history(-1e-3, [[0.0]] * 3), TH + "-0.001"),
    (lambda: kestrane.rayleigh_from_damping(0.05, 10, 0.05, 10),
     RAYLEIGH + "w1 and w2 are both 10; two equal frequencies cannot define Rayleigh damping"),
    # A CQC sum that is not a number would read 0, a negative ratio as its own size, and a NaN
    # period the spectrum at 0.
    (lambda: kestrane.cqc([1.0, 2.0], [10.0, 11.0], NAN), "cqc: xi must be a number >= 0, got NaN"),
    (lambda: kestrane.cqc([1.0], [10.0], -0.05), "cqc: xi must be a number >= 0, got -0.05"),
    (lambda: spectrum().sa(NAN), "sa: t must be a number, got NaN"),
    (lambda: kestrane.rayleigh_from_damping(0.05, 0, 0.05, -0.0),
     RAYLEIGH + "w1 and w2 are both 0; two equal frequencies cannot define Rayleigh damping"),
    # Read squared, opposite frequencies are one frequency: no longer (0.0, 0.0).
    (lambda: kestrane.rayleigh_from_damping(0.05, 10, 0.02, -10),
     RAYLEIGH + "w1 = 10 and w2 = -10 are of equal size; two equal frequencies cannot define Rayleigh damping"),
]


@pytest.mark.parametrize("call, text", REFUSALS)
def test_refused_naming_the_argument(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


# Numbers whose meaning the calibration and spectrum rules give are taken with it: frequencies of
# either sign enter the calibration, and a negative period reads an analytical spectrum at 0.
TAKEN = [
    (lambda: kestrane.rayleigh_from_damping(0.05, 10, 0.05, -20), (2.0, -0.01)),
    (lambda: spectrum().sa(-1.0), 3.0 * 1.2),
]


@pytest.mark.parametrize("call, expected", TAKEN)
def test_taken_with_the_meaning_their_rules_give(call, expected):
    assert call() == pytest.approx(expected, rel=1e-14)


def test_a_nan_damping_ratio_gives_nan_coefficients():
    assert all(math.isnan(v) for v in kestrane.rayleigh_from_damping(NAN, 10, 0.05, 20))


BLOCK_PATH = [(i + 1, float(i)) for i in range(11)]
# Every entry that moves a load with uniform blocks, the name it gives its block list, and the
# call with the block list `b`.
BLOCK_ENTRIES = [
    ("pattern_extreme", "segments", lambda b: line().pattern_extreme([], b)),
    ("pattern_effect_at", "segments", lambda b: line().pattern_effect_at([], b, 5.0)),
    ("pattern_extreme_dynamic", "segments", lambda b: line().pattern_extreme_dynamic([], b, 10.0)),
    ("worst_placement", "segments", lambda b: line().worst_placement(beam().add_carriageway([1], 7.0), segments=b)),
    ("lm3_vehicle_lane_extreme", "segments_kn",
     lambda b: line().lm3_vehicle_lane_extreme([(0.0, 100.0)], b, 1.0, 2.0)),
    ("lm3_custom", "blocks", lambda b: beam().add_carriageway([1], 7.0).lm3_custom(line(), [(0.0, 10.0)], b)),
    ("moving_convoy_force", "segments",
     lambda b: beam().moving_convoy_force(BLOCK_PATH, [], b, 10.0, 2, -2.0, 0.01, 10)),
    ("hslm_resonance_sweep", "segments",
     lambda b: beam().hslm_resonance_sweep(BLOCK_PATH, [], b, 2, 0, [10.0], nsteps_per_crossing=10)),
]
# A block whose length is not > 0 carries nothing: it would vanish from the answer, so every entry
# refuses it by name. Its other numbers are taken as given, as is an infinite length, but where a
# force history would put the block nowhere (a NaN start) or, in the sweep that integrates every
# crossing, meet a non-finite number.
UNLOADED_BLOCKS = [((0.0, 0.0, 100.0), "0"), ((0.0, -5.0, 100.0), "-5"), ((0.0, NAN, 100.0), "NaN"),
                   ((0.0, -INF, 100.0), "-inf")]
TAKEN_BLOCKS = [(0.0, INF, 100.0), (NAN, 1.0, 100.0), (0.0, 1.0, -INF)]
REFUSED_BY_NAME = {
    "moving_convoy_force": lambda start, length, total: math.isnan(start),
    "hslm_resonance_sweep": lambda start, length, total: not all(map(math.isfinite, (start, length, total))),
}


@pytest.mark.parametrize("method, name, call", BLOCK_ENTRIES)
@pytest.mark.parametrize("block, shown", UNLOADED_BLOCKS)
def test_a_block_of_no_length_is_refused_naming_it(method, name, call, block, shown):
    with pytest.raises(ValueError) as e:
        call([(0.0, 1.0, 10.0), block])
    assert str(e.value) == f"{method}: {name}[1] length must be a number > 0, got {shown}"


@pytest.mark.parametrize("method, name, call", BLOCK_ENTRIES)
@pytest.mark.parametrize("block", TAKEN_BLOCKS)
def test_a_block_of_some_length_is_taken_as_given(method, name, call, block):
    refused = REFUSED_BY_NAME.get(method, lambda *block: False)(*block)
    try:
        call([(0.0, 1.0, 10.0), block])
    except ValueError as e:
        assert str(e).startswith(f"{method}: {name}[1] ") == refused, str(e)
        return
    assert not refused


def test_a_block_refusal_comes_after_the_calls_own_checks():
    with pytest.raises(ValueError) as e:
        beam().moving_convoy_force(BLOCK_PATH, [], [(0.0, 0.0, 1.0)], 10.0, 7, -2.0, 0.01, 10)
    assert str(e.value) == ("moving convoy force failed: assembly error: unsupported: moving_convoy_force_history: "
                            "comp 7 must be a DOF in 0..5")
    with pytest.raises(ValueError) as e:
        line().pattern_extreme_dynamic([], [(0.0, 0.0, 1.0)], 10.0, maintenance="rough")
    assert str(e.value) == "maintenance must be 'standard' or 'careful', got 'rough'"


def test_a_short_block_is_a_point_load():
    # A block of 100 over a micrometre is the point load of 100: 100 L / 4 at midspan (L = 10 m).
    hi, lo = midspan_moment().pattern_extreme([], [(0.0, 1e-6, 100.0)])
    assert max(abs(hi), abs(lo)) == pytest.approx(100.0 * 10.0 / 4.0, rel=1e-6)


def test_meaningful_inputs_are_unchanged():
    alpha, beta = kestrane.rayleigh_from_damping(0.05, 10, 0.05, 20)
    assert alpha == pytest.approx(2 * 0.05 * 10 * 20 / 30) and beta == pytest.approx(2 * 0.05 / 30)
    # Well-separated modes: CQC tends to SRSS; equal modes add up.
    assert kestrane.cqc([3.0, 4.0], [1.0, 100.0], 0.05) == pytest.approx(5.0, rel=1e-4)
    assert kestrane.cqc([3.0, 4.0], [10.0, 10.0], 0.05) == pytest.approx(7.0)
    assert kestrane.cqc([3.0, 4.0], [10.0, 11.0], 0.0) == 5.0
    assert spectrum().sa(0.3) == pytest.approx(3.0 * 1.2 * 2.5)
    assert spectrum().sa(0.0) == pytest.approx(3.0 * 1.2)
    # One axle on the support reaction's line -(1 - x/L): from 0 to -100.
    assert line().moving_load_extreme([(0.0, 100.0)], 10) == pytest.approx((0.0, -100.0), abs=1e-9)


def bedded_beam():
    m = kestrane.Model("spatiale")
    for x in (0.0, 2.0, 4.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=0.01, ix=1e-4, iy=1e-4, iz=1e-4)
    m.add_material(2.1e11)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(3, fz=-1e3)
    return m


MODEL = "model error: "
SUPPORT_REFUSALS = [
    (lambda m: m.bar_soil(2, kfz=-1e5), lambda m: m.solve(), MODEL + "bar 2 soil kfz must be >= 0 (got -100000)"),
    (lambda m: m.bar_soil_zones(1, [[0.0, 0.0, 1e5, 0.0, 1.0], [0.0, -3.0, 1e5, 0.0, 2.0]]), lambda m: m.solve(),
     MODEL + "bar 1 soil zone 1 kfy must be >= 0 (got -3)"),
    (lambda m: m.elastic_support(3, kz=-1e5), lambda m: m.solve(),
     MODEL + "support at node 3 stiffness kdz must be >= 0 (got -100000)"),
    (lambda m: m.elastic_full_support(3, [0.0] * 11 + [-2.0] + [0.0] * 9), lambda m: m.solve(),
     MODEL + "support at node 3 coupled stiffness term 11 must be >= 0 (got -2)"),
    (lambda m: m.unilateral_support(3, "dz", sign=0.0), lambda m: m.solve_uplift(),
     MODEL + "support at node 3 unilateral sign dz must be non-zero (+1: reaction >= 0, -1: reaction <= 0) (got 0)"),
]


@pytest.mark.parametrize("declare, solve, text", SUPPORT_REFUSALS)
def test_supports_and_beds_without_meaning_are_refused_naming_the_field(declare, solve, text):
    m = bedded_beam()
    declare(m)
    with pytest.raises(ValueError) as e:
        solve(m)
    assert str(e.value).endswith(text)


# A stiffness term of a short, stiff bar that a double cannot hold is named: each rigidity's own
# value, over the length, over the cubed length and the squared flexibility, in that order.
@pytest.mark.parametrize("e, sx, ix, iy, length, term", [
    (1e306, 1.0, 1e-5, 1e-4, 1e-3, "E·A/L"),
    (1e306, 1e-2, 1.0, 1e-4, 1e-3, "G·J/L"),
    (1e306, 1e-2, 1e-5, 1e2, 1e-3, "4·E·Iy/L"),
    (1e304, 1e-2, 1e-5, 1e-4, 1e-3, "12·E·Iy/L³"),
    (1e306, 1e-4, 1e-8, 1e-2, 0.1, "(L/(3·E·Iy))²"),
])
def test_each_stiffness_term_out_of_range_is_named(e, sx, ix, iy, length, term):
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(length, 0.0, 0.0)
    m.add_section(sx=sx, ix=ix, iy=iy, iz=iy)
    m.add_material(e, nu=0.3)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(2, fx=1.0)
    with pytest.raises(ValueError) as refused:
        m.solve()
    assert str(refused.value).startswith("analysis failed: " + MODEL + "bar 1 stiffness term %s (" % term)
