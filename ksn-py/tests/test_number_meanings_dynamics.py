"""What a number means to the dynamics, wind, fire and section calls: each call's own checks run in
their order before any check of a value (a word, a kind, a count, a length first), a value the call
takes as given comes back through its formula (NaN in, NaN out), an edge value keeps its meaning
(an omega <= 0, a negative fire length, an infinite time or separation), and where a NaN, an
infinity or a slip would read as an ordinary answer it is refused naming the argument and the value,
beside the answer its valid neighbour gets."""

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
    (lambda: kestrane.line_mass_lumped("cubic", [1.0], -5.0),
     "unknown line-mass law 'cubic' (expected uni/lin/parabol)"),
    # A negative length turned the masses' sign ((-250, -250) kg for 100 kg/m over -5 m).
    (lambda: kestrane.line_mass_lumped("uni", [100.0], -5.0), "line_mass_lumped: l must be a number >= 0, got -5"),
    (lambda: kestrane.line_mass_lumped("lin", [1.0, 2.0], -INF), "line_mass_lumped: l must be a number >= 0, got -inf"),
    (lambda: kestrane.consistent_line_mass_block("uni", [1.0], -2.0),
     "consistent_line_mass_block: l must be a number >= 0, got -2"),
    # A negative strain energy weighed its ratio against the others (0.005 of 0.05 and 0.02).
    (lambda: kestrane.strain_energy_damping([(0.05, -10.0), (0.02, 30.0)]),
     "strain_energy_damping: contributions[0] energy must be a number >= 0, got -10"),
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
    # Spectra: a table reads its first point below its first period, -inf included.
    (lambda: table_spectrum().sa(-INF), 1.0),
    (lambda: kestrane.srss([3.0, NAN]), NAN),
    # A ratio above 1 is a ratio the formula runs on.
    (lambda: kestrane.cqc([3.0], [10.0], 2.0), 3.0),
    (lambda: kestrane.combine_directional_srss([NAN, 1.0]), NAN),
    (lambda: kestrane.combine_directional_30pct([INF, 1.0]), INF),
    # A frequency <= 0 never forms a close pair nor correlates but with its equal, -inf included; a
    # duration <= 0 correlates only equal frequencies and an infinite one adds no damping; a ratio of
    # +inf correlates fully, as the largest finite ones do.
    (lambda: kestrane.combine_ten_percent([3.0, 4.0], [-10.0, -10.5]), 5.0),
    (lambda: kestrane.combine_ten_percent([3.0, 4.0], [-INF, 10.0]), 5.0),
    (lambda: kestrane.combine_double_sum([3.0, 4.0], [-INF, 10.0], [0.05, 0.05], 20.0), 5.0),
    (lambda: kestrane.combine_double_sum([3.0, 4.0], [10.0, 10.0], [2.0, 0.5], -INF), 7.0),
    (lambda: kestrane.combine_double_sum([1.0, 2.0], [10.0, 11.0], [0.05, 0.05], INF),
     kestrane.combine_double_sum([1.0, 2.0], [10.0, 11.0], [0.05, 0.05], 1e300)),
    (lambda: kestrane.combine_double_sum([1.0, 2.0], [10.0, 11.0], [0.05, INF], 20.0), 3.0),
    (lambda: kestrane.combine_double_sum([1.0, 2.0], [10.0, 11.0], [0.05, 1e300], 20.0), 3.0),
    # Ratios and energies are taken as given.
    (lambda: modes().average_modal_damping([NAN]), NAN),
    (lambda: modes().average_modal_damping([2.0]), 2.0),
    (lambda: kestrane.strain_energy_damping([(0.05, 1.0), (0.02, 0.0)]), 0.05),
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
    (lambda: kestrane.line_mass_lumped("lin", [1.0, 2.0], 3.0), lumped_lin(1.0, 2.0, 3.0)),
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
    # The constant section's row is the call's own: a coefficient is named, after the width.
    (lambda: kestrane.aero_section_constant(-1.0, NAN, 0.1, 0.0),
     "wind: aerodynamic section invalid - b_ref must be finite and > 0 (got -1)"),
    (lambda: kestrane.aero_section_constant(2.0, 1.0, INF, 0.0), "wind: aerodynamic section invalid - cl must be finite (got inf)"),
    # Drag acts along the wind: a negative cd is named, in the table's rows as in the constant section.
    (lambda: kestrane.aero_section_constant(2.0, -1.2, 0.1, 0.0),
     "wind: aerodynamic section invalid - cd must be >= 0: drag acts along the wind (got -1.2)"),
    (lambda: kestrane.aero_section_table(2.0, [(-0.1, 1.4, -0.2, 0.0, 0.5, 3.0, 0.1),
                                               (0.1, -1.6, 0.2, 0.02, 0.5, 3.0, 0.1)]),
     "wind: aerodynamic section invalid - row 1 cd must be >= 0: drag acts along the wind (got -1.6)"),
    # An infinite axis component would give the angles limits and the directions NaN.
    (lambda: kestrane.wind_frame((1.0, 0.0, 0.0), (0.0, INF, 0.0), (0.0, 0.0, 1.0), (0.0, 1.0, 0.0)),
     "wind_frame: oy[1] must be a finite number, got inf"),
    # NaN heights would read as a profile that cannot be evaluated.
    (lambda: kestrane.WindField(kestrane.wind_profile_log(1.0, 0.05), (1.0, 0.0, 0.0)).mean_velocity(NAN),
     "mean_velocity: z must be a number < inf, got NaN"),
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
    # A hot steel at a NaN strain gives NaN, as the hot concrete does (no branch holds it).
    (lambda: STEEL.stress(500.0, NAN), NAN),
    (lambda: STEEL.tangent(500.0, NAN), NAN),
    (lambda: STEEL.secant(500.0, NAN), NAN),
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


