"""Hot concrete and steel from Python: the table anchors, the hot laws, composite sections
and the refusal texts in their order."""

import math

import pytest

import kestrane

SQUARE = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]


def concrete(fck=30.0):
    return kestrane.fire_material("siliceous", 1.5, 2400, 30e9, fck)


def test_concrete_anchors():
    m = concrete()
    assert m.fck(20) == 30 and m.fck(-50) == 30 and m.fck(1200) == 0 and m.fck(5000) == 0
    assert m.eps_c1(1150) == pytest.approx(0.025) and m.eps_cu1(1150) == pytest.approx(0.0475)
    assert m.e_modulus(20) == 30e9
    assert m.conductivity(20) == pytest.approx(1.333028, abs=1e-12)
    assert m.density(300) == pytest.approx(0.965 * 2400) and m.density(1200) == pytest.approx(0.88 * 2400)
    assert m.specific_heat(110) == 1470 and m.specific_heat(150) == pytest.approx(1276.47, abs=0.01)
    assert m.thermal_strain(700) == pytest.approx(0.014009, abs=1e-12)
    assert kestrane.fire_concrete_kc("SILICEOUS", 100) == 1.0
    assert kestrane.fire_concrete_ke("siliceous", 100) == pytest.approx(0.625)
    assert kestrane.fire_concrete_ke("siliceous", 500) == pytest.approx(0.1)
    assert kestrane.fire_concrete_ke("siliceous", 550) == pytest.approx(0.065625)
    assert kestrane.fire_concrete_strains(550) == pytest.approx((0.02, 0.03375))
    assert kestrane.fire_concrete_specific_heat(0, 150) == 950
    assert kestrane.fire_concrete_specific_heat(3, 110) == 2020
    assert kestrane.fire_concrete_thermal_strain("calcareous", 900) == 0.012
    assert kestrane.fire_concrete_thermal_strain("siliceous", 20) == pytest.approx(1.84e-7, abs=1e-15)


def test_concrete_law():
    m = concrete()
    assert kestrane.fiber_stress(m, 20, -0.0025) == -30.0
    assert kestrane.fiber_secant_modulus(m, 20, 0.0) == 18000 and kestrane.fiber_tangent_modulus(m, 20, 0.0) == 18000
    assert kestrane.fiber_tangent_modulus(m, 20, -0.0025) == 0
    assert kestrane.fiber_stress(m, 20, -0.02) == 0
    for f in (kestrane.fiber_stress, kestrane.fiber_secant_modulus, kestrane.fiber_tangent_modulus):
        assert f(m, 20, 0.001) == 0


@pytest.mark.parametrize(
    "args, text",
    [
        (("nope", 4, 2400, 30e9, 30), "moisture_pct must be finite and in [0, 3] % (EN 1992-1-2 section 3.3.2(2)); got 4"),
        (("nope", math.nan, 2400, 30e9, 30),
         "moisture_pct must be finite and in [0, 3] % (EN 1992-1-2 section 3.3.2(2)); got NaN"),
        (("NoPe", 2, 2400, 30e9, 30), "unknown aggregate 'nope' (use 'siliceous' or 'calcareous')"),
    ],
)
def test_fire_material_refusals(args, text):
    with pytest.raises(ValueError) as e:
        kestrane.fire_material(*args)
    assert str(e.value) == text


def test_aggregate_forms_and_moisture_bounds():
    for word in ("sil", "CAL", "Calcareous"):
        kestrane.fire_material(word, 0, 2400, 30e9, 30)
    kestrane.fire_material("sil", 3, 2400, 30e9, 30)
    with pytest.raises(ValueError, match=r"^unknown aggregate 'sil' \(use 'siliceous' or 'calcareous'\)$"):
        kestrane.fire_concrete_kc("sil", 20)
    for bad in (-0.1, 3.1, math.nan):
        with pytest.raises(ValueError, match=r"^moisture_pct must be in 0\.\.=3$"):
            kestrane.fire_concrete_specific_heat(bad, 20)
    with pytest.raises(TypeError) as e:
        kestrane.fiber_stress(object(), 20, 0)
    assert e.value.__notes__ == ["while processing 'material'"]


