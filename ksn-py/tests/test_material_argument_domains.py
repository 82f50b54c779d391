"""Every numeric argument of the material, fibre-law, fire, section and creep entry points is held
to its domain: NaN, ±inf, a negative value, zero and 1e300 are refused naming the callable, the
argument and the value, or, where the physics admits the value, accepted and right. A temperature
or strain of a hot law is any number but NaN (clamped to the law's table), and a number stored in a
record the engine checks where it is used is taken too (test_engine_refusal_texts_sections_wind.py)."""

import math

import pytest

import kestrane

NAN, INF = math.nan, math.inf
BAD = [NAN, INF, -INF, -1.0, 0.0, 1e300]
TEXT = {
    "real": "a number",
    "finite": "a finite number",
    "non_negative": "a finite number >= 0",
}
ADMITS = {
    "real": lambda v: not math.isnan(v),
    "finite": math.isfinite,
    "non_negative": lambda v: math.isfinite(v) and v >= 0.0,
    # Taken as given: a NaN gives a NaN, any other value an answer.
    "any": lambda v: True,
    # Taken as given into a law or formula, whatever its arithmetic makes of it (0·inf and inf/inf
    # are NaN).
    "formula": lambda v: True,
}

BILINEAR = kestrane.fiber_law_ec3_bilinear(2e11, 355e6)
PARABOLA = kestrane.fiber_law_ec2_parabola_rectangle(30e6, 20e6)
STEEL = kestrane.steel_fire_structural(2.1e11, 355e6)
HOT = kestrane.fire_material("siliceous", 1.5, 2400.0, 30e9, 30e6)
ISO = kestrane.exposure_curve_standard()
EC2 = kestrane.Concrete("ec2", 40.0)
TWO = kestrane.composite_section([(0, 0.1, 0.01, 30e9, 0), (0, -0.1, 0.01, 30e9, 0)])

# (callable as refusals name it, call, good arguments, {argument: domain})
ENTRIES = [
    ("stress", lambda eps: BILINEAR.stress(eps), dict(eps=1e-3), dict(eps="real")),
    ("tangent", lambda eps: PARABOLA.tangent(eps), dict(eps=-1e-3), dict(eps="real")),
    ("stress", lambda theta_c, eps: STEEL.stress(theta_c, eps), dict(theta_c=500.0, eps=1e-3),
     dict(theta_c="any", eps="any")),
    ("f_y", lambda theta_c: STEEL.f_y(theta_c), dict(theta_c=500.0), dict(theta_c="any")),
    ("fck", lambda theta_c: HOT.fck(theta_c), dict(theta_c=500.0), dict(theta_c="any")),
    ("density", lambda theta_c: HOT.density(theta_c), dict(theta_c=500.0), dict(theta_c="any")),
    ("fiber_stress", lambda theta_c, eps_e: kestrane.fiber_stress(HOT, theta_c, eps_e),
     dict(theta_c=500.0, eps_e=-1e-3), dict(theta_c="any", eps_e="any")),
    ("gas_temperature_c", lambda t_min: ISO.gas_temperature_c(t_min), dict(t_min=30.0), dict(t_min="real")),
    ("edge_bc", lambda t_min, emissivity, resistance: ISO.edge_bc(t_min, emissivity, resistance),
     dict(t_min=30.0, emissivity=0.7, resistance=0.0),
     dict(t_min="real", emissivity="any", resistance="any")),
    ("edge_bc_gas", lambda t_gas_c, alpha_conv, emissivity: kestrane.edge_bc_gas(t_gas_c, alpha_conv, emissivity),
     dict(t_gas_c=800.0, alpha_conv=25.0, emissivity=0.7),
     dict(t_gas_c="any", alpha_conv="any", emissivity="any")),
    ("edge_bc_wall", lambda t_surface_c, resistance: kestrane.edge_bc_wall(t_surface_c, resistance),
     dict(t_surface_c=20.0, resistance=0.01), dict(t_surface_c="any", resistance="any")),
    ("modulus", lambda t: EC2.modulus(t), dict(t=28.0), dict(t="any")),
    ("creep_coefficient", lambda t, t0: EC2.creep_coefficient(t, t0), dict(t=1000.0, t0=28.0),
     dict(t="formula", t0="formula")),
    ("add_stress", lambda dsigma: kestrane.KelvinChain.fit_default(EC2).state().add_stress([1.0] * 15, dsigma),
     dict(dsigma=1.0), dict(dsigma="finite")),
    ("add_vertex", lambda y, z: kestrane.PolygonSection().add_vertex(y, z), dict(y=0.1, z=0.2),
     dict(y="any", z="any")),
    ("normal_force", lambda eps_xx: TWO.normal_force(eps_xx), dict(eps_xx=1e-4), dict(eps_xx="any")),
    ("moment_y", lambda theta_y, theta_z: TWO.moment_y(theta_y, theta_z), dict(theta_y=1e-3, theta_z=0.0),
     dict(theta_y="any", theta_z="formula")),
    ("cable_thermal", lambda dt, alpha: kestrane.Timeline().cable_thermal([1], dt, alpha), dict(dt=-20.0, alpha=1.2e-5),
     dict(dt="any", alpha="any")),
    ("add_fiber", lambda y, z, area: kestrane.RcSection().add_fiber(y, z, area), dict(y=0.1, z=0.2, area=1e-4),
     dict(y="any", z="any", area="any")),
    ("add_rebar", lambda y, z, area, fyk: kestrane.RcSection().add_rebar(y, z, area, fyk),
     dict(y=0.1, z=0.2, area=1e-4, fyk=500e6), dict(y="any", z="any", area="any", fyk="any")),
]