def test_a_negative_rectangle_is_built_as_given_and_its_queries_name_the_fibre():
    s = kestrane.RcSection()
    s.set_concrete(20e6, 0.002, 0.0035, 2.0, 200e9)
    s.set_concrete_rectangle(-1.0, 0.5, 2, 2)
    with pytest.raises(ValueError) as e:
        s.utilization(-1e5, 0.0, 0.0)
    assert str(e.value) == "concrete fibre 0 is malformed: negative area"


@pytest.mark.parametrize("b, h, text", [
    (NAN, 0.5, "set_concrete_rectangle: b must be a finite number, got NaN"),
    (0.3, -INF, "set_concrete_rectangle: h must be a finite number, got -inf"),
    (0.3, INF, "set_concrete_rectangle: h must be a finite number, got inf"),
])
def test_a_non_finite_rectangle_is_refused_by_its_size(b, h, text):
    # Its fibres would be refused at the queries as fibres the caller never drew.
    with pytest.raises(ValueError) as e:
        kestrane.RcSection().set_concrete_rectangle(b, h, 2, 2)
    assert str(e.value) == text


# --- refused by name where the answer would read as a real one --------------------------------
# Each row: what is refused, the call of one varied number, a valid value with the figure it gets,
# then the bad value and the whole refusal, which names the argument and the value.


def refusal(call):
    with pytest.raises(ValueError) as e:
        call()
    return str(e.value)


def cqc_of(vals=(1.0, 2.0), omegas=(10.0, 11.0), xi=0.05):
    return kestrane.cqc(list(vals), list(omegas), xi)


def double_sum_of(vals=(1.0, 2.0), omegas=(10.0, 11.0), xis=(0.05, 0.05), t_d=20.0):
    return kestrane.combine_double_sum(list(vals), list(omegas), list(xis), t_d)


