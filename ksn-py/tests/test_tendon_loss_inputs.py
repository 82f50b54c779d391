"""Tendon loss inputs the loss chain would drop or misread are refused, naming the argument: a
number that is not finite, a negative steel modulus, a relaxation class without the steel's
strength or area, steel modulus without area, a stress above the strength (a unit mix). The numbers are stored as given and the
run that tensions the tendon refuses them; where they are given, only a relaxation word that is
none, a NaN jacking force (it would read as "not set") and a tendon length that is not one."""

import pytest

import kestrane

FULL = dict(p0=2.1e5, ep=195000.0, ap=150.0, relaxation="2", sigma_pi=1400.0, fpk=1860.0)
TENDON = (1, 0.0, 0.0, 0.0, 2.1e5)


def without(*names, **changes):
    kw = {k: v for k, v in FULL.items() if k not in names}
    kw.update(changes)
    return kw


def cantilever():
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(10.0, 0.0, 0.0)
    m.add_material(3e10)
    m.add_section(sx=0.5, ix=0.1, iy=0.05, iz=0.05)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    return m


def tension(add):
    """Runs a timeline that casts the bar and tensions its tendon through `add(timeline)`."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    add(tl)
    return cantilever().solve_phasage(kestrane.Concrete("ec2", 35.0), 7.0, tl)


AT_TENSIONING = "phasage failed: phasage tendon on bar 1 rejected at tensioning: "


@pytest.mark.parametrize("kwargs, text", [
    (without("fpk"), "a relaxation class needs the steel's strength fpk > 0 (got fpk = 0)"),
    (without(fpk=-1.0), "a relaxation class needs the steel's strength fpk > 0 (got fpk = -1)"),
    (without("ap"), "a relaxation class needs the steel area ap > 0 (got ap = 0)"),
    (without("ap", "relaxation", "fpk"),
     "the steel modulus ep = 195000 asks for the set-back, creep and shrinkage losses, which need the steel area "
     "ap > 0 (got ap = 0)"),
    # Steel modulus and area in SI with the strength in MPa: σpi/fpk would clamp to 1.
    (without(ep=1.95e11, ap=1.5e-4, sigma_pi=1.4e9),
     "sigma_pi / fpk = 1400000000 / 1860 exceeds 1 (stress and strength in different units, or a stress above the "
     "steel's strength)"),
    # A NaN fails every "> 0" test and would read as the no-loss default: no set-back, no
    # elastic shortening. It is no number, refused by the run.
    (without(delta=float("nan")), "delta = NaN is not finite"),
    (without(ep=float("inf")), "ep = inf is not finite"),
    (without(sigma_pi=float("nan")), "sigma_pi = NaN is not finite"),
    (without(mu=float("-inf")), "mu = -inf is not finite"),
    (without(ap=float("nan")), "ap = NaN is not finite"),
    (without(fpk=float("nan")), "a relaxation class needs the steel's strength fpk > 0 (got fpk = NaN)"),
    (without(mu=-0.19), "mu = -0.19 is negative: friction only takes force from a tendon, "
                        "P = P0·e^(−(mu·|alpha| + k·s)) with mu, k >= 0"),
    # Every loss the modulus drives tests ep > 0: a negative one would drop them without a word.
    (without(ep=-195000.0), "ep = -195000 is negative: a steel modulus is > 0 (0 leaves out the losses it drives)"),
])
def test_dropped_or_misread_inputs_are_stored_and_refused_by_the_run(kwargs, text):
    losses = kestrane.TendonLosses(**kwargs)
    assert all(getattr(losses, name) == value or value != value for name, value in kwargs.items()
               if name != "relaxation")
    for add in (lambda tl: tl.prestress_with_losses(kestrane.Tendon(*TENDON), kestrane.TendonLosses(**kwargs)),
                lambda tl: tl.prestress_losses(kestrane.Tendon(*TENDON), **kwargs)):
        with pytest.raises(ValueError) as e:
            tension(add)
        assert str(e.value) == AT_TENSIONING + text


@pytest.mark.parametrize("kwargs, text", [
    (without(length=0.0), "TendonLosses: length = 0 is not a positive finite tendon length"),
    (without(length=float("nan")), "TendonLosses: length = NaN is not a positive finite tendon length"),
    (without(p0=float("nan")), "TendonLosses: p0 = NaN is not finite"),
    (without(fpk=float("nan"), relaxation="9"), "unknown relaxation class '9' (expected 1/2/3)"),
    (without(p0=float("nan"), relaxation="9"), "unknown relaxation class '9' (expected 1/2/3)"),
])
def test_what_is_refused_where_it_is_given(kwargs, text):
    with pytest.raises(ValueError) as e:
        kestrane.TendonLosses(**kwargs)
    assert str(e.value) == text
    with pytest.raises(ValueError) as e:
        kestrane.Timeline().prestress_losses(kestrane.Tendon(*TENDON), **kwargs)
    assert str(e.value) == text


def test_sound_inputs_are_kept():
    t = kestrane.TendonLosses(**FULL, length=12.5)
    assert (t.relaxation, t.fpk, t.ap, t.length) == ("2", 1860.0, 150.0, 12.5)
    assert kestrane.TendonLosses(ep=195000.0, ap=150.0).length is None
    # sigma_pi at the strength itself is the law's own upper end.
    assert kestrane.TendonLosses(**without(sigma_pi=1860.0)).sigma_pi == 1860.0


def test_a_stress_derived_at_tensioning_above_the_strength_is_refused():
    # No sigma_pi: the tendon takes P/ap, here in Pa against an fpk in MPa.
    stress = r"bar 1 rejected at tensioning: sigma_pi / fpk = 1400000000(\.0*2)? / 1860 exceeds 1"
    with pytest.raises(ValueError, match=stress):
        tension(lambda tl: tl.prestress_losses(kestrane.Tendon(*TENDON), ep=1.95e11, ap=1.5e-4, relaxation="2",
                                               fpk=1860.0))
