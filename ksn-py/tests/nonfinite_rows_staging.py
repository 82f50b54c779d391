"""Rows of the non-finite sweep (test_nonfinite_arguments.py) for the concrete, creep and prestress
laws, tendons and bonds, staged construction, the nonlinear statics and the cable, camber, reglage and
form-finding solves."""

import functools

import kestrane
from nonfinite_sweep import VISIBLE, Meaning, Refused, Row
from test_cable_statics import simple_beam, tied_cantilever
from test_loading_age import two_span
from test_number_meanings_staging import tied_frame
from test_reglage import beam as reglage_beam

EC2 = kestrane.Concrete("ec2", 30.0)
TENDON = kestrane.Tendon(1, 0.0, -0.3, 0.0, 1.0e6)
PROFILE_POINTS = [(0.0, 0.0), (5.0, -0.3), (10.0, 0.0)]
Q = 1e4


def timeline(*events):
    """Both bars of the two-span beam cast on their supports and loaded, then `events`, then a date."""
    loads = kestrane.PhaseLoads()
    loads.bar_uniform(1, wz=-Q)
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.charg(loads)
    for event in events:
        event(tl)
    tl.date(400.0)
    return tl


def phasage_readout(ph, nodes=(1, 2, 3), bars=(1, 2)):
    r = ph.results()
    return [[r.node_disp(n, d, 0) for n in nodes for d in ("dx", "dz", "ry")], [r.reaction(n, "dz", 0) for n in nodes],
            [r.bar_force_at(b, c, 0.5, 0) for b in bars for c in ("N", "My")]]


def phasage_of(tl):
    return phasage_readout(two_span().solve_phasage(EC2, 28.0, tl))


class Events:
    """A timeline of the two-span beam, run by the phasage after the event a row adds."""

    def __init__(self):
        loads = kestrane.PhaseLoads()
        loads.bar_uniform(1, wz=-Q)
        self.tl = kestrane.Timeline()
        self.tl.activate(bars=[1, 2], supports=[1, 2, 3])
        self.tl.charg(loads)

    def __getattr__(self, name):
        return getattr(self.tl, name)


