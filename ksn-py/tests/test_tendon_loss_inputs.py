"""Tendon loss inputs the loss chain would drop or misread are refused, naming the argument:
a number that is not finite, a relaxation class without the steel's strength or area, steel
modulus without area, a stress above the strength (a unit mix), a tendon length that is not one."""

import pytest

import kestrane

# The refusal of a NaN where it is given, by the class or the timeline method.
NAN_TEXT = r"^(TendonLosses|prestress_losses): {} must be a number, got NaN$"
FULL = dict(p0=2.1e5, ep=195000.0, ap=150.0, relaxation="2", sigma_pi=1400.0, fpk=1860.0)


def without(*names, **changes):
    kw = {k: v for k, v in FULL.items() if k not in names}
    kw.update(changes)
    return kw


@pytest.mark.parametrize("kwargs, text", [
    (without("fpk"), r"relaxation class needs fpk > 0.*got fpk = 0"),
    (without(fpk=-1.0), r"needs fpk > 0.*got fpk = -1"),
    (without("ap"), r"ap = 0 .*need the steel area ap > 0"),
    (without("ap", "relaxation", "fpk"), r"ap = 0 .*need the steel area ap > 0"),
    # Steel modulus and area in SI with the strength in MPa: σpi/fpk would clamp to 1.
    (without(ep=1.95e11, ap=1.5e-4, sigma_pi=1.4e9), r"sigma_pi / fpk = 1400000000 / 1860 exceeds 1"),
    (without(length=0.0), r"length = 0 is not a positive finite tendon length"),
    (without(length=float("nan")), NAN_TEXT.format("length")),
    # A NaN fails every "> 0" test and would read as the no-loss default: no set-back, no
    # elastic shortening, the tendon's own force for p0. It is no number, refused as given.
    (without(p0=float("nan")), NAN_TEXT.format("p0")),
    (without(delta=float("nan")), NAN_TEXT.format("delta")),
    (without(ep=float("inf")), r"TendonLosses: ep = inf is not finite"),
    (without(sigma_pi=float("nan")), NAN_TEXT.format("sigma_pi")),
    (without(mu=float("-inf")), r"TendonLosses: mu = -inf is not finite"),
    (without(ap=float("nan")), NAN_TEXT.format("ap")),
    (without(fpk=float("nan")), NAN_TEXT.format("fpk")),
])
def test_dropped_or_misread_inputs_are_refused(kwargs, text):
    with pytest.raises(ValueError, match=text):
        kestrane.TendonLosses(**kwargs)
    with pytest.raises(ValueError, match=text):
        kestrane.Timeline().prestress_losses(kestrane.Tendon(1, 0.0, 0.0, 0.0, 2.1e5), **kwargs)


def test_sound_inputs_are_kept():
    t = kestrane.TendonLosses(**FULL, length=12.5)
    assert (t.relaxation, t.fpk, t.ap, t.length) == ("2", 1860.0, 150.0, 12.5)
    assert kestrane.TendonLosses(ep=195000.0, ap=150.0).length is None
    # sigma_pi at the strength itself is the law's own upper end.
    assert kestrane.TendonLosses(**without(sigma_pi=1860.0)).sigma_pi == 1860.0


def test_a_stress_derived_at_tensioning_above_the_strength_is_refused():
    # No sigma_pi: the tendon takes P/ap, here in Pa against an fpk in MPa.
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(10.0, 0.0, 0.0)
    m.add_material(3e10)
    m.add_section(sx=0.5, ix=0.1, iy=0.05, iz=0.05)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.prestress_losses(kestrane.Tendon(1, 0.0, 0.0, 0.0, 2.1e5), ep=1.95e11, ap=1.5e-4, relaxation="2", fpk=1860.0)
    with pytest.raises(ValueError, match=r"bar 1 rejected at tensioning: sigma_pi / fpk = 1400000000(\.0*2)? / 1860 exceeds 1"):
        m.solve_phasage(kestrane.Concrete("ec2", 35.0), 7.0, tl)
