"""Numbers the engine checks itself reach it as given: a record stored as built is refused where it
is used, with the engine's text whole and in the engine's order of checks, and a value the engine
gives a meaning (a bad periodogram step, a negative fire time, a clamped temperature) keeps it."""

import math

import pytest

import kestrane
from test_wind_spectral import aero, deck, field, point
from test_newton_tolerances import FIBRES as NL_FIBRES, STEEL as NL_STEEL, cantilever

NAN, INF = math.nan, math.inf
SQUARE = [(-0.15, -0.15), (0.15, -0.15), (0.15, 0.15), (-0.15, 0.15)]
SPOT = "wind: spectral wind point inconsistent - "


def hot():
    return kestrane.fire_material("siliceous", 1.5, 2400.0, 30e9, 30e6)


def mesh():
    return kestrane.fire_section_mesh(SQUARE, 0.1)


def thermal_step(edges=None, temps=None, dt=60.0):
    m = mesh()
    gas = kestrane.edge_bc_gas(*kestrane.exposure_curve_standard().edge_bc(30.0, 0.7, 0.0))
    edges = edges if edges is not None else [gas] * m.num_edges()
    temps = temps if temps is not None else [20.0] * len(m)
    return kestrane.fire_thermal_step(m, hot(), edges, temps, dt)


def edge(k, bc):
    """The four gas edges of the square, edge `k` replaced by `bc`."""
    gas = kestrane.edge_bc_gas(800.0, 25.0, 0.7)
    return [bc if i == k else gas for i in range(4)]


def spectral(turbulence=None, zeta=0.01, gust_period=600.0):
    m, _ = deck()
    return m.spectral_buffeting(m.modal_analysis(), turbulence or field(), aero(), zeta, gust_period)


def temporal(dt=0.05, n_up=2.0):
    m, _ = deck()
    return m.temporal_wind(field(), aero(), 3, dt, 20, kestrane.TemporalWindOptions(n_up, 16, 0.1, 0.001))


def synthesis_field(points=None, c_y=10.0, n_up=1.0):
    return kestrane.StochasticWindField([point()] if points is None else points, "von_karman", c_y, 10.0, n_up, 8)


def fire_model():
    m = kestrane.Model("plane")
    m.add_node(0, 0, 0)
    m.add_node(3.0, 0, 0)
    m.add_section(sx=0.09, ix=1e-3, iy=7e-4, iz=7e-4)
    m.add_material(30e9)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy rz")
    m.load_case()
    return m


def fire_solve(temps=None, rebar_temp=300.0, **options):
    steel = kestrane.steel_fire_reinforcing(200e9, 500e6, "N_hot")
    grid = kestrane.fire_section_mesh(SQUARE, 0.05)
    bar = kestrane.fire_bar(1, grid, hot(), temps or [300.0] * len(grid),
                            [kestrane.rebar_fiber(0.1, 0.1, 3e-4, steel, rebar_temp)])
    return kestrane.fire_solve(fire_model(), [bar], kestrane.newton_options(**options))


def rc_section(fibres=(), rebars=()):
    s = kestrane.RcSection()
    s.set_concrete(20e6, 0.002, 0.0035, 2.0, 200e9)
    s.set_concrete_rectangle(0.3, 0.5, 4, 3)
    for f in fibres:
        s.add_fiber(*f)
    for r in rebars:
        s.add_rebar(*r)
    return s


BARS = [(-0.1, -0.2, 3e-4, 500e6), (0.1, -0.2, 3e-4, 500e6), (-0.1, 0.2, 3e-4, 500e6)]
TWO_FIBRES = [(0.0, 0.1, 0.01, 0), (0.0, -0.1, 0.01, 0)]
STEEL_LAW = [kestrane.fiber_law_ec3_bilinear(2e11, 4e8)]


def fibre_hinge(hinge_length, xi, fibres=NL_FIBRES):
    m = cantilever()
    m.add_fiber_hinge(1, fibres, [NL_STEEL], hinge_length, xi)
    return m.solve_material_nl()


def polygon(*vertices):
    p = kestrane.PolygonSection()
    for v in vertices:
        p.add_vertex(*v)
    return p.compute()


def thin_wall(y=0.0, t=0.01):
    s = kestrane.ThinWallSection()
    s.add_node(y, 0.0)
    s.add_node(0.2, 0.0)
    s.add_branch(0, 1, t)
    return s.compute()


