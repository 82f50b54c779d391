"""Creep phasing from Python: a held load case against the creep law's closed form, the
generated date lists, and the words and refusals of the two calls."""

import math

import pytest

import kestrane

E, I, A, L, P = 3e10, 2e-3, 0.1, 6.0, 1e3
T0 = 28.0


def concrete():
    return kestrane.Concrete("ec2", 40.0)


def cantilever():
    """A cantilever along X in two bars, fixed at node 1, one load case: a tip load P down."""
    m = kestrane.Model()
    for k in range(3):
        m.add_node(L * k / 2, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case("tip").nodal_force(3, fz=-P)
    return m


def test_tip_deflection_grows_by_one_plus_k_phi_and_the_cantilever_shrinks():
    c = concrete()
    dates = [60.0, 365.0, 10000.0]
    r = cantilever().solve_creep_phasing(c, T0, dates)
    elastic = -P * L**3 / (3 * E * I)
    k = c.creep_strain_ratio()
    for i, t in enumerate(dates):
        assert r.node_disp(3, "dz", i) == pytest.approx(elastic * (1 + k * c.creep_coefficient(t, T0)), rel=1e-9)
        assert r.reaction(1, "dz", i) == pytest.approx(P, rel=1e-9)
        assert r.node_disp(3, "dx", i) == pytest.approx(-L * (c.shrinkage(t) - c.shrinkage(T0)), abs=1e-15)


def three_spans_with_a_settled_pier():
    """A 30-40-30 m beam, one bar per span, pier 1 (node 2) settled 20 mm."""
    m = kestrane.Model()
    for x in (0.0, 30.0, 70.0, 100.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=6.0, ix=5.0, iy=4.0, iz=4.0)
    m.add_material(3.5e10)
    for bar in (1, 2, 3):
        m.add_bar(bar, bar + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    for node in (2, 3, 4):
        m.support(node, "dy dz")
    m.load_case("settlement").support_disp(2, dz=-0.02)
    return m


def settlement_dates(n):
    """n dates from T0 to 10000 days, evenly spaced in log(t)."""
    return [T0 * (10000.0 / T0) ** (k / n) for k in range(1, n)] + [10000.0]


@pytest.mark.parametrize("n", [1, 3, 40])
def test_a_settlement_moment_relaxes_as_the_method_gives_whatever_the_dates(n):
    # The held forces creep at the loading age's rate without recovery: a restraint moment
    # relaxes as dM = −M·k·dφ, to exp(−kφ) of its elastic value, however many dates are listed.
    c = concrete()
    m = three_spans_with_a_settled_pier()
    elastic = m.solve().bar_force_at(1, "my", 1.0, 0)
    r = m.solve_creep_phasing(c, T0, settlement_dates(n))
    moment = r.bar_force_at(1, "my", 1.0, n - 1) / elastic
    assert moment == pytest.approx(math.exp(-c.creep_strain_ratio() * c.creep_coefficient(10000.0, T0)), rel=0.01)


def test_no_date_gives_no_case():
    r = cantilever().solve_creep_phasing(concrete(), T0, [])
    with pytest.raises(ValueError, match="no result for node 3 case 0"):
        r.node_disp(3, "dz", 0)


@pytest.mark.parametrize("scheme, t_end, dates", [
    ("construction", 48.0, [T0 + 20.0 / 3.0, T0 + 2.0 * (20.0 / 3.0), 48.0]),
    ("CONSTRUCTION", 31.0, [31.0]),
    ("Aging", 44.0, [29, 30, 31, 32, 34, 36, 38, 40, 44]),
])
def test_generated_dates_equal_the_same_dates_given(scheme, t_end, dates):
    m, c = cantilever(), concrete()
    auto = m.solve_creep_phasing_auto(c, T0, t_end, scheme)
    given = m.solve_creep_phasing(c, T0, dates)
    for i in range(len(dates)):
        assert auto.node_disp(3, "dz", i) == given.node_disp(3, "dz", i)
    with pytest.raises(ValueError):
        auto.node_disp(3, "dz", len(dates))


@pytest.mark.parametrize("call, text", [
    (lambda m, c: m.solve_creep_phasing(c, T0, [100.0], case=1),
     "creep phasing failed: assembly error: unsupported: phasing: load case 1 out of range"),
    (lambda m, c: m.solve_creep_phasing(c, T0, [100.0, 60.0]),
     "creep phasing failed: phasage timeline date 60 goes backward from the current clock 100 "
     "(creep/shrinkage dates must be non-decreasing)"),
    (lambda m, c: m.solve_creep_phasing(c, T0, [20.0]),
     "creep phasing failed: phasage timeline date 20 goes backward from the current clock 28 "
     "(creep/shrinkage dates must be non-decreasing)"),
    (lambda m, c: m.solve_creep_phasing(c, T0, [100.0, math.inf]),
     "creep phasing failed: phasage timeline date inf is not finite (creep/shrinkage dates must be finite "
     "and non-decreasing)"),
    (lambda m, c: m.solve_creep_phasing_auto(c, 100.0, 40.0, "aging"),
     "creep phasing failed: phasage timeline date 40 goes backward from the current clock 100 "
     "(creep/shrinkage dates must be non-decreasing)"),
    (lambda m, c: m.solve_creep_phasing_auto(c, T0, 40.0, "aging", d0=0.0),
     "creep phasing failed: assembly error: unsupported: auto date-refinement: aging seed increment d0 "
     "must be strictly positive, got 0"),
    # The scheme word is read before the engine runs, even on a span it would refuse.
    (lambda m, c: m.solve_creep_phasing_auto(c, 100.0, 40.0, "Weekly"),
     "date scheme must be 'construction' or 'aging', got 'weekly'"),
])
def test_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call(cantilever(), concrete())
    assert str(e.value) == text


def test_a_non_positive_seed_is_ignored_by_the_construction_scheme():
    r = cantilever().solve_creep_phasing_auto(concrete(), T0, 31.0, d0=0.0)
    assert r.node_disp(3, "dz", 0) == cantilever().solve_creep_phasing(concrete(), T0, [31.0]).node_disp(3, "dz", 0)


@pytest.mark.parametrize("call, error, name", [
    (lambda m, c: m.solve_creep_phasing(c, T0, [100.0], case=-1), OverflowError, "case"),
    (lambda m, c: m.solve_creep_phasing(c, T0, "100"), TypeError, "dates"),
    (lambda m, c: m.solve_creep_phasing_auto(c, T0, 40.0, scheme=None), TypeError, "scheme"),
    (lambda m, c: m.solve_creep_phasing_auto(c, T0, 40.0, d0=None), TypeError, "d0"),
    (lambda m, c: m.solve_creep_phasing_auto(7, T0, 40.0), TypeError, "concrete"),
])
def test_argument_failures_name_the_parameter(call, error, name):
    with pytest.raises(error) as e:
        call(cantilever(), concrete())
    assert e.value.__notes__ == [f"while processing '{name}'"]


def test_the_settlement_figures_the_documentation_quotes():
    """A pier of the 30-40-30 m beam settled at 28 days (C40, RH 70 %, h0 400 mm): the method
    keeps 0.253 of the elastic moment at 10000 days (its closed form exp(−kφ) 0.254), the law's
    superposition 0.354 (both hereditary kernels of `solve_phasage`)."""
    c = kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)
    m = three_spans_with_a_settled_pier()
    elastic = m.solve().bar_force_at(1, "my", 1.0, 0)
    kept = m.solve_creep_phasing(c, T0, [10000.0]).bar_force_at(1, "my", 1.0, 0) / elastic
    assert kept == pytest.approx(0.253, abs=5e-4)
    assert math.exp(-c.creep_strain_ratio() * c.creep_coefficient(10000.0, T0)) == pytest.approx(0.254, abs=5e-4)
    for kernel in ("volterra", "kelvin_chain"):
        tl = kestrane.Timeline()
        tl.activate(bars=[1, 2, 3], supports=[1, 2, 3, 4])
        tl.jack(2, "dz", -0.02)
        tl.etat("settled")
        tl.date(10000.0)
        r = m.solve_phasage(c, T0, tl, kernel=kernel).results()
        assert r.bar_force_at(1, "my", 1.0, 0) == pytest.approx(elastic, rel=1e-9)
        assert r.bar_force_at(1, "my", 1.0, 1) / elastic == pytest.approx(0.354, abs=1e-3)
