"""Concrete laws, Kelvin chains and their stepping state, creep date generators, Volterra
sums and maturity functions: words and refusals, law values against the engine's and
closed forms."""

import math

import pytest

import kestrane
from kestrane import Concrete, KelvinChain


def test_code_and_cement_words_after_ascii_lowercasing():
    # Each word selects the family whose law gives the canonical word's values.
    for word, canonical in [("EC2", "ec2"), ("En1992", "ec2"), ("BPEL", "bpel91"), ("mc90", "ceb90"),
                            ("Ceb", "ceb90"), ("BpelBl", "bpel_bl"), ("fib", "fib2010"), ("B3", "aci_b3"),
                            ("aci", "aci_b3"), ("AciB3", "aci_b3"), ("ec2bhp1", "ec2_bhp1"), ("EC2BHP2", "ec2_bhp2")]:
        assert Concrete(word, 40.0).creep_coefficient(300, 28) == Concrete(canonical, 40.0).creep_coefficient(300, 28), word
    for word, canonical in [("R", "rapid"), ("s", "slow"), ("N", "normal"), ("Rapid", "rapid")]:
        assert Concrete("ec2", 30.0, word).strength(3) == Concrete("ec2", 30.0, canonical).strength(3), word


@pytest.mark.parametrize(
    "args, kwargs, text",
    [
        (("eurocode", 30.0, "nonsense"), {},
         "unknown concrete code 'eurocode' (expected ec2/bpel91/ceb90/bpel_bl/fib2010/aci_b3/bhp1/bhp2/ec2_bhp1/ec2_bhp2)"),
        (("EuroCode", 30.0), {},
         "unknown concrete code 'eurocode' (expected ec2/bpel91/ceb90/bpel_bl/fib2010/aci_b3/bhp1/bhp2/ec2_bhp1/ec2_bhp2)"),
        (("ec2", 30.0, ""), {}, "unknown cement class '' (expected slow/normal/rapid)"),
        (("ec2", 30.0, "FAST"), {}, "unknown cement class 'fast' (expected slow/normal/rapid)"),
        # A NaN would otherwise surface only in a staged solve, as a non-finite imposed strain.
        (("ec2", 30.0), {"rh": float("nan")}, "Concrete: rh = NaN is not finite"),
        (("ec2", 30.0), {"h0": float("inf")}, "Concrete: h0 = inf is not finite"),
        (("ec2", float("nan")), {}, "Concrete: fck = NaN is not finite"),
    ],
)
def test_constructor_refusals(args, kwargs, text):
    with pytest.raises(ValueError) as e:
        Concrete(*args, **kwargs)
    assert str(e.value) == text


@pytest.mark.parametrize("kwargs, name", [(dict(material=1.5), "material"), (dict(cement=None), "cement"),
                                          (dict(rh=None), "rh"), (dict(linear_creep=1), "linear_creep")])
def test_only_material_takes_none(kwargs, name):
    with pytest.raises(TypeError) as e:
        Concrete("ec2", 30.0, **kwargs)
    assert e.value.__notes__ == [f"while processing '{name}'"]
    Concrete("ec2", 30.0, material=None)
    Concrete("ec2", 30.0, material=7)


FAMILIES = ["ec2", "bpel91", "ceb90", "bpel_bl", "fib2010", "aci_b3", "bhp1", "bhp2", "ec2_bhp1", "ec2_bhp2"]


@pytest.mark.parametrize("code", FAMILIES)
def test_law_values(code):
    c = Concrete(code, 35.0)
    assert c.fcm() == 43.0
    assert c.creep_coefficient(28.0, 28.0) == 0.0 and c.creep_coefficient(10.0, 28.0) == 0.0
    assert c.compliance(20.0, 28.0) == 1.0 / c.modulus(28.0)
    assert c.creep_strain_increment(3.0, 20.0, 28.0, 10.0) == 0.0
    if code in ("ec2", "ec2_bhp1", "ec2_bhp2"):
        assert c.creep_strain_ratio() == pytest.approx(1 / 1.05, rel=1e-14)
    else:
        assert c.creep_strain_ratio() == 1.0
    # The compliance is φ/Ec + 1/E(t0), with Ec read back from the ratio.
    ec = c.modulus(28.0) / c.creep_strain_ratio() if code != "aci_b3" else 4734.0 * math.sqrt(35.0 + 8.3)
    assert c.compliance(400.0, 28.0) == pytest.approx(c.creep_coefficient(400.0, 28.0) / ec + 1 / c.modulus(28.0),
                                                      rel=1e-14)
    for t in (1.0, 28.0, 1000.0):
        assert c.strength(t) > 0 and c.modulus(t) > 0 and math.isfinite(c.shrinkage(t))


