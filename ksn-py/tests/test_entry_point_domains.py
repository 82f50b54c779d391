"""Every numeric argument of the dynamics, seismic, wind and traffic entry points against NaN, ±inf,
a negative value, zero and 1e300: refused as ValueError naming the callable, the argument and the
value where its domain excludes the value, or with the engine's own text where the engine words
that refusal; taken where the physics admits it (a zero damping, a zero load, a negative damping
in a time integration), with those answers checked, or taken as given where the engine checks it
with its own text where it is used (test_engine_refusal_texts_*.py)."""

import math

import pytest

import kestrane
from test_moving_load_dynamics import beam as massive_beam
from test_time_history import oscillator
from traffic_beam import beam, midspan_moment

NAN, INF = math.nan, math.inf
BAD = [NAN, INF, -INF, -1.0, 0.0, 1e300]
# The values each domain refuses among BAD.
REFUSES = {
    "real": math.isnan,
    "below_inf": lambda v: not (v < INF),
    "at_least_zero": lambda v: not (v >= 0.0),
    "not_negative": lambda v: v < 0.0,
    "block_length": lambda v: not (v > 0.0),
    "target": lambda v: not (v >= 0.0),
    "finite": lambda v: not math.isfinite(v),
    "positive": lambda v: not (math.isfinite(v) and v > 0.0),
    "non_negative": lambda v: not (math.isfinite(v) and v >= 0.0),
    "ratio": lambda v: not (0.0 <= v <= 1.0),
    "alpha": lambda v: not (-1.0 / 3.0 <= v <= 0.0),
    "rail_length": lambda v: not (math.isfinite(v) and v > 0.0),
    "chargeable_width": lambda v: not (math.isfinite(v) and v > 0.0),
    "roulable_width": lambda v: not (math.isfinite(v) and v >= 3.0),
    "loaded_length": lambda v: not (math.isfinite(v) and v >= 0.0),
    "lrb_amplitude": lambda v: not (math.isfinite(v) and v > 0.0),
    "sweep_speed": lambda v: not (math.isfinite(v) and v > 0.0),
    "harmonic_step": lambda v: not (math.isfinite(v) and v > 0.0),
    # A force history's convoy: a NaN position would put a load nowhere.
    "convoy_position": math.isnan,
    # Taken as given: the engine checks it where it is used, with its own text.
    "engine": lambda v: False,
}
# The domains whose refusal is the engine's own text, whole, after the callable's name if any.
ENGINE_TEXTS = {
    "rail_length": "length must be > 0 (got {})",
    "chargeable_width": "carriageway chargeable width = {} m must be finite and > 0 (Fascicule 61 Titre II Art. 2.1)",
    "roulable_width": "EN 1991-2 carriageway roulable width = {} m is below the smallest notional lane (3 m): outside "
                      "the EC1-2 Table 4.1 / Setra Tableau 1-1 domain (a road carriageway is >= 3 m)",
    "loaded_length": "length law evaluated at loaded length L = {} m: L must be finite and >= 0 (it is a sum of "
                     "influence-line zone lengths, Fascicule 61 Titre II Art. 4.3)",
    "lrb_amplitude": "seismic-isolation device: required parameter D (cyclic amplitude) for k_eff must be finite and "
                     "> 0",
    "sweep_speed": "HSLM resonance sweep failed: assembly error: unsupported: hslm_resonance_sweep_dynamic: speed {} "
                   "must be > 0",
    "harmonic_step": "harmonic force failed: assembly error: unsupported: harmonic_force_history: dt must be a finite "
                     "time step > 0 (s), got {}",
}


def spectrum():
    return kestrane.Spectrum.ec8_elastic(3.0, 1.2, 0.15, 0.5, 2.0, 1.0)


def modes():
    return oscillator().modal_analysis()


def point():
    return kestrane.WindPoint((0.0, 0.0, 10.0), 30.0, 3.0, 1.5, 150.0, 60.0)


def profile():
    return kestrane.wind_profile_log(1.0, 0.05)


def psd_check():
    f = kestrane.StochasticWindField([point()], "kaimal", 10.0, 10.0, 1.0, 4)
    return kestrane.check_synthesized_psd(kestrane.synthesize_wind(f, 1, 0.1, 64), f)


PATH = [(i + 1, float(i)) for i in range(11)]
VEHICLE = kestrane.Vehicle("v", [(0.0, [(0.0, 50.0)]), (3.0, [(0.0, 50.0)])])

