"""The structural fire analysis from Python: fire bars and options, closed forms of heated bars,
the refusal texts in their order and the `FireResult` and `FireBarState` accessors."""

import math

import pytest

import kestrane

B, L = 0.3, 3.0
SQUARE = [(-B / 2, -B / 2), (B / 2, -B / 2), (B / 2, B / 2), (-B / 2, B / 2)]


def concrete():
    return kestrane.fire_material("siliceous", 1.5, 2400, 30e9, 30e6)


def bar_model(top="", cases=1):
    """Plane model: bar 1 from node 1 (fixed) to node 2 at (L, 0)."""
    m = kestrane.Model("plane")
    m.add_node(0, 0, 0)
    m.add_node(L, 0, 0)
    m.add_section(sx=B * B, ix=0.141 * B**4, iy=B**4 / 12, iz=B**4 / 12)
    m.add_material(30e9)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy rz")
    if top:
        m.support(2, top)
    for _ in range(cases):
        m.load_case()
    return m


def heated(theta, rebar=None, bar=1):
    mesh = kestrane.fire_section_mesh(SQUARE, 0.05)
    return kestrane.fire_bar(bar, mesh, concrete(), [theta] * len(mesh), rebar)


def test_factories():
    o = kestrane.newton_options()
    assert (o.periode, o.max_iterations, o.recovery_xi) == (5, 200, 0.5)
    with pytest.raises(TypeError):
        kestrane.newton_options(periode=2.0)
    mesh = kestrane.fire_section_mesh(SQUARE, 0.1)
    kestrane.fire_bar(1, mesh, concrete(), [20.0])
    kestrane.fire_bar(1, mesh, concrete(), [20.0], [])
    with pytest.raises(TypeError):
        kestrane.fire_bar(1, mesh, concrete(), [20.0], [1.0])
    with pytest.raises(TypeError):
        kestrane.FireBar()


def test_free_bar_and_results():
    m = bar_model()
    r = kestrane.fire_solve(m, [heated(500)])
    assert r.iterations == 1 and r.num_bars == 1
    s = r.bar_state(1)
    assert s.eps_xx == pytest.approx(kestrane.fire_concrete_thermal_strain("siliceous", 500), abs=1e-15)
    e0 = 1.5 * 0.6 * 30e6 / 0.015
    assert s.fiber_modulus() == pytest.approx([e0] * 36)
    assert s.steel_strain() == [] and s.steel_stress() == [] and s.steel_modulus() == []
    assert r.bar_force_at(1, "mz") == r.bar_force_at(1, "Mz", 0.5)
    assert r.node_disp(2, "DX") == pytest.approx(L * s.eps_xx, rel=1e-9)
    assert r.reaction(1, "dx") == pytest.approx(0, abs=1e-6)
    defaults = kestrane.fire_solve(m, [heated(500)], kestrane.newton_options())
    assert defaults.bar_state(1).fiber_stress() == s.fiber_stress()
    for call, text in [
        (lambda: r.reaction(9, "dx"), "no result for node 9"),
        (lambda: r.bar_force_at(1, "q"), "unknown component 'q'"),
        (lambda: r.bar_force_at(4, "N"), "no bar 4 in results"),
        (lambda: r.bar_force_at(1, "N", 1.5),
         "xi = 1.5 is not a station on the bar: xi is the relative abscissa in [0, 1]"),
        (lambda: r.bar_state(4), "no fire bar 4 in results"),
    ]:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text


def test_restrained_bar_with_steel():
    # Held at both ends, so that the restrained expansion stays far below the bar's hot buckling
    # load (free to sway at its top, the bar would buckle under it).
    m = bar_model(top="dx dy")
    steel = kestrane.steel_fire_reinforcing(200e9, 500e6, "N_hot")
    rebar = [kestrane.rebar_fiber(y, z, 3e-4, steel, 250) for y in (-0.1, 0.1) for z in (-0.1, 0.1)]
    r = kestrane.fire_solve(m, [heated(300, rebar)], kestrane.newton_options(periode=1))
    assert r.iterations == 2
    eps_c = kestrane.fire_concrete_thermal_strain("siliceous", 300)
    eps_s = steel.thermal_strain(250)
    expected = B * B * kestrane.fiber_stress(concrete(), 300, -eps_c) + 4 * 3e-4 * steel.stress(250, -eps_s)
    assert r.bar_force_at(1, "N") == pytest.approx(expected, rel=1e-8)
    assert r.bar_state(1).steel_stress() == pytest.approx([steel.stress(250, -eps_s)] * 4, rel=1e-9)


