"""Rows of the non-finite sweep (test_nonfinite_arguments.py) for fibre laws and sections, hot
materials, fire exposure and heat conduction, the fire solve, thin-walled, polygon and reinforced
concrete sections."""

import functools

import kestrane
from nonfinite_sweep import VISIBLE, Meaning, Refused, Row

SQUARE = [(-0.15, -0.15), (0.15, -0.15), (0.15, 0.15), (-0.15, 0.15)]
UNIT = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
BILINEAR = kestrane.fiber_law_ec3_bilinear(2e11, 4e8, 0.05)
FIBRES = [(-0.05, 0.1, 0.01, 0), (0.05, -0.1, 0.01, 0), (0.05, 0.1, 0.005, 0)]
COMPOSITE = [(0.1, 0.1, 0.01, 30e9, 1e-4), (-0.1, -0.1, 0.02, 30e9, 0.0), (0.1, -0.1, 0.01, 2e11, 2e-4)]
EDGE_TEMPS = [20.0] * 9


def hot():
    return kestrane.fire_material("siliceous", 1.5, 2400.0, 30e9, 30e6)


def steel():
    return kestrane.steel_fire_reinforcing(200e9, 500e6, "N_hot")


@functools.cache
def mesh():
    return kestrane.fire_section_mesh(SQUARE, 0.1)


def gas_edges():
    return [kestrane.edge_bc_gas(800.0, 25.0, 0.7)] * mesh().num_edges()


def fire_model():
    m = kestrane.Model("plane")
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(3.0, 0.0, 0.0)
    m.add_section(sx=0.09, ix=1e-3, iy=7e-4, iz=7e-4)
    m.add_material(30e9)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy rz")
    m.load_case().nodal_force(2, fx=-1e5, fy=-1e3)
    return m


def fire_bar(rebar=None, temps=None, material=None):
    return kestrane.fire_bar(1, mesh(), material or hot(), temps or [300.0] * len(mesh()),
                             rebar or [kestrane.rebar_fiber(0.1, 0.1, 3e-4, steel(), 300.0)])


def fired(bars, opts=None):
    """What a fire solve gives a caller."""
    r = kestrane.fire_solve(fire_model(), bars, opts)
    s = r.bar_state(1)
    return [r.node_disp(2, "dx"), r.node_disp(2, "dy"), r.reaction(1, "dx"), r.bar_force_at(1, "Mz", 0.5),
            s.eps_xx, s.theta_z, s.steel_stress()]


@functools.cache
def fire_result():
    return kestrane.fire_solve(fire_model(), [fire_bar()])


def rc():
    s = kestrane.RcSection()
    s.set_concrete(20e6, 0.002, 0.0035, 2.0, 200e9)
    s.set_concrete_rectangle(0.3, 0.5, 4, 3)
    for y, z in ((-0.1, -0.2), (0.1, -0.2), (-0.1, 0.2), (0.1, 0.2)):
        s.add_rebar(y, z, 3e-4, 500e6)
    return s


def rc_checks(s):
    """What a caller reads from a reinforced-concrete section."""
    return [s.capacity(-1e6, -5e4, 0.0), s.utilization(-1e6, -5e4, 0.0), s.verdict(-1e6, -5e4, 0.0),
            s.min_steel(3e6, 500e6)]


def bare_rc():
    return kestrane.RcSection()


def thin_wall():
    s = kestrane.ThinWallSection()
    s.add_node(-0.1, 0.2)
    s.add_node(0.0, 0.2)
    s.add_node(0.0, -0.2)
    return s


def rectangle():
    p = kestrane.PolygonSection()
    for v in [(-0.2, -0.3), (0.2, -0.3), (0.2, 0.3)]:
        p.add_vertex(*v)
    return p


def properties(p):
    return [p.area, p.centroid, p.iy, p.iz, p.iyz, p.principal]


def hysteretic(law):
    """A law stepped out to 1 % and back: what a caller reads from it."""
    s0 = law.initial_state()
    sigma1, t1, s1 = law.update(s0, -0.01)
    sigma2, t2, s2 = law.update(s1, 0.0)
    return [law.tangent_sup(), sigma1, t1, sigma2, t2, s2]


def ambient(law):
    return [law.stress(-1e-3), law.tangent(-1e-3), law.stress(2e-3), law.tangent_sup(), law.eps_min(), law.eps_max()]