# (callable as refusals name it, call taking keyword arguments, good arguments, {argument: domain}).
# An argument written "name[i]" (or "name[i][j]") is element i of a list argument.
ENTRIES = [
    # Modal combinations and spectra.
    ("cqc", kestrane.cqc, dict(vals=[3.0, 4.0], omegas=[10.0, 20.0], xi=0.05),
     {"xi": "at_least_zero", "vals[1]": "finite", "omegas[0]": "at_least_zero"}),
    ("srss", kestrane.srss, dict(vals=[3.0, 4.0]), {"vals[0]": "engine"}),
    ("combine_double_sum", kestrane.combine_double_sum,
     dict(vals=[3.0, 4.0], omegas=[10.0, 20.0], xis=[0.05, 0.05], t_d=10.0),
     {"vals[0]": "finite", "omegas[1]": "below_inf", "xis[0]": "at_least_zero", "t_d": "real"}),
    ("combine_ten_percent", kestrane.combine_ten_percent, dict(vals=[3.0, 4.0], omegas=[10.0, 20.0]),
     {"vals[1]": "finite", "omegas[0]": "real"}),
    ("combine_directional_srss", kestrane.combine_directional_srss, dict(per_direction=[1.0, 2.0, 3.0]),
     {"per_direction[2]": "engine"}),
    ("combine_directional_30pct", kestrane.combine_directional_30pct, dict(per_direction=[1.0, 2.0, 3.0]),
     {"per_direction[0]": "real"}),
    ("sa", lambda **a: spectrum().sa(**a), dict(t=0.5), {"t": "real"}),
    ("response_spectrum", lambda **a: modes().response_spectrum(0, spectrum(), **a), dict(xi=0.05),
     {"xi": "engine"}),
    ("response_spectrum_modal_damping", lambda **a: modes().response_spectrum_modal_damping(0, spectrum(), **a),
     dict(xis=[0.05]), {"xis[0]": "non_negative"}),
    ("select_modes_by_ratio", lambda **a: modes().select_modes_by_ratio(**a), dict(target=0.9),
     {"target": "target"}),
    ("select_modes_each_direction", lambda **a: modes().select_modes_each_direction(**a), dict(target=0.9),
     {"target": "target"}),
    ("select_modes_by_frequency", lambda **a: modes().select_modes_by_frequency(**a), dict(f_max=10.0),
     {"f_max": "real"}),
    ("average_modal_damping", lambda **a: modes().average_modal_damping(**a), dict(ratios=[0.05]),
     {"ratios[0]": "engine"}),
    ("time_history_modal", lambda **a: modes().time_history_modal(**a),
     dict(dt=0.01, force=[[0.0] * 12] * 2, xis=[0.02], scheme="hht", alpha=-0.1),
     {"dt": "engine", "force[1][6]": "engine", "xis[0]": "engine", "alpha": "alpha"}),
    # Direct time integration and the force histories it integrates.
    ("time_history", lambda **a: oscillator().time_history(**a),
     dict(dt=1e-3, force=[[1000.0]] * 3, u0=[0.0], v0=[0.0], rayleigh=(0.1, 1e-4), scheme="hht", alpha=-0.1),
     {"dt": "engine", "force[2][0]": "engine", "u0[0]": "engine", "v0[0]": "engine", "rayleigh[0]": "engine",
      "rayleigh[1]": "engine", "alpha": "alpha"}),
    ("harmonic_force", lambda **a: oscillator().harmonic_force(**a),
     dict(node=2, comp=0, amplitude=10.0, omega=5.0, dt=0.01, nsteps=3),
     {"amplitude": "engine", "omega": "engine", "dt": "harmonic_step"}),
    ("seismic_force", lambda **a: oscillator().seismic_force(**a), dict(dir=0, accel=[0.0, 1.0, 0.5]),
     {"accel[1]": "engine"}),
    ("moving_convoy_force", lambda **a: beam().moving_convoy_force(**a),
     dict(path=PATH, axles=[(0.0, -1e4)], segments=[(0.0, 1.0, -1e3)], speed=10.0, comp=2, r0=-2.0, dt=0.01,
          nsteps=5),
     {"speed": "finite", "r0": "finite", "dt": "finite", "path[3][1]": "finite", "axles[0][0]": "convoy_position",
      "axles[0][1]": "engine", "segments[0][0]": "convoy_position", "segments[0][1]": "block_length",
      "segments[0][2]": "engine"}),
    ("hslm_resonance_sweep", lambda **a: massive_beam().hslm_resonance_sweep(**a),
     dict(path=PATH, axles=[(0.0, -1e4)], segments=[], comp=2, privileged_free_dof=0, speeds=[10.0],
          rayleigh=(0.0, 0.0), scheme="hht", alpha=-0.1, r0=-2.0, nsteps_per_crossing=10),
     {"speeds[0]": "sweep_speed", "rayleigh[1]": "finite", "alpha": "alpha", "r0": "finite"}),
    # Mass and damping helpers.
    ("line_mass_lumped", kestrane.line_mass_lumped, dict(kind="lin", params=[2.0, 4.0], l=3.0),
     {"params[1]": "engine", "l": "not_negative"}),
    ("consistent_line_mass_block", kestrane.consistent_line_mass_block,
     dict(mu_kind="uni", mu_params=[2.0], l=3.0, iota_kind="uni", iota_params=[1.0]),
     {"mu_params[0]": "engine", "l": "not_negative", "iota_params[0]": "engine"}),
    ("eccentric_point_mass", kestrane.eccentric_point_mass, dict(m=2.0, d=(0.1, 0.2, 0.3), j=(1.0, 1.0, 1.0)),
     {"m": "engine", "d[1]": "engine", "j[2]": "engine"}),
    ("nodal_mass_from_lower", kestrane.nodal_mass_from_lower, dict(terms=[1.0, 0.0, 1.0, 0.0, 0.0, 1.0]),
     {"terms[1]": "engine"}),
    ("rayleigh_from_damping", kestrane.rayleigh_from_damping, dict(z1=0.05, w1=10.0, z2=0.05, w2=20.0),
     {"z1": "engine", "w1": "engine", "z2": "engine", "w2": "engine"}),
    ("rayleigh_modal_ratio", kestrane.rayleigh_modal_ratio, dict(alpha=0.1, beta=1e-3, omega=10.0, pond=1.0),
     {"alpha": "engine", "beta": "engine", "omega": "engine", "pond": "engine"}),
    ("strain_energy_damping", kestrane.strain_energy_damping, dict(contributions=[(0.05, 1.0), (0.02, 3.0)]),
     {"contributions[1][0]": "engine", "contributions[0][1]": "not_negative"}),
    ("modal_strain_energy", kestrane.modal_strain_energy, dict(phi=[1.0, 0.5], k_sub=[[2.0, 0.0], [0.0, 2.0]]),
     {"phi[0]": "engine", "k_sub[1][1]": "engine"}),
    ("shear_strain", lambda **a: kestrane.hdr_bearing(0.5, 0.2, [(0.5, 1e6, 0.1), (2.0, 8e5, 0.15)]).shear_strain(**a),
     dict(d=0.1), {"d": "engine"}),
    ("k_eff", lambda **a: kestrane.bilinear_lrb(1e7, 1e6, 1e5).k_eff(**a), dict(d=0.1), {"d": "lrb_amplitude"}),
    # Wind.
    ("davenport_coherence", kestrane.davenport_coherence,
     dict(n=0.5, dy=10.0, dz=0.0, u_j=30.0, u_k=30.0, c_y=10.0, c_z=10.0),
     {"n": "engine", "dy": "engine", "dz": "engine", "u_j": "engine", "u_k": "engine", "c_y": "engine",
      "c_z": "engine"}),
    ("force_cross_psd", kestrane.force_cross_psd, dict(b_a=[[2.0]], s_vv=[[3.0]]),
     {"b_a[0][0]": "engine", "s_vv[0][0]": "engine"}),
    ("periodogram", kestrane.periodogram, dict(x=[1.0, -1.0, 1.0, -1.0], dt=0.5),
     {"x[2]": "engine", "dt": "positive"}),
    ("WindPoint", kestrane.WindPoint,
     dict(pos=(0.0, 0.0, 10.0), u=30.0, sigma_u=3.0, sigma_w=1.5, l_u_x=150.0, l_w_x=60.0),
     {"pos[2]": "engine", "u": "engine", "sigma_u": "engine", "sigma_w": "engine", "l_u_x": "engine",
      "l_w_x": "engine"}),
    ("FrequencyGrid", kestrane.FrequencyGrid, dict(n_min=0.1, n_max=2.0, n_points=3),
     {"n_min": "engine", "n_max": "engine"}),
    ("FlutterSweep", kestrane.FlutterSweep, dict(u_min=5.0, u_max=80.0, n_intervals=3),
     {"u_min": "engine", "u_max": "engine"}),
    ("BuffetingStation", lambda **a: kestrane.BuffetingStation(point(), **a),
     dict(coeffs=(1.0, 0.1, 0.0, 0.0, 2.0, 0.0), b_ref=2.0, rho=1.225),
     {"coeffs[4]": "engine", "b_ref": "engine", "rho": "engine"}),
    ("mean_velocity", lambda **a: profile().mean_velocity(**a), dict(z=10.0), {"z": "below_inf"}),
    ("intensity", lambda **a: kestrane.turbulence_constant(0.1).intensity(**a), dict(z=10.0), {"z": "real"}),
    ("coeffs_at", lambda **a: kestrane.aero_section_constant(2.0, 1.0, 0.1, 0.0).coeffs_at(**a), dict(alpha=0.1),
     {"alpha": "real"}),
    ("max_rel_error_u", lambda **a: psd_check().max_rel_error_u(0, **a), dict(floor=0.0), {"floor": "real"}),
    # Road and rail traffic.
    ("il_at", lambda **a: midspan_moment().il_at(**a), dict(xq=5.0), {"xq": "engine"}),
    ("udl_extreme", lambda **a: midspan_moment().udl_extreme(**a), dict(q=10.0), {"q": "engine"}),
    ("point_load_extreme", lambda **a: midspan_moment().point_load_extreme(**a), dict(p=10.0), {"p": "engine"}),
    ("lm1", lambda **a: midspan_moment().lm1(**a),
     dict(qk=9.0, alpha_q=1.0, qk_axle=300.0, alpha_q_axle=1.0, axle_spacing=1.2, steps=50),
     {"qk": "not_negative", "alpha_q": "not_negative", "qk_axle": "not_negative", "alpha_q_axle": "not_negative",
      "axle_spacing": "engine"}),
    ("lm2", lambda **a: midspan_moment().lm2(**a), dict(qak=400.0, beta_q=1.0),
     {"qak": "not_negative", "beta_q": "not_negative"}),
    ("lm4", lambda **a: midspan_moment().lm4(**a), dict(qfk=5.0), {"qfk": "not_negative"}),
    ("udl_outside", lambda **a: midspan_moment().udl_outside(**a), dict(q=5.0, lo=2.0, hi=4.0),
     {"q": "engine", "lo": "real", "hi": "real"}),
    ("pattern_extreme", lambda **a: midspan_moment().pattern_extreme(**a),
     dict(axles=[(0.0, 100.0)], segments=[(0.0, 2.0, 50.0)], steps=50),
     {"axles[0][0]": "engine", "axles[0][1]": "engine", "segments[0][1]": "block_length"}),
    ("pattern_effect_at", lambda **a: midspan_moment().pattern_effect_at(**a),
     dict(axles=[(0.0, 100.0)], segments=[], r=5.0), {"r": "engine", "axles[0][1]": "engine"}),
    ("lm3_with_lm1", lambda **a: midspan_moment().lm3_with_lm1(**a),
     dict(vehicle_axles=[(0.0, 100.0), (1.5, 100.0)], clearance=25.0, lm1_q_freq=2.0, steps=50),
     {"clearance": "at_least_zero", "lm1_q_freq": "not_negative", "vehicle_axles[1][0]": "engine"}),
    ("lm3_vehicle_lane_extreme", lambda **a: midspan_moment().lm3_vehicle_lane_extreme(**a),
     dict(axles_kn=[(0.0, 100.0)], segments_kn=[], clearance=25.0, acc_udl=2.0, steps=50),
     {"clearance": "at_least_zero", "acc_udl": "not_negative"}),
    ("lm71_dynamic", lambda **a: midspan_moment().lm71_dynamic(**a), dict(alpha=1.0, l_phi=10.0, steps=50),
     {"l_phi": "rail_length"}),
    ("lm1_en_worst_placement", lambda **a: midspan_moment().lm1_en_worst_placement(**a),
     dict(roulable_width=7.0, **{"class": 1}, weights=[1.0, 1.0], steps=50),
     {"roulable_width": "roulable_width", "weights[1]": "below_inf"}),
    ("worst_placement", lambda **a: midspan_moment().worst_placement(beam().add_carriageway([1], 7.0), **a),
     dict(udl=5.0, axles=[(0.0, 100.0)], weights=[1.0, 1.0], steps=50),
     {"udl": "real", "weights[0]": "real"}),
    ("add_carriageway", lambda **a: beam().add_carriageway(**a), dict(bars=[1], chargeable_width=7.0),
     {"chargeable_width": "chargeable_width"}),
    ("lm1_lane_loads", kestrane.lm1_lane_loads, dict(**{"class": 1}, lane_widths=[3.0, 3.0], chargeable_width=7.0),
     {"lane_widths[1]": "not_negative", "chargeable_width": "real"}),
    ("lm1_lane_loads_from_alphas", kestrane.lm1_lane_loads_from_alphas,
     dict(alphas=(1.0, 1.0, 1.0, 1.2, 1.2, 0.8), lane_widths=[3.0, 3.0], udl_density_correction=1.0),
     {"alphas[3]": "not_negative", "lane_widths[0]": "not_negative", "udl_density_correction": "not_negative"}),
    ("en_notional_lanes", kestrane.en_notional_lanes, dict(roulable_width=7.0),
     {"roulable_width": "roulable_width"}),
    ("courbon_coefficient", kestrane.courbon_coefficient, dict(beam_x=[-2.0, 0.0, 2.0], load_e=1.0, beam_index=0),
     {"beam_x[1]": "finite", "load_e": "engine"}),
    ("combine_lanes", kestrane.combine_lanes, dict(lane_effects=[10.0, 20.0], weights=[1.0, 0.5]),
     {"lane_effects[0]": "engine", "weights[1]": "engine"}),
    ("coef_majoration_dynamique", kestrane.coef_majoration_dynamique, dict(span_l=20.0, dead_g=1000.0, live_s=300.0),
     {"span_l": "not_negative", "dead_g": "not_negative", "live_s": "real"}),
    ("al_magnitude", kestrane.al_magnitude, dict(loaded_length=24.0), {"loaded_length": "not_negative"}),
    ("system_a_intensity", kestrane.system_a_intensity,
     dict(**{"class": 1}, loaded_lanes=2, loaded_length=10.0, lane_width=3.5),
     {"loaded_length": "loaded_length", "lane_width": "real"}),
    ("bc_convoy", kestrane.bc_convoy, dict(front_axle_distance=12.0), {"front_axle_distance": "real"}),
    ("repeated", lambda **a: kestrane.Convoy.repeated(VEHICLE, **a), dict(spacing=20.0, count=2),
     {"spacing": "engine"}),
    ("add", lambda **a: kestrane.Convoy().add(vehicle=VEHICLE, **a), dict(offset=5.0), {"offset": "engine"}),
    ("Vehicle", kestrane.Vehicle, dict(name="v", axles=[(0.0, [(0.5, 50.0)])]),
     {"axles[0][0]": "engine"}),
    ("phi2", kestrane.phi2, dict(l_phi=10.0), {"l_phi": "rail_length"}),
    ("unloaded_train", kestrane.unloaded_train, dict(length=10.0), {"length": "rail_length"}),
    ("lm71_pattern", kestrane.lm71_pattern, dict(alpha=1.0, tail_length=10.0), {"tail_length": "rail_length"}),
]

