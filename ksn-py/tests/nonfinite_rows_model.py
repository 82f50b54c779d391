"""Rows of the non-finite sweep (test_nonfinite_arguments.py) for the model builders, load cases,
static solves, results, envelopes, reports, study sections, exports and stored results."""

import functools
import pathlib
import tempfile

import kestrane
from nonfinite_sweep import VISIBLE, Meaning, Refused, Row
from test_faulty_model_numbers import plane_beam

FIXED = "dx dy dz rx ry rz"
SCRATCH = pathlib.Path(tempfile.mkdtemp(prefix="nonfinite_"))


def frame():
    """A 3D portal: a beam 1-2-3 along X on a column 3-4, fixed at 1 and 4, a load at node 2."""
    m = kestrane.Model("spatiale")
    for x, z in [(0.0, 0.0), (4.0, 0.0), (8.0, 0.0), (8.0, -4.0)]:
        m.add_node(x, 0.0, z)
    m.add_section(sx=0.01, ix=2e-4, iy=1e-4, iz=2e-4)
    m.add_material(2.1e11, rho=7850.0, alpha_temp=1e-5)
    for a, b in [(1, 2), (2, 3), (3, 4)]:
        m.add_bar(a, b, 1, 1)
    m.support(1, FIXED)
    m.support(4, FIXED)
    return m


def loaded():
    m = frame()
    m.load_case("dead").nodal_force(2, fz=-1000.0, fy=300.0)
    return m


def readout(results, cases=1):
    """What a solve gives a caller: every displacement, reaction and end force of each case."""
    out = []
    for case in range(cases):
        for family in ("depla", "press"):
            out.append(results.table(family, case).rows())
        for end in ("origin", "extremity"):
            out.append(results.table("contr", case, end).rows())
    return out


def solved(m):
    return readout(m.solve())


@functools.cache
def results():
    return loaded().solve()


CLAMPED = Meaning("a relative abscissa beyond the bar reads its end, as every one beyond")
# A stress beyond the serviceability domain has no admissible shear, as every stress beyond.
OUTSIDE_BPEL = {"inf": Meaning("a stress beyond the domain has no admissible shear, as every one beyond"),
                "-inf": Meaning("a stress beyond the domain has no admissible shear, as every one beyond")}
# Sorted along the bar, a NaN abscissa comes last and reads NaN there; an infinite one is clamped to the end.
ABSCISSAE = {"values[0]": Meaning("sorted along the bar, a NaN or clamped abscissa moves past the other, whose "
                                  "section keeps its values"), "values[1]": {"nan": VISIBLE, "inf": CLAMPED, "-inf": Meaning(
                                      "sorted along the bar, an abscissa clamped to the origin moves before the other")}}


def then_solve(receiver, _):
    return solved(receiver)


def then_solve_loaded(receiver, _):
    receiver.load_case("dead").nodal_force(2, fz=-1000.0, fy=300.0)
    return solved(receiver)


class CaseOf:
    """A fresh load case of a model, the model kept beside it for the solve that judges its loads."""

    def __init__(self, m):
        self.model = m
        self.case = m.load_case("slip")

    def __getattr__(self, name):
        return getattr(self.case, name)


def load_case():
    return CaseOf(frame())


def then_solve_case(case, _):
    return solved(case.model)


STEEL = kestrane.fiber_law_ec3_bilinear(2e11, 2.5e8, 0.05)
FIBRES = [(-0.025, -0.05, 0.005, 0), (0.025, -0.05, 0.005, 0), (-0.025, 0.05, 0.005, 0), (0.025, 0.05, 0.005, 0)]


def arm():
    """A steel cantilever arm of two bars along X under a tip load well inside its elastic range."""
    m = kestrane.Model()
    for x in (0.0, 2.0, 4.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=0.02, sy=0.015, sz=0.015, ix=1e-4, iy=0.1 * 0.2**3 / 12, iz=0.2 * 0.1**3 / 12)
    m.add_material(2e11, nu=0.3)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, FIXED)
    m.load_case("tip").nodal_force(3, fz=-2000.0)
    return m


def fibre_arm():
    m = arm()
    for bar in (1, 2):
        m.add_fiber_bar(bar, FIBRES, [STEEL])
    return m


def material_nl(m):
    r = m.solve_material_nl()
    return [r.node_disp(3, "dz"), r.reaction(1, "dz"), r.bar_basic_force(1)]


def uplift():
    m = frame()
    m.unilateral_support(2, "dz")
    m.load_case("dead").nodal_force(2, fz=1000.0, fy=300.0)
    return m


