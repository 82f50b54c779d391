"""What a number means to the dynamics, wind, fire and section calls: each call's own checks run in
their order before any check of a value (a word, a kind, a count, a length first), a value the call
takes as given comes back through its formula (NaN in, NaN out), an edge value keeps its meaning
(an omega <= 0, a negative fire length, an infinite time or separation), and where NaN would read as
an ordinary answer it is refused naming the argument."""

import math

import pytest

import kestrane
from oscillator import oscillator
from test_fire_solve import bar_model, heated

NAN, INF = math.nan, math.inf
UNSUPPORTED = "assembly error: unsupported: "
DEVICE = "seismic-isolation device: required parameter "
POINT = "wind: spectral wind point inconsistent - "
COHERENCE = "wind: Davenport coherence coefficient invalid - "
STEEL = kestrane.steel_fire_reinforcing(200e9, 500e6, "N_hot")


def same(a, b):
    """Equal, NaN matching NaN, through tuples and lists."""
    if isinstance(a, (list, tuple)):
        return isinstance(b, (list, tuple)) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and math.isnan(a):
        return isinstance(b, float) and math.isnan(b)
    return a == b


def modes():
    return oscillator().modal_analysis()


def spectrum():
    return kestrane.Spectrum.ec8_elastic(3.0, 1.2, 0.15, 0.5, 2.0, 1.0)


def table_spectrum():
    return kestrane.Spectrum.table([(0.0, 1.0), (1.0, 3.0)])


def force(rows, value=0.0):
    """`rows` full-DOF load rows of the two-node oscillator, the axial DOF of node 2 loaded."""
    return [[0.0] * 6 + [value] + [0.0] * 5 for _ in range(rows)]


def lumped_lin(p0, p1, l):
    """The end masses of a linear density over a length l, in the engine's order of operations."""
    total = (p1 + p0) * 0.5 * l
    v = p0 / 6.0 + p1 / 3.0
    m_ex = ((v * l * l) / total) / l * total
    return (total - m_ex, m_ex)


def lrb():
    return kestrane.bilinear_lrb(1e7, 1e6, 1e5)


def hdr():
    return kestrane.hdr_bearing(0.5, 0.2, [(0.5, 1e6, 0.2), (1.0, 0.8e6, 0.15), (2.0, 0.6e6, 0.12)])


