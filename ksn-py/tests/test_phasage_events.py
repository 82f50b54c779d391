"""Clock and prestress events run through `Model.solve_phasage`: an axially loaded member
creeping and shrinking by the law, a released pretensioned strand along its bond law, and a
straight tendon on a simply supported bar with its origin ledgers and the weighted state."""

import math

import pytest

import kestrane

EC, AC, L, P = 3e10, 0.5, 10.0, 1e5
T0 = 28.0


def law():
    return kestrane.Concrete("ec2", 40.0, rh=70.0)


def axial_member():
    """A member along X fixed at node 1."""
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(L, 0.0, 0.0)
    m.add_section(sx=AC, ix=0.02, iy=0.04, iz=0.01)
    m.add_material(EC)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    return m


def held_load(kernel):
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    loads = kestrane.PhaseLoads()
    loads.nodal_force(2, fx=-P)
    tl.charg(loads)
    tl.etat("28")
    tl.date(100.0)
    tl.etat("100")
    tl.date(10000.0)
    tl.etat("10000")
    return axial_member().solve_phasage(law(), T0, tl, kernel=kernel)


def test_axial_member_creeps_and_shrinks_by_the_law_under_one_shot():
    c = law()
    ph = held_load("one_shot")
    r = ph.results()
    elastic = -P * L / (EC * AC)
    k = c.creep_strain_ratio()
    assert r.node_disp(2, "dx", 0) == pytest.approx(elastic, rel=1e-12)
    for i, t in [(1, 100.0), (2, 10000.0)]:
        expected = elastic * (1 + k * c.creep_coefficient(t, T0)) - L * (c.shrinkage(t) - c.shrinkage(T0))
        assert r.node_disp(2, "dx", i) == pytest.approx(expected, rel=1e-12)
        assert r.bar_force_at(1, "N", 0.5, i) == pytest.approx(-P, rel=1e-9)
    assert ph.regime_stamps() == [("charg", "linear"), ("date-creep", "linear"), ("date-creep", "linear")]


@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
def test_hereditary_kernels_run_the_dates(kernel):
    # A load held from its loading age creeps the same way under every kernel, up to the
    # kernels' own approximations.
    one_shot = held_load("one_shot").results().node_disp(2, "dx", 2)
    assert held_load(kernel).results().node_disp(2, "dx", 2) == pytest.approx(one_shot, rel=0.05)


@pytest.mark.parametrize("t, text", [
    # NaN fails the order test too, but it is no date before the clock: it is named as no number.
    (math.nan, "phasage timeline date NaN is not finite (creep/shrinkage dates must be finite and non-decreasing)"),
    (math.inf, "phasage timeline date inf is not finite (creep/shrinkage dates must be finite and non-decreasing)"),
    (-math.inf, "phasage timeline date -inf goes backward from the current clock 100 (creep/shrinkage dates must be "
                "non-decreasing)"),
])
def test_a_date_that_is_no_number_is_named_as_such(t, text):
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.date(100.0)
    tl.date(t)
    with pytest.raises(ValueError) as e:
        axial_member().solve_phasage(law(), T0, tl)
    assert str(e.value) == "phasage failed: " + text


def test_a_date_backward_is_refused_with_the_prefix():
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.date(100.0)
    tl.date(50.0)
    with pytest.raises(ValueError) as e:
        axial_member().solve_phasage(law(), T0, tl)
    assert str(e.value) == (
        "phasage failed: phasage timeline date 50 goes backward from the current clock 100 "
        "(creep/shrinkage dates must be non-decreasing)")


@pytest.mark.parametrize("word, fraction", [
    ("lineaire", lambda s: min(s / 0.6, 1.0)),
    ("parabol", lambda s: 1.0 - (1.0 - min(s / 0.6, 1.0)) ** 2),
])
def test_a_released_strand_is_compressed_as_its_bond_develops(word, fraction):
    # Both ends free: N(x) = −P·f(min(x, L − x)) along the bar, read in span, and the member
    # shortens by (P/EA)·∫f dx.
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.prestress_losses(kestrane.Tendon(1, 0.0, 0.0, 0.0, P), pretension=word, l_bt=0.6, origin_transfer=True,
                        extremity_transfer=True)
    r = axial_member().solve_phasage(law(), T0, tl).results()
    for x in (0.0, 0.1, 0.3, 0.45, 0.6, 1.0, 2.5, 5.0, 7.5, 9.55, 9.9, 10.0):
        assert r.bar_force_at(1, "N", x / L) == pytest.approx(-P * fraction(min(x, L - x)), abs=1e-9 * P)
    deficit = {"lineaire": 0.6, "parabol": 0.4}[word]
    assert r.node_disp(2, "dx") == pytest.approx(-P * (L - deficit) / (EC * AC), rel=1e-9)


SPAN, FORCE, E, A, IZ = 8.0, 1e5, 30e9, 0.1, 2e-3


def test_straight_tendon_on_a_simply_supported_bar():
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(SPAN, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * IZ, iy=IZ, iz=IZ)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(2, "dy dz")
    e = 0.2
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1, 2])
    tl.prestress(kestrane.Tendon(1, e, e, e, FORCE))
    ph = m.solve_phasage(law(), T0, tl)
    r = ph.results()
    for xi in (0.0, 0.5, 1.0):
        assert r.bar_force_at(1, "N", xi) == pytest.approx(-FORCE, rel=1e-9)
        assert r.bar_force_at(1, "Mz", xi) == pytest.approx(FORCE * e, rel=1e-9)
    assert r.node_disp(2, "dx") == pytest.approx(-FORCE * SPAN / (E * A), rel=1e-12)
    assert abs(r.node_disp(1, "rz")) == pytest.approx(FORCE * e * SPAN / (2 * E * IZ), rel=1e-9)
    assert ph.regime_stamps() == [("prestress", "linear")]
    ledgers = ph.ledgers()
    assert ledgers.node_disp(2, "dx", 1) == r.node_disp(2, "dx")
    assert ledgers.node_disp(2, "dx", 0) == 0.0 and ledgers.node_disp(2, "dx", 2) == 0.0
    assert ph.weighted(1.0, 1.02, 0.8).bar_force_at(1, "N", 0.5) == pytest.approx(-1.02 * FORCE, rel=1e-9)
