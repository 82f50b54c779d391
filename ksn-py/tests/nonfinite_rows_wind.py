"""Rows of the non-finite sweep (test_nonfinite_arguments.py) for wind: profiles and fields, mean-wind
load cases, turbulence, spectra and coherence, buffeting, flutter and synthesised histories."""

import functools

import kestrane
from nonfinite_sweep import VISIBLE, Meaning, Refused, Row
from test_flutter import simply_supported_deck
from test_wind_spectral import aero, deck, field, point

GRID = kestrane.FrequencyGrid(0.05, 2.0, 8)
SCALES = ((100.0, 30.0, 20.0), (50.0, 20.0, 10.0), (40.0, 10.0, 10.0))


def profile():
    return kestrane.wind_profile_log(1.0, 0.05)


def wind_field():
    return kestrane.WindField(profile(), (0.0, 1.0, 0.0), turbulence=kestrane.turbulence_constant(0.15), peak=True,
                              default_aero=kestrane.aero_section_constant(2.0, 1.5, 0.1, 0.02))


def turbulence_field(**over):
    args = dict(i_u=kestrane.turbulence_constant(0.1), i_w=kestrane.turbulence_constant(0.05), length_scales=SCALES,
                spectrum="von_karman", c_y=10.0, c_z=10.0, grid=GRID)
    args.update(over)
    return kestrane.TurbulenceField(**args)


def station(**over):
    args = dict(point=point(), coeffs=(1.0, 0.1, 0.05, 0.5, 2.0, 0.3), b_ref=2.0, rho=1.225)
    args.update(over)
    return kestrane.BuffetingStation(**args)


@functools.cache
def spectral_deck():
    m, tip = deck()
    return m, m.modal_analysis(), tip


def spectral(zeta=0.01, gust_period=600.0, turbulence=None, aeroelastic=None):
    m, modes, tip = spectral_deck()
    if aeroelastic is None:
        r = m.spectral_buffeting(modes, turbulence or turbulence_field(), aero(), zeta, gust_period)
    else:
        r = m.spectral_buffeting_aeroelastic(modes, turbulence or turbulence_field(), aero(), zeta, gust_period, aeroelastic)
    return r


def spectral_readout(r):
    _, _, tip = spectral_deck()
    return [r.rms_at(tip, 1), r.mean_at(tip, 1), r.peak_at(tip, 1), r.extremes_at(tip, 1)]


def synthesis_field(**over):
    args = dict(points=[point(), point(y=5.0)], spectrum="von_karman", c_y=10.0, c_z=10.0, n_up=1.0, n_freq=8,
                direction=(1.0, 0.0, 0.0))
    args.update(over)
    return kestrane.StochasticWindField(**args)


@functools.cache
def histories():
    f = synthesis_field()
    return f, kestrane.synthesize_wind(f, 1, 0.1, 64)


def histories_of(h):
    return [h.u, h.w]


def temporal_options(**over):
    args = dict(n_up=2.0, n_freq=16, rayleigh_alpha=0.1, rayleigh_beta=0.001, integrator="average")
    args.update(over)
    return kestrane.TemporalWindOptions(**args)


def temporal(opts, dt=0.05, nodal_masses=()):
    m, tip = deck()
    r = m.temporal_wind(field(), aero(), 3, dt, 20, opts, list(nodal_masses))
    return [r.mean_at(tip, 1), r.rms_at(tip, 1), r.extremes_at(tip, 1)]


@functools.cache
def flutter_deck():
    m, _ = simply_supported_deck(4)
    return m, m.modal_analysis()


def flutter_aero():
    from test_flutter import deck_wind
    return deck_wind()


def flutter(derivs=None, sweep=None, zeta=0.005):
    m, modes = flutter_deck()
    r = m.flutter_speed(modes, flutter_aero(), derivs or kestrane.AeroDerivatives.flat_plate(), zeta,
                        sweep or kestrane.FlutterSweep(50.0, 200.0, 8))
    return [r.u_cr, r.omega, r.freq, r.mode, r.instability]


def loaded_by(field_):
    m, tip = deck()
    m.wind_loadcase(field_)
    r = m.solve()
    return [r.node_disp(tip, d, 0) for d in ("dx", "dy", "dz", "rx")]


