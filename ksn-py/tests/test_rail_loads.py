"""Rail load models from Python: LM71 on the simply supported beam, the static patterns, the
HSLM trains and chart, the dynamic factors and the refusals with their order."""

import math

import pytest

import kestrane
from traffic_beam import beam, midspan_moment

ALPHA_TEXT = ("LM71/SW0 classification factor alpha = {} is not one of the EN 1991-2 §6.3.2(3)P values "
              "0.75/0.83/0.91/1.00/1.10/1.21/1.33/1.46 (alpha is required, with no default)")
MAINTENANCE = "maintenance must be 'standard' or 'careful', got '{}'"


def negative_line():
    """A line negative everywhere: the left reaction of the beam."""
    return beam().influence_line("reaction", list(range(1, 12)), node=1)


def test_lm71_on_the_midspan_moment_line():
    il = midspan_moment()
    hi, lo = il.lm71(1.0, 148)
    assert max(abs(hi), abs(lo)) == pytest.approx(250 * 6.8 + 80 * 1.94, rel=1e-12)
    assert il.lm71(1.00, 148) == (hi, lo)
    assert il.lm71(1.0, 0) == il.lm71(1.0, 1)
    phi = kestrane.phi3(4.0)
    assert il.lm71_dynamic(1.0, 4.0, 148) == (hi * phi, lo * phi)
    neg = negative_line()
    s_hi, s_lo = neg.lm71(1.0)
    assert s_hi == 0.0 and s_lo < 0.0
    d_hi, d_lo = neg.lm71_dynamic(1.0, 4.0, maintenance="careful")
    assert d_hi == 0.0 and d_lo == s_lo * kestrane.phi2(4.0)
    pattern = kestrane.sw0(1.0)
    assert il.pattern_extreme_dynamic(*pattern, 4.0) == tuple(v * phi for v in il.pattern_extreme(*pattern))
    empty = beam().influence_line("reaction", [], node=1)
    assert empty.lm71(1.1) == (0.0, 0.0)


def test_patterns_and_tables():
    assert kestrane.sw0(1.0) == ([], [(0.0, 15.0, 1995.0), (20.3, 15.0, 1995.0)])
    assert kestrane.sw2() == ([], [(0.0, 25.0, 3750.0), (32.0, 25.0, 3750.0)])
    assert kestrane.lm71_pattern(1.1, 20.0) == ([(0.0, 275.0), (1.6, 275.0), (3.2, 275.0), (4.8, 275.0)],
                                                 [(-20.8, 20.0, 1760.0), (5.6, 20.0, 1760.0)])
    assert kestrane.lm71_pattern(1.0, 10.0)[1] == [(-10.8, 10.0, 800.0), (5.6, 10.0, 800.0)]
    assert kestrane.unloaded_train(12.0) == ([], [(0.0, 12.0, 120.0)])
    axles, segments = kestrane.hslm_a(1)
    assert len(axles) == 50 and segments == [] and {p for _, p in axles} == {170.0}
    offsets = [o for o, _ in axles]
    assert offsets == sorted(offsets)
    assert offsets[4:6] == [20.525, 22.525]
    assert offsets[44:46] == [380.525, 382.525]
    assert offsets[46] == 386.04999999999995
    assert kestrane.hslm_a_params(10) == (11, 27.0, 2.0, 210.0)
    assert len(kestrane.hslm_a(10)[0]) == 2 * 11 + 14
    for span, nd in [(1.0, (10, 3.5)), (6.99, (10, 3.5)), (2.74, (15, 3.0)), (4.575, (15, 3.5)),
                     (5.575, (10, 2.5))]:
        assert kestrane.hslm_b_nd(span) == nd
    axles_b, _ = kestrane.hslm_b(1.0)
    assert axles_b == [(i * 3.5, 170.0) for i in range(10)]
    assert kestrane.LM71_ALPHA_CLASSES == [0.75, 0.83, 0.91, 1.0, 1.1, 1.21, 1.33, 1.46]
    assert all(type(a) is float for a in kestrane.LM71_ALPHA_CLASSES)