ROWS = [
    # Ambient fibre laws and sections.
    Row("fiber_law_ec2_parabola_rectangle", dict(fck=30e6, fcd=20e6), then=lambda _, law: ambient(law)),
    Row("fiber_law_ec3_bilinear", dict(e=2e11, fy=4e8, eps_u=0.05), then=lambda _, law: ambient(law)),
    Row("fiber_law_tension_softening", dict(fcd=2e7, eps_c2=0.002, eps_cu2=0.0035, n=2.0, e_ct=3e10, ft=3e6, gf=100.0,
                                            lc=0.1), then=lambda _, law: ambient(law)),
    Row("fiber_law_ec2_strain_hardening", dict(e=2e11, fy=5e8, k=1.08, eps_uk=0.05, eps_ud=0.045),
        then=lambda _, law: ambient(law)),
    Row("fiber_law_ec2_sargin", dict(fcm=3.8e7, ecm=3.3e10, eps_c1=0.0022, eps_cu1=0.0035), then=lambda _, law: ambient(law)),
    Row("AmbientLaw.stress", dict(eps=1e-3), setup=lambda: BILINEAR),
    Row("AmbientLaw.tangent", dict(eps=1e-3), setup=lambda: BILINEAR),
    Row("fiber_resultants", dict(fibers=FIBRES, laws=[BILINEAR], eps0=1e-4, theta_y=1e-3, theta_z=2e-3)),
    Row("fiber_tangent_resultants", dict(fibers=FIBRES, laws=[BILINEAR], plane=(1e-4, 1e-3, 2e-3))),
    Row("fiber_solve_resultants", dict(fibers=FIBRES, laws=[BILINEAR], targets=(1e5, 1e4, 2e4))),
    Row("fiber_solve_axial", dict(fibers=FIBRES, laws=[BILINEAR], theta_y=1e-3, theta_z=0.0, n_target=1e5)),
    Row("fiber_m_kappa", dict(fibers=FIBRES, laws=[BILINEAR], n_target=0.0, curvatures=[(0.01, 0.0), (0.02, 0.005)])),
    Row("fiber_interaction", dict(fibers=FIBRES, laws=[kestrane.fiber_law_ec3_bilinear(2e11, 4e8, 0.05)], n_target=0.0,
                                  alphas=[0.3, 1.5])),
    Row("HystereticFiberLaw.steel_kinematic", dict(e=2e11, fy=4e8, b=0.01), then=lambda _, law: hysteretic(law)),
    Row("HystereticFiberLaw.concrete_no_tension", dict(fcd=2e7, eps_c2=0.002, eps_cu2=0.0035, n=2.0, e_unl=3e10),
        then=lambda _, law: hysteretic(law)),
    Row("HystereticFiberLaw.ec2_concrete_no_tension", dict(fck=30e6, fcd=2e7, e_unl=3e10),
        then=lambda _, law: hysteretic(law)),
    Row("HystereticFiberLaw.update", dict(state=kestrane.HystereticFiberLaw.steel_kinematic(2e11, 4e8, 0.01).initial_state(),
                                          eps=0.003), setup=lambda: kestrane.HystereticFiberLaw.steel_kinematic(2e11, 4e8, 0.01)),
    Row("composite_section_integrate", dict(fibers=COMPOSITE)),
    Row("composite_section", dict(fibers=COMPOSITE),
        then=lambda _, s: [s.as_tuple(), s.strain(0.1, 0.2, 1e-4, 1e-3, 2e-3), s.normal_force(1e-4), s.moment_y(1e-3, 2e-3)]),
    Row("CompositeSection.strain", dict(y=0.1, z=0.2, eps_xx=1e-4, theta_y=1e-3, theta_z=2e-3),
        setup=lambda: kestrane.composite_section(COMPOSITE)),
    Row("CompositeSection.normal_force", dict(eps_xx=1e-4), setup=lambda: kestrane.composite_section(COMPOSITE)),
    Row("CompositeSection.moment_y", dict(theta_y=1e-3, theta_z=2e-3), setup=lambda: kestrane.composite_section(COMPOSITE)),
    Row("CompositeSection.moment_z", dict(theta_y=1e-3, theta_z=2e-3), setup=lambda: kestrane.composite_section(COMPOSITE)),
    Row("composite_section_from_mesh", dict(mesh=mesh(), material=hot(), temps_c=[300.0] * len(mesh())),
        then=lambda _, s: s.as_tuple()),
    Row("principal_axis_angle", dict(ei_zz=2.0, ei_yz=0.5, ei_yy=1.0)),
    # Fibre meshes.
    Row("grid_germs", dict(polygon=UNIT, spacing=0.4)),
    Row("fiber_mesh", dict(polygon=UNIT, germs=[(0.25, 0.5), (0.75, 0.5)], min_facet=1e-3),
        then=lambda _, m: [m.area(), m.areas(), m.germs()]),
    Row("fire_section_mesh", dict(polygon=UNIT, spacing=0.4, min_facet=1e-3), then=lambda _, m: [m.area(), m.areas(), m.germs()]),
    # Hot materials.
    Row("fire_material", dict(aggregate="siliceous", moisture_pct=1.5, rho_20=2400.0, e_20=30e9, fck_20=30e6),
        then=lambda _, m: [m.fck(500.0), m.e_modulus(500.0), m.density(500.0), m.conductivity(500.0), m.specific_heat(500.0),
                           m.thermal_strain(500.0), m.eps_c1(500.0), m.eps_cu1(500.0)]),
    *[Row(f"FireMaterial.{name}", dict(theta_c=500.0), setup=hot)
      for name in ("fck", "eps_c1", "eps_cu1", "e_modulus", "density", "conductivity", "specific_heat", "thermal_strain")],
    Row("steel_fire_reinforcing", dict(e_20=2e11, f_yk=5e8, kind="N_hot"),
        then=lambda _, s: [s.f_y(500.0), s.e_modulus(500.0), s.stress(500.0, 0.01), s.tangent(500.0, 0.001)]),
    Row("steel_fire_prestressing", dict(e_20=195e9, f_pk=1860e6, beta=0.9, kind="cw_B"),
        then=lambda _, s: [s.f_y(500.0), s.f_p(500.0), s.e_modulus(500.0), s.stress(500.0, 0.01)]),
    Row("steel_fire_structural", dict(e_20=2.1e11, f_y=355e6),
        then=lambda _, s: [s.f_y(500.0), s.e_modulus(500.0), s.stress(500.0, 0.01), s.tangent(500.0, 0.001)]),
    *[Row(f"SteelFireMaterial.{name}", dict(theta_c=500.0), setup=steel)
      for name in ("reduction_factors", "e_modulus", "f_y", "f_p", "thermal_strain")],
    *[Row(f"SteelFireMaterial.{name}", dict(theta_c=500.0, eps=0.001), setup=steel) for name in ("stress", "tangent", "secant")],
    *[Row(name, dict(aggregate="siliceous", theta_c=500.0)) for name in ("fire_concrete_kc", "fire_concrete_ke",
                                                                         "fire_concrete_thermal_strain")],
    Row("fire_concrete_strains", dict(theta_c=500.0)),
    Row("fire_concrete_specific_heat", dict(moisture_pct=1.5, theta_c=120.0)),
    Row("fire_rebar_reduction_factors", dict(kind="N_hot_rolled", theta_c=500.0)),
    Row("fire_carbon_reduction_factors", dict(theta_c=500.0)),
    *[Row(name, dict(material=hot(), theta_c=500.0, eps_e=-1e-3))
      for name in ("fiber_stress", "fiber_secant_modulus", "fiber_tangent_modulus")],
    # Fire exposure and heat conduction.
    Row("exposure_curve_constant", dict(t_const_c=800.0), then=lambda _, c: [c.gas_temperature_c(30.0), c.alpha_conv()]),
    Row("exposure_curve_table", dict(knots=[(0.0, 20.0), (10.0, 500.0), (60.0, 900.0)], alpha_c=35.0),
        then=lambda _, c: [c.gas_temperature_c(t) for t in (5.0, 30.0, 90.0)] + [c.alpha_conv()]),
    Row("ExposureCurve.gas_temperature_c", dict(t_min=30.0), setup=kestrane.exposure_curve_standard),
    Row("ExposureCurve.edge_bc", dict(t_min=30.0, emissivity=0.7, resistance=0.01), setup=kestrane.exposure_curve_standard),
    Row("protection_layer_resistance", dict(thickness=0.02, conductivity=0.1)),
    Row("edge_bc_wall", dict(t_surface_c=20.0, resistance=0.01),
        then=lambda _, bc: kestrane.fire_thermal_step(mesh(), hot(), [bc] + gas_edges()[1:], [20.0] * len(mesh()), 60.0)),
    Row("edge_bc_gas", dict(t_gas_c=800.0, alpha_conv=25.0, emissivity=0.7, resistance=0.01),
        then=lambda _, bc: kestrane.fire_thermal_step(mesh(), hot(), [bc] * mesh().num_edges(), [20.0] * len(mesh()), 60.0)),
    Row("fire_thermal_step", dict(mesh=mesh(), material=hot(), edge_bcs=gas_edges(), temps=[20.0] * 9, dt=60.0)),
    Row("fire_thermal_history", dict(mesh=mesh(), material=hot(), edge_curves=[kestrane.exposure_curve_standard()] * 4,
                                     edge_resistances=[0.0, 0.01, 0.0, 0.0], emissivity=0.7, initial_temp_c=20.0,
                                     duration_min=5.0),
        then=lambda _, h: [h.sample_times_min(), h.final_temps()]),
    # The fire solve.
    Row("rebar_fiber", dict(y=0.1, z=0.1, area=3e-4, material=steel(), temp_c=300.0),
        then=lambda _, r: fired([fire_bar([r])])),
    Row("fire_bar", dict(bar=1, mesh=mesh(), material=hot(), temps_c=[300.0] * 9,
                         rebar=[kestrane.rebar_fiber(0.1, 0.1, 3e-4, steel(), 300.0)]), then=lambda _, b: fired([b])),
    Row("newton_options", dict(tol_modulus=1e-10, tol_force=1e-9, recovery_xi=0.5, eps_dead=1e-14),
        then=lambda _, o: fired([fire_bar()], o)),
    Row("FireResult.bar_force_at", dict(bar=1, comp="Mz", xi=0.3), setup=fire_result),
    # Thin-walled, polygon and reinforced-concrete sections.
    Row("ThinWallSection.add_node", dict(y=0.1, z=0.2), setup=thin_wall,
        then=lambda s, n: (s.add_branch(0, 1, 0.01), s.add_branch(1, 2, 0.01), s.add_branch(2, n, 0.01),
                           thin_properties(s.compute()))[-1]),
    Row("ThinWallSection.add_branch", dict(a=1, b=2, t=0.01), setup=thin_wall,
        then=lambda s, _: (s.add_branch(0, 1, 0.01), thin_properties(s.compute()))[-1]),
    Row("thinwall_resal", dict(v_applied=100.0, flanges=[(0.01, 0.1, 2e8), (0.02, 0.05, 1e8)])),
    Row("PolygonSection.add_vertex", dict(y=-0.2, z=0.3), setup=rectangle, then=lambda p, _: properties(p.compute())),
    Row("PolygonSection.add_void", dict(vertices=[(-0.05, -0.05), (0.05, -0.05), (0.05, 0.05)]),
        setup=lambda: (lambda p: (p.add_vertex(-0.2, 0.3), p)[-1])(rectangle()), then=lambda p, _: properties(p.compute())),
    Row("RcSection.set_concrete", dict(fcd=20e6, eps_c2=0.002, eps_cu2=0.0035, n=2.0, steel_e=200e9), setup=bare_rc,
        then=lambda s, _: (s.set_concrete_rectangle(0.3, 0.5, 4, 3), s.add_rebar(0.1, -0.2, 3e-4, 500e6), rc_checks(s))[-1]),
    Row("RcSection.set_concrete_bilinear", dict(e=30e9, fy=20e6, steel_e=200e9), setup=bare_rc,
        then=lambda s, _: (s.set_concrete_rectangle(0.3, 0.5, 4, 3), s.add_rebar(0.1, -0.2, 3e-4, 500e6),
                           s.solve_state(-1e5, -1e4, 0.0))[-1]),
    Row("RcSection.set_concrete_linear_elastic", dict(e=30e9, steel_e=200e9), setup=bare_rc,
        then=lambda s, _: (s.set_concrete_rectangle(0.3, 0.5, 4, 3), s.add_rebar(0.1, -0.2, 3e-4, 500e6),
                           s.solve_state(-1e5, -1e4, 0.0))[-1]),
    Row("RcSection.set_concrete_rectangle", dict(b=0.3, h=0.5, ny=4, nz=3), setup=lambda: concrete_only(),
        then=lambda s, _: (s.add_rebar(0.1, -0.2, 3e-4, 500e6), rc_checks(s))[-1]),
    Row("RcSection.add_fiber", dict(y=0.05, z=0.1, area=0.01), setup=rc, then=lambda s, _: rc_checks(s)),
    Row("RcSection.add_rebar", dict(y=0.05, z=0.15, area=2e-4, fyk=500e6), setup=rc, then=lambda s, _: rc_checks(s)),
    Row("RcSection.solve_state", dict(n=-1e5, my=-1e4, mz=2e3), setup=rc),
    Row("RcSection.capacity", dict(n=-1e6, my=-5e4, mz=1e4), setup=rc),
    Row("RcSection.utilization", dict(n=-1e6, my=-5e4, mz=1e4), setup=rc),
    Row("RcSection.verdict", dict(n=-1e6, my=-5e4, mz=1e4), setup=rc),
    Row("RcSection.min_steel", dict(fctm=3e6, fyk=500e6), setup=rc),
    Row("RebarLayout.add_bar", dict(y=0.1, z=-0.2, area=3e-4, fyk=5e8), setup=kestrane.RebarLayout,
        then=lambda lay, _: layout_of(lay)),
    Row("RebarLayout.row", dict(count=3, y0=-0.2, y1=0.2, z=-0.25, area=1e-4, fyk=5e8), setup=kestrane.RebarLayout,
        then=lambda lay, _: layout_of(lay)),
]