def test_nonlinear_creep():
    f = Concrete.nonlinear_creep_factor
    assert f(24.0, 40.0) == pytest.approx(math.exp(1.5 * 0.15), rel=1e-15)
    assert f(10.0, 40.0) == 1.0 and f(18.0, 40.0) == 1.0 and f(24.0, 0.0) == 1.0
    linear = Concrete("ec2", 30.0)
    nonlinear = Concrete("ec2", 30.0, linear_creep=False)
    for sigma in (0.0, 5.0, 30.0):
        assert linear.creep_coefficient_nl(300.0, 28.0, sigma) == linear.creep_coefficient(300.0, 28.0)
    amp = f(30.0, nonlinear.strength(28.0))
    assert amp > 1.0
    assert nonlinear.creep_coefficient_nl(300.0, 28.0, 30.0) == nonlinear.creep_coefficient(300.0, 28.0) * amp
    # The strain increment amplifies the same way.
    assert nonlinear.creep_strain_increment(28.0, 300.0, 28.0, 30.0) == pytest.approx(
        amp * linear.creep_strain_increment(28.0, 300.0, 28.0, 30.0), rel=1e-14)


@pytest.fixture(scope="module")
def chain():
    return KelvinChain.fit_default(Concrete("ec2", 35.0))


def test_default_chain_shape_and_rows(chain):
    taus = chain.taus()
    assert len(taus) == 15 and taus[0] == pytest.approx(0.01) and taus[-1] == pytest.approx(100000.0)
    assert all(len(chain.coeffs_at(t)) == 15 for t in (1.0, 28.0, 3650.0))
    assert chain.coeffs_at(0.5) == chain.coeffs_at(1.0)
    assert chain.coeffs_at(5000.0) == chain.coeffs_at(3650.0)
    between = chain.coeffs_at(20.0)
    assert between != chain.coeffs_at(14.0) and between != chain.coeffs_at(28.0)
    assert chain.taus() is not taus


@pytest.mark.parametrize(
    "ages, taus, durations, text",
    [
        ([7, 7, 28], [0.0, 1.0], [], "ages grid must be non-empty and strictly ascending"),
        ([7, 28], [0.0, 1.0], [], "taus must be strictly positive, got 0"),
        ([7, 28], [1.0, 10.0], [], "durations grid must be non-empty and strictly ascending"),
        ([-1, 28], [1.0, 10.0], [1.0], "ages must be strictly positive, got -1"),
    ],
)
def test_fit_refusals_in_grid_order(ages, taus, durations, text):
    with pytest.raises(ValueError) as e:
        KelvinChain.fit(Concrete("ec2", 30.0), ages, taus, durations)
    assert str(e.value) == text


def test_coeffs_at_refuses_nan(chain):
    with pytest.raises(ValueError) as e:
        chain.coeffs_at(float("nan"))
    assert str(e.value) == "coeffs_at: loading age t0 = NaN is not a number"


@pytest.mark.parametrize("steps", [[30.0], [10.0, 20.0], [5.0, 5.0, 5.0, 15.0]])
def test_state_steps_are_exact_exponential_updates(chain, steps):
    a = chain.coeffs_at(28.0)
    s = chain.state()
    s.add_stress(a, 2.5)
    assert s.creep() == 0.0
    for d in steps:
        s.advance(d)
    expected = 2.5 * sum(ak * (1 - math.exp(-30.0 / t)) for ak, t in zip(a, chain.taus()))
    assert s.creep() == pytest.approx(expected, rel=1e-14)


def test_state_edges(chain):
    s = chain.state()
    s.advance(5.0)
    assert s.creep() == 0.0
    for wrong in (chain.coeffs_at(28.0) + [1e9], [1.0]):
        with pytest.raises(ValueError) as e:
            s.add_stress(wrong, 1.0)
        assert str(e.value) == ("add_stress: coeffs has %d values for the chain's %d units "
                                "(KelvinChain.coeffs_at gives them)" % (len(wrong), len(chain.taus())))
    assert s.creep() == 0.0
    s.add_stress(chain.coeffs_at(28.0), 1.0)
    s.advance(100.0)
    before = s.creep()
    s.advance(0.0)
    s.advance(-1.0)
    assert s.creep() == before
    with pytest.raises(ValueError) as e:
        s.advance(float("nan"))
    assert str(e.value) == "advance: time step dt = NaN is not a number"
    assert s.creep() == before
    s.advance(float("inf"))  # every unit reaches its target
    assert s.creep() == pytest.approx(sum(chain.coeffs_at(28.0)), rel=1e-14)
    partial = chain.state()
    partial.add_stress([1.0] + [0.0] * (len(chain.taus()) - 1), 1.0)  # the first unit alone
    partial.advance(float("inf"))
    assert partial.creep() == 1.0