def layout(*bars):
    lay = kestrane.RebarLayout()
    for b in bars:
        lay.add_bar(*b)
    return lay.properties()


# (id, call, the engine's whole text)
REFUSALS = [
    # A wind point, a station, a turbulence field, a grid and a sweep are stored as built and refused
    # by the analysis that uses them.
    ("point u", lambda: kestrane.cross_spectral_velocity(
        [kestrane.WindPoint((0.0, 0.0, 10.0), -1.0, 3.0, 1.0, 100.0, 50.0)], "kaimal", 1, 1, 1),
     SPOT + "mean velocity u must be finite and > 0 (got -1)"),
    ("point position", lambda: kestrane.cross_spectral_velocity(
        [kestrane.WindPoint((0.0, NAN, 10.0), 30.0, 3.0, 1.0, 100.0, 50.0)], "kaimal", 1, 1, 1),
     SPOT + "position must be finite (got [0.0, NaN, 10.0])"),
    ("point sigma_w", lambda: kestrane.synthesize_wind(
        synthesis_field([kestrane.WindPoint((0.0, 0.0, 10.0), 30.0, 3.0, -1.0, 100.0, 50.0)]), 0, 0.1, 10),
     SPOT + "sigma_w must be finite and >= 0 (got -1)"),
    ("point l_w_x", lambda: kestrane.buffeting_force_map(
        [kestrane.BuffetingStation(kestrane.WindPoint((0.0, 0.0, 10.0), 30.0, 3.0, 1.0, 100.0, 0.0),
                                   (1, 0, 0, 0, 0, 0), 2.0)], 1.0),
     "wind: turbulence integral length scale invalid - l_w_x must be finite and > 0 (got 0)"),
    ("station b_ref",
     lambda: kestrane.buffeting_force_map([kestrane.BuffetingStation(point(), (1, 0, 0, 0, 0, 0), 0.0)], 1.0),
     "wind: aerodynamic section invalid - b_ref must be finite and > 0 (got 0)"),
    ("station rho", lambda: kestrane.buffeting_force_map(
        [kestrane.BuffetingStation(point(), (1, 0, 0, 0, 0, 0), 2.0, -1.225)], 1.0),
     "wind: air density rho must be finite and > 0 (got -1.225); q = 1/2 rho v^2 is otherwise meaningless"),
    ("station drag", lambda: kestrane.buffeting_force_map(
        [kestrane.BuffetingStation(point(), (-1.2, 0, 0, 0, 0, 0), 2.0)], 1.0),
     "wind: aerodynamic section invalid - cd must be >= 0: drag acts along the wind (got -1.2)"),
    ("station coefficient", lambda: kestrane.buffeting_force_psd(
        [kestrane.BuffetingStation(point(), (1, 0, 0, 0, 0, NAN), 2.0)], "kaimal", 1, 1, 1),
     "wind: aerodynamic section invalid - aerodynamic coefficients must be finite"),
    ("force map n before stations", lambda: kestrane.buffeting_force_map([], -1.0),
     SPOT + "frequency n must be finite and > 0 (got -1)"),
    ("force map n NaN", lambda: kestrane.buffeting_force_map([], NAN),
     SPOT + "frequency n must be finite and > 0 (got NaN)"),
    ("force map n 0", lambda: kestrane.buffeting_force_map([], 0.0),
     SPOT + "frequency n must be finite and > 0 (got 0)"),
    ("coherence speeds", lambda: kestrane.davenport_coherence(1.0, 0, 0, 0, 30, 1, 1),
     SPOT + "mean velocities must be finite and > 0 (got U_j=0, U_k=30)"),
    ("coherence c_y first", lambda: kestrane.davenport_coherence(-1.0, 0, 0, 0, 30, -1, 1),
     "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got -1)"),
    ("coherence n", lambda: kestrane.davenport_coherence(-1.0, 0, 0, 30, 30, 1, 1),
     SPOT + "frequency n must be finite and >= 0 (got -1)"),
    ("auto-spectrum n", lambda: kestrane.auto_spectrum("kaimal", "v", INF, 30, 3, 100),
     SPOT + "frequency n must be finite and > 0 (got inf)"),
    ("auto-spectrum l_x", lambda: kestrane.auto_spectrum("kaimal", "w", 0.1, 30, 3, 0),
     "wind: turbulence integral length scale invalid - along-wind integral length scale must be finite and > 0 "
     "(got 0)"),
    ("cross-spectrum c_z", lambda: kestrane.cross_spectral_velocity([point()], "kaimal", 1, NAN, 1),
     "wind: Davenport coherence coefficient invalid - C_z must be finite and >= 0 (got NaN)"),
    ("turbulence field c_y", lambda: spectral(field(c_y=-1.0)),
     "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got -1)"),
    ("turbulence field length scale", lambda: spectral(field(scales=((100, 0, 0), (0, NAN, 0), (50, 0, 0)))),
     "wind: turbulence integral length scale invalid - length scale entry must be finite (got NaN)"),
    ("frequency grid", lambda: spectral(kestrane.TurbulenceField(
        kestrane.turbulence_constant(0.1), kestrane.turbulence_constant(0.05), ((100, 0, 0), (0, 0, 0), (50, 0, 0)),
        "kaimal", 10.0, 10.0, kestrane.FrequencyGrid(0.0, 1.0, 3))),
     "wind: spectral frequency grid invalid - n_min must be finite and > 0 (got 0)"),
    ("buffeting zeta", lambda: spectral(zeta=0.0),
     "wind: spectral-buffeting parameter invalid - modal damping zeta must be finite and > 0 (got 0)"),
    ("buffeting gust period", lambda: spectral(gust_period=-600.0),
     "wind: spectral-buffeting parameter invalid - gust reference period T must be finite and > 0 (got -600)"),
    ("synthesis field before dt", lambda: kestrane.synthesize_wind(synthesis_field([]), 0, 0.0, 0),
     "wind: temporal-synthesis grid invalid - at least one wind station (point) is required"),
    ("synthesis dt", lambda: kestrane.synthesize_wind(synthesis_field(), 0, 0.0, 10),
     "wind: temporal-synthesis grid invalid - time step dt must be finite and > 0 (got 0)"),
    ("synthesis c_y", lambda: kestrane.synthesize_wind(synthesis_field(c_y=-0.5), 0, 0.1, 10),
     "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got -0.5)"),
    ("synthesis n_up", lambda: kestrane.synthesize_wind(synthesis_field(n_up=-1.0), 0, 0.1, 10),
     "wind: temporal-synthesis grid invalid - cutoff n_up must be finite and > 0 (got -1)"),
    ("temporal dt", lambda: temporal(dt=0.0),
     "wind: temporal-synthesis grid invalid - time step dt must be finite and > 0 (got 0)"),
    ("temporal n_up", lambda: temporal(n_up=-1.0),
     "wind: temporal-synthesis grid invalid - cutoff n_up must be finite and > 0 (got -1)"),
    ("profile alpha", lambda: kestrane.wind_profile_power(30.0, 10.0, NAN),
     "wind: profile parameter 'alpha' is non-physical (got NaN); it must be finite and positive"),
    ("turbulence intensity", lambda: kestrane.turbulence_constant(NAN),
     "wind: turbulence-intensity model invalid - constant intensity must be finite and >= 0 (got NaN)"),
    ("section row", lambda: kestrane.aero_section_table(2.0, [(0.0, 1.0, 0.0, 0.0, NAN, 0.0, 0.0)]),
     "wind: aerodynamic section invalid - row 0 has a non-finite value"),
    ("field rho", lambda: kestrane.WindField(kestrane.wind_profile_log(1.0, 0.05), (0.0, 1.0, 0.0), rho=NAN),
     "wind: air density rho must be finite and > 0 (got NaN); q = 1/2 rho v^2 is otherwise meaningless"),
    ("field direction", lambda: kestrane.WindField(kestrane.wind_profile_log(1.0, 0.05), (NAN, 1.0, 0.0)),
     "wind: mean-wind direction vector is degenerate (norm NaN); supply a non-zero direction"),
    ("derivative table", lambda: kestrane.AeroDerivatives.tabulated([(NAN, 0, 0, 0, 0, 0, 0, 0, 0)]),
     "wind: Scanlan flutter-derivative table invalid - row 0 has a non-finite value"),
    # Edge conditions are stored as built; the thermal solver checks them, then the step, the field
    # length and the temperatures, in that order.
    ("emissivity", lambda: thermal_step(edge(2, kestrane.edge_bc_gas(
        *kestrane.exposure_curve_standard().edge_bc(30.0, 2.0, 0.0)))),
     "invalid boundary condition on edge 2: resultant emissivity must be in [0, 1]"),
    ("edge count", lambda: thermal_step(edge(0, kestrane.edge_bc_gas(800.0, 25.0, 2.0))[:3]),
     "expected one boundary condition per polygon edge (4), got 3"),
    ("wall temperature", lambda: thermal_step(edge(1, kestrane.edge_bc_wall(NAN))),
     "invalid boundary condition on edge 1: wall temperature must be finite and above absolute zero"),
    ("gas convection", lambda: thermal_step(edge(3, kestrane.edge_bc_gas(800.0, -25.0, 0.7))),
     "invalid boundary condition on edge 3: convection coefficient must be finite and >= 0"),
    ("protection", lambda: thermal_step(edge(0, kestrane.edge_bc_wall(500.0, -0.1))),
     "invalid boundary condition on edge 0: protection resistance must be finite and >= 0"),
    ("time step before field", lambda: thermal_step(temps=[20.0], dt=0.0), "time step must be finite and > 0"),
    ("field length", lambda: thermal_step(temps=[20.0]),
     "temperature field has 1 entries for a mesh of 9 fibers"),
    ("field temperature", lambda: thermal_step(temps=[20.0, NAN] + [20.0] * 7),
     "temperature of fiber 1 is non-finite or below absolute zero"),
    ("history emissivity", lambda: kestrane.fire_thermal_history(
        mesh(), hot(), [kestrane.exposure_curve_standard()] * 4, [0.0] * 4, NAN, 20.0, 30.0),
     "invalid boundary condition on edge 0: resultant emissivity must be in [0, 1]"),
    ("history initial temperature", lambda: kestrane.fire_thermal_history(
        mesh(), hot(), [None] * 4, [0.0] * 4, 0.7, -300.0, 30.0),
     "temperature of fiber 0 is non-finite or below absolute zero"),
    # Fire bars, rebar fibres and options are checked by the fire solve.
    ("rebar temperature", lambda: fire_solve(rebar_temp=NAN),
     "fire bar 1: reinforcement fibre 0 temperature is non-finite or below absolute zero"),
    ("fibre temperature", lambda: fire_solve(temps=[NAN] * 36),
     "fire bar 1: fiber 0 temperature is non-finite or below absolute zero"),
    ("Newton tolerance", lambda: fire_solve(tol_force=NAN), "bad Newton options: tol_force must be finite and > 0"),
    ("recovery abscissa", lambda: fire_solve(recovery_xi=1.5), "bad Newton options: recovery_xi must lie in [0, 1]"),
    # Hot materials: the moisture first, then the aggregate, then the other numbers.
    ("moisture", lambda: kestrane.fire_material("siliceous", NAN, -1.0, 30e9, 30e6),
     "moisture_pct must be finite and in [0, 3] % (EN 1992-1-2 section 3.3.2(2)); got NaN"),
    ("aggregate before density", lambda: kestrane.fire_material("basalt", 1.5, -1.0, 30e9, 30e6),
     "unknown aggregate 'basalt' (use 'siliceous' or 'calcareous')"),
    ("hot concrete density", lambda: kestrane.fire_material("siliceous", 1.5, -2400.0, 30e9, 30e6),
     "rho_20 = -2400 is not a finite number > 0 (kg/m³)"),
    ("specific heat moisture", lambda: kestrane.fire_concrete_specific_heat(NAN, 20.0),
     "moisture_pct must be in 0..=3"),
    ("prestressing beta", lambda: kestrane.steel_fire_prestressing(195e9, 1.86e9, NAN, "cw_A"), "beta must be finite"),
    ("steel modulus", lambda: kestrane.steel_fire_structural(NAN, 355e6), "e_20 must be finite"),
    ("constant exposure", lambda: kestrane.exposure_curve_constant(NAN),
     "constant temperature NaN must be finite and above absolute zero"),
    ("exposure table", lambda: kestrane.exposure_curve_table([(0.0, 20.0)], NAN),
     "convection coefficient NaN must be finite and >= 0"),
    ("exposure knot", lambda: kestrane.exposure_curve_table([(0.0, 20.0), (INF, 500.0)], 25.0),
     "exposure table knot 1 is non-finite"),
    # Meshes, fibre laws, the fibre engine and composite sections.
    ("germ spacing", lambda: kestrane.grid_germs(SQUARE, NAN), "germ spacing must be finite and > 0, got NaN"),
    ("mesh spacing", lambda: kestrane.fire_section_mesh(SQUARE, INF), "non-finite coordinate or parameter"),
    ("mesh vertex", lambda: kestrane.fiber_mesh(SQUARE[:3] + [(NAN, 0.15)], [(0.0, 0.0)]),
     "non-finite coordinate or parameter"),
    ("law parameter", lambda: kestrane.fiber_law_ec3_bilinear(NAN, 4e8), "e must be finite"),
    ("law strain", lambda: kestrane.HystereticFiberLaw.steel_kinematic(2e11, 4e8, 0.0).update(
        kestrane.HystereticFiberLaw.steel_kinematic(2e11, 4e8, 0.0).initial_state(), NAN), "eps must be finite"),
    ("fibre coordinate", lambda: kestrane.fiber_resultants([(NAN, 0.1, 0.01, 0)], STEEL_LAW, 0, 0, 0),
     "fiber 0 has a non-finite coordinate or area"),
    ("strain plane", lambda: kestrane.fiber_tangent_resultants(TWO_FIBRES, STEEL_LAW, (NAN, 0.0, 0.0)),
     "strain plane must be finite"),
    ("axial target", lambda: kestrane.fiber_solve_axial(TWO_FIBRES, STEEL_LAW, 0.0, 0.0, INF),
     "n_target must be finite"),
    ("composite fibre", lambda: kestrane.composite_section([(0, NAN, 0.01, 30e9, 0), (0, 0.1, -1.0, 30e9, 0)]),
     "fiber 0 has a non-finite input or a temperature at or below absolute zero"),
    ("composite temperature",
     lambda: kestrane.composite_section_from_mesh(mesh(), hot(), [20.0, 20.0, -273.0] + [20.0] * 6),
     "fiber 2 has a non-finite input or a temperature at or below absolute zero"),
    # A fibre bar's numbers and the options are checked by the material-nonlinear solve.
    ("material-NL tolerance", lambda: cantilever().solve_material_nl(tol_rel=NAN),
     "bad material-NL options: tol_rel must be finite, > 0 and < 1"),
    ("hinge length", lambda: fibre_hinge(NAN, 0.5),
     "fiber bar 1: bad frame-element input: Concentrated hinge_length must be finite and > 0"),
    ("hinge abscissa", lambda: fibre_hinge(0.2, NAN),
     "fiber bar 1: bad frame-element input: Concentrated xi must be in [0, 1]"),
    ("fibre bar fibre", lambda: fibre_hinge(0.2, 0.5, [(NAN, 0.0, 1e-3, 0)] + NL_FIBRES),
     "fiber bar 1: fiber section: fiber 0 has a non-finite coordinate or area"),
    # Sections: fibres, bars and vertices are stored as given and refused by the queries, naming them.
    ("rebar area", lambda: rc_section(rebars=BARS + [(0.1, 0.2, 0.0, 500e6)]).capacity(-1e6, 0.0, 0.0),
     "rebar 3 has non-positive area"),
    ("concrete fibre area", lambda: rc_section(fibres=[(0.0, 0.0, -1.0)]).min_steel(3e6, 500e6),
     "concrete fibre 12 is malformed: negative area"),
    ("rebar coordinate", lambda: rc_section(rebars=[(NAN, 0.0, 3e-4, 500e6)]).utilization(-1e6, 0.0, 0.0),
     "non-finite rebar input: rebar"),
    ("section action", lambda: rc_section(rebars=BARS).solve_state(NAN, 0.0, 0.0),
     "non-finite section action component: N"),
    ("law setter", lambda: kestrane.RcSection().set_concrete(NAN, 0.002, 0.0035, 2.0, 200e9),
     "sigma-epsilon law parameter fcd must be finite and > 0"),
    ("polygon vertex", lambda: polygon((0, 0), (1, 0), (INF, 1)), "non-finite input: polygon vertex"),
    ("thin-wall node", lambda: thin_wall(y=NAN), "non-finite input: node.y"),
    ("thin-wall thickness", lambda: thin_wall(t=INF), "non-finite input: branch.thickness"),
    ("Resal shear", lambda: kestrane.thinwall_resal(NAN, [(0.01, 0.1, NAN)]), "non-finite Resal quantity: v_applied"),
    ("layout bar", lambda: layout((0.0, NAN, 3e-4, 500e6), (0.1, 0.0, 0.0, 500e6)), "non-finite rebar input: rebar.z"),
    ("layout area", lambda: layout((0.0, 0.0, 3e-4, 500e6), (0.1, 0.0, 0.0, 500e6)), "rebar 1 has non-positive area"),
]