CQC = pytest.approx(2.6632, abs=5e-5)
DOUBLE_SUM = pytest.approx(2.7279, abs=5e-5)
CQC_XI = "cqc: xi must be a number >= 0, got "
COMBINATIONS = [
    # A NaN or infinite value makes the double sum NaN (inf - inf), which would read 0.
    ("cqc, a NaN value", lambda v: cqc_of(vals=(1.0, v)), 2.0, CQC, NAN,
     "cqc: vals[1] must be a finite number, got NaN"),
    ("cqc, a value of -inf", lambda v: cqc_of(vals=(1.0, v)), 2.0, CQC, -INF,
     "cqc: vals[1] must be a finite number, got -inf"),
    ("cqc, a NaN frequency", lambda v: cqc_of(omegas=(10.0, v)), 11.0, CQC, NAN,
     "cqc: omegas[1] must be a number >= 0, got NaN"),
    ("cqc, a negative frequency", lambda v: cqc_of(omegas=(10.0, v)), 11.0, CQC, -11.0,
     "cqc: omegas[1] must be a number >= 0, got -11"),
    ("cqc, a NaN ratio", lambda v: cqc_of(xi=v), 0.05, CQC, NAN, CQC_XI + "NaN"),
    # A negative ratio would give the answer for its size.
    ("cqc, a negative ratio", lambda v: cqc_of(xi=v), 0.05, CQC, -0.05, CQC_XI + "-0.05"),
    ("cqc, a NaN ratio from the strain energies",
     lambda v: cqc_of(xi=kestrane.strain_energy_damping([(v, 1.0), (0.05, 1.0)])), 0.05, CQC, NAN, CQC_XI + "NaN"),
    ("double sum, a NaN value", lambda v: double_sum_of(vals=(v, 2.0)), 1.0, DOUBLE_SUM, NAN,
     "combine_double_sum: vals[0] must be a finite number, got NaN"),
    ("double sum, a value of -inf", lambda v: double_sum_of(vals=(v, 2.0)), 1.0, DOUBLE_SUM, -INF,
     "combine_double_sum: vals[0] must be a finite number, got -inf"),
    ("double sum, a NaN frequency", lambda v: double_sum_of(omegas=(10.0, v)), 11.0, DOUBLE_SUM, NAN,
     "combine_double_sum: omegas[1] must be a number < inf, got NaN"),
    ("double sum, a frequency of +inf", lambda v: double_sum_of(omegas=(10.0, v)), 11.0, DOUBLE_SUM, INF,
     "combine_double_sum: omegas[1] must be a number < inf, got inf"),
    ("double sum, a NaN ratio", lambda v: double_sum_of(xis=(v, 0.05)), 0.05, DOUBLE_SUM, NAN,
     "combine_double_sum: xis[0] must be a number >= 0, got NaN"),
    ("double sum, a negative ratio", lambda v: double_sum_of(xis=(0.05, v)), 0.05, DOUBLE_SUM, -0.05,
     "combine_double_sum: xis[1] must be a number >= 0, got -0.05"),
    ("double sum, a NaN duration", lambda v: double_sum_of(t_d=v), 20.0, DOUBLE_SUM, NAN,
     "combine_double_sum: t_d must be a number, got NaN"),
    # A NaN value would read 0, a NaN frequency as a close pair (3, not sqrt(5)).
    ("ten percent, a NaN value", lambda v: kestrane.combine_ten_percent([3.0, v], [10.0, 10.5]), 4.0, 7.0, NAN,
     "combine_ten_percent: vals[1] must be a finite number, got NaN"),
    ("ten percent, a NaN frequency", lambda v: kestrane.combine_ten_percent([1.0, 2.0], [10.0, v]), 12.0,
     pytest.approx(math.sqrt(5.0), rel=1e-15), NAN, "combine_ten_percent: omegas[1] must be a number, got NaN"),
]


