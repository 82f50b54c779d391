"""Cable-aware staged construction from Python: cables activated at their pool length pull
an axial cantilever against the closed form, the final cable states, and the refusals that
keep cable models and cable-free models on their own drivers."""

import pytest

import kestrane

LB, LC, EB, AB, EA_C = 4.0, 10.0, 210e9, 1e-2, 1e8
L0 = 0.999 * LC


def law():
    return kestrane.Concrete("ec2", 40.0)


def tied_cantilever(cables=1):
    """An axial cantilever 1-2 along X tied to the fixed anchor 3 by `cables` equal weightless cables."""
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(LB, 0.0, 0.0)
    m.add_node(LB + LC, 0.0, 0.0)
    m.add_section(sx=AB, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(EB)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    for _ in range(cables):
        m.add_cable_element(2, 3, L0, EA_C)
    return m


def activation(order):
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1, 3])
    tl.activate_cables(order)
    return tl


@pytest.mark.parametrize("order", [[1], [2, 1]])
def test_activated_cables_pull_the_tip_by_the_closed_form(order):
    # n cables of tension T: the bar stretches by n T LB / (EB AB) and each chord LC - u
    # equals L0 (1 + T / EA_C).
    n = len(order)
    ph, states = tied_cantilever(n).solve_phasage_cables(law(), 28.0, activation(order))
    t = (LC - L0) / (n * LB / (EB * AB) + L0 / EA_C)
    assert ph.results().node_disp(2, "dx") == pytest.approx(n * t * LB / (EB * AB), rel=1e-6)
    assert [s.cable for s in states] == list(range(1, n + 1))
    for s in states:
        assert isinstance(s, kestrane.CablePhaseState)
        assert s.l0 == L0
        assert s.h == pytest.approx(t, rel=1e-6)
        assert s.t1 == pytest.approx(t, rel=1e-6) and s.t2 == pytest.approx(t, rel=1e-6)
        assert s.force_anchor1() == pytest.approx((t, 0.0, 0.0), rel=1e-6, abs=1e-6)
        assert s.force_anchor2() == pytest.approx((-t, 0.0, 0.0), rel=1e-6, abs=1e-6)


def test_no_cable_active_at_the_end_gives_an_empty_list():
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1, 3])
    ph, states = tied_cantilever().solve_phasage_cables(law(), 28.0, tl)
    assert states == [] and isinstance(ph, kestrane.Phasage)


def test_each_model_stays_on_its_driver():
    tl = activation([1])
    with pytest.raises(ValueError) as e:
        tied_cantilever().solve_phasage(law(), 28.0, tl)
    assert str(e.value).startswith(
        "phasage failed: model carries cable elements, which the phasage timeline driver (phasing v1) cannot "
        "represent")
    free = kestrane.Model()
    free.add_node(0.0, 0.0, 0.0)
    with pytest.raises(ValueError) as e:
        free.solve_phasage_cables(law(), 28.0, kestrane.Timeline())
    assert str(e.value) == (
        "cable phasage failed: phasage cable event rejected: the model has no cable elements: add "
        "Model::cables entries (Python add_cable_element) and run the cable-aware driver "
        "(solve_phasage_cables / PhasageRun::new_with_cables)")


def test_the_clock_may_not_advance_while_cables_are_active():
    before = kestrane.Timeline()
    before.date(100.0)
    before.activate(bars=[1], supports=[1, 3])
    before.activate_cables([1])
    tied_cantilever().solve_phasage_cables(law(), 28.0, before)
    after = activation([1])
    after.date(100.0)
    with pytest.raises(ValueError) as e:
        tied_cantilever().solve_phasage_cables(law(), 28.0, after)
    assert str(e.value).startswith(
        "cable phasage failed: phasage cable event rejected: Date(100) with ACTIVE cable elements: ")