DYNAMICS_REFUSALS = [
    # The modal history: scheme, ratio count, ratios, dt, then the rows.
    (lambda: modes().time_history_modal(NAN, force(2, NAN), [NAN], "bogus"), "unknown scheme 'bogus'"),
    (lambda: modes().time_history_modal(NAN, force(2, NAN), [NAN, NAN]),
     "modal time history failed: " + UNSUPPORTED + "time_history_modal: 2 damping ratios for 1 modes"),
    (lambda: modes().time_history_modal(NAN, force(2, NAN), [NAN]),
     "modal time history failed: " + UNSUPPORTED + "time_history_modal: xis[0] is non-finite"),
    (lambda: modes().time_history_modal(NAN, force(2, NAN), [0.02]),
     "modal time history failed: " + UNSUPPORTED + "time_history_modal: dt = NaN must be finite"),
    (lambda: modes().time_history_modal(1e-3, force(2, NAN), [0.02]),
     "modal time history failed: " + UNSUPPORTED + "time_history_modal: force[0][6] is non-finite"),
    (lambda: modes().time_history_modal(1e-3, force(2, 1.0), [0.02], "hht", NAN),
     "time_history_modal: alpha must be a finite number in [-1/3, 0], got NaN"),
    # Response spectra: the direction, the ratio count and the rule before anything of a ratio.
    (lambda: modes().response_spectrum(6, spectrum(), NAN, "bogus"), "direction 6 must be a global DOF in 0..5"),
    (lambda: modes().response_spectrum(0, spectrum(), NAN, "bogus"), "unknown combination rule 'bogus'"),
    (lambda: modes().response_spectrum_modal_damping(0, spectrum(), [NAN, NAN], "bogus"),
     "xis has 2 ratios but there are 1 modes"),
    (lambda: modes().response_spectrum_modal_damping(0, spectrum(), [NAN], "bogus"),
     "unknown combination rule 'bogus'"),
    # Modal combinations: the length texts first.
    (lambda: kestrane.cqc([NAN], [NAN, 1.0], NAN), "cqc: omegas (len 2) must have the same length as vals (len 1)"),
    (lambda: kestrane.combine_double_sum([NAN], [NAN], [], NAN),
     "combine_double_sum: omegas and xis must match vals length"),
    (lambda: kestrane.combine_ten_percent([NAN], [-1.0, NAN]), "combine_ten_percent: omegas must match vals length"),
    (lambda: kestrane.combine_directional_30pct([1.0, NAN]),
     "combine_directional_30pct: per_direction[1] must be a number, got NaN"),
    # Line masses: the law word and its value count before the length.
    (lambda: kestrane.line_mass_lumped("cubic", [NAN], NAN), "unknown line-mass law 'cubic' (expected uni/lin/parabol)"),
    (lambda: kestrane.line_mass_lumped("Parabol", [1.0, 2.0], NAN), "line mass 'Parabol' needs 3 parameter(s), got 2"),
    (lambda: kestrane.consistent_line_mass_block("uni", [1.0], NAN, riz_kind="lin", riz_params=[NAN]),
     "line mass 'lin' needs 2 parameter(s), got 1"),
    (lambda: kestrane.nodal_mass_from_lower([NAN] * 5),
     "nodal_mass_from_lower: expected 6 (plane) or 21 (spatial) lower-triangle terms, got 5"),
    # Direct histories: the scheme, then the integration's own texts.
    (lambda: oscillator().time_history(NAN, force(2, NAN), scheme="bogus"), "unknown scheme 'bogus'"),
    (lambda: oscillator().time_history(NAN, [[NAN]] * 2),
     "time history failed: " + UNSUPPORTED + "time_integrate: dt must be a finite time step > 0 (s), got NaN"),
    (lambda: oscillator().time_history(1e-3, [[0.0]] * 2, rayleigh=(NAN, 0.0)),
     "time history failed: " + UNSUPPORTED + "time_integrate: Rayleigh coefficient a must be finite, got NaN"),
    (lambda: oscillator().time_history(1e-3, [[0.0], [NAN]]),
     "time history failed: " + UNSUPPORTED + "time_integrate: force at step 1 on free DOF 0 is non-finite, got NaN"),
    (lambda: oscillator().seismic_force(7, [NAN]),
     "seismic force failed: " + UNSUPPORTED + "seismic_force_history dir=7 must be a global direction in 0..5"),
    (lambda: oscillator().harmonic_force(2, 7, NAN, NAN, NAN, 1),
     "harmonic force failed: " + UNSUPPORTED
     + "harmonic_force_history: comp 7 must be a DOF in 0..5 (full_dof would alias the next node)"),
    # Devices: the amplitudes a formula cannot take keep the device's own texts.
    (lambda: lrb().k_eff(NAN), DEVICE + "D (cyclic amplitude) for k_eff must be finite and > 0"),
]