@pytest.mark.parametrize("label, call, good, figure, bad, text", COMBINATIONS, ids=[r[0] for r in COMBINATIONS])
def test_a_combination_refuses_what_would_read_as_its_answer(label, call, good, figure, bad, text):
    assert call(good) == figure
    assert refusal(lambda: call(bad)) == text


def cqc_base_shear(xi):
    return modes().response_spectrum(0, spectrum(), xi, "cqc")[0]


def modal_damping_base_shear(xi):
    return modes().response_spectrum_modal_damping(0, spectrum(), [xi])[0]


SHEAR = pytest.approx(9000.0, rel=1e-13)
SPECTRUM_XI = "response_spectrum: xi must be a finite number >= 0, got "
MODAL_XIS = "response_spectrum_modal_damping: xis[0] must be a finite number >= 0, got "
SPECTRA = [
    # Under CQC a bad ratio would give a base shear of 0 beside a modal one of 9000 N.
    ("CQC, a NaN ratio", cqc_base_shear, 0.05, SHEAR, NAN, SPECTRUM_XI + "NaN"),
    ("CQC, an infinite ratio", cqc_base_shear, 0.05, SHEAR, INF, SPECTRUM_XI + "inf"),
    ("CQC, a ratio of -inf", cqc_base_shear, 0.05, SHEAR, -INF, SPECTRUM_XI + "-inf"),
    ("CQC per mode, a NaN ratio", modal_damping_base_shear, 0.05, SHEAR, NAN, MODAL_XIS + "NaN"),
    ("CQC per mode, an infinite ratio", modal_damping_base_shear, 0.05, SHEAR, INF, MODAL_XIS + "inf"),
    ("CQC per mode, a negative ratio", modal_damping_base_shear, 0.05, SHEAR, -0.5, MODAL_XIS + "-0.5"),
    # A NaN period would read the analytical spectra at 0 and a table at its last period.
    ("EN 1998-1 at a NaN period", lambda t: spectrum().sa(t), 0.0, pytest.approx(3.6, rel=1e-15), NAN,
     "sa: t must be a number, got NaN"),
    ("PS-92 at a NaN period", lambda t: kestrane.Spectrum.ps92(3.0, "S1").sa(t), 0.0, 7.5, NAN,
     "sa: t must be a number, got NaN"),
    ("a table at a NaN period", lambda t: table_spectrum().sa(t), 0.5, 2.0, NAN, "sa: t must be a number, got NaN"),
]


@pytest.mark.parametrize("label, call, good, figure, bad, text", SPECTRA, ids=[r[0] for r in SPECTRA])
def test_a_spectrum_refuses_what_would_read_as_its_answer(label, call, good, figure, bad, text):
    assert call(good) == figure
    assert refusal(lambda: call(bad)) == text


def peak_of(periodogram):
    """(ordinate count, frequency, ordinate) of the largest ordinate."""
    f, s = max(periodogram, key=lambda fs: fs[1])
    return len(periodogram), f, s


def poisoned(callable_, slot, value):
    """A poisoned displacement sample's refusal: the argument's slot and value, then the engine's step."""
    step = slot.split("[")[1].rstrip("]")
    return (f"{callable_}: {slot} = {value}: seismic check: non-finite displacement sample at step {step} - a poisoned "
            "response cannot be checked")


HARMONIC = "harmonic force failed: assembly error: unsupported: harmonic_force_history: dt must be a finite time " \
           "step > 0 (s), got "