ROWS = [
    # Profiles, turbulence intensities, aerodynamic sections and mean-wind fields.
    Row("wind_profile_log", dict(u_star=1.0, z0=0.05, kappa=0.4), then=lambda _, p: [p.mean_velocity(z) for z in (5.0, 30.0)]),
    Row("wind_profile_power", dict(u_ref=30.0, z_ref=10.0, alpha=0.16),
        then=lambda _, p: [p.mean_velocity(z) for z in (5.0, 30.0)]),
    Row("wind_profile_en1991", dict(v_b=26.0, z0=0.05, z_min=2.0, c_o=1.0, z0_ii=0.05),
        then=lambda _, p: [p.mean_velocity(z) for z in (1.0, 5.0, 30.0)]),
    Row("WindProfile.mean_velocity", dict(z=10.0), setup=profile),
    Row("turbulence_constant", dict(iv=0.15), then=lambda _, t: t.intensity(10.0)),
    Row("turbulence_en1991", dict(k_i=1.0, c_o=1.0, z0=0.05, z_min=2.0), then=lambda _, t: [t.intensity(z) for z in (1.0, 30.0)]),
    Row("Turbulence.intensity", dict(z=10.0), setup=lambda: kestrane.turbulence_en1991(1.0, 1.0, 0.05, 2.0)),
    Row("aero_section_constant", dict(b_ref=2.0, cd=1.5, cl=0.1, cm=0.02),
        then=lambda _, a: [a.b_ref, a.coeffs_at(0.1), loaded_by(kestrane.WindField(profile(), (0.0, 1.0, 0.0), default_aero=a))]),
    Row("aero_section_table", dict(b_ref=2.0, rows=[(-0.1, 1.4, -0.2, 0.0, 0.5, 3.0, 0.1), (0.1, 1.6, 0.2, 0.02, 0.5, 3.0, 0.1)]),
        then=lambda _, a: [a.b_ref, a.coeffs_at(0.0), loaded_by(kestrane.WindField(profile(), (0.0, 1.0, 0.0), default_aero=a))]),
    Row("AeroSection.coeffs_at", dict(alpha=0.1), setup=lambda: kestrane.aero_section_table(
        2.0, [(-0.1, 1.4, -0.2, 0.0, 0.5, 3.0, 0.1), (0.1, 1.6, 0.2, 0.02, 0.5, 3.0, 0.1)])),
    Row("WindField", dict(profile=profile(), direction=(0.3, 1.0, 0.0), rho=1.225, peak=True,
                          turbulence=kestrane.turbulence_constant(0.15),
                          default_aero=kestrane.aero_section_constant(2.0, 1.5, 0.1, 0.02)),
        then=lambda _, f: loaded_by(f)),
    Row("WindField.mean_velocity", dict(z=10.0), setup=wind_field),
    Row("WindField.velocity_pressure", dict(z=10.0), setup=wind_field),
    Row("wind_frame", dict(ex=(1.0, 0.0, 0.0), oy=(0.0, 1.0, 0.0), oz=(0.0, 0.0, 1.0), wind_dir=(0.2, 1.0, 0.1))),
    # Spectra, coherence and buffeting forces.
    Row("auto_spectrum", dict(spectrum="kaimal", component="u", n=0.1, u=30.0, sigma=3.0, l_x=100.0)),
    Row("davenport_coherence", dict(n=0.5, dy=10.0, dz=5.0, u_j=30.0, u_k=28.0, c_y=10.0, c_z=10.0)),
    Row("WindPoint", dict(pos=(0.0, 0.0, 10.0), u=30.0, sigma_u=3.0, sigma_w=1.5, l_u_x=150.0, l_w_x=60.0),
        then=lambda _, p: kestrane.cross_spectral_velocity([p, point(y=5.0)], "kaimal", 10.0, 10.0, 0.3)),
    Row("cross_spectral_velocity", dict(points=[point(), point(y=5.0)], spectrum="kaimal", c_y=10.0, c_z=10.0, n=0.3,
                                        direction=(1.0, 0.2, 0.0))),
    Row("BuffetingStation", dict(point=point(), coeffs=(1.0, 0.1, 0.05, 0.5, 2.0, 0.3), b_ref=2.0, rho=1.225),
        then=lambda _, s: kestrane.buffeting_force_map([s], 0.3)),
    Row("buffeting_force_map", dict(stations=[station()], n=0.3)),
    Row("force_cross_psd", dict(b_a=[[2.0, 0.5], [0.1, 1.0]], s_vv=[[3.0, 0.2], [0.2, 1.0]])),
    Row("buffeting_force_psd", dict(stations=[station(), station(point=point(y=5.0))], spectrum="kaimal", c_y=10.0, c_z=10.0,
                                    n=0.3, direction=(1.0, 0.2, 0.0))),
    Row("FrequencyGrid", dict(n_min=0.05, n_max=2.0, n_points=8),
        then=lambda _, g: [g.frequencies(), spectral_readout(spectral(turbulence=turbulence_field(grid=g)))]),
    Row("TurbulenceField", dict(i_u=kestrane.turbulence_constant(0.1), i_w=kestrane.turbulence_constant(0.05),
                                length_scales=SCALES, spectrum="von_karman", c_y=10.0, c_z=10.0, grid=GRID),
        then=lambda _, f: [f.length_scales_x(), f.wind_point(profile(), (0.0, 0.0, 10.0)),
                           spectral_readout(spectral(turbulence=f))]),
    Row("TurbulenceField.wind_point", dict(profile=profile(), pos=(1.0, 2.0, 10.0)), setup=turbulence_field),
    # Spectral buffeting and flutter.
    Row("Model.spectral_buffeting", dict(modes=spectral_deck()[1], field=turbulence_field(), aero=aero(), zeta=0.01,
                                         gust_period=600.0), setup=lambda: spectral_deck()[0],
        then=lambda _, r: spectral_readout(r)),
    Row("Model.spectral_buffeting_aeroelastic", dict(modes=spectral_deck()[1], field=turbulence_field(), aero=aero(),
                                                     zeta=0.01, gust_period=600.0, aeroelastic=True),
        setup=lambda: spectral_deck()[0], then=lambda _, r: spectral_readout(r)),
    Row("Model.flutter_speed", dict(modes=flutter_deck()[1], aero=flutter_aero(), derivs=kestrane.AeroDerivatives.flat_plate(),
                                    zeta=0.005, sweep=kestrane.FlutterSweep(50.0, 200.0, 8)), setup=lambda: flutter_deck()[0],
        then=lambda _, r: [r.u_cr, r.omega, r.freq, r.mode, r.instability]),
    Row("AeroDerivatives.tabulated", dict(rows=[(0.25, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0),
                                                (1.75, 0.0, 0.0, 0.0, 0.0, 0.0, -0.1, 0.0, 0.0)]),
        then=lambda _, d: flutter(derivs=d)),
    Row("FlutterSweep", dict(u_min=50.0, u_max=200.0, n_intervals=8), then=lambda _, s: flutter(sweep=s)),
    # Synthesised histories and the temporal response.
    Row("StochasticWindField", dict(points=[point(), point(y=5.0)], spectrum="von_karman", c_y=10.0, c_z=10.0, n_up=1.0,
                                    n_freq=8, direction=(1.0, 0.2, 0.0)),
        then=lambda _, f: [f.dn(), f.frequencies(), histories_of(kestrane.synthesize_wind(f, 1, 0.1, 16))]),
    Row("synthesize_wind", dict(field=synthesis_field(), seed=1, dt=0.1, n_steps=16), then=lambda _, h: histories_of(h)),
    Row("periodogram", dict(x=[1.0, -1.0, 0.5, -0.5, 1.0], dt=0.5)),
    Row("PsdCheck.max_rel_error_u", dict(j=0, floor=0.0),
        setup=lambda: kestrane.check_synthesized_psd(histories()[1], histories()[0])),
    Row("PsdCheck.max_rel_error_w", dict(j=0, floor=0.0),
        setup=lambda: kestrane.check_synthesized_psd(histories()[1], histories()[0])),
    Row("TemporalWindOptions", dict(n_up=2.0, n_freq=16, rayleigh_alpha=0.1, rayleigh_beta=0.001, integrator="average"),
        then=lambda _, o: temporal(o)),
    Row("Model.temporal_wind", dict(field=field(), aero=aero(), seed=3, dt=0.05, n_steps=20, opts=temporal_options(),
                                    nodal_masses=[(2, [10.0, 10.0, 10.0, 0.0, 0.0, 0.0])]), setup=lambda: deck()[0],
        then=lambda _, r: [r.mean_at(2, 1), r.rms_at(2, 1), r.extremes_at(2, 1)]),
]