def staged_beam():
    """The two-span beam with mass and thermal expansion, fixed at node 1, for stages loading every way."""
    m = kestrane.Model()
    for x in (0.0, 10.0, 20.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=0.01, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(2.1e11, rho=7850.0, alpha_temp=1e-5)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(2, "dy dz")
    m.support(3, "dy dz")
    m.load_case("q").bar_uniform(1, wz=-Q)
    return m


def then_run(events, _):
    events.tl.date(400.0)
    return phasage_of(events.tl)


def phase_loads():
    return kestrane.PhaseLoads()


def then_charge(loads, _):
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.charg(loads)
    tl.date(400.0)
    return phasage_readout(staged_beam().solve_phasage(EC2, 28.0, tl))


def stage():
    s = kestrane.Stage()
    s.activate_bars([1, 2])
    s.activate_supports([1, 2, 3])
    return s


def then_stage(s, _):
    r = staged_beam().solve_staged_construction([s])
    return [[r.node_disp(n, d, 0) for n in (1, 2, 3) for d in ("dx", "dy", "dz", "rx", "ry", "rz")],
            [r.bar_force_at(b, c, x, 0) for b in (1, 2) for c in ("N", "Ty", "Tz", "Mx", "My", "Mz") for x in (0.0, 0.5)]]


def column(n=4, p=1e3):
    """A cantilever column of n bars up z, clamped at its foot, under an axial load and a small push."""
    m = kestrane.Model()
    for i in range(n + 1):
        m.add_node(0.0, 0.0, 4.0 * i / n)
    m.add_section(sx=1e-3, ix=1e-5, iy=8e-6, iz=8e-6)
    m.add_material(2.1e11)
    for i in range(1, n + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(n + 1, fz=-p, fx=p / 100)
    return m


def cable_events():
    """A timeline casting the tied frame's bar and activating its cable, run cable-aware after the event."""
    events = Events.__new__(Events)
    events.tl = kestrane.Timeline()
    events.tl.activate(bars=[1], supports=[1, 3])
    events.tl.activate_cables([1])
    return events


def then_cable_run(events, _):
    ph, states = tied_frame().solve_phasage_cables(EC2, 28.0, events.tl)
    return [phasage_readout(ph, (2,), (1,)), [(s.l0, s.h, s.t1, s.t2) for s in states]]


def cable_state(r):
    return [r.u_full(), r.cable_forces()]


def nonlinear(r):
    return [r.node_disp(5, "dx"), r.node_disp(5, "dz"), r.reaction(1, "dz"), r.bar_force_local(1)]


def reglage_model():
    return reglage_beam([3])[0]


@functools.cache
def kelvin():
    return kestrane.KelvinChain.fit_default(EC2)


def laws(c):
    """What a caller reads from a concrete law."""
    return [c.fcm(), c.modulus(28.0), c.strength(7.0), c.shrinkage(400.0), c.creep_coefficient(400.0, 28.0),
            c.creep_coefficient_nl(400.0, 28.0, 15.0)]



def every_case(r):
    """The midspan deflection and end reaction of every case of a results set."""
    out, case = [], 0
    while True:
        try:
            out.append((r.node_disp(2, "dz", case), r.reaction(1, "dz", case)))
        except ValueError:
            return out
        case += 1


def state_loaded():
    s = kelvin().state()
    s.add_stress(kelvin().coeffs_at(28.0), 2.5)
    return s


def with_losses(events):
    events.tl.prestress_losses(TENDON, p0=2e6, mu=0.19, alpha=0.2, k=0.005, ep=195000.0, ap=1500.0, relaxation="2",
                               sigma_pi=1400.0, fpk=1860.0)
    return events


def untied_cantilever():
    """The tied cantilever of the cable-statics tests before its cable is added."""
    m = kestrane.Model()
    for x in (0.0, 2.0, 4.0, 14.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=1e-2, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(210e9)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(4, "dx dy dz rx ry rz")
    m.load_case().nodal_force(3, fz=-1e3)
    return m


def uelm_span():
    """Two cable elements over a 100 m span sagging 10 m at their joint, held in rotation there."""
    from test_uelm import cable_span
    return cable_span()


def ruin_column():
    from test_arc_length_ruin import column as buckling_column
    return buckling_column(n=4)


ROWS = [
    # Concrete laws.
    Row("Concrete", dict(code="aci_b3", fck=40.0, rh=70.0, h0=300.0, rm=15.0, ts=3.0, km=1.2, rho_s=0.01, n=0.5, jb=2.0,
                         jp=1.0, theta_max=40.0, tpa=2.0, w=180.0, c=400.0, ag=1800.0), then=lambda _, c: laws(c)),
    Row("Concrete.modulus", dict(t=28.0), setup=lambda: EC2),
    Row("Concrete.strength", dict(t=7.0), setup=lambda: EC2),
    Row("Concrete.shrinkage", dict(t=400.0), setup=lambda: EC2),
    Row("Concrete.creep_coefficient", dict(t=400.0, t0=28.0), setup=lambda: EC2),
    Row("Concrete.compliance", dict(t=400.0, t0=28.0), setup=lambda: EC2),
    Row("Concrete.creep_coefficient_nl", dict(t=400.0, t0=28.0, sigma_c=25.0),
        setup=lambda: kestrane.Concrete("ec2", 30.0, linear_creep=False)),
    Row("Concrete.creep_strain_increment", dict(t1=100.0, t2=400.0, t0=28.0, sigma_c=10.0), setup=lambda: EC2),
    Row("Concrete.nonlinear_creep_factor", dict(sigma_c=25.0, fcm_t0=38.0)),
    # Creep chains, Volterra sums, maturity and dates.
    Row("KelvinChain.fit", dict(concrete=EC2, ages=[1.0, 7.0, 28.0], taus=[1.0, 10.0, 100.0],
                                durations=[1.0, 10.0, 100.0, 1000.0]), then=lambda _, ch: [ch.taus(), ch.coeffs_at(10.0)]),
    Row("KelvinChain.coeffs_at", dict(t0=10.0), setup=kelvin),
    Row("KelvinState.advance", dict(dt=5.0), setup=lambda: state_loaded(), then=lambda s, _: s.creep()),
    Row("KelvinState.add_stress", dict(coeffs=[0.5, 0.25] + [0.0] * 13, dsigma=2.5), setup=lambda: kelvin().state(),
        then=lambda s, _: (s.advance(10.0), s.creep())[-1]),
    Row("volterra_creep", dict(concrete=EC2, steps=[(28.0, 2.0), (100.0, 1.0)], t=400.0)),
    Row("volterra_creep_increment", dict(concrete=EC2, steps=[(28.0, 2.0), (100.0, 1.0)], t1=200.0, t2=400.0)),
    Row("equivalent_maturity", dict(tpa=2.0, theta_max=60.0, base=1.08)),
    Row("arrhenius_equiv_age", dict(profile=[(20.0, 1.0), (60.0, 0.5)])),
    Row("construction_dates", dict(t_start=0.0, t_end=20.0)),
    Row("aging_dates", dict(t_start=0.0, t_end=9.0, d0=1.0)),
    # Prestress losses.
    Row("ec2_relaxation", dict(relax_class="2", t_hours=1000.0, sigma_pi=1400.0, fpk=1860.0)),
    Row("relaxation_increment", dict(relax_class="2", sigma_pi=1400.0, fpk=1860.0, cum_loss=10.0, dt=1000.0,
                                     seuil_relax=5e5)),
    Row("friction_force", dict(p0=1e6, mu=0.19, alpha=0.2, k=0.005, s=20.0)),
    Row("anchorage_setback", dict(ep=195000.0, delta=0.006, p_slope=2.0)),
    Row("anchorage_setback_bounded", dict(ep=195000.0, delta=0.006, p_slope=2.0, l=100.0)),
    Row("anchorage_setback_double_end", dict(ep=195000.0, delta=0.006, p_slope=2.0, l=100.0, ends="or_ex")),
    Row("elastic_shortening_loss", dict(ep=195000.0, ec=35000.0, sigma_c=5.0)),
    Row("deferred_loss", dict(ep=195000.0, ec=35000.0, eps_shrinkage=3e-4, phi_creep=2.0, sigma_c=8.0, relaxation=50.0,
                              cf=0.8)),
    Row("thermal_prestress_loss", dict(ep=195000.0, alpha_b=1e-5, dtheta=20.0, **{"lambda": 0.5})),
    Row("TendonLosses", dict(p0=2e6, mu=0.19, alpha=0.2, k=0.005, s=5.0, delta=0.006, ep=195000.0, ap=1500.0,
                             relaxation="2", sigma_pi=1400.0, fpk=1860.0, length=10.0),
        then=lambda _, losses: phasage_of(timeline(lambda tl: tl.prestress_with_losses(TENDON, losses)))),
    Row("TendonLosses.jacking_force", dict(fallback=1.5e6), setup=kestrane.TendonLosses),
    Row("TendonLosses.anchor_stress_slope", dict(sigma0=1000.0), setup=lambda: kestrane.TendonLosses(mu=0.3, k=0.01)),
    # Tendons, traces, bonds.
    Row("Tendon", dict(bar=1, e_start=0.0, e_mid=-0.3, e_end=0.1, force=1e6),
        then=lambda _, t: phasage_of(timeline(lambda tl: tl.prestress(t)))),
    Row("Tendon.e_at", dict(xi=0.3), setup=lambda: TENDON),
    Row("Tendon.balancing_udl", dict(length=10.0), setup=lambda: TENDON),
    Row("Tendon.anchor_tangents", dict(length=10.0), setup=lambda: TENDON),
    Row("Tendon.from_passage_points", dict(bar=1, points=PROFILE_POINTS, force=1e6),
        then=lambda _, t: phasage_of(timeline(lambda tl: tl.prestress(t)))),
    Row("PassageProfile", dict(points=PROFILE_POINTS),
        then=lambda _, p: [p.e(2.0), p.slope(2.0), p.alpha(8.0), p.x_range()]),
    Row("PassageProfile.e", dict(x=2.0), setup=lambda: kestrane.PassageProfile(PROFILE_POINTS)),
    Row("PassageProfile.slope", dict(x=2.0), setup=lambda: kestrane.PassageProfile(PROFILE_POINTS)),
    Row("PassageProfile.alpha", dict(x=8.0), setup=lambda: kestrane.PassageProfile(PROFILE_POINTS)),
    Row("PassageProfile.to_tendon", dict(bar=1, force=1e6), setup=lambda: kestrane.PassageProfile(PROFILE_POINTS),
        then=lambda _, t: phasage_of(timeline(lambda tl: tl.prestress(t)))),
    Row("CableTrace", dict(bar=1, points=[(0.0, 0.0, 0.0), (5.0, -0.3, 0.0), (10.0, 0.0, 0.1)], force=1e6),
        then=lambda _, t: [t.total_deviation(), t.deviation_forces()]),
    Row("BondLaw.bilineaire", dict(lg1=0.25, alpha=0.5),
        then=lambda _, law: [law.validate(0.75), law.developed_fraction(0.2, 0.75), law.shear_density(0.2, 0.75)]),
    Row("BondLaw.validate", dict(l_bt=0.75), setup=lambda: kestrane.BondLaw.bilineaire(0.25, 0.5)),
    Row("BondLaw.developed_fraction", dict(s=0.2, l_bt=0.75), setup=lambda: kestrane.BondLaw.parabol()),
    Row("BondLaw.shear_density", dict(s=0.2, l_bt=0.75), setup=lambda: kestrane.BondLaw.parabol()),
    Row("PretensionBond", dict(law=kestrane.BondLaw.lineaire(), l_bt=1.0, origin_transfer=True, origin_offset=-0.5,
                               extremity_transfer=True, extremity_offset=-0.5),
        then=lambda _, b: [b.validate()] + [b.fraction_at(x, 5.0) for x in (0.25, 0.75, 2.5, 4.25, 4.75)]),
    Row("PretensionBond.fraction_at", dict(x=0.25, length=5.0),
        setup=lambda: kestrane.PretensionBond(kestrane.BondLaw.lineaire(), 1.0, origin_transfer=True,
                                              extremity_transfer=True)),
    Row("PretensionBond.shear_density_at", dict(x=0.25, length=5.0),
        setup=lambda: kestrane.PretensionBond(kestrane.BondLaw.lineaire(), 1.0, origin_transfer=True,
                                              extremity_transfer=True)),
    # Staged construction: events and loads stored, judged by the run.
    Row("Timeline.prestress_losses", dict(tendon=TENDON, p0=2e6, mu=0.19, alpha=0.2, k=0.005, s=5.0, delta=0.006,
                                          ep=195000.0, ap=1500.0, relaxation="2", sigma_pi=1400.0, fpk=1860.0,
                                          length=10.0), setup=Events, then=then_run),
    Row("Timeline.prestress_losses", dict(tendon=TENDON, p0=2e6, ep=195000.0, ap=1500.0, pretension="bilineaire", l_bt=2.0,
                                          bond_lg1=0.5, bond_alpha=0.5, origin_transfer=True, origin_offset=-0.5,
                                          extremity_transfer=True, extremity_offset=-0.5), setup=Events, then=then_run),
    Row("Timeline.prestress_loss_ratio", dict(bars=[1], ratio=0.5), setup=lambda: with_losses(Events()), then=then_run),
    Row("Timeline.date", dict(t=100.0), setup=Events, then=then_run),
    Row("Timeline.jack", dict(node=2, dof="dz", value=-0.01), setup=Events, then=then_run),
    Row("Timeline.tension_cables", dict(orders=[(1, "h", 2e4)]), setup=cable_events, then=then_cable_run),
    Row("Timeline.cable_thermal", dict(cables=[1], dt=-20.0, alpha=1.2e-5), setup=cable_events, then=then_cable_run),
    Row("PhaseLoads.nodal_force", dict(node=2, fx=100.0, fy=200.0, fz=-300.0, mx=10.0, my=20.0, mz=30.0), setup=phase_loads,
        then=then_charge),
    Row("PhaseLoads.bar_uniform", dict(bar=1, wx=10.0, wy=20.0, wz=-30.0), setup=phase_loads, then=then_charge),
    Row("PhaseLoads.self_weight", dict(gx=0.5, gy=0.5, gz=-9.81), setup=phase_loads, then=then_charge),
    Row("PhaseLoads.bar_concentrated", dict(bar=1, at=0.3, fx=100.0, fy=200.0, fz=-300.0), setup=phase_loads,
        then=then_charge),
    Row("Stage.nodal_force", dict(node=2, fx=100.0, fy=200.0, fz=-300.0, mx=10.0, my=20.0, mz=30.0), setup=stage,
        then=then_stage),
    Row("Stage.bar_uniform", dict(bar=1, wx=10.0, wy=20.0, wz=-30.0), setup=stage, then=then_stage),
    Row("Stage.self_weight", dict(gx=0.5, gy=0.5, gz=-9.81), setup=stage, then=then_stage),
    Row("Stage.bar_concentrated", dict(bar=1, at=0.3, fx=100.0, fy=200.0, fz=-300.0), setup=stage, then=then_stage),
    Row("Stage.bar_linear", dict(bar=1, wx1=10.0, wy1=20.0, wz1=-30.0, wx2=15.0, wy2=25.0, wz2=-35.0, x1=0.2, x2=0.8),
        setup=stage, then=then_stage),
    Row("Stage.bar_parabolic", dict(bar=1, wx0=10.0, wy0=20.0, wz0=-30.0, wxm=15.0, wym=25.0, wzm=-35.0, wx1=12.0,
                                    wy1=22.0, wz1=-32.0), setup=stage, then=then_stage),
    Row("Stage.thermal", dict(bar=1, dt=20.0, gy=5.0, gz=-5.0), setup=stage, then=then_stage),
    Row("Stage.imposed_strain", dict(bar=1, eps_x=1e-4, kappa_x=1e-5, kappa_y=2e-5, kappa_z=3e-5), setup=stage,
        then=then_stage),
    Row("Stage.imposed_strain_linear", dict(bar=1, x1=0.2, x2=0.8, e1=[1e-4, 1e-5, 2e-5, 3e-5],
                                            e2=[2e-4, 2e-5, 3e-5, 4e-5]), setup=stage, then=then_stage),
    Row("Stage.dislocation", dict(bar=1, at=0.4, jump=[1e-4, 1e-5, 2e-5, 3e-5]), setup=stage, then=then_stage),
    Row("Stage.shear_dislocation", dict(bar=1, at=0.4, vy=1e-4, vz=2e-4), setup=stage, then=then_stage),
    Row("Stage.support_disp", dict(node=1, dx=0.001, dy=0.002, dz=-0.003, rx=1e-4, ry=2e-4, rz=3e-4), setup=stage,
        then=then_stage),
    Row("Phasage.weighted", dict(w_g=1.35, w_po=1.02, w_dp=0.8),
        setup=lambda: two_span().solve_phasage(EC2, 28.0, timeline(lambda tl: tl.prestress(TENDON))),
        then=lambda _, r: [r.node_disp(2, "dz", 0), r.reaction(1, "dz", 0), r.bar_force_at(1, "My", 0.5, 0)]),
    # Staged runs.
    Row("Model.solve_phasage", dict(concrete=EC2, t0=28.0, timeline=timeline()), setup=two_span,
        then=lambda _, ph: phasage_readout(ph)),
    Row("Model.solve_phasage_pse", dict(concrete=EC2, t0=28.0, timeline=timeline()), setup=two_span),
    Row("Model.solve_phasage_chain", dict(concrete=EC2, t0=28.0, stages=[timeline()]), setup=two_span,
        then=lambda _, ph: phasage_readout(ph)),
    Row("Model.solve_phasage_variants", dict(concrete=EC2, t0=28.0, prefix=timeline(), branches=[kestrane.Timeline()]),
        setup=two_span, then=lambda _, runs: [phasage_readout(ph) for ph in runs]),
    Row("Model.solve_phasage_cables", dict(concrete=EC2, t0=28.0, timeline=cable_events().tl), setup=tied_frame,
        then=lambda _, out: [phasage_readout(out[0], (2,), (1,)), [(s.l0, s.h) for s in out[1]]]),
    Row("Model.solve_creep_phasing", dict(concrete=EC2, t0=28.0, dates=[100.0, 400.0], case=0), setup=two_span,
        then=lambda _, r: [r.node_disp(n, "dz", c) for n in (1, 2, 3) for c in (0, 1)]),
    Row("Model.solve_creep_phasing_auto", dict(concrete=EC2, t0=28.0, t_end=100.0, scheme="aging", d0=20.0, case=0),
        setup=two_span, then=lambda _, r: every_case(r)),
    # Nonlinear statics.
    Row("Model.solve_nonlinear", dict(tol_rel=1e-10, tol_abs=1e-6, tol_energy_rel=1e-12, tol_energy_abs=1e-9),
        setup=column, then=lambda _, r: nonlinear(r)),
    Row("Model.solve_second_order", dict(case=0, tol_rel_du=1e-12, tol_rel_res=1e-10), setup=column,
        then=lambda _, r: [r.results().node_disp(5, "dx", 0), r.iterations]),
    Row("Model.buckling_lambda_bisection", dict(var_case=0, lambda_tol_rel=1e-6, lambda_max=1e6), setup=column),
    Row("Model.arc_length_trace", dict(arc_length=0.5, max_steps=3, tol_rel=1e-10, tol_abs=1e-6, stop_lambda=5.0,
                                       stop_disp_inf=1.0), setup=column,
        then=lambda _, t: [t.lambdas(), t.end_reason, t.node_disp(1, 5, "dx")]),
    Row("Model.ruin_load", dict(lambda_init=1.0, growth=2.0, lambda_max=1e12, lambda_tol_rel=1e-3, tol_rel=1e-10,
                                tol_abs=1e-6), setup=ruin_column,
        then=lambda _, r: [r.lambda_lower, r.lambda_upper, r.oracle]),
    # Cables, camber, reglage and form finding.
    Row("Model.add_cable_element", dict(n1=3, n2=4, l0=9.99, ea=1e8, w=50.0),
        setup=untied_cantilever, then=lambda m, _: cable_state(m.solve_cable_static())),
    Row("Model.solve_cable_static", dict(tol_rel=1e-10), setup=lambda: tied_cantilever(w=50.0),
        then=lambda _, r: cable_state(r)),
    Row("Model.solve_cable_static_about", dict(u0=[0.0] * 24, tol_rel=1e-10), setup=lambda: tied_cantilever(w=50.0),
        then=lambda _, r: cable_state(r)),
    Row("Model.solve_deck_camber", dict(targets=[(3, 0.0)], tol_dev_rel=1e-9, inner_tol_rel=1e-10),
        setup=lambda: tied_cantilever(w=50.0), then=lambda _, c: [c.camber, c.deviations, c.max_deviation]),
    Row("Model.solve_reglage", dict(unknowns=[("case", 2, 1.0, -1e3, 1e3)], targets=[("disp", 3, 2, 0, -1e-3, -1e-3)],
                                    tol_drift_rel=1e-10, tol_feas_rel=1e-9, inner_tol_rel=1e-10,
                                    inner_newton_tol_rel=1e-12), setup=reglage_model,
        then=lambda _, r: [r.factors, r.observables, r.objective]),
    Row("Model.solve_initial_state", dict(unknowns=[("cable", 1)], targets=[(2, 0, 4.002)], init=[9.99],
                                          tol_dev_rel=1e-9, inner_tol_rel=1e-12, inner_newton_tol_rel=1e-13),
        setup=tied_frame, then=lambda _, r: [r.values, r.deviations]),
    Row("Model.solve_uelm", dict(x_left=0.0, z_left=0.0, x_right=100.0, z_right=0.0, hanger_x=[50.0], hanger_load=[1e5],
                                 sag_node=0, sag=10.0, ea=2e9, w=0.0, segment_cables=[1, 2], cable_nodes=[2],
                                 tol_dev_rel=1e-9, inner_tol_rel=1e-12, inner_newton_tol_rel=1e-13),
        setup=lambda: uelm_span(), then=lambda _, r: [r.h, r.segment_l0, r.target_z]),
    Row("uelm_stage1", dict(x_left=0.0, z_left=0.0, x_right=100.0, z_right=0.0, hanger_x=[30.0, 70.0],
                            hanger_load=[8e4, 5e4], sag_node=1, sag=10.0, ea=2e9, w=400.0)),
    Row("hanger_l0", dict(lg=12.5, t_bot=1e5, w=100.0, ea=1e9)),
    Row("cable_catenary", dict(dx=100.0, dz=10.0, l0=101.0, ea=2e9, w=500.0),
        then=lambda _, c: [c, c.force_end1(), c.position_at(50.0)]),
    Row("cable_tension_control", dict(dx=100.0, dz=10.0, ea=2e9, w=500.0, h=2e5)),
    Row("cable_tension_control", dict(dx=100.0, dz=10.0, ea=2e9, w=500.0, t1=2.1e5)),
    Row("cable_tension_control", dict(dx=100.0, dz=10.0, ea=2e9, w=500.0, t2=2.1e5)),
    Row("cable_k_comb", dict(ea=2e9, lc=100.0, w=2000.0, h=1e6, dz=10.0)),
    Row("CableEndForces.position_at", dict(s=50.0), setup=lambda: kestrane.cable_catenary(100.0, 10.0, 101.0, 2e9, 500.0)),
    Row("solve_cable_element", dict(p1=(0.0, 0.0, 0.0), p2=(100.0, 5.0, 10.0), l0=101.0, ea=2e9, w=500.0),
        then=lambda _, c: [c, c.plane(), c.k_node(), c.k_pair()]),
]


BEFORE_CASTING = Meaning("an age before casting or loading reads the law's start, as every earlier one")
AGE_CLAMPED = Meaning("an age is clamped to the law's first day below it and tends to the aged value above")
NEVER_LOADED = Meaning("a load applied at an infinite age is never applied: no creep, as the law says")
DECAY_LIMIT = Meaning("the exponential decay's limit: an infinite friction, curvature or length takes all the force")
OFF_STRAND = Meaning("a point off the strand carries no bond, as every point beyond its ends")
OPEN_BOUND = Meaning("an infinite bound is an open one, as the call's text allows")
NOT_READ = Meaning("the path taken does not run the inner cable statics that read it")
LONG_STRAND = Meaning("a strand infinitely long: a point near its origin reads the origin's bond")
# An end on a transmission zone: a NaN offset is refused by name, an infinite one is an end far past its free end
# (fully developed) or a strand debonded past the whole bar (no force), as every offset beyond the zone.
BOND_OFFSETS = {offset: {"inf": Meaning("an end past the transmission length from its free end is fully developed"),
                         "-inf": Meaning("a strand debonded past the whole bar carries no force, as any such one")}
                for offset in ("origin_offset", "extremity_offset")}
# A steel modulus or creep coefficient: a negative one, a gain for a loss, is refused by name.
SHOWN_UNLESS_NEGATIVE = {"nan": VISIBLE, "inf": VISIBLE}
UNBOUNDED_SLOPE = Meaning("an infinite friction slope confines the set-back to the anchor (0) with a loss growing "
                          "without bound (inf): the limit")
# A set-back bounded by the tendon: a NaN number it reads is refused, an infinite one has its limit.
SET_BACK = {
    "ep": {"inf": Meaning("an infinitely stiff tendon slips over its whole length: the set-back's limit"),
           "-inf": Meaning("a modulus <= 0 sets no wedge back")},
    "delta": {"inf": Meaning("an infinite draw-in slips the whole length: the set-back's limit"),
              "-inf": Meaning("a draw-in <= 0 sets no wedge back")},
    "p_slope": {"inf": UNBOUNDED_SLOPE,
                "-inf": Meaning("a slope <= 0 is no friction, as the law's max(p_slope, 0)")},
    "l": {"inf": Meaning("a tendon infinitely long holds the whole wedge set-back")},
}

EXPECT = {
    "Concrete.modulus": {"t": {"nan": VISIBLE, "inf": AGE_CLAMPED, "-inf": AGE_CLAMPED}},
    "Concrete.strength": {"t": {"nan": VISIBLE, "inf": AGE_CLAMPED, "-inf": AGE_CLAMPED}},
    "Concrete.shrinkage": {"t": {"nan": VISIBLE, "inf": VISIBLE, "-inf": BEFORE_CASTING}},
    "Concrete.creep_coefficient": {"t": {"nan": VISIBLE, "inf": VISIBLE, "-inf": BEFORE_CASTING},
                                   "t0": {"nan": VISIBLE, "inf": NEVER_LOADED, "-inf": VISIBLE}},
    "Concrete.compliance": {"t": {"nan": VISIBLE, "inf": VISIBLE, "-inf": BEFORE_CASTING},
                            "t0": {"nan": VISIBLE, "inf": NEVER_LOADED, "-inf": VISIBLE}},
    "Concrete.creep_coefficient_nl": {
        "t": {"nan": VISIBLE, "inf": VISIBLE, "-inf": BEFORE_CASTING},
        "t0": {"nan": VISIBLE, "inf": NEVER_LOADED, "-inf": VISIBLE},
        "sigma_c": {"nan": VISIBLE, "inf": VISIBLE, "-inf": Meaning("a stress below 0.45 fcm is not amplified")}},
    "Concrete.creep_strain_increment": {
        "t1": {"nan": VISIBLE, "inf": VISIBLE, "-inf": BEFORE_CASTING},
        "t2": {"nan": VISIBLE, "inf": VISIBLE, "-inf": BEFORE_CASTING},
        "t0": {"nan": VISIBLE, "inf": NEVER_LOADED, "-inf": VISIBLE}, "sigma_c": VISIBLE},
    "KelvinChain.coeffs_at": {"t0": {"inf": Meaning("past the last age the last row, as every later age"),
                                     "-inf": Meaning("below the first age the first row, as every earlier age")}},
    "KelvinState.advance": {"dt": {"inf": Meaning("an infinite step relaxes every unit fully, the exponential's limit"),
                                   "-inf": Meaning("a step <= 0 advances nothing, as every one")}},
    "volterra_creep": {"steps[*][0]": {"nan": VISIBLE, "inf": NEVER_LOADED, "-inf": VISIBLE}, "steps[*][1]": VISIBLE,
                       "t": {"nan": VISIBLE, "inf": VISIBLE, "-inf": BEFORE_CASTING}},
    "volterra_creep_increment": {"steps[*][0]": {"nan": VISIBLE, "inf": NEVER_LOADED, "-inf": VISIBLE},
                                 "steps[*][1]": VISIBLE, "t1": {"nan": VISIBLE, "inf": VISIBLE, "-inf": BEFORE_CASTING},
                                 "t2": {"nan": VISIBLE, "inf": VISIBLE, "-inf": BEFORE_CASTING}},
    "equivalent_maturity": {"tpa": VISIBLE, "base": VISIBLE, "theta_max": {"nan": VISIBLE, "inf": VISIBLE}},
    "arrhenius_equiv_age": {"profile[*][0]": {"nan": VISIBLE, "inf": Meaning("the Arrhenius factor's limit at high "
                                                                              "temperature")},
        "profile[*][1]": {"inf": VISIBLE, "-inf": Meaning("a duration <= 0 counts none, as the formula's max(d, 0)")}},
    "ec2_relaxation": {"t_hours": {"nan": VISIBLE, "inf": VISIBLE, "-inf": Meaning("no relaxation before tensioning")},
                       "sigma_pi": {"nan": VISIBLE, "inf": VISIBLE, "-inf": Meaning("a stress <= 0 does not relax")},
                       "fpk": {"nan": VISIBLE, "inf": Meaning("the law's limit as sigma_pi/fpk tends to 0"),
                               "-inf": Meaning("a strength <= 0 gives no relaxation, as every one")}},
    "Concrete.nonlinear_creep_factor": {
        "sigma_c": {"nan": VISIBLE, "inf": VISIBLE, "-inf": Meaning("a stress below 0.45 fcm is not amplified")},
        "fcm_t0": {"inf": Meaning("an infinitely strong concrete is not amplified, the factor's limit"),
                   "-inf": Meaning("no amplification without a strength, as for every one <= 0")}},
    "BondLaw.shear_density": {"s": {"inf": OFF_STRAND, "-inf": OFF_STRAND},
                              "l_bt": {"inf": Meaning("an infinite transmission length carries no bond per metre"),
                                       "-inf": Meaning("a length <= 0 carries no bond, as every one")}},
    "deferred_loss": {"ep": SHOWN_UNLESS_NEGATIVE, "eps_shrinkage": VISIBLE, "phi_creep": SHOWN_UNLESS_NEGATIVE,
                      "sigma_c": VISIBLE,
                      "relaxation": VISIBLE, "cf": VISIBLE,
                      "ec": {"inf": Meaning("an infinitely stiff concrete passes no creep to the steel"),
                             "-inf": Meaning("a modulus <= 0 gives no creep term, as every one")}},
    "anchorage_setback_double_end": SET_BACK,
    "aging_dates": {"d0": {"inf": Meaning("a seed beyond the span steps straight to the end date, as every such seed")}},
    "relaxation_increment": {"sigma_pi": {"inf": VISIBLE, "-inf": Meaning("a stress <= 0 does not relax")},
                             "fpk": {"inf": Meaning("the law's limit as sigma_pi/fpk tends to 0: the loss incurred "
                                                    "already exceeds it"),
                                     "-inf": Meaning("a strength <= 0 gives no relaxation, as every one")},
                             "cum_loss": {"nan": VISIBLE, "inf": Meaning("a cumulated loss beyond every loss leaves "
                                                                           "none to gain"), "-inf": VISIBLE},
                             "dt": {"nan": VISIBLE, "inf": Meaning("a step beyond the time cap gains what the cap allows"),
                                    "-inf": Meaning("a step <= 0 gains nothing: the increment is never negative")},
                             "seuil_relax": {"nan": VISIBLE, "inf": VISIBLE, "-inf": Meaning(
                                 "a cap <= 0 reads the 500000 hours every such cap reads")}},
    "friction_force": {"p0": VISIBLE, "mu": {"nan": VISIBLE, "inf": DECAY_LIMIT}, "alpha": {"nan": VISIBLE, "inf": DECAY_LIMIT,
                                                                                          "-inf": DECAY_LIMIT},
                       "k": {"nan": VISIBLE, "inf": DECAY_LIMIT},
                       "s": {"nan": VISIBLE, "inf": DECAY_LIMIT, "-inf": Meaning("a section before the anchor reads the "
                                                                                  "anchor, as the law's max(s, 0)")}},
    "anchorage_setback": {"ep": {"nan": VISIBLE, "inf": VISIBLE, "-inf": Meaning("a modulus <= 0 sets no wedge back")},
                          "delta": {"nan": VISIBLE, "inf": VISIBLE, "-inf": Meaning("a slip <= 0 sets no wedge back")},
                          "p_slope": {"nan": VISIBLE, "inf": UNBOUNDED_SLOPE,
                                      "-inf": Meaning("a slope <= 0 has no set-back length, as every one")}},
    "anchorage_setback_bounded": SET_BACK,
    "elastic_shortening_loss": {"ep": SHOWN_UNLESS_NEGATIVE, "sigma_c": VISIBLE, "ec": {
        "nan": VISIBLE, "inf": Meaning("an infinitely stiff concrete does not shorten"),
        "-inf": Meaning("a modulus <= 0 gives no loss, as every one")}},
    "thermal_prestress_loss": {"ep": SHOWN_UNLESS_NEGATIVE, "alpha_b": VISIBLE, "dtheta": VISIBLE, "lambda": VISIBLE},
    "TendonLosses": {"fpk": {"inf": Meaning("the relaxation law's limit as sigma_pi/fpk tends to 0")}},
    "Timeline.prestress_losses": {"fpk": {"inf": Meaning("the relaxation law's limit as sigma_pi/fpk tends to 0")},
                                  **BOND_OFFSETS,
                                  "bond_lg1": Refused("lg1"), "bond_alpha": Refused("alpha")},
    "TendonLosses.jacking_force": {"fallback": VISIBLE},
    "TendonLosses.anchor_stress_slope": {"sigma0": VISIBLE},
    "Tendon.e_at": {"xi": VISIBLE},
    "Tendon.balancing_udl": {"length": {"nan": VISIBLE, "inf": Meaning(
        "the balancing load's limit over an infinitely long bar, 8 P sag / L^2 tending to 0"), "-inf": Meaning(
        "a length <= 0 balances nothing, as every one")}},
    "Tendon.anchor_tangents": {"length": {"nan": VISIBLE, "inf": Meaning("an infinitely long tendon leaves its anchors "
                                                                          "flat"), "-inf": Meaning(
        "a length <= 0 gives flat anchors, as every one")}},
    "Tendon.from_passage_points": {"points[*][0]": Refused("passage-point abscissae", "passage point {0}"),
                                   "points[*][1]": Refused("passage point {0}")},
    "PassageProfile": {"points[*][0]": Refused("passage-point abscissae", "passage point {0}"),
                       "points[*][1]": Refused("passage point {0}")},
    "PassageProfile.e": {"x": VISIBLE},
    "PassageProfile.slope": {"x": VISIBLE},
    "PassageProfile.alpha": {"x": {"inf": Meaning("beyond the last point the deviation is the total, as everywhere "
                                                  "beyond"), "-inf": VISIBLE}},
    "CableTrace": {"force": {"nan": VISIBLE, "inf": VISIBLE}},
    "BondLaw.developed_fraction": {"s": {"inf": Meaning("past the transmission length the force is developed"),
                                         "-inf": OFF_STRAND},
                                   "l_bt": {"inf": Meaning("an infinite transmission length develops nothing"),
                                            "-inf": Meaning("a length <= 0 develops nothing, as every one")}},
    "PretensionBond": BOND_OFFSETS,
    "PretensionBond.fraction_at": {"x": {"inf": OFF_STRAND, "-inf": OFF_STRAND},
                                   "length": {"inf": LONG_STRAND, "-inf": OFF_STRAND}},
    "PretensionBond.shear_density_at": {"x": {"inf": OFF_STRAND, "-inf": OFF_STRAND},
                                        "length": {"inf": LONG_STRAND, "-inf": OFF_STRAND}},
    "Timeline.date": {"t": Refused("date")},
    "Timeline.tension_cables": {"orders": Refused("target tension")},
    "Model.solve_phasage_pse": {"t0": Refused("not implemented")},
    "Model.solve_creep_phasing_auto": {
                                       "d0": {"inf": Meaning("a seed beyond the span steps straight to the end date")}},
    "Model.arc_length_trace": {"stop_lambda": {"inf": Meaning("an infinite stop is no stop, as the call's text allows")},
                               "stop_disp_inf": {"inf": Meaning("an infinite stop is no stop, as the call's text allows")}},
    "Model.solve_cable_static_about": {"u0": Refused("warm-start displacement")},
    "Model.solve_deck_camber": {"targets": Refused("target value"), "inner_tol_rel": Refused("tol_rel")},
    "Model.solve_reglage": {"unknowns[0][2]": Refused("weight"),
                            "unknowns[0][3]": {"nan": Refused("lower bound"), "inf": Refused("lower bound"),
                                               "-inf": OPEN_BOUND},
                            "unknowns[0][4]": {"nan": Refused("upper bound"), "-inf": Refused("upper bound"),
                                               "inf": OPEN_BOUND},
                            "targets[0][4]": {"nan": Refused("target 0"), "inf": Refused("target 0"), "-inf": OPEN_BOUND},
                            "targets[0][5]": {"nan": Refused("target 0"), "-inf": Refused("target 0"), "inf": OPEN_BOUND},
                            "inner_tol_rel": NOT_READ, "inner_newton_tol_rel": NOT_READ},
    "Model.solve_initial_state": {"init": Refused("initial value"), "inner_tol_rel": Refused("tol_rel"),
                                  "targets": Refused("target value"), "inner_newton_tol_rel": Refused("newton_tol_rel")},
    "Model.solve_uelm": {"inner_tol_rel": Refused("tol_rel"), "inner_newton_tol_rel": Refused("newton_tol_rel")},
    "solve_cable_element": {**{f"{point}[{i}]": Refused(f"p.{axis}") for point in ("p1", "p2")
                               for i, axis in enumerate("xyz")}},
    "Stage.imposed_strain_linear": {f"{param}[{i}]": Refused(f"{name} ({param.replace('e', 'x')})")
                                    for param in ("e1", "e2") for i, name in enumerate(("eps_x", "kappa_x", "kappa_y",
                                                                                        "kappa_z"))},
    "Stage.dislocation": {f"jump[{i}]": Refused(name) for i, name in enumerate(("axial gap", "twist", "rotation about y",
                                                                                "rotation about z"))},
    "cable_tension_control": {"h": Refused("target tension"), "t1": Refused("target tension"),
                              "t2": Refused("target tension")},
    "CableEndForces.position_at": {"s": VISIBLE},
}
for _row in ROWS:
    _row.expect = _row.expect or EXPECT.get(_row.name, {})