@pytest.mark.parametrize("call, text", [r[1:] for r in REFUSALS], ids=[r[0] for r in REFUSALS])
def test_the_engine_refuses_with_its_whole_text(call, text):
    with pytest.raises(ValueError) as e:
        call()
    message = str(e.value)
    assert message == text or message.endswith(": " + text), message


def test_values_the_engine_gives_a_meaning_keep_it():
    # A periodogram step that is not a finite number > 0 would give the empty list of no samples.
    for dt, shown in ((0.0, "0"), (-1.0, "-1"), (-INF, "-inf"), (NAN, "NaN"), (INF, "inf")):
        with pytest.raises(ValueError, match=rf"^periodogram: dt must be a finite number > 0, got {shown}$"):
            kestrane.periodogram([1.0, 2.0, 3.0], dt)
    # A negative fire time is the ignition, -inf too, a NaN one no time at all; an emissivity passes
    # through to the solver.
    iso = kestrane.exposure_curve_standard()
    assert iso.gas_temperature_c(-5.0) == iso.gas_temperature_c(0.0) == iso.gas_temperature_c(-INF) == 20.0
    with pytest.raises(ValueError, match=r"^gas_temperature_c: t_min must be a number, got NaN$"):
        iso.gas_temperature_c(NAN)
    assert iso.edge_bc(30.0, 2.0, 0.0) == (iso.gas_temperature_c(30.0), 25.0, 2.0, 0.0)
    # Hot laws clamp their temperatures to [20, 1200] °C, infinite ones too; a NaN one gives NaN.
    steel = kestrane.steel_fire_structural(2.1e11, 355e6)
    assert steel.f_y(-INF) == steel.f_y(20.0) == 355e6 and steel.f_y(INF) == steel.f_y(1200.0)
    assert hot().fck(-500.0) == hot().fck(20.0) and hot().density(INF) == hot().density(1200.0)
    assert math.isnan(steel.f_y(NAN)) and math.isnan(kestrane.fiber_stress(hot(), NAN, -1e-3))
    # An EN 1991-1-4 profile holds its value below z_min, to z = -inf.
    en = kestrane.wind_profile_en1991(25.0, 0.05, 2.0)
    assert en.mean_velocity(-INF) == en.mean_velocity(2.0) and en.min_height() == -INF
    # No product of inertia, no principal angle, whatever the rigidities; a NaN one gives NaN.
    assert kestrane.principal_axis_angle(1.0, 0.0, 3.0) == kestrane.principal_axis_angle(1.0, 0.0, NAN) == 0.0
    for args in ((1.0, NAN, 2.0), (NAN, 1.0, 2.0)):
        assert math.isnan(kestrane.principal_axis_angle(*args))