def plastic_soil():
    m = frame()
    m.elastic_support(2, kz=1e6)
    m.load_case("dead").nodal_force(2, fz=-1000.0, fy=300.0)
    return m


def plastic_bed():
    m = frame()
    m.bar_soil(1, kfz=1e6)
    m.load_case("dead").nodal_force(2, fz=-1000.0, fy=300.0)
    return m


STRAINS = ("eps_x", "kappa_x", "kappa_y", "kappa_z")
JUMPS = ("axial gap", "twist", "rotation about y", "rotation about z")


def strains(param, where):
    return {f"{param}[{i}]": Refused(f"{name} ({where})") for i, name in enumerate(STRAINS)}


def eccentricities(param, end):
    return {f"{param}[{i}]": Refused(f"{end} eccentricity e{axis}") for i, axis in enumerate("xyz")}


# A builder that only stores its number is judged by the solve: it names the record and field.
ROWS = [
    Row("Model.add_node", dict(x=4.0, y=0.0, z=-4.0), setup=frame,
        then=lambda m, n: (m.add_bar(2, n, 1, 1), m.support(n, FIXED), then_solve_loaded(m, None))[-1],
        expect={"x": Refused("coordinate x"), "y": Refused("coordinate y"), "z": Refused("coordinate z")}),
    Row("Model.add_material", dict(E=3e10, nu=0.2, rho=2500.0, g_dyn=9.81, alpha_temp=1.2e-5), setup=frame,
        then=lambda m, mat: (m.add_bar(2, 4, 1, mat), then_solve_loaded(m, None))[-1]),
    Row("Model.add_section", dict(sx=0.02, sy=0.015, sz=0.015, ix=3e-4, iy=2e-4, iz=3e-4, ipol=5e-4, vy=0.1, wy=0.1,
                                  vz=0.15, wz=0.15), setup=frame,
        then=lambda m, sec: (m.add_bar(2, 4, sec, 1), then_solve_loaded(m, None))[-1]),
    Row("Model.add_section_var_lin", dict(origin={"sx": 0.02, "ix": 3e-4, "iy": 2e-4, "iz": 3e-4},
                                          extremity={"sx": 0.01, "ix": 2e-4, "iy": 1e-4, "iz": 2e-4}, axis="z"),
        setup=frame, then=lambda m, sec: (m.add_bar(2, 4, sec, 1), then_solve_loaded(m, None))[-1],
        expect=dict(origin=Refused("or {0}"), extremity=Refused("ex {0}"))),
    Row("Model.add_section_var_para", dict(origin={"sx": 0.02, "ix": 3e-4, "iy": 2e-4, "iz": 3e-4},
                                           mid={"sx": 0.01, "ix": 2e-4, "iy": 1e-4, "iz": 2e-4},
                                           extremity={"sx": 0.02, "ix": 3e-4, "iy": 2e-4, "iz": 3e-4}),
        setup=frame, then=lambda m, sec: (m.add_bar(2, 4, sec, 1), then_solve_loaded(m, None))[-1],
        expect=dict(origin=Refused("or {0}"), mid=Refused("mi {0}"), extremity=Refused("ex {0}"))),
    Row("Model.add_warping_section", dict(section=1, iw=1e-7, beta_x=0.05), setup=frame, then=then_solve_loaded),
    Row("Model.add_bar", dict(n1=2, n2=4, section=1, material=1, beta=0.3, ecc_or=(0.0, 0.1, 0.0), ecc_ex=(0.0, 0.0, 0.1)),
        setup=frame, then=then_solve_loaded, expect={**eccentricities("ecc_or", "origin"),
                                                     **eccentricities("ecc_ex", "extremity")}),
    Row("Model.support", dict(node=2, dofs="dy", rot_alpha=0.3), setup=frame, then=then_solve_loaded),
    Row("Model.elastic_support", dict(node=2, kx=1e6, ky=1e6, kz=1e6, krx=1e5, kry=1e5, krz=1e5, rot_alpha=0.3),
        setup=frame, then=then_solve_loaded, expect=dict(kx=Refused("kdx"), ky=Refused("kdy"), kz=Refused("kdz"))),
    Row("Model.elastic_full_support", dict(node=2, k=[1e6, 1e3, 0.0, 0.0, 0.0, 0.0, 1e6, 0.0, 0.0, 0.0, 0.0, 1e6, 0.0, 0.0,
                                                      0.0, 1e5, 0.0, 0.0, 1e5, 0.0, 1e5], rot_alpha=0.3),
        setup=frame, then=then_solve_loaded, expect=dict(k=Refused("coupled stiffness term {0}"))),
    Row("Model.unilateral_support", dict(node=2, dofs="dz", sign=1.0), setup=frame,
        then=lambda m, _: (m.load_case("dead").nodal_force(2, fz=-1000.0), readout(m.solve_uplift()))[-1]),
    Row("Model.bar_soil", dict(bar=1, kfx=1e6, kfy=1e6, kfz=1e6, kmx=1e5), setup=frame, then=then_solve_loaded),
    Row("Model.bar_soil_zones", dict(bar=1, zones=[[1e6, 1e6, 1e6, 1e5, 2.0], [2e6, 2e6, 2e6, 2e5, 4.0]]), setup=frame,
        then=then_solve_loaded, expect={**{f"zones[*][{i}]": Refused(f"zone {{0}} {name}")
                                           for i, name in enumerate(("kfx", "kfy", "kfz", "kmx"))},
                                        "zones[*][4]": Refused("zone {0} ends")}),
    Row("Model.bar_soil_plastic", dict(bar=1, axis="fz", p_lim=200.0), setup=plastic_bed,
        then=lambda m, _: readout(m.solve_plastic_soil_bars())),
    Row("Model.soil_spring", dict(node=2, dof="dz", f_lo=-800.0, f_hi=800.0), setup=plastic_soil,
        then=lambda m, _: readout(m.solve_plastic_soil()),
        expect={"f_lo": {"-inf": Meaning("an infinite bound is no bound, as any the reaction does not reach")},
                "f_hi": {"inf": Meaning("an infinite bound is no bound, as any the reaction does not reach")}}),
    Row("SupportYieldCap", dict(node=1, dof="dz", f_y=400.0),
        then=lambda _, cap: (lambda out: [readout(out[0]), out[1]])(loaded().solve_uplift_plastic([cap]))),
    Row("Model.add_fiber_bar", dict(bar=1, fibers=FIBRES, laws=[STEEL]), setup=arm, then=lambda m, _: material_nl(m),
        expect=dict(fibers=Refused("fiber {0}"))),
    Row("Model.add_fiber_hinge", dict(bar=1, fibers=FIBRES, laws=[STEEL], hinge_length=0.2, xi=0.0), setup=arm,
        then=lambda m, _: material_nl(m), expect=dict(fibers=Refused("fiber {0}"))),
    Row("Model.solve_material_nl", dict(tol_rel=1e-10, tol_abs=1e-6), setup=fibre_arm,
        then=lambda _, r: [r.node_disp(3, "dz"), r.reaction(1, "dz"), r.bar_basic_force(1)]),
    # Loads: stored by the case, judged by the solve.
    Row("LoadCase.nodal_force", dict(node=2, fx=100.0, fy=200.0, fz=-300.0, mx=10.0, my=20.0, mz=30.0), setup=load_case,
        then=then_solve_case),
    Row("LoadCase.bar_uniform", dict(bar=1, wx=10.0, wy=20.0, wz=-30.0), setup=load_case, then=then_solve_case),
    Row("LoadCase.bar_linear", dict(bar=1, wx1=10.0, wy1=20.0, wz1=-30.0, wx2=15.0, wy2=25.0, wz2=-35.0, x1=0.2, x2=0.8),
        setup=load_case, then=then_solve_case),
    Row("LoadCase.bar_parabolic", dict(bar=1, wx0=10.0, wy0=20.0, wz0=-30.0, wxm=15.0, wym=25.0, wzm=-35.0, wx1=12.0,
                                       wy1=22.0, wz1=-32.0), setup=load_case, then=then_solve_case),
    Row("LoadCase.bar_concentrated", dict(bar=1, at=0.3, fx=100.0, fy=200.0, fz=-300.0), setup=load_case,
        then=then_solve_case),
    Row("LoadCase.thermal", dict(bar=1, dt=20.0, gy=5.0, gz=-5.0), setup=load_case, then=then_solve_case),
    Row("LoadCase.self_weight", dict(gx=0.5, gy=0.5, gz=-9.81), setup=load_case, then=then_solve_case),
    Row("LoadCase.support_disp", dict(node=1, dx=0.001, dy=0.002, dz=-0.003, rx=1e-4, ry=2e-4, rz=3e-4), setup=load_case,
        then=then_solve_case),
    Row("LoadCase.imposed_strain", dict(bar=1, eps_x=1e-4, kappa_x=1e-5, kappa_y=2e-5, kappa_z=3e-5), setup=load_case,
        then=then_solve_case),
    Row("LoadCase.imposed_strain_linear", dict(bar=1, x1=0.2, x2=0.8, e1=[1e-4, 1e-5, 2e-5, 3e-5],
                                               e2=[2e-4, 2e-5, 3e-5, 4e-5]), setup=load_case, then=then_solve_case,
        expect={**strains("e1", "x1"), **strains("e2", "x2")}),
    Row("LoadCase.imposed_strain_parabolic", dict(bar=1, e0=[1e-4, 1e-5, 2e-5, 3e-5], emid=[2e-4, 2e-5, 3e-5, 4e-5],
                                                  e1=[1e-4, 1e-5, 2e-5, 3e-5]), setup=load_case, then=then_solve_case,
        expect={**strains("e0", "origin"), **strains("emid", "mid"), **strains("e1", "extremity")}),
    Row("LoadCase.dislocation", dict(bar=1, at=0.4, jump=[1e-4, 1e-5, 2e-5, 3e-5]), setup=load_case, then=then_solve_case,
        expect={f"jump[{i}]": Refused(name) for i, name in enumerate(JUMPS)}),
    Row("LoadCase.shear_dislocation", dict(bar=1, at=0.4, vy=1e-4, vz=2e-4), setup=load_case, then=then_solve_case),
    Row("LoadCase.add_tendon_loads", dict(tendon=kestrane.Tendon(1, 0.0, -0.1, 0.0, 1e5), length=4.0), setup=load_case,
        then=then_solve_case),
    Row("LoadCase.add_cable_trace_loads",
        dict(trace=kestrane.CableTrace(1, [(0.0, 0.0, 0.0), (2.0, -0.1, 0.0), (4.0, 0.0, 0.0)], 1e5), length=4.0),
        setup=load_case, then=then_solve_case),
    # Results and what is read from them.
    Row("Results.bar_force_at", dict(bar=1, comp="My", xi=0.3, case=0), setup=results),
    Row("Results.bar_disp_at", dict(bar=1, dof="dz", xi=0.3, case=0), setup=results),
    Row("Results.generalized_stress_at", dict(bar=1, coeffs=[1.0, 0.5, 0.5, 0.2, 2.0, 3.0], constant=10.0, xi=0.3,
                                              case=0), setup=results),
    Row("Results.combine", dict(terms=[(0, 1.35)]), setup=results, then=lambda _, r: readout(r)),
    Row("Results.envelope", dict(combos=[[(0, 1.35)], [(0, -0.5)]]), setup=results, then=lambda _, r: readout(r, 2)),
    Row("Results.contrg_table", dict(fibres=[("top", 0.05, 0.1), ("bottom", -0.05, -0.1)],
                                     props_by_bar={1: (0.01, 1e-4, 2e-4), 2: (0.01, 1e-4, 2e-4), 3: (0.01, 1e-4, 2e-4)}),
        setup=results, then=lambda _, t: t.rows(), expect={"fibres": VISIBLE, "props_by_bar": {"nan": VISIBLE}}),
    Row("Combination", dict(id=1, terms=[("case", 1, 1.35)]),
        then=lambda _, c: [c.id]),
    Row("Envelope", dict(id=1, kind="comb", terms=[("case", 1, 0.9, 1.35)], privileged="depla:dz"),
        then=lambda _, e: [results().eval_node_envelope(e).at(2), results().eval_effort_envelope(
            kestrane.Envelope(1, "comb", [("case", 1, 0.9, 1.35)], "effort:my")).at(1)]),
    # Reports.
    Row("ReportRow", dict(quantity="q", value=2.5, unit="m", entity="pier 1", margin=0.25, verdict="OK",
                          citation="clause"), then=lambda _, row: report_of(row), expect=dict(value=VISIBLE, margin=VISIBLE)),
    Row("BpelElsLimits", dict(f_tj=2.5, f_cj=30.0, k=1.0),
        then=lambda _, lim: [lim.tau_admissible(2.0, 0.5), lim.shear_check(1.0, 2.0, 0.5).delta_tau],
        expect={"f_cj": {"inf": Meaning("an infinitely strong concrete leaves the tension bound governing, as any "
                                        "strong enough one")}, "k": {"inf": VISIBLE}}),
    Row("BpelElsLimits.tau_admissible", dict(sigma_x=2.0, sigma_t=0.5), setup=lambda: kestrane.BpelElsLimits(2.5, 30.0),
        expect={"sigma_x": OUTSIDE_BPEL, "sigma_t": OUTSIDE_BPEL}),
    Row("BpelElsLimits.shear_check", dict(tau=1.0, sigma_x=2.0, sigma_t=0.5),
        setup=lambda: kestrane.BpelElsLimits(2.5, 30.0), then=lambda _, c: [c, report_of(c.report_row("bar 7"))],
        expect={"tau": {"inf": Meaning("an infinite shear stress fails the check, as any above the limit"),
                        "-inf": Meaning("an infinite shear stress fails the check, as any above the limit")},
                "sigma_x": OUTSIDE_BPEL, "sigma_t": OUTSIDE_BPEL}),
    # Study sections and generalized stresses.
    Row("contrg_coeffs", dict(xi=0.3, or_=[1.0, 0.0, 0.0, 0.0, 2.0, 0.0, 5.0], ex=[2.0, 0.0, 0.0, 0.0, 1.0, 0.0, 6.0],
                              mi=[1.5, 0.0, 0.0, 0.0, 1.5, 0.0, 5.5]),
        expect={"xi": {"nan": VISIBLE, "inf": CLAMPED, "-inf": CLAMPED}, "or_": VISIBLE, "ex": VISIBLE, "mi": VISIBLE}),
    Row("SectionAbscissa.rel", dict(values=[0.25, 0.5]), then=lambda _, a: a.resolve(8.0), expect=ABSCISSAE),
    Row("SectionAbscissa.abs", dict(values=[2.0, 4.0]), then=lambda _, a: a.resolve(8.0), expect=ABSCISSAE),
    Row("SectionAbscissa.resolve", dict(length=8.0), setup=lambda: kestrane.SectionAbscissa.rel([0.25, 0.5]),
        expect=dict(length=VISIBLE)),
    Row("StudySpec.resolve", dict(length=8.0), setup=lambda: kestrane.StudySpec(1, kestrane.SectionAbscissa.rel([0.25, 0.5])),
        expect=dict(length=VISIBLE)),
    Row("ContrgVariation.cte", dict(station=[1.0, 0.0, 0.0, 0.0, 2.0, 0.0, 5.0]), then=lambda _, v: v.at(0.3),
        expect=dict(station=VISIBLE)),
    Row("ContrgVariation.lin", dict(or_=[1.0, 0.0, 0.0, 0.0, 2.0, 0.0, 5.0], ex=[2.0, 0.0, 0.0, 0.0, 1.0, 0.0, 6.0]),
        then=lambda _, v: v.at(0.3), expect=dict(or_=VISIBLE, ex=VISIBLE)),
    Row("ContrgVariation.para", dict(or_=[1.0, 0.0, 0.0, 0.0, 2.0, 0.0, 5.0], mi=[1.5, 0.0, 0.0, 0.0, 1.5, 0.0, 5.5],
                                     ex=[2.0, 0.0, 0.0, 0.0, 1.0, 0.0, 6.0]), then=lambda _, v: v.at(0.3),
        expect=dict(or_=VISIBLE, mi=VISIBLE, ex=VISIBLE)),
    Row("ContrgVariation.at", dict(xx=0.3), setup=lambda: kestrane.ContrgVariation.lin([1.0] * 7, [3.0] * 7),
        expect={"xx": {"nan": VISIBLE, "inf": CLAMPED, "-inf": CLAMPED}}),
    Row("GeneralizedStress.coeffs_at", dict(xx=0.3),
        setup=lambda: kestrane.GeneralizedStress(1, 1, kestrane.ContrgVariation.lin([1.0] * 7, [3.0] * 7)),
        expect={"xx": {"nan": VISIBLE, "inf": CLAMPED, "-inf": CLAMPED}}),
    # Exports.
    Row("PointScalar", dict(name="t", values=[20.0, 300.0]),
        then=lambda _, s: kestrane.vtp_string([(0.0, 0.0, 0.0), (0.1, 0.0, 0.0)], [s]), expect=dict(values=VISIBLE)),
    Row("vtp_string", dict(points=[(0.0, 0.0, 0.0), (0.1, 0.0, 0.0)], scalars=[kestrane.PointScalar("t", [20.0, 300.0])]),
        expect=dict(points=VISIBLE)),
    Row("write_vtp", dict(path=str(SCRATCH / "fibres.vtp"), points=[(0.0, 0.0, 0.0), (0.1, 0.0, 0.0)],
                          scalars=[kestrane.PointScalar("t", [20.0, 300.0])]), expect=dict(points=Refused("point {0}"))),
]


def report_of(row):
    section = kestrane.Section("checks")
    section.add_row(row)
    report = kestrane.Report("note")
    report.add_section(section)
    return [report.render(), report.render_markdown()]