class Reenter:
    def __init__(self, action):
        self.action = action
        self.called = False

    def __float__(self):
        self.called = True
        self.action()
        return 1.0


def test_state_borrow_is_refused_before_conversion(chain):
    s = chain.state()
    inner = Reenter(lambda: None)
    with pytest.raises(RuntimeError) as e:
        s.advance(Reenter(lambda: s.advance(inner)))
    assert str(e.value) == "Already borrowed"
    assert not inner.called


def test_date_generators():
    assert kestrane.construction_dates(0, 20) == pytest.approx([20 / 3, 40 / 3, 20.0])
    assert kestrane.construction_dates(10, 13) == [13.0]
    assert kestrane.construction_dates(0, 0) == []
    assert kestrane.aging_dates(0, 9, 1) == [1.0, 2.0, 3.0, 4.0, 6.0, 8.0, 9.0]
    assert kestrane.aging_dates(5, 5, 1) == []


NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: kestrane.aging_dates(10, 3, 1), "date generator span goes backward: t_end 3 < t_start 10 (days)"),
        (lambda: kestrane.construction_dates(10, 3), "date generator span goes backward: t_end 3 < t_start 10 (days)"),
        (lambda: kestrane.aging_dates(0, 9, 0), "aging seed increment d0 must be strictly positive, got 0"),
        (lambda: kestrane.aging_dates(5, 5, 0), "aging seed increment d0 must be strictly positive, got 0"),
        (lambda: kestrane.construction_dates(0, NAN),
         "date generator span cannot be stepped: t_end NaN - t_start 0 is not a finite span of at most 800000 days"),
        (lambda: kestrane.construction_dates(0, INF),
         "date generator span cannot be stepped: t_end inf - t_start 0 is not a finite span of at most 800000 days"),
        # Finite steps never reach an end that is not finite: the end is named, not the seed, which
        # only a span too long for its seed overflows.
        (lambda: kestrane.aging_dates(0, INF, 1), "aging dates: t_end must be a finite date (days), got inf"),
        (lambda: kestrane.aging_dates(0, NAN, 1), "aging dates: t_end must be a finite date (days), got NaN"),
        (lambda: kestrane.aging_dates(-INF, 9, 1), "aging dates: t_start must be a finite date (days), got -inf"),
        (lambda: kestrane.aging_dates(0, 1e12, 1e-6),
         "aging seed increment d0 (span/d0 ratio overflows the generator) must be strictly positive, got 0.000001"),
    ],
)
def test_date_generator_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_volterra_sums():
    c = Concrete("ec2", 30.0)
    assert kestrane.volterra_creep(c, [], 100.0) == 0.0
    assert kestrane.volterra_creep(c, [(100.0, 5.0), (200.0, 1.0)], 100.0) == 0.0
    steps = [(28.0, 2.0), (60.0, -0.5)]
    assert kestrane.volterra_creep(c, steps, 400.0) == 2.0 * c.creep_coefficient(400.0, 28.0) + (
        -0.5 * c.creep_coefficient(400.0, 60.0))
    assert kestrane.volterra_creep_increment(c, steps, 300.0, 300.0) == 0.0
    assert kestrane.volterra_creep_increment(c, steps, 100.0, 400.0) == pytest.approx(
        kestrane.volterra_creep(c, steps, 400.0) - kestrane.volterra_creep(c, steps, 100.0), rel=1e-14)


def test_maturity_functions():
    assert kestrane.arrhenius_equiv_age([(20.0, 1.0)]) == math.exp(-(4000 / 293 - 13.65))
    assert kestrane.arrhenius_equiv_age([(20.0, 1.0)]) == pytest.approx(0.99812, abs=1e-5)
    assert kestrane.arrhenius_equiv_age([(20.0, 1.0), (35.0, -3.0)]) == kestrane.arrhenius_equiv_age([(20.0, 1.0)])
    empty = kestrane.arrhenius_equiv_age([])
    assert empty == 0.0 and math.copysign(1.0, empty) == -1.0
    assert kestrane.equivalent_maturity(2.0, 60.0, 1.08) == pytest.approx(2 * 1.08**40, rel=1e-14)
    assert kestrane.equivalent_maturity(2.0, 20.0, kestrane.MATURITY_BASE_CREEP) == 2.0
    with pytest.raises(ValueError) as e:
        kestrane.arrhenius_equiv_age([(1.0, 2.0, 3.0)])
    assert str(e.value) == "expected tuple of length 2, but got tuple of length 3"
    with pytest.raises(TypeError):
        kestrane.arrhenius_equiv_age("ab")