def test_dynamic_factors():
    assert kestrane.phi2(4.0) == 1.44 / 1.8 + 0.82
    assert kestrane.phi3(4.0) == 2.16 / 1.8 + 0.73
    for l_phi in (1.0, 0.04, 0.01, 1e-300, 5e-324):
        assert (kestrane.phi2(l_phi), kestrane.phi3(l_phi)) == (1.67, 2.0), l_phi
    assert (kestrane.phi2(100.0), kestrane.phi3(100.0)) == (1.0, 1.0)
    assert kestrane.dynamic_factor(4.0) == kestrane.phi3(4.0)
    assert kestrane.dynamic_factor(4.0, "Careful") == kestrane.phi2(4.0)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: kestrane.sw0(0.8), ALPHA_TEXT.format("0.8")),
        (lambda: kestrane.sw0(1.05), ALPHA_TEXT.format("1.05")),
        (lambda: kestrane.sw0(math.nan), ALPHA_TEXT.format("NaN")),
        (lambda: kestrane.lm71_pattern(0.8, 0.0), ALPHA_TEXT.format("0.8")),
        (lambda: kestrane.lm71_pattern(1.0, -1.0), "length must be > 0 (got -1)"),
        (lambda: kestrane.lm71_pattern(1.0, math.inf), "length must be > 0 (got inf)"),
        (lambda: kestrane.unloaded_train(0.0), "length must be > 0 (got 0)"),
        (lambda: kestrane.phi2(0.0), "length must be > 0 (got 0)"),
        (lambda: kestrane.hslm_b_nd(7.0),
         "HSLM-B is defined for spans 1 m <= L < 7 m (EN 1991-2 Figure 6.14, Table 6.4); got L = 7 m - for L >= 7 m "
         "use HSLM-A (hslm_a)"),
        (lambda: kestrane.hslm_b(0.99),
         "HSLM-B is defined for spans 1 m <= L < 7 m (EN 1991-2 Figure 6.14, Table 6.4); got L = 0.99 m - for L >= "
         "7 m use HSLM-A (hslm_a)"),
        (lambda: kestrane.hslm_a(11), "HSLM-A universal train index must be 1..=10 (got 11)"),
        (lambda: kestrane.hslm_a_params(0), "HSLM-A universal train index must be 1..=10 (got 0)"),
        (lambda: kestrane.dynamic_factor(4.0, " careful"), MAINTENANCE.format(" careful")),
        (lambda: kestrane.dynamic_factor(-1.0, "x"), MAINTENANCE.format("x")),
        (lambda: kestrane.hslm_resonance_sweep([(0.0, 1.0)], [], [10.0]),
         "hslm_resonance_sweep: a model-free HSLM resonance/dynamic sweep cannot define the dynamic system (M, C, "
         "K); use the model-aware time-history sweep hslm_resonance_sweep_dynamic, or static "
         "HSLM placement (hslm_a / hslm_b + pattern_extreme)"),
        (lambda: midspan_moment().lm71(0.8), ALPHA_TEXT.format("0.8")),
        (lambda: midspan_moment().lm71_dynamic(0.8, -1.0, maintenance="x"), ALPHA_TEXT.format("0.8")),
        (lambda: midspan_moment().lm71_dynamic(1.0, -1.0, maintenance="X"), MAINTENANCE.format("x")),
        (lambda: midspan_moment().lm71_dynamic(1.0, -1.0), "length must be > 0 (got -1)"),
        (lambda: midspan_moment().pattern_extreme_dynamic([], [], -1.0, maintenance="y"), MAINTENANCE.format("y")),
        # A block of no length would vanish from the pattern: it is named after the factor's own checks
        # (an SW/0 patch of 0 m gave the effect of the other patch alone).
        (lambda: midspan_moment().pattern_extreme_dynamic([], [(0.0, 15.0, 1995.0), (20.3, 0.0, 1995.0)], 4.0),
         "pattern_extreme_dynamic: segments[1] length must be a number > 0, got 0"),
        (lambda: midspan_moment().pattern_extreme_dynamic([], [(0.0, math.nan, 1995.0)], 4.0),
         "pattern_extreme_dynamic: segments[0] length must be a number > 0, got NaN"),
        (lambda: midspan_moment().pattern_extreme_dynamic([], [(0.0, -15.0, 1995.0)], 0.0),
         "length must be > 0 (got 0)"),
        (lambda: midspan_moment().pattern_extreme_dynamic([], [(0.0, -15.0, 1995.0)], 4.0, maintenance="z"),
         MAINTENANCE.format("z")),
        (lambda: midspan_moment().lm71(1.0, 2**64 - 1),
         "steps = 18446744073709551615 exceeds the limit of 1000000000 increments per moving-load scan"),
    ],
)
def test_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_conversion_failures_name_the_argument():
    with pytest.raises(OverflowError):
        kestrane.hslm_a(256)
    with pytest.raises(TypeError):
        kestrane.hslm_resonance_sweep("x", [], [])
