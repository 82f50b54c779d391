"""A fixed-base portal creeping under the second-order regime with the kelvin_chain kernel: two 6 m
columns 0.4 x 0.4 m and an 8 m beam 0.4 x 0.6 m, C40 at 80 % humidity and 300 mm notional size,
gravity on the column heads at a fraction of the frame's sway buckling load and 10 kN across at
day 28. Below its effective critical load for a while it sways by metres and each date is a state;
close to its short-term critical load the creep takes it past within days, and the refusal says so."""

import math

import pytest

import kestrane

T0, HEIGHT, SPAN, LATERAL = 28.0, 6.0, 8.0, 1.0e4
DATES = [365.0, 3000.0, 10000.0]


def law():
    return kestrane.Concrete("ec2", 40.0, rh=80.0, h0=300.0)


def portal(bars):
    """The portal in the x-z plane, `bars` bars a member; returns it and its two head nodes."""
    m = kestrane.Model()
    count = 0

    def node(x, z):
        nonlocal count
        m.add_node(x, 0.0, z)
        count += 1
        return count

    left = [node(0.0, HEIGHT * i / bars) for i in range(bars + 1)]
    right = [node(SPAN, HEIGHT * i / bars) for i in range(bars + 1)]
    beam = [left[-1]] + [node(SPAN * i / bars, HEIGHT) for i in range(1, bars)] + [right[-1]]
    e = law().modulus(T0) * 1e6
    column, girder = 0.4**4 / 12, 0.4 * 0.6**3 / 12
    m.add_section(sx=0.16, ix=0.141 * 0.4**4, iy=column, iz=column)
    m.add_section(sx=0.24, ix=0.0075, iy=girder, iz=girder)
    m.add_material(e, nu=0.2)
    for chain, section in ((left, 1), (right, 1), (beam, 2)):
        for a, b in zip(chain, chain[1:]):
            m.add_bar(a, b, section, 1)
    for n in range(1, count + 1):
        m.support(n, "dy rx rz")
    m.support(left[0], "dx dy dz rx ry rz")
    m.support(right[0], "dx dy dz rx ry rz")
    return m, left[-1], right[-1]


def sway_critical(bars):
    m, a, b = portal(bars)
    lc = m.load_case()
    lc.nodal_force(a, fz=-1.0)
    lc.nodal_force(b, fz=-1.0)
    return m.buckling_loads()[0]


def sway(bars, alpha):
    """The left head's sway at day 28 and at each date."""
    m, a, b = portal(bars)
    p = alpha * sway_critical(bars)
    tl = kestrane.Timeline()
    tl.activate(bars=list(range(1, 3 * bars + 1)), supports=list(range(1, 3 * bars + 2)))
    tl.set_regime("second_order")
    loads = kestrane.PhaseLoads()
    loads.nodal_force(a, fz=-p, fx=LATERAL)
    loads.nodal_force(b, fz=-p)
    tl.charg(loads)
    tl.etat("28")
    for d in DATES:
        tl.date(d)
        tl.etat(str(d))
    r = m.solve_phasage(law(), T0, tl, kernel="kelvin_chain").results()
    return [r.node_disp(a, "dx", k) for k in range(len(DATES) + 1)]


# At 0.65 of the sway buckling load the frame sways by metres from a few thousand days on, where
# its fixed point once stalled a pass short of its tolerance and refused the date.
@pytest.mark.parametrize("bars", [4, 8])
def test_a_portal_creeping_far_past_its_first_sway_is_a_state_at_each_date(bars):
    got = sway(bars, 0.65)
    assert all(math.isfinite(v) for v in got)
    assert got[0] == pytest.approx(0.004035, rel=2e-3)
    assert 2.0 < got[2] < got[3]


# At 0.9 the creep takes the frame past its effective critical load within two days: the date is
# refused as creep buckling, naming the day, not as a convergence test missed.
def test_a_portal_past_its_effective_critical_load_is_refused_as_creep_buckling():
    with pytest.raises(Exception) as refused:
        sway(4, 0.9)
    text = str(refused.value)
    assert "phasage SecondOrder stage increment [" in text
    assert "(creep buckling: under the creep up to day 29.78" in text
    assert "the structure has passed its effective critical load)" in text
