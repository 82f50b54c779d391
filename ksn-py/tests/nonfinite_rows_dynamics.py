"""Rows of the non-finite sweep (test_nonfinite_arguments.py) for dynamics and seismic calls: modal
analyses and their results, spectra and modal combinations, time histories, mass and damping
helpers, isolation bearings and their checks, buckling."""

import functools

import kestrane
from nonfinite_sweep import VISIBLE, Meaning, Refused, Row


def column():
    """A plane cantilever column of two bars with mass: two bending modes in X below two axial ones."""
    m = kestrane.Model("plane")
    for y in (0.0, 3.0, 6.0):
        m.add_node(0.0, y, 0.0)
    m.add_section(sx=0.02, iz=2e-4)
    m.add_material(2.1e11, rho=7850.0)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy rz")
    return m


def column_tangent():
    m = column()
    m.load_case("axial").nodal_force(3, fy=-1e4)
    return m.tangent_of_case(m.solve(), 0)


@functools.cache
def modes():
    return column().modal_analysis()


def spectrum():
    return kestrane.Spectrum.ec8_elastic(3.0, 1.2, 0.15, 0.5, 2.0, 1.0)


def modal_result(modal):
    """What a modal analysis gives a caller: frequencies, masses and shapes."""
    return [modal.omegas(), [modal.effective_mass(d) for d in (0, 1)], [modal.mode_shape(i) for i in range(modal.n_modes())]]


def rows_of(n, width, at, value=1000.0):
    """`n` load rows of `width` entries, entry `at` loaded."""
    return [[value if j == at else 0.0 for j in range(width)] for _ in range(n)]


def full_history(steps=3):
    """Rows in the full layout (six per node), node 2 pushed along X."""
    return rows_of(steps, 18, 6)


def free_history(steps=3):
    """Rows over the six free DOFs (ux, uy, rz of nodes 2 and 3), node 2 pushed along X."""
    return rows_of(steps, 6, 0)


# A length or strain energy: a negative one, which turns a mass or a weight's sign, is refused by name.
NOT_NEGATIVE = {"nan": VISIBLE, "inf": VISIBLE}


def lrb():
    return kestrane.bilinear_lrb(1e7, 1e6, 1e5)


def hdr():
    return kestrane.hdr_bearing(0.5, 0.2, [(0.5, 1e6, 0.2), (1.0, 0.8e6, 0.15), (2.0, 0.6e6, 0.12)])


def analysed(then):
    """Runs the analysis that reads what a builder stored."""
    return lambda receiver, result: then(result)


NODAL_MASS = Refused("nodal mass on node 3: entry {2}")
BEYOND_YIELD = Meaning("an infinite sample drives the hysteretic force to the strength Qd, and the samples after it "
                       "follow from there as after any excursion beyond yield; the work shows inf or NaN")
SAMPLE = Refused("displacement sample at step {0}")
OTHER_SIDE = Meaning("an infinite sample is the extreme on its side; the other side's extreme is the next sample's, "
                     "as for any large finite one")
FAR_FREQUENCY = Meaning("an infinite frequency forms no close pair: the SRSS every far frequency gives")

