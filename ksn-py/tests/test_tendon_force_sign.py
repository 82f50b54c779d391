"""A tendon pulls: a force that is negative or not finite is refused where it is given, naming the
tendon, the force and its sign (a cable trace refuses a negative force and stores the rest as given,
and a jacking force is judged by the run that tensions it); a tendon is tensioned only at a force
> 0, and a positive force, given as the tendon's or as p0, tensions it to the closed form."""

import math
import re

import pytest

import kestrane
from st1_scripts import convert_file
from test_st1_phasage import _DECK
from test_tendon_setback import beam

PULLS = " is negative: a tendon's force is its tension, > 0, which it delivers to the concrete as a compression"
POINTS = [(0.0, 0.0), (5.0, -0.3), (10.0, 0.0)]


@pytest.mark.parametrize("build, text", [
    (lambda: kestrane.Tendon(1, 0.0, -0.9, 0.0, -10e6), "Tendon on bar 1: force = -10000000" + PULLS),
    (lambda: kestrane.Tendon(7, 0.0, 0.0, 0.0, -1e-3), "Tendon on bar 7: force = -0.001" + PULLS),
    (lambda: kestrane.Tendon(1, 0.0, 0.0, 0.0, math.nan), "Tendon on bar 1: force = NaN is not finite"),
    (lambda: kestrane.Tendon(1, 0.0, 0.0, 0.0, math.inf), "Tendon on bar 1: force = inf is not finite"),
    (lambda: kestrane.Tendon.from_passage_points(2, POINTS, -3.9e3), "Tendon on bar 2: force = -3900" + PULLS),
    (lambda: kestrane.PassageProfile(POINTS).to_tendon(3, -1.0), "Tendon on bar 3: force = -1" + PULLS),
    # A trace pulls too: a negative force would turn its deviation loads over.
    (lambda: kestrane.CableTrace(4, [(0, 0, 0), (5, -0.3, 0), (10, 0, 0)], -1e3),
     "CableTrace on bar 4: force = -1000" + PULLS),
    (lambda: kestrane.CableTrace(4, [], -math.inf), "CableTrace on bar 4: force = -inf is not finite"),
])
def test_a_force_that_cannot_be_a_tension_is_refused_where_it_is_given(build, text):
    with pytest.raises(ValueError) as e:
        build()
    assert str(e.value) == text


def test_zero_and_positive_forces_are_taken():
    # A force of 0 waits for one (the converter writes it for a cable whose force it cannot tell).
    assert kestrane.Tendon(1, 0.0, -0.3, 0.0, 0.0).sag() == -0.3
    assert kestrane.Tendon(1, 0.0, 0.0, 0.0, -0.0).axial_force() == 0.0
    assert kestrane.Tendon(1, 0.0, 0.0, 0.0, 5e-324).axial_force() == 5e-324
    assert kestrane.PassageProfile(POINTS).to_tendon(3, 2.0).axial_force() == 2.0
    assert kestrane.TendonLosses(p0=-0.0).jacking_force(1.5e6) == 1.5e6
    assert kestrane.TendonLosses(p0=5e-324).jacking_force(1.5e6) == 5e-324
    # A trace's force of 0 deviates nothing; a positive one pulls the V's vertex up: 2·P·sin, with
    # sin = 0.3/√(25.09) for each half.
    trace = [(0, 0, 0), (5, -0.3, 0), (10, 0, 0)]
    assert kestrane.CableTrace(4, trace, 0.0).total_deviation() == (0.0, 0.0, 0.0)
    _, fy, _ = kestrane.CableTrace(4, trace, 1e3).total_deviation()
    assert fy == pytest.approx(2e3 * 0.3 / math.sqrt(25.09), rel=1e-14)


def test_a_negative_jacking_force_is_stored_and_refused_at_tensioning():
    # Stored as given (its own jacking_force falls back to the tendon's force), judged by the run.
    losses = kestrane.TendonLosses(p0=-10e6, k=0.001)
    assert losses.p0 == -10e6 and losses.jacking_force(1.5e6) == 1.5e6
    with pytest.raises(ValueError) as e:
        _run((0.0, -0.9, 0.0, 10e6), 1.0, p0=-10e6, k=0.001)
    assert str(e.value) == ("phasage failed: phasage tendon on bar 1 rejected at tensioning: the jacking force "
                            "p0 = -10000000" + PULLS)


def _run(tendon, newton, **losses):
    """The axial force of each bar of the 40 m member, tensioned with `losses` (or without)."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2, 3, 4], supports=[1])
    for bar in range(1, 5):
        t = kestrane.Tendon(bar, *tendon)
        if losses:
            s = 10.0 * (bar - 1)
            tl.prestress_with_losses(t, kestrane.TendonLosses(s=s, **losses))
        else:
            tl.prestress(t)
    tl.etat("tensioned")
    r = beam(4).solve_phasage(kestrane.Concrete("ec2", 40.0), 28.0, tl).results()
    return [r.bar_force_at(bar, "N", 0.0, 0) / newton for bar in range(1, 5)]


@pytest.mark.parametrize("newton", [1.0, 1e-3])
def test_a_tendon_is_tensioned_at_its_force_or_p0_and_never_at_none(newton):
    p0 = 10e6 * newton
    # Friction alone, k per metre: the force at each bar's start is P0 exp(-k s).
    for tendon, p0_given in (((0.0, -0.9, 0.0, p0), 0.0), ((0.0, -0.9, 0.0, 0.0), p0)):
        forces = _run(tendon, newton, p0=p0_given, k=0.001)
        for bar, force in enumerate(forces):
            assert force == pytest.approx(-10e6 * math.exp(-0.001 * 10.0 * bar), rel=1e-9)
    with pytest.raises(ValueError, match=re.escape(
            "phasage tendon on bar 1 rejected at tensioning: force = 0 and no jacking force p0: a tendon is "
            "tensioned at a force > 0 (give the tendon its force, or p0)")):
        _run((0.0, -0.9, 0.0, 0.0), newton)


def test_a_deck_whose_steel_pushes_is_refused_at_its_line(tmp_path):
    tail = (": the steel's tension is a stress > 0 (its cables' force, TENSION x SECTION, reaches the concrete as a "
            "compression)")
    for tension, sign in (("-1.4E9", "-1400000000 is negative"), ("0", "0 is zero")):
        with pytest.raises(ValueError) as e:
            convert_file(tmp_path, _DECK.replace("TENSION 1.4E9", "TENSION " + tension))
        assert str(e.value).endswith(f": parse error: line 17: malformed prec: PREC 1 TENSION {sign}" + tail)