HISTORIES = [
    # A NaN step never replaces an extreme: the minimum would be 0.5 where -3 is right.
    ("envelope, a NaN step", lambda v: kestrane.envelope_time_history([[0.0, 1.0], [0.0, v], [0.0, 0.5]], 1)[1][:2],
     -3.0, (-3.0, 1), NAN, "envelope_time_history: steps[1][1] must be a number, got NaN"),
    # A step that is not a finite number > 0 would give the empty list of no samples; an alternating
    # signal of amplitude 0.5 at 0.2 s peaks at its Nyquist frequency, 2.5 Hz, with dt·(N·0.5)²/N = 0.4.
    *[(f"periodogram, a step of {shown}", lambda dt: peak_of(kestrane.periodogram([0.5, -0.5] * 4, dt)), 0.2,
       pytest.approx((5, 2.5, 0.4), rel=1e-14), dt, f"periodogram: dt must be a finite number > 0, got {shown}")
      for dt, shown in ((NAN, "NaN"), (INF, "inf"), (0.0, "0"), (-0.2, "-0.2"))],
    # A residual read past a poisoned sample would pass for the structure's, as ductility_check says.
    ("residual, a NaN sample", lambda v: kestrane.residual_displacement([0.0, v, 0.001]), 0.002, 0.001, NAN,
     poisoned("residual_displacement", "history[1]", "NaN")),
    ("residual check, a NaN sample", lambda v: kestrane.residual_displacement_check([0.0, v, 0.001], 0.01).ok,
     0.002, True, NAN, poisoned("residual_displacement_check", "history[1]", "NaN")),
    ("residual check, an infinite sample", lambda v: kestrane.residual_displacement_check([0.0, v, 0.001], 0.01).ok,
     0.002, True, -INF, poisoned("residual_displacement_check", "history[1]", "-inf")),
    ("settled residual, an infinite sample",
     lambda v: kestrane.residual_displacement_settled([0.0, v, 0.001], [1.0, -0.5, 0.0]), 0.002, 0.001, INF,
     poisoned("residual_displacement_settled", "disp[1]", "inf")),
    # A step < 0 samples the sine backwards in time, a step of 0 all at t = 0.
    ("harmonic force, a negative step", lambda dt: oscillator().harmonic_force(2, 0, 1.0, 10.0, dt, 1)[1][0], 0.1,
     pytest.approx(math.sin(1.0), rel=1e-15), -0.1, HARMONIC + "-0.1"),
    ("harmonic force, a step of 0", lambda dt: oscillator().harmonic_force(2, 0, 1.0, 10.0, dt, 1)[1][0], 0.1,
     pytest.approx(math.sin(1.0), rel=1e-15), 0.0, HARMONIC + "0"),
]


@pytest.mark.parametrize("label, call, good, figure, bad, text", HISTORIES, ids=[r[0] for r in HISTORIES])
def test_a_history_refuses_what_would_read_as_its_answer(label, call, good, figure, bad, text):
    assert call(good) == figure
    assert refusal(lambda: call(bad)) == text


def test_the_residuals_name_the_final_sample_first():
    # The final sample is the residual's own check; the earlier ones are judged after it.
    for name, slot, call in (
            ("residual_displacement", "history[2]", lambda: kestrane.residual_displacement([NAN, 0.0, INF])),
            ("residual_displacement_check", "history[2]",
             lambda: kestrane.residual_displacement_check([NAN, 0.0, INF], 0.01)),
            ("residual_displacement_settled", "disp[2]",
             lambda: kestrane.residual_displacement_settled([NAN, 0.0, INF], [0.0, 0.0, 0.0]))):
        assert refusal(call) == poisoned(name, slot, "inf")
    # An unsettled history is refused as such before its samples are judged.
    assert refusal(lambda: kestrane.residual_displacement_settled([NAN, 0.0, 0.1], [1.0, -2.0, 0.5])).startswith(
        "seismic check: residual displacement not settled - final speed is 0.250 of the peak")


U10 = 1.0 / 0.4 * math.log(10.0 / 0.05)
PRESSURE = "velocity_pressure: z must be a number < inf, got "


def field():
    return kestrane.WindField(kestrane.wind_profile_log(1.0, 0.05), (1.0, 0.0, 0.0))