COHERENCE = {"c_y": Refused("C_y"), "c_z": Refused("C_z")}

EXPECT = {
    "turbulence_constant": {"iv": Refused("constant intensity")},
    "turbulence_en1991": {"k_i": Refused("k_I")},
    "Turbulence.intensity": {"z": {"inf": Meaning("the intensity's limit far above the ground, where ln(z/z0) grows "
                                                  "without bound"),
                                   "-inf": Meaning("a height below z_min reads z_min, as every lower one")}},
    "aero_section_table": {"rows": Refused("row {0}")},
    "AeroSection.coeffs_at": {"alpha": {"inf": Meaning("the coefficients are held constant outside the table"),
                                        "-inf": Meaning("the coefficients are held constant outside the table")}},
    "auto_spectrum": {"l_x": Refused("along-wind integral length scale")},
    "davenport_coherence": {"dy": {"nan": VISIBLE, "inf": Meaning("exp(-inf) = 0: no coherence at an infinite distance"),
                                   "-inf": Meaning("exp(-inf) = 0: no coherence at an infinite distance")},
                            "dz": {"nan": VISIBLE, "inf": Meaning("exp(-inf) = 0: no coherence at an infinite distance"),
                                   "-inf": Meaning("exp(-inf) = 0: no coherence at an infinite distance")},
                            "u_j": Refused("U_j"), "u_k": Refused("U_k"), **COHERENCE},
    "WindPoint": {"pos": Refused("position")},
    "cross_spectral_velocity": COHERENCE,
    "BuffetingStation": {"coeffs": Refused("aerodynamic coefficients")},
    "force_cross_psd": {"b_a": VISIBLE, "s_vv": VISIBLE},
    "buffeting_force_psd": COHERENCE,
    "TurbulenceField": {"length_scales[0][0]": Refused("l_u_x"), "length_scales[2][0]": Refused("l_w_x"),
                        "length_scales": Refused("length scale entry"), **COHERENCE},
    "TurbulenceField.wind_point": {"pos": Refused("position"), "pos[2]": Refused("position", "at z")},
    "Model.spectral_buffeting": {"gust_period": Refused("gust reference period")},
    "Model.spectral_buffeting_aeroelastic": {"gust_period": Refused("gust reference period")},
    "AeroDerivatives.tabulated": {"rows": Refused("row {0}")},
    "StochasticWindField": COHERENCE,
    "periodogram": {"x": VISIBLE},
    "WindProfile.mean_velocity": {"z": {"-inf": Meaning("below the profile: None, as every lower height")}},
    "WindField.mean_velocity": {"z": {"-inf": Meaning("below the profile: None, as every lower height")}},
    "WindField.velocity_pressure": {"z": {"-inf": Meaning("below the profile: None, as every lower height")}},
    "wind_frame": {"wind_dir": VISIBLE},
    "PsdCheck.max_rel_error_u": {"floor": {"inf": Meaning("a floor above every bin leaves none to compare, as every "
                                                           "such floor"),
                                           "-inf": Meaning("a floor below every bin compares them all, as every such "
                                                           "floor")}},
    "PsdCheck.max_rel_error_w": {"floor": {"inf": Meaning("a floor above every bin leaves none to compare, as every "
                                                           "such floor"),
                                           "-inf": Meaning("a floor below every bin compares them all, as every such "
                                                           "floor")}},
    "TemporalWindOptions": {"rayleigh_alpha": Refused("Rayleigh coefficient a"),
                            "rayleigh_beta": Refused("Rayleigh coefficient b")},
    "Model.temporal_wind": {"nodal_masses": Refused("nodal mass on node 2: entry {2}")},
}
for _row in ROWS:
    _row.expect = _row.expect or EXPECT.get(_row.name, {})