CASES = [(name, call, good, arg, domain, bad)
         for name, call, good, domains in ENTRIES for arg, domain in domains.items() for bad in BAD]


def with_value(good, arg, value):
    """The good arguments with `arg` (a name, or an element path "name[i][j]") set to `value`."""
    name, *path = arg.replace("]", "").split("[")
    args = dict(good)
    if not path:
        args[name] = value
        return args

    def put(container, indices):
        items = list(container)
        i = int(indices[0])
        items[i] = value if len(indices) == 1 else put(items[i], indices[1:])
        return tuple(items) if isinstance(container, tuple) else items

    args[name] = put(args[name], path)
    return args


def shown(value):
    return {NAN: "NaN", INF: "inf", -INF: "-inf", -1.0: "-1", 0.0: "0", 1e300: "1e300"}.get(value) or (
        "NaN" if math.isnan(value) else repr(value))


@pytest.mark.parametrize("name, call, good, arg, domain, bad", CASES,
                         ids=[f"{c[0]}-{c[3]}-{c[5]}" for c in CASES])
def test_each_number_is_refused_naming_it_or_taken(name, call, good, arg, domain, bad):
    args = with_value(good, arg, bad)
    if REFUSES[domain](bad):
        with pytest.raises(ValueError) as e:
            call(**args)
        text = str(e.value)
        if domain in ENGINE_TEXTS:
            engine = ENGINE_TEXTS[domain].format(shown(bad))
            assert text in (engine, f"{name}: {engine}"), text
            return
        assert text.startswith(f"{name}: {arg.split('[')[0]}"), text
        assert " must be " in text and text.endswith(f", got {shown(bad)}"), text
    else:
        # Taken: whatever else the call says, it does not refuse this argument.
        try:
            call(**args)
        except ValueError as e:
            assert not str(e).startswith(f"{name}: {arg.split('[')[0]}"), str(e)