@pytest.mark.parametrize("call, text", DYNAMICS_REFUSALS)
def test_dynamics_checks_run_in_their_order(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


DYNAMICS_VALUES = [
    # Spectra: a NaN period reads an analytical spectrum at 0 and a table at its last point.
    (lambda: spectrum().sa(NAN), 3.0 * 1.2),
    (lambda: table_spectrum().sa(NAN), 3.0),
    (lambda: table_spectrum().sa(-INF), 1.0),
    (lambda: kestrane.srss([3.0, NAN]), NAN),
    (lambda: kestrane.cqc([3.0], [10.0], 2.0), 3.0),
    # A double sum that is not a number reads 0 (the combinations' clamp).
    (lambda: kestrane.cqc([NAN], [10.0], 0.05), 0.0),
    (lambda: kestrane.combine_ten_percent([NAN], [10.0]), 0.0),
    (lambda: kestrane.combine_directional_srss([NAN, 1.0]), NAN),
    (lambda: kestrane.combine_directional_30pct([INF, 1.0]), INF),
    # A frequency <= 0 never forms a close pair; a NaN one gives way to the other.
    (lambda: kestrane.combine_ten_percent([3.0, 4.0], [-10.0, -10.5]), 5.0),
    (lambda: kestrane.combine_ten_percent([3.0, 4.0], [NAN, 10.0]), 7.0),
    (lambda: kestrane.combine_double_sum([3.0, 4.0], [10.0, 10.0], [2.0, -1.0], -INF), 7.0),
    # Ratios and energies are taken as given.
    (lambda: modes().average_modal_damping([NAN]), NAN),
    (lambda: modes().average_modal_damping([2.0]), 2.0),
    (lambda: kestrane.strain_energy_damping([(0.05, 1.0), (0.02, -1.0)]), 0.0),
    (lambda: kestrane.strain_energy_damping([(NAN, 1.0)]), NAN),
    (lambda: kestrane.strain_energy_damping([(1.5, 2.0)]), 1.5),
    (lambda: kestrane.modal_strain_energy([NAN], [[1.0]]), NAN),
    # omega <= 0 has no ratio, -inf included; a NaN omega gives NaN.
    (lambda: kestrane.rayleigh_modal_ratio(0.1, 1e-3, -INF), 0.0),
    (lambda: kestrane.rayleigh_modal_ratio(0.1, 1e-3, NAN), NAN),
    (lambda: kestrane.rayleigh_modal_ratio(0.0, 0.02, 10.0, -1.0), -(0.02 * 10.0 * 0.5)),
    (lambda: kestrane.rayleigh_from_damping(0.05, NAN, 0.05, 10.0), (NAN, NAN)),
    (lambda: kestrane.rayleigh_from_damping(0.05, 10.0, 0.05, NAN), (NAN, NAN)),
    # A length of 0 gives no mass; a NaN one NaN masses.
    (lambda: kestrane.line_mass_lumped("uni", [2.0], 0.0), (0.0, 0.0)),
    (lambda: kestrane.line_mass_lumped("uni", [NAN], 0.0), (0.0, 0.0)),
    (lambda: kestrane.line_mass_lumped("uni", [2.0], NAN), (NAN, NAN)),
    (lambda: kestrane.line_mass_lumped("lin", [1.0, 2.0], -3.0), lumped_lin(1.0, 2.0, -3.0)),
    (lambda: kestrane.eccentric_point_mass(-1.0, (0.0, 0.0, 0.0))[0][0], -1.0),
    (lambda: kestrane.nodal_mass_from_lower([NAN] + [0.0] * 5)[0][0], NAN),
    # The bearing: an infinite q0 starts at the strength, NaN samples flow through.
    (lambda: lrb().history([0.0], INF), ([1e5], [1e5], 0.0)),
    (lambda: lrb().history([0.0], -INF), ([-1e5], [-1e5], 0.0)),
    (lambda: lrb().history([0.0, NAN]), ([0.0, NAN], [0.0, NAN], NAN)),
    (lambda: lrb().history([0.0], NAN), ([NAN], [NAN], 0.0)),
    (lambda: hdr().shear_strain(NAN), NAN),
    (lambda: hdr().shear_strain(-0.2), -1.0),
    # Force histories carry what they are given.
    (lambda: oscillator().seismic_force(0, [NAN]), [[NAN]]),
    (lambda: oscillator().harmonic_force(2, 0, NAN, 1.0, 0.1, 0), [[NAN]]),
]


@pytest.mark.parametrize("call, expected", DYNAMICS_VALUES)
def test_dynamics_values_keep_their_meaning(call, expected):
    got = call()
    assert same(got, expected), got


def test_a_ratio_the_srss_rule_does_not_read_changes_nothing():
    plain = modes().response_spectrum(0, spectrum(), 0.05, "srss")
    assert modes().response_spectrum(0, spectrum(), NAN, "srss") == plain
    assert modes().response_spectrum_modal_damping(0, spectrum(), [NAN], "srss") == plain


WIND_REFUSALS = [
    # Coherence: C_y, C_z, then n, then the speeds; never the separations.
    (lambda: kestrane.davenport_coherence(NAN, NAN, NAN, NAN, NAN, NAN, NAN),
     COHERENCE + "C_y must be finite and >= 0 (got NaN)"),
    (lambda: kestrane.davenport_coherence(NAN, NAN, NAN, NAN, NAN, 1.0, -1.0),
     COHERENCE + "C_z must be finite and >= 0 (got -1)"),
    (lambda: kestrane.davenport_coherence(NAN, NAN, NAN, NAN, NAN, 1.0, 1.0),
     POINT + "frequency n must be finite and >= 0 (got NaN)"),
    (lambda: kestrane.davenport_coherence(0.5, NAN, NAN, NAN, 10.0, 1.0, 1.0),
     POINT + "mean velocities must be finite and > 0 (got U_j=NaN, U_k=10)"),
    (lambda: kestrane.force_cross_psd([[NAN], [NAN, 1.0]], [[NAN], []]), "matrix rows must all have the same length"),
    # NaN heights would read as a profile that cannot be evaluated.
    (lambda: kestrane.WindField(kestrane.wind_profile_log(1.0, 0.05), (1.0, 0.0, 0.0)).mean_velocity(NAN),
     "mean_velocity: z must be a number, got NaN"),
]


@pytest.mark.parametrize("call, text", WIND_REFUSALS)
def test_wind_checks_run_in_their_order(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


WIND_VALUES = [
    (lambda: kestrane.davenport_coherence(0.5, INF, 0.0, 10.0, 10.0, 10.0, 10.0), 0.0),
    (lambda: kestrane.davenport_coherence(0.5, NAN, 0.0, 10.0, 10.0, 10.0, 10.0), NAN),
    (lambda: kestrane.davenport_coherence(0.5, 0.0, 0.0, 10.0, 10.0, 10.0, 10.0), 1.0),
    (lambda: kestrane.force_cross_psd([[NAN]], [[1.0]]), [[NAN]]),
    (lambda: kestrane.periodogram([NAN, 1.0], 0.0), []),
    (lambda: kestrane.periodogram([NAN, 1.0], NAN), []),
    (lambda: kestrane.periodogram([NAN, 1.0], 1.0), [(0.0, NAN), (0.5, NAN)]),
]


@pytest.mark.parametrize("call, expected", WIND_VALUES)
def test_wind_values_keep_their_meaning(call, expected):
    got = call()
    assert same(got, expected), got


def test_temporal_options_store_their_rayleigh_pair():
    kestrane.TemporalWindOptions(1.0, 8, NAN, INF)


FIRE = kestrane.fire_material("siliceous", 1.5, 2400, 30e9, 30e6)
SQUARE = [(-0.15, -0.15), (0.15, -0.15), (0.15, 0.15), (-0.15, 0.15)]

SECTION_REFUSALS = [
    # The keyword of a fire law before its temperature.
    (lambda: kestrane.fire_concrete_kc("sil", NAN), "unknown aggregate 'sil' (use 'siliceous' or 'calcareous')"),
    (lambda: kestrane.fire_concrete_ke("x", INF), "unknown aggregate 'x' (use 'siliceous' or 'calcareous')"),
    (lambda: kestrane.fire_concrete_thermal_strain("cal", NAN),
     "unknown aggregate 'cal' (use 'siliceous' or 'calcareous')"),
    (lambda: kestrane.fire_rebar_reduction_factors("x", NAN), "unknown rebar kind 'x' (use 'N_hot', 'N_cold', or 'X')"),
    (lambda: kestrane.fire_concrete_specific_heat(NAN, NAN), "moisture_pct must be in 0..=3"),
    # A NaN time would read as time 0.
    (lambda: kestrane.exposure_curve_standard().gas_temperature_c(NAN),
     "gas_temperature_c: t_min must be a number, got NaN"),
    (lambda: kestrane.exposure_curve_standard().edge_bc(NAN, 0.7, 0.0),
     "edge_bc: t_min must be a number, got NaN"),
    # A NaN strain would read as a stress of the law's own.
    (lambda: kestrane.fiber_law_ec3_bilinear(200e9, 500e6).stress(NAN),
     "stress: eps must be a number, got NaN"),
    # A fibre stored as given is refused where it is used.
    (lambda: kestrane.fire_solve(bar_model(), [heated(300, [kestrane.rebar_fiber(NAN, 0.0, 3e-4, STEEL, 250)])]),
     "fire bar 1: reinforcement fibre 0 must lie at a finite (y, z) with a finite area >= 0 (got y = NaN, z = 0, "
     "area = 0.0003)"),
    (lambda: kestrane.fire_solve(bar_model(), [heated(300, [kestrane.rebar_fiber(0.0, 0.0, -3e-4, STEEL, 250)])]),
     "fire bar 1: reinforcement fibre 0 must lie at a finite (y, z) with a finite area >= 0 (got y = 0, z = 0, "
     "area = -0.0003)"),
    (lambda: kestrane.fire_solve(bar_model(), [heated(300, [kestrane.rebar_fiber(0.0, 0.0, NAN, STEEL, NAN)])]),
     "fire bar 1: reinforcement fibre 0 temperature is non-finite or below absolute zero"),
]


@pytest.mark.parametrize("call, text", SECTION_REFUSALS)
def test_section_and_fire_checks_run_in_their_order(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


SECTION_VALUES = [
    (lambda: kestrane.fire_concrete_kc("siliceous", NAN), NAN),
    (lambda: kestrane.fire_concrete_kc("siliceous", INF), kestrane.fire_concrete_kc("siliceous", 1200.0)),
    (lambda: kestrane.fire_concrete_kc("siliceous", -INF), 1.0),
    (lambda: FIRE.fck(NAN), NAN),
    (lambda: kestrane.fiber_stress(FIRE, NAN, -1e-3), NAN),
    (lambda: kestrane.fiber_tangent_modulus(FIRE, 500.0, NAN), NAN),
    (lambda: kestrane.fire_carbon_reduction_factors(NAN), (NAN, NAN, NAN)),
    (lambda: STEEL.f_y(-INF), 500e6),
    (lambda: kestrane.exposure_curve_standard().gas_temperature_c(-INF), 20.0),
    (lambda: kestrane.exposure_curve_hydrocarbon().gas_temperature_c(INF), 1100.0),
    (lambda: kestrane.exposure_curve_standard().edge_bc(-INF, 0.7, 0.0), (20.0, 25.0, 0.7, 0.0)),
    (lambda: kestrane.fiber_law_ec3_bilinear(200e9, 500e6).stress(INF), 500e6),
    (lambda: kestrane.fiber_law_ec3_bilinear(200e9, 500e6).stress(-INF), -500e6),
    (lambda: kestrane.principal_axis_angle(NAN, 0.0, -1.0), 0.0),
    (lambda: kestrane.principal_axis_angle(1.0, NAN, 3.0), NAN),
    (lambda: kestrane.principal_axis_angle(-2.0, 1.0, -2.0), math.pi / 4),
    (lambda: kestrane.composite_section([(0, 0.1, 0.01, 30e9, 0), (0, -0.1, 0.01, 30e9, 0)]).strain(NAN, 0, 0, 0, 0),
     NAN),
    (lambda: kestrane.composite_section([(0, 0.1, 0.01, 30e9, 0), (0, -0.1, 0.01, 30e9, 0)]).normal_force(INF), INF),
]


@pytest.mark.parametrize("call, expected", SECTION_VALUES)
def test_section_and_fire_values_keep_their_meaning(call, expected):
    got = call()
    assert same(got, expected), got


@pytest.mark.parametrize("duration", [-5.0, -1e-9, -INF, 0.0])
def test_a_fire_of_no_length_is_the_initial_field(duration):
    mesh = kestrane.fire_section_mesh(SQUARE, 0.1)
    iso = kestrane.exposure_curve_standard()
    h = kestrane.fire_thermal_history(mesh, FIRE, [iso, None, None, None], [0.0] * 4, 0.7, 20.0, duration)
    assert (h.n_steps, h.dt, h.sample_times_min()) == (0, 0.0, [0.0])
    assert h.final_temps() == [20.0] * len(mesh)


@pytest.mark.parametrize("b, text", [
    (NAN, "concrete fibre 0 is malformed: non-finite"),
    (-1.0, "concrete fibre 0 is malformed: negative area"),
])
def test_a_rectangle_is_built_as_given_and_its_queries_name_the_fibre(b, text):
    s = kestrane.RcSection()
    s.set_concrete(20e6, 0.002, 0.0035, 2.0, 200e9)
    s.set_concrete_rectangle(b, 0.5, 2, 2)
    with pytest.raises(ValueError) as e:
        s.utilization(-1e5, 0.0, 0.0)
    assert str(e.value) == text