def test_steel_anchors():
    s = kestrane.steel_fire_structural(210e9, 355e6)
    assert s.stress(20, 0.001) == pytest.approx(210e6) and s.stress(20, -0.001) == -s.stress(20, 0.001)
    assert s.stress(20, 0.1) == pytest.approx(355e6) and s.stress(20, 0.2) == 0
    assert s.tangent(20, 0.17) == pytest.approx(-7.1e9)
    assert s.e_modulus(500) == pytest.approx(126e9) and s.f_y(500) == pytest.approx(276.9e6)
    assert s.f_p(500) == pytest.approx(127.8e6)
    assert s.stress(500, 0.01) == pytest.approx(2.53065e8, rel=1e-5)
    assert s.tangent(500, 0.01) == pytest.approx(5.18517e9, rel=1e-5)
    assert s.stress(500, 0.02) == pytest.approx(2.769e8) and s.secant(500, 0) == s.e_modulus(500)
    assert s.thermal_strain(800) == 0.011 and s.thermal_strain(900) == pytest.approx(0.0118)
    assert kestrane.fire_carbon_reduction_factors(700)[1] == pytest.approx(0.075)
    assert kestrane.fire_rebar_reduction_factors("N_hot_rolled", 700)[1] == pytest.approx(0.07)
    assert kestrane.fire_rebar_reduction_factors("N_cold", 500) == pytest.approx((0.67, 0.44, 0.40))
    assert kestrane.fire_rebar_reduction_factors("X", 500) == pytest.approx((0.70, 0.51, 0.60))
    p = kestrane.steel_fire_prestressing(195e9, 1860e6, 1, "qt")
    assert p.reduction_factors(500) == pytest.approx((0.26, 0.14, 0.20))
    assert p.thermal_strain(500) == pytest.approx(0.0057984)
    assert p.stress(1000, 0.01) == 0 and p.tangent(1000, 0.01) == 0 and p.secant(1000, 0.01) == 0
    r = kestrane.steel_fire_reinforcing(200e9, 500e6, "N_hot")
    assert r.reduction_factors(150) == pytest.approx((1.0, 0.905, 0.95))
    # The fibre is stored as given: the fire solve checks its temperature, position and area, naming
    # the bar and the fibre.
    assert kestrane.rebar_fiber(0.05, 0.05, 1e-4, r, math.nan) is not None
    assert kestrane.rebar_fiber(0.05, math.inf, -1.0, r, 20.0) is not None


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: kestrane.steel_fire_reinforcing(200e9, 5e8, "n_hot_rolled"),
         "unknown rebar kind 'n_hot_rolled' (use 'N_hot', 'N_cold', or 'X')"),
        (lambda: kestrane.steel_fire_reinforcing(0, 5e8, "N_hot "),
         "unknown rebar kind 'N_hot ' (use 'N_hot', 'N_cold', or 'X')"),
        (lambda: kestrane.steel_fire_reinforcing(0, 5e8, "N_hot"), "e_20 must be > 0"),
        (lambda: kestrane.steel_fire_structural(math.inf, 5e8), "e_20 must be finite"),
        (lambda: kestrane.steel_fire_structural(2e11, -1), "f_y must be > 0"),
        (lambda: kestrane.steel_fire_prestressing(2e11, 1.8e9, 0, "cw_A"), "prestressing beta = 0 must lie in (0, 1]"),
        (lambda: kestrane.steel_fire_prestressing(2e11, 1.8e9, 1.5, "cw_B"),
         "prestressing beta = 1.5 must lie in (0, 1]"),
        (lambda: kestrane.steel_fire_prestressing(2e11, 1.8e9, math.nan, "cw_B"), "beta must be finite"),
        (lambda: kestrane.steel_fire_prestressing(2e11, 1.8e9, 0.5, "QT"),
         "unknown prestress kind 'QT' (use 'cw_A', 'cw_B', or 'qt')"),
        (lambda: kestrane.fire_rebar_reduction_factors("x", 20), "unknown rebar kind 'x' (use 'N_hot', 'N_cold', or 'X')"),
    ],
)
def test_steel_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_composite_closed_forms():
    two = kestrane.composite_section([(0, 0.1, 0.01, 30e9, 0), (0, -0.1, 0.01, 30e9, 0)])
    assert two.es == pytest.approx(6e8) and two.ei_yy == pytest.approx(6e6) and two.beta == 0
    fibers = [(0, 0, 1, 1, 0.001), (1, 0, 1, 1, 0)]
    s = kestrane.composite_section(fibers)
    assert (s.yc, s.ei_zz, s.n_th, s.m_th_z, s.m_th_y) == (0.5, 0.5, 0.001, -0.0005, 0)
    assert s.normal_force(0) == -0.001
    assert s.as_tuple() == kestrane.composite_section_integrate(fibers)
    assert kestrane.composite_section([(1, 1, 1, 1, 0), (-1, -1, 1, 1, 0)]).beta == 0.7853981633974483
    assert s.strain(s.yc, s.zc, 0.002, 5.0, -3.0) == 0.002
    # The resultants of a plane equal the fibre sums of E·(ε − ε_th)·A.
    fibers = [(0.1, 0.2, 0.01, 3e10, 1e-4), (-0.2, 0.1, 0.02, 2e10, 3e-4), (0.05, -0.3, 0.015, 1e10, 0)]
    c = kestrane.composite_section(fibers)
    eps_xx, ty, tz = 1e-4, 2e-3, -1e-3
    stresses = [(y, z, e * (c.strain(y, z, eps_xx, ty, tz) - th) * a) for y, z, a, e, th in fibers]
    assert c.normal_force(eps_xx) == pytest.approx(sum(f for _, _, f in stresses), rel=1e-12)
    assert c.moment_z(ty, tz) == pytest.approx(sum(f * (y - c.yc) for y, _, f in stresses), rel=1e-12)
    assert c.moment_y(ty, tz) == pytest.approx(sum(f * (z - c.zc) for _, z, f in stresses), rel=1e-12)