@pytest.mark.parametrize(
    "make, opts, text",
    [
        (lambda: (bar_model(), [heated(300)]), dict(periode=0), "bad Newton options: periode must be >= 1"),
        (lambda: (bar_model(), [heated(300)]), dict(tol_modulus=0.0), "bad Newton options: tol_modulus must be finite and > 0"),
        (lambda: (bar_model(cases=2), [heated(300)]), {},
         "fire analysis is nonlinear: exactly one combined load case is required (got 2)"),
        (lambda: (bar_model(cases=0), []), {}, "fire analysis is nonlinear: exactly one combined load case is required (got 0)"),
        (lambda: (bar_model(), [heated(300, bar=7)]), {}, "fire bar 7 does not exist in the model"),
        (lambda: (bar_model(), [heated(300), heated(300)]), {}, "bar 1 appears twice in the fire set"),
        (lambda: (bar_model(), [heated(1200)]), {},
         "fire bar 1 has lost its stiffness at the fire instant of these temperatures: at xi = 0.5, 0 of its 36 "
         "concrete fibres and 0 of its 0 steel fibres keep a modulus, leaving 0.000e0 of its cold stiffness; no "
         "equilibrium exists, so the member has failed (fire bar 1: section integration failed: ES <= 0: every "
         "fiber is dead, the neutral fiber is undefined)"),
        (lambda: (bar_model(top="dx"), [heated(300)]), dict(max_iterations=1),
         "fire Newton loop: no convergence in 1 iterations"),
    ],
)
def test_refusals(make, opts, text):
    m, bars = make()
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(m, bars, kestrane.newton_options(**opts))
    assert str(e.value) == text


def test_field_and_thermal_load_refusals():
    m = bar_model()
    mesh = kestrane.fire_section_mesh(SQUARE, 0.05)
    short = kestrane.fire_bar(7, mesh, concrete(), [300.0] * 10)
    with pytest.raises(ValueError, match=r"^fire bar 7: temperature field has 10 entries for a mesh of 36 fibers$"):
        kestrane.fire_solve(m, [short])
    cold = kestrane.fire_bar(7, mesh, concrete(), [-273.0] + [300.0] * 35)
    with pytest.raises(ValueError, match=r"^fire bar 7: fiber 0 temperature is non-finite or below absolute zero$"):
        kestrane.fire_solve(m, [cold])
    thermal = bar_model(cases=0)
    thermal.load_case().thermal(1, dt=10.0)
    with pytest.raises(ValueError, match=r"^fire bar 1: a Load::Thermal in the combined case targets this fire bar"):
        kestrane.fire_solve(thermal, [heated(300)])


def test_empty_fire_set_is_the_linear_solution():
    m = bar_model()
    r = kestrane.fire_solve(m, [], None)
    assert r.iterations == 1 and r.num_bars == 0


def test_bar_state_getters():
    r = kestrane.fire_solve(bar_model(), [heated(500)], kestrane.newton_options(recovery_xi=1.0))
    s = r.bar_state(1)
    # The loop's first moduli are the hot initial tangents 1.5·fc/εc1 of every fibre.
    mesh = kestrane.fire_section_mesh(SQUARE, 0.05)
    e0 = 1.5 * concrete().fck(500) / concrete().eps_c1(500)
    eps_th = concrete().thermal_strain(500)
    section = kestrane.composite_section([(y, z, a, e0, eps_th) for (y, z), a in zip(mesh.germs(), mesh.areas())])
    assert s.bar == 1
    assert (s.es, s.n_th, s.yc, s.zc, s.ei_zz, s.ei_yz, s.ei_yy, s.m_th_z, s.m_th_y, s.beta) == section.as_tuple()
    assert s.n == pytest.approx(0, abs=1e-3) and s.mz == pytest.approx(0, abs=1e-3) and s.my == pytest.approx(0, abs=1e-3)
    assert s.theta_z == pytest.approx(0, abs=1e-15) and s.theta_y == pytest.approx(0, abs=1e-15)
    assert len(s.fiber_strain()) == len(s.fiber_stress()) == 36
    assert kestrane.newton_options(recovery_xi=1.0).recovery_xi == 1.0
