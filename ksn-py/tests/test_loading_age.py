"""The age at which concrete is first loaded: every staged entry point takes t0 as the creep laws
do (`Concrete.creep_coefficient`), a finite number of days >= 0, refusing a negative or
non-finite one by name before anything runs, and runs with an age of 0 or more."""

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


# (callable as refusals name it, the call for a loading age t0).
CALLS = [
    ("solve_phasage", lambda t0: two_span().solve_phasage(concrete(), t0, timeline())),
    ("solve_phasage", lambda t0: two_span().solve_phasage(concrete(), t0, timeline(), kernel="volterra")),
    ("solve_phasage", lambda t0: two_span().solve_phasage(concrete(), t0, timeline(), kernel="kelvin_chain")),
    ("solve_phasage_cables", lambda t0: two_span().solve_phasage_cables(concrete(), t0, timeline())),
    ("solve_phasage_chain", lambda t0: two_span().solve_phasage_chain(concrete(), t0, [timeline()])),
    ("solve_phasage_variants",
     lambda t0: two_span().solve_phasage_variants(concrete(), t0, timeline(), [kestrane.Timeline()])),
    ("solve_creep_phasing", lambda t0: two_span().solve_creep_phasing(concrete(), t0, [400.0])),
    ("solve_creep_phasing_auto", lambda t0: two_span().solve_creep_phasing_auto(concrete(), t0, 400.0)),
    ("creep_coefficient", lambda t0: concrete().creep_coefficient(400.0, t0)),
]


@pytest.mark.parametrize("name, call", CALLS, ids=[f"{c[0]}-{i}" for i, c in enumerate(CALLS)])
@pytest.mark.parametrize("t0, shown", [(-5.0, "-5"), (-1e-9, "-1e-9"), (math.inf, "inf"), (math.nan, "NaN")])
def test_an_age_below_zero_or_not_finite_is_refused_naming_t0(name, call, t0, shown):
    with pytest.raises(ValueError) as e:
        call(t0)
    assert str(e.value) == f"{name}: t0 must be a finite number >= 0, got {shown}"


# The cable-aware driver needs cable elements, which this beam has not: it refuses t0 alone here.
RUNS = [c for c in CALLS if c[0] != "solve_phasage_cables"]


@pytest.mark.parametrize("name, call", RUNS, ids=[f"{c[0]}-{i}" for i, c in enumerate(RUNS)])
@pytest.mark.parametrize("t0", [0.0, 28.0])
def test_an_age_of_zero_or_more_runs(name, call, t0):
    call(t0)

