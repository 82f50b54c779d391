"""The age at which concrete is first loaded: every staged run judges t0 itself, after its words,
refusing a negative or non-finite one with the run's own text behind its prefix, and runs with an
age of 0 or more. The laws themselves take any age (`Concrete.creep_coefficient` clamps)."""

import math

import pytest

import kestrane

E, I, A, L, Q = 30e9, 2e-3, 0.1, 5.0, 1.0e4


def concrete():
    return kestrane.Concrete("ec2", 30.0)


def two_span():
    m = kestrane.Model()
    for x in (0.0, L, 2 * L):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(2, "dy dz")
    m.support(3, "dy dz")
    m.load_case("q").bar_uniform(1, wz=-Q)
    return m


def timeline():
    loads = kestrane.PhaseLoads()
    loads.bar_uniform(1, wz=-Q)
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.charg(loads)
    tl.date(400.0)
    return tl


NEGATIVE = [
    (-5.0, "phasage concrete law: the loading age t0 = -5 is not >= 0"),
    (-1e-9, "phasage concrete law: the loading age t0 = -0.000000001 is not >= 0"),
]

# (prefix of the run's refusals, the call for a loading age t0).
CALLS = [
    ("phasage failed: ", lambda t0: two_span().solve_phasage(concrete(), t0, timeline())),
    ("phasage failed: ", lambda t0: two_span().solve_phasage(concrete(), t0, timeline(), kernel="volterra")),
    ("phasage failed: ", lambda t0: two_span().solve_phasage(concrete(), t0, timeline(), kernel="kelvin_chain")),
    ("phasage chain failed: ", lambda t0: two_span().solve_phasage_chain(concrete(), t0, [timeline()])),
    ("phasage variants failed: ",
     lambda t0: two_span().solve_phasage_variants(concrete(), t0, timeline(), [kestrane.Timeline()])),
    ("creep phasing failed: ", lambda t0: two_span().solve_creep_phasing(concrete(), t0, [400.0])),
]
# The generated dates judge the span first (test_number_meanings_staging.py); a finite span from a
# negative age reaches the clock's refusal.
AUTO = ("creep phasing failed: ", lambda t0: two_span().solve_creep_phasing_auto(concrete(), t0, 400.0))


@pytest.mark.parametrize("prefix, call", CALLS, ids=[f"{c[0].split()[0]}-{i}" for i, c in enumerate(CALLS)])
@pytest.mark.parametrize("t0, text", NEGATIVE + [
    (math.inf, "phasage clock start t0 = inf is not finite"),
    (math.nan, "phasage clock start t0 = NaN is not finite"),
])
def test_an_age_below_zero_or_not_finite_is_refused_by_the_run(prefix, call, t0, text):
    with pytest.raises(ValueError) as e:
        call(t0)
    assert str(e.value) == prefix + text


@pytest.mark.parametrize("t0, text", NEGATIVE)
def test_a_negative_age_is_refused_after_the_generated_dates(t0, text):
    prefix, call = AUTO
    with pytest.raises(ValueError) as e:
        call(t0)
    assert str(e.value) == prefix + text


def test_the_laws_take_any_age():
    c = concrete()
    assert c.creep_coefficient(400.0, math.inf) == 0.0
    assert math.isnan(c.creep_coefficient(400.0, math.nan))


@pytest.mark.parametrize("prefix, call", CALLS + [AUTO],
                         ids=[f"{c[0].split()[0]}-{i}" for i, c in enumerate(CALLS + [AUTO])])
@pytest.mark.parametrize("t0", [0.0, 28.0])
def test_an_age_of_zero_or_more_runs(prefix, call, t0):
    call(t0)