@pytest.mark.parametrize(
    "fibers, text",
    [
        ([], "composite section needs at least one fiber"),
        ([(0, 0, 1, 1, 0), (0, 0, -1, 1, 0)], "fiber 1 has a negative area"),
        ([(0, math.nan, 1, 1, 0), (0, 0, -1, 1, 0)],
         "fiber 0 has a non-finite input or a temperature at or below absolute zero"),
        ([(0, 0, 1, 1, 0), (0, 0, 1, 1, 0), (0, 0, 1, -1, 0), (0, 0, -1, 1, 0)], "fiber 2 has a negative modulus"),
        ([(0, 0, 1, 0, 0)], "ES <= 0: every fiber is dead, the neutral fiber is undefined"),
    ],
)
def test_composite_refusals(fibers, text):
    with pytest.raises(ValueError) as e:
        kestrane.composite_section(fibers)
    assert str(e.value) == text


def test_composite_from_mesh():
    mesh = kestrane.fiber_mesh(SQUARE, kestrane.grid_germs(SQUARE, 0.5))
    m = concrete()
    with pytest.raises(ValueError, match="^temperature field has 3 entries for a mesh of 4 fibers$"):
        kestrane.composite_section_from_mesh(mesh, m, [20, 20, 20])
    with pytest.raises(ValueError, match="^fiber 2 has a non-finite input"):
        kestrane.composite_section_from_mesh(mesh, m, [20, 20, -273, 20])
    with pytest.raises(ValueError, match="^ES <= 0"):
        kestrane.composite_section_from_mesh(mesh, m, [1200] * 4)
    s = kestrane.composite_section_from_mesh(mesh, m, [-272.9, 20, 20, 20])
    assert s.es == pytest.approx(30e9) and s.yc == pytest.approx(0.5)
    with pytest.raises(TypeError):
        kestrane.composite_section("fibers")
    with pytest.raises((TypeError, ValueError)) as e:
        kestrane.composite_section([(0, 0, 1, 1)])
    assert e.value.__notes__ == ["while processing 'fibers'"]