CASES = [(name, call, good, arg, domain, value)
         for name, call, good, domains in ENTRIES
         for arg, domain in domains.items()
         for value in BAD]


def shown(v):
    """A value as a refusal prints it."""
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return "1e300" if v == 1e300 else f"{v:g}"


@pytest.mark.parametrize("name, call, good, arg, domain, value", CASES,
                         ids=[f"{c[0]}-{c[3]}-{c[5]!r}" for c in CASES])
def test_each_argument_is_held_to_its_domain(name, call, good, arg, domain, value):
    args = {**good, arg: value}
    if ADMITS[domain](value):
        result = call(**args)
        numbers = result if isinstance(result, tuple) else (result,)
        # An admitted value gives a number: never NaN (a linear response to 1e300 may overflow to
        # inf, which is its arithmetic's right answer) unless NaN was given.
        assert domain == "formula" or math.isnan(value) or not any(
            math.isnan(x) for x in numbers if isinstance(x, float))
        return
    with pytest.raises(ValueError) as e:
        call(**args)
    assert str(e.value) == f"{name}: {arg} must be {TEXT[domain]}, got {shown(value)}"


def test_accepted_edge_values_are_right():
    # The bilinear law holds fy past yield at any strain; the parabola-rectangle law has no
    # tension; at zero strain both carry nothing.
    assert BILINEAR.stress(0.0) == 0.0 and BILINEAR.stress(1e300) == 355e6 and BILINEAR.stress(-1.0) == -355e6
    assert PARABOLA.stress(1e300) == 0.0
    # ISO 834: 20 + 345 log10(8 t + 1), 20 °C at ignition and before it.
    assert ISO.gas_temperature_c(0.0) == 20.0 == ISO.gas_temperature_c(-1.0)
    assert ISO.gas_temperature_c(30.0) == pytest.approx(20.0 + 345.0 * math.log10(241.0), rel=1e-12)
    assert ISO.edge_bc(0.0, 0.0, 0.0) == (20.0, 25.0, 0.0, 0.0)
    # A steel at -1 °C is as cold as at 20 °C (the laws hold their 20 °C values below it), one past
    # 1200 °C as hot as at 1200 °C.
    assert STEEL.f_y(-1.0) == STEEL.f_y(-INF) == STEEL.f_y(20.0) == 355e6
    assert STEEL.f_y(INF) == STEEL.f_y(1200.0) and HOT.fck(1e300) == HOT.fck(1200.0)
    # EN 1992-1-1 3.1.2: Ecm(t) = (fcm(t) / fcm)^0.3 Ecm; at 28 days, 22000 (fcm / 10)^0.3 MPa.
    assert EC2.modulus(28.0) == pytest.approx(22000.0 * (48.0 / 10.0) ** 0.3, rel=1e-12)
    assert EC2.creep_coefficient(28.0, 28.0) == 0.0
    # Two 0.01 m² fibres of 30 GPa, 0.1 m either side: EA = 6e8 N, EI = 6e6 N m².
    assert TWO.normal_force(-1.0) == pytest.approx(-6e8, rel=1e-12)
    assert TWO.moment_y(1e300, 0.0) == pytest.approx(6e306, rel=1e-12)