def test_a_negative_floor_takes_zero_targets():
    # sigma_w = 0: every vertical target and estimate is 0, so no ratio is defined and none counts.
    quiet = kestrane.WindPoint((0.0, 0.0, 10.0), 30.0, 3.0, 0.0, 100.0, 50.0)
    f = synthesis_field([quiet])
    check = kestrane.check_synthesized_psd(kestrane.synthesize_wind(f, 1, 0.05, 256), f)
    assert check.max_rel_error_w(0, -1.0) == 0.0
    assert check.max_rel_error_u(0, -1.0) == check.max_rel_error_u(0, 0.0) > 0.0
    with pytest.raises(ValueError, match=r"^max_rel_error_u: floor must be a number, got NaN$"):
        check.max_rel_error_u(0, NAN)


def test_records_stored_as_built_hold_what_was_given():
    # Built without a check; the analyses refuse them (above).
    kestrane.WindPoint((0.0, NAN, 10.0), -1.0, -1.0, -1.0, 0.0, 0.0)
    kestrane.BuffetingStation(point(), (NAN,) * 6, 0.0, -1.0)
    kestrane.FrequencyGrid(1.0, 0.5, 3)
    kestrane.FlutterSweep(10.0, 5.0, 0)
    kestrane.edge_bc_gas(NAN, -1.0, 2.0, -1.0)
    kestrane.newton_options(tol_modulus=NAN, recovery_xi=-1.0)
    assert kestrane.FrequencyGrid(1.0, 0.5, 3).frequencies()[0] == 1.0