WIND_HEIGHTS = [
    # None is the answer below the profile: +inf is no such height.
    ("a profile at +inf", lambda z: kestrane.wind_profile_log(1.0, 0.05).mean_velocity(z), 10.0,
     pytest.approx(U10, rel=1e-15), INF, "mean_velocity: z must be a number < inf, got inf"),
    ("a field at +inf", lambda z: field().mean_velocity(z), 10.0, pytest.approx(U10, rel=1e-15), INF,
     "mean_velocity: z must be a number < inf, got inf"),
    ("a pressure at +inf", lambda z: field().velocity_pressure(z), 10.0, pytest.approx(0.6125 * U10 ** 2, rel=1e-14),
     INF, PRESSURE + "inf"),
    ("a pressure at NaN", lambda z: field().velocity_pressure(z), 10.0, pytest.approx(0.6125 * U10 ** 2, rel=1e-14),
     NAN, PRESSURE + "NaN"),
]


@pytest.mark.parametrize("label, call, good, figure, bad, text", WIND_HEIGHTS, ids=[r[0] for r in WIND_HEIGHTS])
def test_a_wind_height_refuses_what_would_read_as_below_the_profile(label, call, good, figure, bad, text):
    assert call(good) == figure
    assert refusal(lambda: call(bad)) == text


def test_a_wind_height_below_the_profile_keeps_its_none():
    assert kestrane.wind_profile_log(1.0, 0.05).mean_velocity(-INF) is None
    assert field().velocity_pressure(0.01) is None


BPEL = kestrane.BpelElsLimits(2.5, 30.0)
UNIT_SQUARE = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
SECTIONS = [
    # A NaN stress fails every test of the resistance domain: None, a margin of -1e40, a failed verdict.
    ("admissible shear, a NaN sigma_x", lambda v: BPEL.tau_admissible(v), 0.0,
     pytest.approx(2.5 * math.sqrt(0.4), rel=1e-15), NAN, "tau_admissible: sigma_x must be a number, got NaN"),
    ("admissible shear, a NaN sigma_t", lambda v: BPEL.tau_admissible(-1.0, v), 0.0,
     pytest.approx(2.5 * math.sqrt(0.4), rel=1e-15), NAN, "tau_admissible: sigma_t must be a number, got NaN"),
    ("shear check, a NaN sigma_x", lambda v: BPEL.shear_check(1.0, v).passed, 0.0, True, NAN,
     "shear_check: sigma_x must be a number, got NaN"),
    ("shear check, a NaN tau", lambda v: BPEL.shear_check(v, 0.0).passed, 1.0, True, NAN,
     "shear_check: tau must be a number, got NaN"),
    # No germ lies strictly inside an edge through a non-finite vertex: the grid would be empty.
    ("germ grid, a NaN vertex", lambda v: kestrane.grid_germs(UNIT_SQUARE[:2] + [(1.0, v), (0.0, 1.0)], 0.5), 1.0,
     [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)], NAN,
     "grid_germs: polygon[2][1] must be a finite number, got NaN"),
    ("germ grid, an infinite vertex", lambda v: kestrane.grid_germs([(v, 0.0)] + UNIT_SQUARE[1:], 2.0), 0.0,
     [(0.5, 0.5)], -INF, "grid_germs: polygon[0][0] must be a finite number, got -inf"),
]


@pytest.mark.parametrize("label, call, good, figure, bad, text", SECTIONS, ids=[r[0] for r in SECTIONS])
def test_a_section_call_refuses_what_would_read_as_its_answer(label, call, good, figure, bad, text):
    assert call(good) == figure
    assert refusal(lambda: call(bad)) == text


def test_a_clockwise_grid_keeps_its_empty_answer_and_the_spacing_is_judged_first():
    assert kestrane.grid_germs(UNIT_SQUARE[::-1], 0.5) == []
    assert refusal(lambda: kestrane.grid_germs([(NAN, 0.0)] + UNIT_SQUARE[1:], 0.0)) == (
        "germ spacing must be finite and > 0, got 0")
