"""The deferred tendon losses the README quotes for a Date, recomputed on a simply supported
member with a straight tendon against EN 1992-1-1 expression (5.46) evaluated by hand from the
same concrete law (creep coefficient, shrinkage, Ecm) and the class 2 relaxation of the steel."""

import math

import pytest

import kestrane

AC, IC, SPAN = 0.6, 0.12, 20.0
EP, SIGMA_PI, FPK = 1.95e11, 1.4e9, 1.86e9
T0, T_END = 28.0, 10000.0


def law():
    return kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)


def relaxation(hours):
    """EN 1992-1-1 (3.29), class 2, from the initial stress."""
    mu = SIGMA_PI / FPK
    return SIGMA_PI * 0.66 * 2.5 * math.exp(9.1 * mu) * (hours / 1000.0) ** (0.75 * (1.0 - mu)) * 1e-5


def member_loss(ratio, zcp, dates, axial=0.0, relaxed=True):
    """The tendon force lost from tensioning at 28 days to 10 000 days over `dates` Dates evenly
    spaced in log time, the member (Pa, m) also compressed by `axial` from its activation; and the
    (5.46) loss of the same tendon."""
    c = law()
    ecm = c.modulus(T0) * 1e6
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(SPAN, 0.0, 0.0)
    m.add_section(sx=AC, ix=0.1, iy=0.1, iz=IC)
    m.add_material(ecm)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(2, "dy dz rx")
    ap = ratio * AC
    p = SIGMA_PI * ap
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1, 2])
    if axial:
        loads = kestrane.PhaseLoads()
        loads.nodal_force(2, fx=-axial)
        tl.charg(loads)
    steel = dict(relaxation="2", sigma_pi=SIGMA_PI, fpk=FPK) if relaxed else {}
    tl.prestress_losses(kestrane.Tendon(1, -zcp, -zcp, -zcp, p), p0=p, ep=EP, ap=ap, **steel)
    tl.etat("tensioned")
    for k in range(1, dates + 1):
        tl.date(T0 * (T_END / T0) ** (k / dates))
    tl.etat("end")
    r = m.solve_phasage(c, T0, tl).results()
    tensioned, end = r.bar_force_at(1, "N", 0.5, 0), r.bar_force_at(1, "N", 0.5, 1)
    assert tensioned == pytest.approx(-p - axial, rel=1e-9)
    phi = c.creep_coefficient(T_END, T0)
    sigma_c = (p + axial) / AC + p * zcp**2 / IC
    numerator = (EP * (c.shrinkage(T_END) - c.shrinkage(T0)) + EP / ecm * phi * sigma_c
                 + (0.8 * relaxation(24.0 * (T_END - T0)) if relaxed else 0.0))
    denominator = 1.0 + EP / ecm * ratio * (1.0 + AC * zcp**2 / IC) * (1.0 + 0.8 * phi)
    return end - tensioned, ap * numerator / denominator


# (Ap/Ac, zcp): one Date's and 40 Dates' loss over the (5.46) loss, less 1.
OVERESTIMATES = {(0.0025, 0.0): (0.035, 0.028), (0.0025, 0.3): (0.044, 0.033),
                 (0.0067, 0.0): (0.070, 0.048), (0.0067, 0.3): (0.098, 0.065)}


@pytest.mark.parametrize("ratio, zcp", sorted(OVERESTIMATES))
def test_dates_overestimate_the_compatible_loss_as_quoted(ratio, zcp):
    one, reference = member_loss(ratio, zcp, 1)
    forty, _ = member_loss(ratio, zcp, 40)
    quoted = OVERESTIMATES[ratio, zcp]
    assert (one / reference - 1.0, forty / reference - 1.0) == pytest.approx(quoted, abs=5e-4)


def test_a_loss_that_is_mostly_creep_comes_out_below_the_compatible_loss_by_at_most_the_modulus_ratio():
    # The creep term refers to Ec = 1.05 Ecm: as creep takes over, a light tendon's loss tends
    # to 1/1.05 of (5.46), whose denominator tends to 1.
    bound = 1.0 - 1.0 / 1.05
    under = []
    for axial in (9e6, 1e9):  # 15 MPa, then a creep share of 99.7 %
        loss, reference = member_loss(0.0001, 0.0, 1, axial=axial, relaxed=False)
        under.append(1.0 - loss / reference)
    assert under[0] == pytest.approx(0.033, abs=5e-4)
    assert under[0] < under[1] < bound
    assert under[1] == pytest.approx(bound, abs=2e-3)