ROWS = [
    # Mass and damping helpers.
    Row("rayleigh_from_damping", dict(z1=0.05, w1=10.0, z2=0.05, w2=20.0),
        expect=dict(z1=VISIBLE, w1=VISIBLE, z2=VISIBLE, w2=VISIBLE)),
    Row("rayleigh_modal_ratio", dict(alpha=0.1, beta=1e-3, omega=10.0, pond=1.0),
        expect=dict(alpha=VISIBLE, beta=VISIBLE, pond=VISIBLE, omega={
            "nan": VISIBLE, "inf": VISIBLE, "-inf": Meaning("an omega <= 0 has no Rayleigh ratio: 0, as every one")})),
    Row("line_mass_lumped", dict(kind="lin", params=[2.0, 4.0], l=3.0), expect=dict(params=VISIBLE, l=NOT_NEGATIVE)),
    Row("consistent_line_mass_block", dict(mu_kind="uni", mu_params=[2.0], l=3.0, iota_kind="uni", iota_params=[1.0],
                                            riy_kind="uni", riy_params=[0.5], riz_kind="uni", riz_params=[0.5]),
        expect=dict(mu_params=VISIBLE, l=NOT_NEGATIVE, iota_params=VISIBLE, riy_params=VISIBLE, riz_params=VISIBLE)),
    Row("eccentric_point_mass", dict(m=2.0, d=(0.1, 0.2, 0.3), j=(1.0, 1.0, 1.0)), expect=dict(m=VISIBLE, d=VISIBLE, j=VISIBLE)),
    Row("nodal_mass_from_lower", dict(terms=[1.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0,
                                             0.0, 0.0, 0.0, 0.0, 0.0, 1.0]), expect=dict(terms=VISIBLE)),
    Row("strain_energy_damping", dict(contributions=[(0.05, 1.0), (0.02, 3.0)]),
        expect={"contributions[*][0]": VISIBLE, "contributions[*][1]": NOT_NEGATIVE}),
    Row("modal_strain_energy", dict(phi=[1.0, 0.5], k_sub=[[2.0, 0.5], [0.5, 2.0]]), expect=dict(phi=VISIBLE, k_sub=VISIBLE)),
    # Modal combinations.
    Row("srss", dict(vals=[3.0, 4.0]), expect=dict(vals=VISIBLE)),
    Row("cqc", dict(vals=[3.0, 4.0], omegas=[10.0, 11.0], xi=0.05),
        expect={"omegas": {"inf": Meaning("an infinite frequency correlates with no other: the SRSS every far one "
                                          "approaches")},
                "xi": {"inf": Meaning("the correlation's limit 2 sqrt(r) / (1 + r) as the damping ratio grows")}}),
    Row("combine_ten_percent", dict(vals=[3.0, 4.0], omegas=[10.0, 10.5]),
        expect={"omegas": {"inf": FAR_FREQUENCY, "-inf": Meaning(
            "a frequency <= 0 never forms a close pair: the SRSS every such frequency gives")}}),
    Row("combine_double_sum", dict(vals=[3.0, 4.0], omegas=[10.0, 11.0], xis=[0.05, 0.05], t_d=10.0),
        expect={"omegas": {"-inf": Meaning("a frequency <= 0, a rigid mode, correlates only with its equals, "
                                           "as every one")},
                "xis": {"inf": Meaning("the correlation's limit as a ratio grows: the damped frequencies' gap over an "
                                       "infinite damping term, full correlation")},
                "t_d": {"inf": Meaning("an infinite duration adds no damping term, the limit of 2/(t_d w)"),
                        "-inf": Meaning("a duration <= 0 correlates only equal frequencies, as every one")}}),
    Row("combine_directional_srss", dict(per_direction=[1.0, 2.0, 3.0]), expect=dict(per_direction=VISIBLE)),
    Row("combine_directional_30pct", dict(per_direction=[1.0, 2.0, 3.0]),
        expect={"per_direction": {"inf": VISIBLE, "-inf": VISIBLE}}),
    # Spectra.
    Row("Spectrum.table", dict(points=[(0.0, 1.0), (0.5, 3.0), (2.0, 2.0)]), then=lambda _, s: [s.sa(t) for t in (0.2, 1.0, 3.0)],
        expect={"points[*][0]": Refused("row {0} period"), "points[*][1]": Refused("row {0} acceleration")}),
    Row("Spectrum.ec8_elastic", dict(ag=3.0, s=1.2, tb=0.15, tc=0.5, td=2.0, eta=1.0),
        then=lambda _, s: [s.sa(t) for t in (0.1, 0.3, 1.0, 3.0)]),
    Row("Spectrum.ec8_design", dict(ag=3.0, s=1.2, tb=0.15, tc=0.5, td=2.0, q=1.5, beta=0.2),
        then=lambda _, s: [s.sa(t) for t in (0.1, 0.3, 1.0, 3.0)]),
    Row("Spectrum.ps92", dict(ag=3.0, site="S2", q=1.5, design=True), then=lambda _, s: [s.sa(t) for t in (0.1, 0.3, 1.0, 3.0)]),
    Row("Spectrum.sa", dict(t=0.3), setup=spectrum,
        expect={"t": {"inf": Meaning("an infinite period, a rigid mode, reads the spectrum's tail, 0"),
                      "-inf": Meaning("a negative period reads the spectrum at 0, as every one")}}),
    # Modal analyses and their results.
    Row("Model.modal_analysis", dict(nodal_masses=[(3, [100.0, 100.0, 0.0, 0.0, 0.0, 10.0])]), setup=column,
        then=analysed(modal_result), expect=dict(nodal_masses=NODAL_MASS)),
    Row("Model.modal_analysis_on_state", dict(tangent=column_tangent(), nodal_masses=[(3, [100.0, 100.0, 0.0, 0.0, 0.0, 10.0])]),
        setup=column, then=analysed(modal_result), expect=dict(nodal_masses=NODAL_MASS)),
    Row("Model.modal_analysis_full", dict(nodal_blocks=[(3, kestrane.eccentric_point_mass(100.0, (0.0, 0.5, 0.0)))]),
        setup=column, then=analysed(modal_result), expect=dict(nodal_blocks=Refused("node 3: entry ({2}, {3})"))),
    Row("ModalResult.select_modes_by_ratio", dict(target=0.9), setup=modes,
        expect={"target": {"inf": Meaning("a ratio no set of modes reaches selects every mode, as any above 1")}}),
    Row("ModalResult.select_modes_each_direction", dict(target=0.9), setup=modes,
        expect={"target": {"inf": Meaning("a ratio no set of modes reaches selects every mode, as any above 1")}}),
    Row("ModalResult.select_modes_by_frequency", dict(f_max=10.0), setup=modes,
        expect={"f_max": {"inf": Meaning("a cut-off above the last frequency counts every mode"),
                          "-inf": Meaning("a cut-off below the first frequency counts no mode, 0, as every one")}}),
    Row("ModalResult.up_to_frequency", dict(f_max=10.0), setup=modes, then=analysed(modal_result),
        expect={"f_max": {"inf": Meaning("a cut-off above the last frequency keeps every mode")}}),
    Row("ModalResult.average_modal_damping", dict(ratios=[0.05, 0.02, 0.05, 0.02, 0.05, 0.02], direction=0), setup=modes,
        expect=dict(ratios=VISIBLE)),
    Row("ModalResult.response_spectrum", dict(dir=0, spectrum=spectrum(), xi=0.05, rule="cqc"), setup=modes),
    Row("ModalResult.response_spectrum_modal_damping",
        dict(dir=0, spectrum=spectrum(), xis=[0.05, 0.02, 0.05, 0.02, 0.05, 0.02], rule="cqc"), setup=modes),
    Row("ModalResult.time_history_modal", dict(dt=0.01, force=full_history(), xis=[0.02] * 6, scheme="hht", alpha=-0.1),
        setup=modes),
    # Direct time integration and the force histories it integrates.
    Row("Model.time_history", dict(dt=1e-3, force=free_history(), u0=[0.0] * 6, v0=[0.0] * 6, rayleigh=(0.1, 1e-4),
                                   scheme="hht", alpha=-0.1, nodal_masses=[(3, [100.0, 100.0, 0.0, 0.0, 0.0, 10.0])]),
        setup=column, expect={"rayleigh[0]": Refused("Rayleigh coefficient a"), "rayleigh[1]": Refused("Rayleigh coefficient b"),
                              "nodal_masses": NODAL_MASS}),
    Row("Model.seismic_force", dict(dir=0, accel=[0.0, 1.0, 0.5], nodal_masses=[(3, [100.0, 100.0, 0.0, 0.0, 0.0, 10.0])]),
        setup=column, expect=dict(accel=VISIBLE, nodal_masses=NODAL_MASS)),
    Row("Model.harmonic_force", dict(node=3, comp=0, amplitude=10.0, omega=5.0, dt=0.01, nsteps=3), setup=column,
        expect=dict(amplitude=VISIBLE, omega=VISIBLE)),
    Row("Model.bar_force_history", dict(u=[[0.0] * 6, [1e-3, 0.0, 1e-4, 2e-3, 0.0, 1e-4]], bar=2),
        setup=column, expect=dict(u=VISIBLE)),
    Row("envelope_time_history", dict(steps=[[1.0, 2.0], [1.0, 7.0], [1.0, -2.0]], privileged=1),
        expect={"steps[0][0]": Meaning("a companion of a step that holds no extreme: the answer does not read it"),
                "steps[1][0]": VISIBLE, "steps[2][0]": VISIBLE,
                # The same side's extreme moves to the infinite sample itself, the other side's to the next one.
                "steps[1][1]": {"inf": VISIBLE}, "steps[2][1]": {"-inf": VISIBLE},
                "steps[*][1]": {"inf": OTHER_SIDE, "-inf": OTHER_SIDE}}),
    # Isolation bearings and the seismic checks.
    Row("bilinear_lrb", dict(k1=1e7, k2=1e6, qd=1e5), then=lambda _, d: [d.dy(), d.fy(), d.k_eff(0.1), d.edc(0.1)],
        expect=dict(qd=Refused("Qd"))),
    Row("bilinear_lrb_from_yield", dict(k2=1e6, fy=1.1e5, dy=0.011), then=lambda _, d: [d.params(), d.k_eff(0.1), d.edc(0.1)],
        expect=dict(fy=Refused("Fy"))),
    Row("hdr_bearing", dict(area=0.5, tr=0.2, table=[(0.5, 1e6, 0.2), (1.0, 0.8e6, 0.15), (2.0, 0.6e6, 0.12)]),
        then=lambda _, d: [d.k_eff(0.15), d.xi_eff(0.15), d.edc(0.15)], expect=dict(tr=Refused("Tr"))),
    Row("BilinearLrb.edc", dict(d=0.1), setup=lrb, expect=dict(d=Refused("D (cyclic amplitude)"))),
    Row("BilinearLrb.k_eff", dict(d=0.1), setup=lrb, expect=dict(d=Refused("D (cyclic amplitude)"))),
    Row("BilinearLrb.xi_eff", dict(d=0.1), setup=lrb, expect=dict(d=Refused("D (cyclic amplitude)"))),
    Row("BilinearLrb.history", dict(disp=[0.05, -0.05, 0.05], q0=1e5), setup=lrb,
        expect={"disp": {"nan": VISIBLE, "inf": VISIBLE, "-inf": VISIBLE}, "disp[0]": {"-inf": BEYOND_YIELD},
                "disp[1]": {"inf": BEYOND_YIELD}, "disp[2]": {"-inf": BEYOND_YIELD},
                "q0": {"nan": VISIBLE, "inf": Meaning("an infinite hysteretic force starts at +Qd, as any beyond it"),
                       "-inf": Meaning("an infinite hysteretic force starts at -Qd, as any beyond it")}}),
    Row("Hdr.shear_strain", dict(d=0.15), setup=hdr, expect=dict(d=VISIBLE)),
    Row("Hdr.g_at", dict(gamma=0.75), setup=hdr, expect=dict(gamma=Refused("strain γ"))),
    Row("Hdr.xi_at", dict(gamma=0.75), setup=hdr, expect=dict(gamma=Refused("strain γ"))),
    Row("Hdr.k_eff", dict(d=0.15), setup=hdr, expect=dict(d=Refused("D (design displacement)"))),
    Row("Hdr.xi_eff", dict(d=0.15), setup=hdr, expect=dict(d=Refused("D (design displacement)"))),
    Row("Hdr.edc", dict(d=0.15), setup=hdr, expect=dict(d=Refused("D (design displacement)"))),
    Row("ductility_demand", dict(history=[1.0, -3.0, 3.0, 2.0], yield_value=0.5, quantity="displacement"),
        expect=dict(history=SAMPLE, yield_value=Refused("displacement yield datum"))),
    Row("displacement_ductility_demand", dict(history=[1.0, -3.0, 3.0, 2.0], delta_y=0.5),
        expect=dict(history=SAMPLE, delta_y=Refused("displacement yield datum"))),
    Row("curvature_ductility_demand", dict(history=[1.0, -3.0, 3.0, 2.0], phi_y=0.5),
        expect=dict(history=Refused("curvature sample at step {0}"), phi_y=Refused("curvature yield datum"))),
    Row("residual_displacement", dict(history=[0.0, 0.02, -0.01, 0.005]), expect=dict(history=SAMPLE)),
    Row("residual_displacement_settled", dict(disp=[0.0, 0.02, -0.01, 0.005], vel=[0.0, 0.5, -0.2, 0.001], tol=0.02),
        expect=dict(disp=SAMPLE, vel=Refused("velocity sample at step {0}"))),
    Row("ductility_check", dict(history=[1.0, -3.0, 3.0, 2.0], yield_value=0.5, mu_capacity=8.0),
        expect=dict(history=SAMPLE, yield_value=Refused("displacement yield datum"), mu_capacity=Refused("capacity 'mu_a'"))),
    Row("residual_displacement_check", dict(history=[0.0, 0.02, -0.01, 0.005], delta_ra=0.01),
        expect=dict(history=SAMPLE, delta_ra=Refused("capacity 'delta_Ra'"))),
    # Buckling.
    Row("ltb_critical_uniform_moment", dict(ei_weak=1e7, gj=1e6, ei_w=1e5, beta_x=0.1, l=10.0, n_elem=4)),
]