@pytest.mark.parametrize("name, call, good, domains", ENTRIES, ids=[e[0] for e in ENTRIES])
def test_the_good_arguments_are_taken(name, call, good, domains):
    call(**good)


def test_hht_alpha_is_taken_on_its_closed_range_only():
    m = modes()
    for alpha in (-1.0 / 3.0, -0.1, 0.0):
        m.time_history_modal(0.01, [[0.0] * 12] * 2, [0.02], "hht", alpha)
    for alpha, text in ((-0.34, "-0.34"), (0.5, "0.5"), (1e-9, "1e-9")):
        with pytest.raises(ValueError) as e:
            oscillator().time_history(1e-3, [[0.0]] * 2, scheme="hht", alpha=alpha)
        assert str(e.value) == f"time_history: alpha must be a finite number in [-1/3, 0], got {text}"


def test_zero_damping_and_zero_loads_are_taken_and_right():
    # Without damping CQC correlates only equal frequencies: two well separated modes combine as SRSS,
    # as does the double sum with no strong-motion duration.
    assert kestrane.cqc([3.0, 4.0], [10.0, 20.0], 0.0) == pytest.approx(5.0, rel=1e-15)
    assert kestrane.combine_double_sum([3.0, 4.0], [10.0, 20.0], [0.0, 0.0], 0.0) == pytest.approx(5.0, rel=1e-15)
    assert modes().response_spectrum(0, spectrum(), 0.0)[0] == pytest.approx(
        modes().response_spectrum(0, spectrum(), 0.05)[0], rel=1e-15)
    assert all(v == 0.0 for row in oscillator().harmonic_force(2, 0, 0.0, 5.0, 0.01, 3) for v in row)
    assert all(v == 0.0 for row in oscillator().seismic_force(0, [0.0, 0.0]) for v in row)
    assert midspan_moment().udl_extreme(0.0) == (0.0, 0.0)
    assert kestrane.rayleigh_modal_ratio(0.0, 0.0, 10.0) == 0.0
    # No dead weight: the whole 0.6 of the live-load term; no live load: none of it.
    assert kestrane.coef_majoration_dynamique(0.0, 0.0, 1.0) == pytest.approx(2.0)
    assert kestrane.coef_majoration_dynamique(0.0, 1.0, 0.0) == pytest.approx(1.4)
    assert kestrane.coef_majoration_dynamique(20.0, 0.0, 0.0) == pytest.approx(1.08)


def test_a_negative_damping_in_a_time_integration_grows_the_motion_as_it_should():
    # Free vibration of one mass from u0 under C = a·M with a < 0: the amplitude grows by
    # exp(-a·t/2) (a damping ratio -a/(2ω) below zero), the answer to that input.
    omega = modes().omegas()[0]
    period = 2.0 * math.pi / omega
    dt = period / 400.0
    a = -2.0 * 0.02 * omega
    steps = 4 * 400
    d, _, _, _ = oscillator().time_history(dt, [[0.0]] * (steps + 1), u0=[0.01], rayleigh=(a, 0.0))
    first = max(abs(row[0]) for row in d[:400])
    last = max(abs(row[0]) for row in d[3 * 400:])
    assert last / first == pytest.approx(math.exp(-a * 3 * period / 2.0), rel=2e-3)
    # The modal integration takes a negative ratio likewise.
    dm, _, _ = modes().time_history_modal(dt, [[0.0] * 6 + [1e3] + [0.0] * 5] + [[0.0] * 12] * steps, [-0.02])
    assert max(abs(r[6]) for r in dm[3 * 400:]) > max(abs(r[6]) for r in dm[:400])