def concrete_only():
    s = kestrane.RcSection()
    s.set_concrete(20e6, 0.002, 0.0035, 2.0, 200e9)
    return s


def thin_properties(p):
    return [p.area, p.centroid, p.iy, p.iz, p.iyz, p.j, p.principal, p.shear_centre, p.warping_constant, p.a_sy, p.a_sz]


def layout_of(lay):
    lay.add_bar(-0.1, 0.2, 2e-4, 5e8)
    p = lay.properties()
    return [p.total_area, p.centroid_y, p.centroid_z, p.bar_count]

# The mesh's one text for any non-finite coordinate or parameter.
MESH_INPUT = Refused("non-finite coordinate or parameter")
HOT_CLAMP = Meaning("a hot law clamps its temperature to its table, as every temperature beyond")
BEYOND_ULTIMATE = Meaning("beyond the law's ultimate strain the fibre carries nothing, as every strain beyond")
LAW_END = Meaning("a strain beyond the law's range reads the law's end (its plateau or its drop), as every one beyond")
ATAN_LIMIT = Meaning("the principal angle's limit as that rigidity grows without bound")

EXPECT = {
    "AmbientLaw.stress": {"eps": {"inf": LAW_END, "-inf": LAW_END}},
    "AmbientLaw.tangent": {"eps": {"inf": LAW_END, "-inf": LAW_END}},
    "fiber_resultants": {"fibers": Refused("fiber {0}"), "eps0": Refused("strain plane"), "theta_y": Refused("strain plane"),
                         "theta_z": Refused("strain plane")},
    "fiber_tangent_resultants": {"fibers": Refused("fiber {0}")},
    "fiber_solve_resultants": {"fibers": Refused("fiber {0}")},
    "fiber_solve_axial": {"fibers": Refused("fiber {0}"), "theta_y": Refused("curvature"), "theta_z": Refused("curvature")},
    "fiber_m_kappa": {"fibers": Refused("fiber {0}"), "curvatures": Refused("curvature")},
    "fiber_interaction": {"fibers": Refused("fiber {0}"), "alphas": Refused("alpha")},
    "composite_section_integrate": {"fibers": Refused("fiber {0}")},
    "composite_section": {"fibers": Refused("fiber {0}")},
    "composite_section_from_mesh": {"temps_c": Refused("fiber {0}")},
    **{f"CompositeSection.{name}": {param: VISIBLE for param in params} for name, params in (
        ("strain", ("y", "z", "eps_xx", "theta_y", "theta_z")), ("normal_force", ("eps_xx",)),
        ("moment_y", ("theta_y", "theta_z")), ("moment_z", ("theta_y", "theta_z")))},
    "principal_axis_angle": {param: {"nan": VISIBLE, "inf": ATAN_LIMIT, "-inf": ATAN_LIMIT}
                             for param in ("ei_zz", "ei_yz", "ei_yy")},
    **{f"FireMaterial.{name}": {"theta_c": {"nan": VISIBLE, "inf": HOT_CLAMP, "-inf": HOT_CLAMP}}
       for name in ("fck", "eps_c1", "eps_cu1", "e_modulus", "density", "conductivity", "specific_heat", "thermal_strain")},
    **{f"SteelFireMaterial.{name}": {"theta_c": {"nan": VISIBLE, "inf": HOT_CLAMP, "-inf": HOT_CLAMP}}
       for name in ("reduction_factors", "e_modulus", "f_y", "f_p", "thermal_strain")},
    "SteelFireMaterial.stress": {"theta_c": {"nan": VISIBLE, "inf": HOT_CLAMP, "-inf": HOT_CLAMP},
                                 "eps": {"nan": VISIBLE, "inf": BEYOND_ULTIMATE, "-inf": BEYOND_ULTIMATE}},
    "SteelFireMaterial.tangent": {"theta_c": {"nan": VISIBLE, "inf": HOT_CLAMP, "-inf": HOT_CLAMP},
                                  "eps": {"nan": VISIBLE, "inf": BEYOND_ULTIMATE, "-inf": BEYOND_ULTIMATE}},
    "SteelFireMaterial.secant": {"theta_c": {"nan": VISIBLE, "inf": HOT_CLAMP, "-inf": HOT_CLAMP},
                                 "eps": {"nan": VISIBLE, "inf": BEYOND_ULTIMATE, "-inf": BEYOND_ULTIMATE}},
    **{name: {"theta_c": {"nan": VISIBLE, "inf": HOT_CLAMP, "-inf": HOT_CLAMP}}
       for name in ("fire_concrete_kc", "fire_concrete_ke", "fire_concrete_thermal_strain", "fire_concrete_strains",
                    "fire_concrete_specific_heat", "fire_rebar_reduction_factors", "fire_carbon_reduction_factors")},
    **{name: {"theta_c": {"nan": VISIBLE, "inf": HOT_CLAMP, "-inf": HOT_CLAMP},
              "eps_e": {"nan": VISIBLE, "inf": BEYOND_ULTIMATE, "-inf": BEYOND_ULTIMATE}}
       for name in ("fiber_stress", "fiber_secant_modulus", "fiber_tangent_modulus")},
    "fiber_mesh": {"polygon": MESH_INPUT, "germs": MESH_INPUT, "min_facet": MESH_INPUT},
    "fire_section_mesh": {"polygon": MESH_INPUT, "spacing": MESH_INPUT, "min_facet": MESH_INPUT},
    "exposure_curve_constant": {"t_const_c": Refused("constant temperature")},
    "exposure_curve_table": {"knots": Refused("knot {0}"), "alpha_c": Refused("convection coefficient")},
    "ExposureCurve.gas_temperature_c": {"t_min": {"inf": VISIBLE, "-inf": Meaning("before the fire the gas is at the "
                                                                                    "ambient 20 °C, as at every time")}},
    "ExposureCurve.edge_bc": {"t_min": {"inf": VISIBLE, "-inf": Meaning("before the fire the gas is at the ambient "
                                                                         "20 °C, as at every time")},
                              "emissivity": VISIBLE, "resistance": VISIBLE},
    "edge_bc_wall": {"t_surface_c": Refused("wall temperature")},
    "edge_bc_gas": {"t_gas_c": Refused("gas temperature"), "alpha_conv": Refused("convection coefficient")},
    "fire_thermal_step": {"temps": Refused("fiber {0}"), "dt": Refused("time step")},
    "fire_thermal_history": {"edge_resistances": Refused("edge {0}: protection resistance"),
                             "initial_temp_c": Refused("temperature of fiber 0"),
                             "duration_min": {"-inf": Meaning("a fire of no length keeps the initial field, as every "
                                                              "duration <= 0")}},
    "rebar_fiber": {"temp_c": Refused("reinforcement fibre 0 temperature")},
    "fire_bar": {"temps_c": Refused("fiber {0} temperature")},
    "ThinWallSection.add_branch": {"t": Refused("thickness")},
    "thinwall_resal": {"flanges[*][0]": Refused("flange area"), "flanges[*][1]": Refused("flange tan_alpha"),
                       "flanges[*][2]": Refused("flange sigma")},
    "PolygonSection.add_vertex": {"y": Refused("polygon vertex"), "z": Refused("polygon vertex")},
    "PolygonSection.add_void": {"vertices": Refused("polygon vertex")},
    "RcSection.add_fiber": {"y": Refused("concrete fibre 12"), "z": Refused("concrete fibre 12"),
                            "area": Refused("concrete fibre 12")},
    "RcSection.add_rebar": {"y": Refused("rebar"), "z": Refused("rebar"), "area": Refused("rebar"), "fyk": Refused("rebar")},
    **{f"RcSection.{name}": {"n": Refused("N"), "my": Refused("My"), "mz": Refused("Mz")}
       for name in ("solve_state", "capacity", "utilization", "verdict")},
    "RebarLayout.row": {"y0": Refused("rebar.y"), "y1": Refused("rebar.y")},
}
for _row in ROWS:
    _row.expect = _row.expect or EXPECT.get(_row.name, {})
