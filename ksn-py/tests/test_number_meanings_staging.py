"""What a number means to the concrete, creep and prestress laws, the tendons, the staged runs and
the nonlinear, cable and form-finding solves: every value reaches the engine, which answers with
its own text and in its own order (words before numbers, builders store, runs and validations
refuse), hands NaN back as NaN where the law raises nothing, and gives edge values their meaning
(clamped ages, zero losses); a NaN that would read as an ordinary answer is refused by name."""

import math

import pytest

import kestrane as k
from test_cable_statics import simple_beam, tied_cantilever
from test_loading_age import two_span
from test_reglage import beam as reglage_beam
from test_uelm import solve_uelm, span_model, stage1

NAN, INF = math.nan, math.inf
EC2 = k.Concrete("ec2", 30.0)


def same(got, expected):
    """Equal numbers, NaN equal to NaN, element by element in tuples and lists."""
    if isinstance(expected, (tuple, list)):
        return len(got) == len(expected) and all(same(g, e) for g, e in zip(got, expected))
    if isinstance(expected, float) and math.isnan(expected):
        return isinstance(got, float) and math.isnan(got)
    return got == expected


def refusal(call):
    with pytest.raises(ValueError) as e:
        call()
    return str(e.value)


# --- concrete laws: ages clamp, NaN comes back --------------------------------------------

CONCRETE = [
    ("strength below the first day is the first day's", lambda: EC2.strength(-5.0), EC2.strength(1e-6)),
    ("modulus below the first day is the first day's", lambda: EC2.modulus(-INF), EC2.modulus(1e-6)),
    ("no shrinkage before casting", lambda: EC2.shrinkage(-3.0), 0.0),
    ("no creep observed before loading", lambda: EC2.creep_coefficient(-1.0, 28.0), 0.0),
    ("no creep of a load never applied", lambda: EC2.creep_coefficient(5.0, INF), 0.0),
    ("compliance before loading is the elastic one", lambda: EC2.compliance(-1.0, 28.0), 1.0 / EC2.modulus(28.0)),
    ("strength at NaN", lambda: EC2.strength(NAN), NAN),
    ("creep coefficient at NaN", lambda: EC2.creep_coefficient(NAN, 28.0), NAN),
    ("creep strain increment of a NaN stress", lambda: EC2.creep_strain_increment(28.0, 400.0, 7.0, NAN), NAN),
    ("a linear law ignores the stress", lambda: EC2.creep_coefficient_nl(400.0, 28.0, NAN),
     EC2.creep_coefficient(400.0, 28.0)),
    ("no amplification without a strength", lambda: k.Concrete.nonlinear_creep_factor(NAN, 0.0), 1.0),
    ("no amplification below 0.45 fcm", lambda: k.Concrete.nonlinear_creep_factor(-INF, 40.0), 1.0),
]


@pytest.mark.parametrize("label, call, expected", CONCRETE, ids=[c[0] for c in CONCRETE])
def test_concrete_law_values(label, call, expected):
    assert same(call(), expected)


# --- creep dates, Volterra sums, maturity and Kelvin chains -------------------------------

CREEP = [
    ("a NaN stress jump", lambda: k.volterra_creep(EC2, [(28.0, NAN)], 400.0), NAN),
    ("a NaN observation age", lambda: k.volterra_creep(EC2, [(28.0, 1.0)], NAN), NAN),
    ("a NaN increment end", lambda: k.volterra_creep_increment(EC2, [(28.0, 1.0)], 100.0, NAN), NAN),
    ("a NaN temperature", lambda: k.arrhenius_equiv_age([(NAN, 1.0)]), NAN),
    ("a NaN maturity age", lambda: k.equivalent_maturity(NAN, 60.0, 1.08), NAN),
    ("no shift at 20 degrees whatever the base", lambda: k.equivalent_maturity(2.0, 20.0, NAN), 2.0),
    ("a cold cure just above absolute zero ages the concrete all but nothing",
     lambda: k.arrhenius_equiv_age([(-272.0, 1.0)]), math.exp(-(4000.0 - 13.65))),
    ("first row below the first age", lambda: k.KelvinChain.fit_default(EC2).coeffs_at(-INF),
     k.KelvinChain.fit_default(EC2).coeffs_at(1.0)),
    ("last row past the last age", lambda: k.KelvinChain.fit_default(EC2).coeffs_at(INF),
     k.KelvinChain.fit_default(EC2).coeffs_at(3650.0)),
]


@pytest.mark.parametrize("label, call, expected", CREEP, ids=[c[0] for c in CREEP])
def test_creep_functions_values(label, call, expected):
    assert same(call(), expected)


GRIDS = ([1.0, 7.0, 28.0], [1.0, 10.0, 100.0], [1.0, 10.0, 100.0, 1000.0])


def fit_with(i, grid):
    grids = list(GRIDS)
    grids[i] = grid
    return lambda: k.KelvinChain.fit(EC2, *grids)


CREEP_REFUSALS = [
    ("a NaN age breaks the order", fit_with(0, [1.0, NAN, 28.0]), "ages grid must be non-empty and strictly ascending"),
    ("a NaN tau breaks the order", fit_with(1, [NAN, 10.0]), "taus grid must be non-empty and strictly ascending"),
    ("an infinite duration fits to nothing", fit_with(2, [1.0, 10.0, INF]), "durations grid must hold finite values, got inf"),
    ("ages are judged before taus", lambda: k.KelvinChain.fit(EC2, [NAN, 1.0], [0.0, 1.0], [1.0]),
     "ages grid must be non-empty and strictly ascending"),
    ("a NaN duration would count as none", lambda: k.arrhenius_equiv_age([(20.0, 1.0), (20.0, NAN)]),
     "arrhenius_equiv_age: profile[1][1] must be a number, got NaN"),
    # Below absolute zero the factor passed its pole (1.85e70 days at -300 degrees) or read an
    # infinitely hot cure (-inf); the maturity base read a temperature that does not exist.
    ("a temperature below absolute zero", lambda: k.arrhenius_equiv_age([(20.0, 1.0), (-300.0, 1.0)]),
     "arrhenius_equiv_age: profile[1][0] must be a number > -273 (above absolute zero), got -300"),
    ("absolute zero itself", lambda: k.arrhenius_equiv_age([(-273.0, 1.0)]),
     "arrhenius_equiv_age: profile[0][0] must be a number > -273 (above absolute zero), got -273"),
    ("an infinitely cold cure", lambda: k.arrhenius_equiv_age([(-INF, 1.0)]),
     "arrhenius_equiv_age: profile[0][0] must be a number > -273 (above absolute zero), got -inf"),
    ("a maturity below absolute zero", lambda: k.equivalent_maturity(10.0, -300.0, k.MATURITY_BASE_CREEP),
     "equivalent_maturity: theta_max must be a number > -273 (above absolute zero), got -300"),
    ("a NaN seed never advances", lambda: k.aging_dates(0.0, 9.0, NAN),
     "aging seed increment d0 must be strictly positive, got NaN"),
    ("a backward span before the seed", lambda: k.aging_dates(10.0, 3.0, NAN),
     "date generator span goes backward: t_end 3 < t_start 10 (days)"),
    ("a NaN stress would poison the state", lambda: k.KelvinChain.fit_default(EC2).state().add_stress([1.0] * 15, NAN),
     "add_stress: dsigma must be a finite number, got NaN"),
    ("a NaN loading age finds no row", lambda: k.KelvinChain.fit_default(EC2).coeffs_at(NAN),
     "coeffs_at: loading age t0 = NaN is not a number"),
]


@pytest.mark.parametrize("label, call, text", CREEP_REFUSALS, ids=[c[0] for c in CREEP_REFUSALS])
def test_creep_function_refusals(label, call, text):
    assert refusal(call) == text


# --- prestress losses: NaN back, zero losses, words first ---------------------------------

LOSSES = [
    ("friction of a NaN force", lambda: k.friction_force(NAN, 0.19, 0.2, 0.005, 20.0), NAN),
    ("friction with a NaN coefficient", lambda: k.friction_force(1e6, NAN, 0.2, 0.005, 20.0), NAN),
    ("friction before the anchor", lambda: k.friction_force(1e6, 0.0, 0.0, 0.005, -INF), 1e6),
    ("set-back of a NaN modulus", lambda: k.anchorage_setback(NAN, 0.006, 2.0), (NAN, NAN)),
    ("set-back without friction slope", lambda: k.anchorage_setback(195000.0, 0.006, -INF), (0.0, 0.0)),
    ("bounded set-back, unbounded tendon", lambda: k.anchorage_setback_bounded(195000.0, 0.006, 2.0, INF),
     ("wedge",) + k.anchorage_setback(195000.0, 0.006, 2.0)),
    ("bounded set-back, no friction, unbounded tendon",
     lambda: k.anchorage_setback_bounded(195000.0, 0.006, 0.0, INF), ("full_length", INF, NAN)),
    ("elastic shortening, negative modulus", lambda: k.elastic_shortening_loss(195000.0, -1.0, 5.0), 0.0),
    ("elastic shortening, NaN stress", lambda: k.elastic_shortening_loss(195000.0, 39000.0, NAN), NAN),
    ("thermal loss, NaN lambda", lambda: k.thermal_prestress_loss(195000.0, 1e-5, 20.0, NAN), NAN),
    ("thermal loss, lambda beyond 1", lambda: k.thermal_prestress_loss(195000.0, 1e-5, 20.0, 2.0),
     -1.0 * (195000.0 * 1e-5 * 20.0)),
    ("relaxation after NaN hours", lambda: k.ec2_relaxation("2", NAN, 1400.0, 1860.0), NAN),
    ("relaxation of a negative stress", lambda: k.ec2_relaxation("2", 1000.0, -INF, 1860.0), 0.0),
    ("relaxation gained over NaN hours", lambda: k.relaxation_increment("2", 1400.0, 1860.0, 0.0, NAN), NAN),
    ("relaxation under a NaN cap", lambda: k.relaxation_increment("2", 1400.0, 1860.0, 0.0, 100.0, NAN), NAN),
    ("deferred loss, NaN creep", lambda: k.deferred_loss(195000.0, 39000.0, 3e-4, NAN, 8.0, 50.0, 0.8), NAN),
    ("deferred loss, no modulus drops creep", lambda: k.deferred_loss(195000.0, 0.0, 3e-4, NAN, 8.0, 50.0, 0.8),
     50.0 * 0.8 + 3e-4 * 195000.0),
]


@pytest.mark.parametrize("label, call, expected", LOSSES, ids=[c[0] for c in LOSSES])
def test_prestress_loss_values(label, call, expected):
    assert same(call(), expected)


LOSS_REFUSALS = [
    ("the class word before the numbers", lambda: k.ec2_relaxation("4", NAN, NAN, NAN),
     "unknown relaxation class '4' (expected 1/2/3)"),
    ("the class word before the increment's numbers", lambda: k.relaxation_increment("9", NAN, NAN, NAN, NAN),
     "unknown relaxation class '9' (expected 1/2/3)"),
    ("the ends word before the numbers", lambda: k.anchorage_setback_double_end(NAN, NAN, NAN, NAN, "OR"),
     'unknown tensioning ends "OR" (expected one of "or", "ex", "or_ex", "ex_or")'),
    ("a draw-in on a NaN length", lambda: k.anchorage_setback_bounded(195000.0, 0.006, 2.0, NAN),
     "anchorage set-back: draw-in delta = 0.006 requested on a tendon of non-positive length l = NaN (no geometry "
     "to absorb the slip)"),
    ("a NaN modulus past the draw-in tests", lambda: k.anchorage_setback_bounded(NAN, 0.006, 2.0, 100.0),
     "anchorage_setback_bounded: ep must be a number, got NaN"),
    ("a NaN slope past the draw-in tests", lambda: k.anchorage_setback_bounded(195000.0, 0.006, NAN, 100.0),
     "anchorage_setback_bounded: p_slope must be a number, got NaN"),
    ("friction that adds force", lambda: k.friction_force(1e6, -0.19, 0.2, 0.005, 20.0),
     "friction_force: mu must be a number >= 0, got -0.19"),
    ("wobble that adds force", lambda: k.friction_force(1e6, 0.19, 0.2, -INF, 20.0),
     "friction_force: k must be a number >= 0, got -inf"),
]


@pytest.mark.parametrize("label, call, text", LOSS_REFUSALS, ids=[c[0] for c in LOSS_REFUSALS])
def test_prestress_loss_refusals(label, call, text):
    assert refusal(call) == text


# --- tendons, passage profiles, traces, bond, BPEL limits ---------------------------------

TENDON = k.Tendon(1, 0.0, -0.3, 0.0, 1.0e6)
PROFILE = k.PassageProfile([(0.0, 0.0), (5.0, -0.3), (10.0, 0.0)])

TENDONS = [
    ("eccentricity at NaN", lambda: TENDON.e_at(NAN), NAN),
    ("eccentricity at infinity, not clamped", lambda: TENDON.e_at(INF), NAN),
    ("balancing load over a NaN length", lambda: TENDON.balancing_udl(NAN), NAN),
    ("balancing load over a negative length", lambda: TENDON.balancing_udl(-1.0), 0.0),
    ("anchor slopes over a NaN length", lambda: TENDON.anchor_tangents(NAN), (NAN, NAN)),
    ("profile eccentricity at NaN", lambda: PROFILE.e(NAN), NAN),
    ("profile slope at NaN", lambda: PROFILE.slope(NAN), NAN),
    ("deviation beyond the last point is the total", lambda: PROFILE.alpha(INF), PROFILE.alpha(10.0)),
    ("a NaN trace force gives NaN deviations",
     lambda: k.CableTrace(2, [(0, 0, 0), (5, -1, 0), (10, 0, 0)], NAN).total_deviation(), (NAN, NAN, NAN)),
    ("a bilinear law stores NaN", lambda: k.BondLaw.bilineaire(NAN, 0.5).name(), "bilineaire"),
    ("a bond stores a NaN length", lambda: k.PretensionBond(k.BondLaw.lineaire(), NAN).l_bt, NAN),
    ("a bond without a free end never reads its length", lambda: k.PretensionBond(k.BondLaw.lineaire(), NAN)
     .fraction_at(0.3, 1.0), 1.0),
    ("outside the BPEL domain past 0.6 f_cj", lambda: k.BpelElsLimits(2.5, 30.0).tau_admissible(18.5), None),
]


@pytest.mark.parametrize("label, call, expected", TENDONS, ids=[c[0] for c in TENDONS])
def test_tendon_and_bond_values(label, call, expected):
    assert same(call(), expected)


STEEP = "passage-point abscissae must be strictly increasing along the bar"
TENDON_REFUSALS = [
    ("a NaN abscissa breaks the order", lambda: k.PassageProfile([(0.0, 0.0), (NAN, -0.3), (10.0, 0.0)]), STEEP),
    ("a NaN abscissa of a sampled tendon",
     lambda: k.Tendon.from_passage_points(1, [(0.0, 0.0), (5.0, -0.3), (NAN, 0.0)], 1e6), STEEP),
    ("too few points before the order", lambda: k.PassageProfile([(NAN, 0.0), (NAN, 0.0)]),
     "a passage-point profile needs at least 3 points (a parabola)"),
    ("a NaN abscissa reaches no segment", lambda: PROFILE.alpha(NAN), "alpha: x must be a number, got NaN"),
    ("the bond length, judged by validate", lambda: k.PretensionBond(k.BondLaw.lineaire(), NAN).validate(),
     "pretension transmission length l_bt = NaN is not strictly positive"),
    ("the bilinear breakpoint, judged by validate", lambda: k.BondLaw.bilineaire(NAN, 0.5).validate(1.0),
     "bilinear bond breakpoint lg1 = NaN must lie in (0, l_bt = 1)"),
    ("the bilinear ratio, judged by validate", lambda: k.BondLaw.bilineaire(0.2, NAN).validate(1.0),
     "bilinear bond ratio alpha = NaN must lie in [0, 1]"),
    ("BPEL tension strength", lambda: k.BpelElsLimits(NAN, NAN),
     "TAULIMITE BPELELS: tension strength f_tj = NaN must be > 0"),
    ("BPEL compression strength", lambda: k.BpelElsLimits(2.5, NAN),
     "TAULIMITE BPELELS: compression strength f_cj = NaN must exceed 4*f_tj = 10 (manual §12.9: v2 > 4*v1)"),
    ("BPEL coefficient", lambda: k.BpelElsLimits(2.5, 30.0, NAN),
     "TAULIMITE BPELELS: reduction coefficient k = NaN must be > 0"),
]


@pytest.mark.parametrize("label, call, text", TENDON_REFUSALS, ids=[c[0] for c in TENDON_REFUSALS])
def test_tendon_and_bond_refusals(label, call, text):
    assert refusal(call) == text


# --- staged runs: words first, then the run's own judgement of its numbers ----------------


def built(*events):
    """A timeline casting both bars on their supports, then `events` (each a method call)."""
    tl = k.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    for event in events:
        event(tl)
    return tl


def phase_loads(**load):
    loads = k.PhaseLoads()
    loads.bar_uniform(1, **load)
    return loads


def stage(**load):
    s = k.Stage()
    s.activate_bars([1, 2])
    s.activate_supports([1, 2, 3])
    s.bar_uniform(1, **load)
    return s


PHASAGE = "phasage failed: "
CREEP_RUN = "creep phasing failed: "
STAGED_REFUSALS = [
    ("the kernel word before t0",
     lambda: two_span().solve_phasage(EC2, NAN, built(), kernel="bogus"),
     "unknown creep kernel 'bogus' (expected one_shot / volterra / kelvin_chain)"),
    ("the scheme word before t0",
     lambda: two_span().solve_creep_phasing_auto(EC2, NAN, 400.0, scheme="bogus"),
     "date scheme must be 'construction' or 'aging', got 'bogus'"),
    ("a backward span before a negative t0",
     lambda: two_span().solve_creep_phasing_auto(EC2, -5.0, -10.0),
     CREEP_RUN + "phasage timeline date -10 goes backward from the current clock -5 (creep/shrinkage dates must "
                 "be non-decreasing)"),
    ("a backward span before the seed",
     lambda: two_span().solve_creep_phasing_auto(EC2, 28.0, 10.0, scheme="aging", d0=NAN),
     CREEP_RUN + "phasage timeline date 10 goes backward from the current clock 28 (creep/shrinkage dates must "
                 "be non-decreasing)"),
    ("a NaN seed of the aging scheme",
     lambda: two_span().solve_creep_phasing_auto(EC2, 28.0, 400.0, scheme="aging", d0=NAN),
     CREEP_RUN + "assembly error: unsupported: auto date-refinement: aging seed increment d0 must be strictly "
                 "positive, got NaN"),
    ("an infinite clock start is named, not taken for a backward span of the generated dates",
     lambda: two_span().solve_creep_phasing_auto(EC2, INF, 400.0),
     CREEP_RUN + "phasage clock start t0 = inf is not finite"),
    ("an end of -inf is named, not taken for a date before the clock",
     lambda: two_span().solve_creep_phasing_auto(EC2, 28.0, -INF),
     CREEP_RUN + "assembly error: unsupported: auto date-refinement: date generator span goes backward: t_end -inf "
                 "< t_start 28 (days)"),
    ("an infinite end of the aging scheme is named, not its seed",
     lambda: two_span().solve_creep_phasing_auto(EC2, 28.0, INF, scheme="aging"),
     CREEP_RUN + "assembly error: unsupported: auto date-refinement: aging dates: t_end must be a finite date (days), "
                 "got inf"),
    ("a NaN clock start of the aging scheme is the run's to name",
     lambda: two_span().solve_creep_phasing_auto(EC2, NAN, 400.0, scheme="aging"),
     CREEP_RUN + "phasage clock start t0 = NaN is not finite"),
    ("a NaN jack value is judged by the run",
     lambda: two_span().solve_phasage(EC2, 28.0, built(lambda tl: tl.jack(2, "dz", NAN))),
     PHASAGE + "phasage jack on support node 2 component 2: the value NaN imposes a displacement of NaN, which is not "
               "finite"),
    ("a NaN bond length is judged at tensioning",
     lambda: two_span().solve_phasage(EC2, 28.0, built(lambda tl: tl.prestress_losses(
         k.Tendon(1, 0.0, -0.1, 0.0, 1e6), ep=2e11, ap=1e-3, pretension="lin", l_bt=NAN))),
     PHASAGE + "tendon on bar 1 has an invalid pretension bond profile: pretension transmission length l_bt = NaN "
               "is not strictly positive"),
    ("a NaN phase load is judged by the run",
     lambda: two_span().solve_phasage(EC2, 28.0, built(lambda tl: tl.charg(phase_loads(wz=NAN)))),
     PHASAGE + "model error: load case -1 load 1 (uniform load on bar 1) wz is not finite (got NaN)"),
    ("a NaN stage load is judged by the solve", lambda: two_span().solve_staged_construction([stage(wz=NAN)]),
     "staged construction failed: model error: load case -1 load 1 (uniform load on bar 1) wz is not finite "
     "(got NaN)"),
    ("a NaN deferred-loss ratio is judged by the run",
     lambda: two_span().solve_phasage(EC2, 28.0, built(lambda tl: tl.prestress_loss_ratio([1], NAN))),
     PHASAGE + "phasage PrestressLossRatio event rejected: PrestressLossRatio: ratio NaN is not a real fraction in "
               "(0, 1] (a manual deferred-loss fraction must be > 0 and <= 1)"),
    ("the jack mode word before its value", lambda: k.Timeline().jack(1, "dz", NAN, mode="up"),
     "unknown jack mode 'up' (expected absolu / relatif / fois)"),
    ("the order kind word before its value", lambda: k.Timeline().tension_cables([(1, "H", NAN)]),
     "unknown tension order kind 'H' (expected 'l0', 'h', 't1' or 't2')"),
    ("the relaxation word before the loss numbers",
     lambda: k.Timeline().prestress_losses(TENDON, p0=NAN, relaxation="9"),
     "unknown relaxation class '9' (expected 1/2/3)"),
    ("the relaxation word before the bond word",
     lambda: k.Timeline().prestress_losses(TENDON, relaxation="9", pretension="zigzag"),
     "unknown relaxation class '9' (expected 1/2/3)"),
    ("the bond word before the loss numbers",
     lambda: k.Timeline().prestress_losses(TENDON, p0=NAN, pretension="zigzag"),
     "unknown pretension bond law 'zigzag' (expected lineaire / parabol / bilineaire)"),
    ("a NaN loss input the chain would read as none", lambda: k.TendonLosses(p0=NAN),
     "TendonLosses: p0 = NaN is not finite"),
]


@pytest.mark.parametrize("label, call, text", STAGED_REFUSALS, ids=[c[0] for c in STAGED_REFUSALS])
def test_staged_run_refusals(label, call, text):
    assert refusal(call) == text


def test_the_plastic_soil_mode_is_refused_whatever_t0():
    text = refusal(lambda: two_span().solve_phasage_pse(EC2, NAN, built()))
    assert text.startswith("EXEC PHASAGE PSE (staged construction on a PLASTIC/yielding soil bed) is not implemented")


def test_the_construction_scheme_never_reads_its_seed():
    # One span of at most 4 days is the single date t_end, whatever d0 holds.
    auto = two_span().solve_creep_phasing_auto(EC2, 28.0, 31.0, d0=NAN)
    given = two_span().solve_creep_phasing(EC2, 28.0, [31.0])
    assert auto.node_disp(2, "dx") == given.node_disp(2, "dx")
    assert auto.bar_force_at(1, "My", 0.0) == given.bar_force_at(1, "My", 0.0)
    with pytest.raises(ValueError):
        auto.node_disp(2, "dx", 1)


@pytest.mark.parametrize("event", [
    lambda tl: tl.cable_thermal([1], NAN, 1.2e-5),
    lambda tl: tl.cable_thermal([1], -20.0, INF),
    lambda tl: tl.jack(1, "dz", NAN),
    lambda tl: tl.tension_cables([(1, "h", NAN)]),
    lambda tl: tl.prestress_loss_ratio([1], INF),
])
def test_timeline_events_store_their_numbers(event):
    tl = k.Timeline()
    event(tl)
    assert tl.event_count() == 1


# --- nonlinear, cable, reglage and form-finding options: the engine's texts and order --------

EI_COL, P_COL, L_COL = 2.1e11 * 8e-6, 1e3, 4.0


def column(n=4):
    """A cantilever column of n bars up z, clamped at its foot, under an axial load at its top."""
    m = k.Model()
    for i in range(n + 1):
        m.add_node(0.0, 0.0, L_COL * i / n)
    m.add_section(sx=1e-3, ix=1e-5, iy=8e-6, iz=8e-6)
    m.add_material(2.1e11)
    for i in range(1, n + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(n + 1, fz=-P_COL)
    return m


SECOND = "second-order analysis failed: bad second-order options: "
ARC = "arc-length trace failed: bad arc-length options: "
RUIN = "ruin-load failed: bad ruin-load options: "
BISECTION = "lambda-bisection failed: bad second-order options: "
OPTIONS = [
    ("second order, NaN displacement tolerance", lambda m: m.solve_second_order(tol_rel_du=NAN),
     SECOND + "tol_rel_du must be finite, > 0 and < 1"),
    ("second order, iterations before tolerances", lambda m: m.solve_second_order(max_iterations=0, tol_rel_res=NAN),
     SECOND + "max_iterations must be >= 1"),
    ("co-rotational, NaN floor", lambda m: m.solve_nonlinear(tol_abs=NAN),
     "nonlinear analysis failed: bad nonlinear options: tol_abs must be finite and >= 0"),
    ("arc length, NaN displacement stop", lambda m: m.arc_length_trace(0.1, stop_disp_inf=NAN),
     ARC + "stop_disp_inf must be > 0 (or +inf)"),
    ("arc length, both stops NaN", lambda m: m.arc_length_trace(0.1, stop_lambda=NAN, stop_disp_inf=NAN),
     ARC + "stop_lambda must be > 0 (or +inf)"),
    ("arc length, NaN floor", lambda m: m.arc_length_trace(0.1, tol_abs=NAN), ARC + "tol_abs must be finite and >= 0"),
    ("ruin load, NaN start", lambda m: m.ruin_load(lambda_init=NAN), RUIN + "lambda_init must be finite and > 0"),
    ("ruin load, NaN growth", lambda m: m.ruin_load(growth=NAN), RUIN + "growth must be finite and > 1"),
    ("ruin load, NaN cap", lambda m: m.ruin_load(lambda_max=NAN),
     RUIN + "lambda_max must be finite and >= lambda_init"),
    ("ruin load, NaN bracket", lambda m: m.ruin_load(lambda_tol_rel=NAN),
     RUIN + "lambda_tol_rel must be finite, > 0 and < 1"),
    ("bisection, NaN bracket", lambda m: m.buckling_lambda_bisection(lambda_tol_rel=NAN),
     BISECTION + "lambda_tol_rel must be finite, > 0 and < 1"),
    ("bisection, NaN cap", lambda m: m.buckling_lambda_bisection(lambda_max=NAN),
     BISECTION + "lambda_max must be finite and > 0"),
]


@pytest.mark.parametrize("label, call, text", OPTIONS, ids=[c[0] for c in OPTIONS])
def test_nonlinear_option_refusals(label, call, text):
    assert refusal(lambda: call(column())) == text


def tied_frame():
    """A bar clamped at node 1 whose free end (node 2) is held by a cable to the fixed node 3."""
    m = k.Model()
    for x in (0.0, 4.0, 14.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=1e-2, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(210e9)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    m.add_cable_element(2, 3, 9.99, 1e8)
    m.load_case("none")
    return m


def reglage(unknowns=None, **options):
    """Reglage of the factor of a unit load at node 3 of a beam, for a deflection of 1 mm there."""
    m, (t,) = reglage_beam([3])
    return m.solve_reglage(unknowns or [("case", t, 1.0, -INF, INF)], [("disp", 3, 2, 0, -1e-3, -1e-3)], **options)


CAMBER = "camber failed: "
CABLE_OPTIONS = "bad cable-static options: tol_rel must be finite, > 0 and < 1"
FORM = "form finding failed: "
CABLES = [
    ("camber, NaN target", lambda: simple_beam().solve_deck_camber([(3, NAN)]),
     CAMBER + "bad suspension options: target value must be finite"),
    ("camber, NaN tolerance", lambda: simple_beam().solve_deck_camber([(3, 0.0)], tol_dev_rel=NAN),
     CAMBER + "bad suspension options: tol_dev_rel must be finite and > 0"),
    ("camber on cables reads its inner tolerance",
     lambda: tied_cantilever(w=50.0).solve_deck_camber([(3, 0.0)], inner_tol_rel=NAN),
     CAMBER + "dead-load equilibrium failed at camber pass 0 (camber on an unconverged initial state is rejected): "
     + CABLE_OPTIONS),
    ("cable statics, NaN tolerance", lambda: tied_cantilever(w=50.0).solve_cable_static(tol_rel=NAN),
     "cable-static analysis failed: " + CABLE_OPTIONS),
    ("cable statics about a state, NaN tolerance",
     lambda: tied_cantilever(w=50.0).solve_cable_static_about([0.0] * 24, tol_rel=NAN),
     "cable-static (about state) failed: " + CABLE_OPTIONS),
    ("reglage, NaN drift tolerance", lambda: reglage(tol_drift_rel=NAN),
     "reglage failed: bad reglage options: tol_drift_rel must be finite and > 0"),
    ("reglage, NaN feasibility tolerance", lambda: reglage(tol_feas_rel=NAN),
     "reglage failed: bad reglage options: tol_feas_rel must be finite and > 0"),
    ("reglage, the pass count first", lambda: reglage(max_outer=0, tol_drift_rel=NAN),
     "reglage failed: bad reglage options: max_outer must be >= 1"),
    ("reglage, the kind word before the options", lambda: reglage([("Case", 2, 1.0, -INF, INF)], tol_drift_rel=NAN),
     'unknown kind "Case": use "case" or "cable_l0"'),
    ("UELM, NaN tolerance", lambda: solve_uelm(span_model(), tol_dev_rel=NAN),
     "UELM form finding failed: bad form-finding options: tol_dev_rel must be finite and > 0"),
    ("UELM layout, NaN sag", lambda: stage1(sag=NAN),
     "UELM stage 1 failed: bad UELM layout: sag must be finite and > 0"),
    ("UELM layout, NaN right end", lambda: stage1(x_right=NAN),
     "UELM stage 1 failed: bad UELM layout: x_right must exceed x_left"),
    ("UELM layout, NaN hanger load", lambda: stage1(hanger_load=[NAN]),
     "UELM stage 1 failed: bad UELM layout: non-finite hanger load (hanger_load[0] = NaN)"),
    ("UELM layout, the sag node first", lambda: stage1(sag_node=5, sag=NAN),
     "UELM stage 1 failed: bad UELM layout: sag_node out of range"),
    ("UELM layout, no hangers first", lambda: stage1(hanger_x=[], hanger_load=[], sag=NAN),
     "UELM stage 1 failed: bad UELM layout: no hanger points"),
    ("form finding, NaN target once the call's checks pass",
     lambda: tied_frame().solve_initial_state([("cable", 1)], [(2, 0, NAN)], [9.99]),
     FORM + "target value NaN at target index 0 must be finite"),
    ("form finding, NaN start", lambda: tied_frame().solve_initial_state([("cable", 1)], [(2, 0, 4.002)], [NAN]),
     FORM + "initial value NaN at unknown index 0 out of range (cable L0 must be finite and > 0; bar delta finite)"),
    ("form finding, the options before the unknowns",
     lambda: tied_frame().solve_initial_state([("cable", 1)], [(2, 0, 4.002)], [NAN], tol_dev_rel=NAN),
     FORM + "bad form-finding options: tol_dev_rel must be finite and > 0"),
    ("form finding, the kind word before the options",
     lambda: tied_frame().solve_initial_state([("Cable", 1)], [(2, 0, 4.002)], [NAN], tol_dev_rel=NAN),
     'unknown kind "Cable": use "cable" or "bar"'),
]


@pytest.mark.parametrize("label, call, text", CABLES, ids=[c[0] for c in CABLES])
def test_cable_reglage_and_form_finding_refusals(label, call, text):
    assert refusal(call) == text


def test_options_a_path_does_not_use_are_not_read():
    # A frame-only camber and the linear reglage never run the inner cable statics.
    assert simple_beam().solve_deck_camber([(3, 0.0)], inner_tol_rel=NAN).state_kind == "linear"
    assert reglage(inner_tol_rel=NAN, inner_newton_tol_rel=NAN).factors == reglage().factors


def cable_run(event):
    """The cable-aware run of a timeline that casts the bar, activates the cable, then `event`."""
    tl = k.Timeline()
    tl.activate(bars=[1], supports=[1, 3])
    tl.activate_cables([1])
    event(tl)
    return tied_frame().solve_phasage_cables(EC2, 28.0, tl)


CABLE_RUN = "cable phasage failed: phasage cable event rejected: "
CABLE_EVENTS = [
    ("a NaN temperature change", lambda tl: tl.cable_thermal([1], NAN, 1.2e-5),
     CABLE_RUN + "CableThermal input dt is not finite"),
    ("an infinite expansion coefficient", lambda tl: tl.cable_thermal([1], -20.0, INF),
     CABLE_RUN + "CableThermal input alpha is not finite"),
    ("a NaN ordered length", lambda tl: tl.tension_cables([(1, "l0", NAN)]),
     CABLE_RUN + "cable element 1: the ordered/resulting unstrained length NaN must be finite and > 0"),
    ("a NaN tension target", lambda tl: tl.tension_cables([(1, "h", NAN)]),
     "cable phasage failed: phasage coupled increment: cable element 1: non-finite cable input: target tension"),
]


@pytest.mark.parametrize("label, event, text", CABLE_EVENTS, ids=[c[0] for c in CABLE_EVENTS])
def test_cable_events_store_their_numbers_for_the_run_to_judge(label, event, text):
    assert refusal(lambda: cable_run(event)) == text


# --- refused by name where the answer would read as a real one --------------------------------
# Each row: what is refused, the call of one varied number, a valid value with the figure it gets,
# then the bad value and the whole refusal, which names the argument and the value.

MU = 1400.0 / 1860.0
RELAXATION = pytest.approx(math.exp(9.1 * MU) * 1.65 * 1e-5 * 1400.0, rel=1e-12)
BOTH_ENDS = dict(origin_transfer=True, extremity_transfer=True)
LAWS = [
    # A stress or strength not > 0 relaxes nothing: a NaN one would read so (0 for 11.85 MPa and the like).
    ("relaxation, a NaN sigma_pi", lambda v: k.relaxation_increment("2", v, 1860.0, 0.0, 1000.0), 1400.0, RELAXATION,
     NAN, "relaxation_increment: sigma_pi must be a number, got NaN"),
    ("relaxation, a NaN fpk", lambda v: k.relaxation_increment("2", 1400.0, v, 0.0, 1000.0), 1860.0, RELAXATION, NAN,
     "relaxation_increment: fpk must be a number, got NaN"),
    # ec <= 0 drops the creep term: 98.5 of the 178.5 would remain.
    ("deferred loss, a NaN ec", lambda v: k.deferred_loss(195000.0, v, 3e-4, 2.0, 8.0, 50.0, 0.8), 39000.0,
     pytest.approx(50.0 * 0.8 + 3e-4 * 195000.0 + 5.0 * 2.0 * 8.0, rel=1e-15), NAN,
     "deferred_loss: ec must be a number, got NaN"),
    # The law reads a NaN slope as no friction (ep·delta/l over the whole tendon).
    ("double-end set-back, a NaN p_slope", lambda v: k.anchorage_setback_double_end(195000.0, 0.006, v, 100.0, "or")[0],
     2.0, pytest.approx(4.0 * math.sqrt(585.0), rel=1e-15), NAN,
     "anchorage_setback_double_end: p_slope must be a number, got NaN"),
    # A NaN modulus or draw-in gives NaN losses beside the reach and overlap of a real set-back.
    *[(f"double-end set-back, a NaN {name}", call, good, pytest.approx(4.0 * math.sqrt(585.0), rel=1e-15), NAN,
       f"anchorage_setback_double_end: {name} must be a number, got NaN")
      for name, good, call in (
          ("ep", 195000.0, lambda v: k.anchorage_setback_double_end(v, 0.006, 2.0, 100.0, "or")[0]),
          ("delta", 0.006, lambda v: k.anchorage_setback_double_end(195000.0, v, 2.0, 100.0, "or")[0]))],
    ("bounded set-back, a NaN p_slope", lambda v: k.anchorage_setback_bounded(195000.0, 0.006, v, 20.0), 2.0,
     ("full_length", 20.0, 98.5), NAN, "anchorage_setback_bounded: p_slope must be a number, got NaN"),
    # fcm_t0 <= 0 amplifies nothing: a NaN one would read 1.0.
    ("nonlinear creep, a NaN fcm_t0", lambda v: k.Concrete.nonlinear_creep_factor(25.0, v), 40.0,
     pytest.approx(math.exp(1.5 * 0.175), rel=1e-15), NAN, "nonlinear_creep_factor: fcm_t0 must be a number, got NaN"),
    # A NaN distance fails every test of a law: a density of 0, a bilinear fraction of 1.
    ("bond density, a NaN s", lambda v: k.BondLaw.lineaire().shear_density(v, 0.8), 0.4, 1.25, NAN,
     "shear_density: s must be a number, got NaN"),
    ("bond density, a NaN l_bt", lambda v: k.BondLaw.parabol().shear_density(0.5, v), 1.0, 1.0, NAN,
     "shear_density: l_bt must be a number, got NaN"),
    ("bilinear fraction, a NaN s", lambda v: k.BondLaw.bilineaire(0.25, 0.5).developed_fraction(v, 0.75), 0.5, 0.75,
     NAN, "developed_fraction: s must be a number, got NaN"),
    # A linear bond of 1 m from both ends of a 0.6 m bar: 0.2 at x = 0.4 from the extremity, which a
    # NaN length or offset would read as absent (0.4 from the origin).
    ("bond fraction, a NaN length", lambda v: k.PretensionBond(k.BondLaw.lineaire(), 1.0, **BOTH_ENDS)
     .fraction_at(0.4, v), 0.6, pytest.approx(0.2, rel=1e-15), NAN, "fraction_at: length must be a number, got NaN"),
    ("bond fraction, a NaN extremity offset", lambda v: k.PretensionBond(k.BondLaw.lineaire(), 1.0, **BOTH_ENDS,
                                                                        extremity_offset=v).fraction_at(0.4, 0.6),
     0.0, pytest.approx(0.2, rel=1e-15), NAN, "fraction_at: extremity_offset must be a number, got NaN"),
    ("bond fraction, a NaN origin offset", lambda v: k.PretensionBond(k.BondLaw.lineaire(), 1.0, **BOTH_ENDS,
                                                                     origin_offset=v).fraction_at(0.4, 0.6),
     0.0, pytest.approx(0.2, rel=1e-15), NAN, "fraction_at: origin_offset must be a number, got NaN"),
    ("bond fraction, a NaN l_bt",
     lambda v: k.PretensionBond(k.BondLaw.lineaire(), v, **BOTH_ENDS).fraction_at(0.4, 0.6), 1.0,
     pytest.approx(0.2, rel=1e-15), NAN, "fraction_at: l_bt must be a number, got NaN"),
    ("bond density, a NaN x", lambda v: k.PretensionBond(k.BondLaw.lineaire(), 1.0, **BOTH_ENDS)
     .shear_density_at(v, 0.6), 0.4, -1.0, NAN, "shear_density_at: x must be a number, got NaN"),
    # The checks a staged run makes read the offset of each end on a transmission zone.
    ("bond checks, a NaN origin offset", lambda v: k.PretensionBond(k.BondLaw.lineaire(), 1.0, **BOTH_ENDS,
                                                                    origin_offset=v).validate(), 0.0, None, NAN,
     "pretension origin_offset = NaN is not a number (the origin's distance from its free end)"),
]


@pytest.mark.parametrize("label, call, good, figure, bad, text", LAWS, ids=[r[0] for r in LAWS])
def test_a_law_refuses_what_would_read_as_its_answer(label, call, good, figure, bad, text):
    assert call(good) == figure
    assert refusal(lambda: call(bad)) == text


def mcr(ei_weak, gj, ei_w, length):
    """The fork-supported member's closed form under uniform moment."""
    return math.pi / length * math.sqrt(ei_weak * gj) * math.sqrt(1.0 + math.pi ** 2 * ei_w / (length ** 2 * gj))


LTB = "LTB analysis failed: assembly error: unsupported: LTB: "
HANGER = "bad UELM layout: hanger tension/weight out of range "
NAMED = [
    # Finite steps never reach an infinite end: the seed d0 was blamed, quoting its valid value.
    ("aging dates, an infinite end", lambda v: k.aging_dates(0.0, v, 1.0), 5.0, [1.0, 2.0, 3.0, 4.0, 5.0], INF,
     "aging dates: t_end must be a finite date (days), got inf"),
    ("aging dates, a NaN start", lambda v: k.aging_dates(v, 5.0, 1.0), 0.0, [1.0, 2.0, 3.0, 4.0, 5.0], NAN,
     "aging dates: t_start must be a finite date (days), got NaN"),
    # The member was said not to buckle.
    ("LTB, a NaN beta_x", lambda v: k.ltb_critical_uniform_moment(1e6, 1e5, 1e4, v, 6.0).mcr, 0.0,
     pytest.approx(mcr(1e6, 1e5, 1e4, 6.0), rel=1e-3), NAN, LTB + "beta_x must be finite, got NaN"),
    ("LTB, an infinite beta_x", lambda v: k.ltb_critical_uniform_moment(1e6, 1e5, 1e4, v, 6.0).mcr, 0.0,
     pytest.approx(mcr(1e6, 1e5, 1e4, 6.0), rel=1e-3), -INF, LTB + "beta_x must be finite, got -inf"),
    ("LTB, an infinite rigidity", lambda v: k.ltb_critical_uniform_moment(1e6, v, 1e4, 0.0, 6.0).mcr, 1e5,
     pytest.approx(mcr(1e6, 1e5, 1e4, 6.0), rel=1e-3), INF, LTB + "gj must be finite, got inf"),
    # The layout texts named the quantity only; the span is 100 m, a load P at mid-span under a sag S.
    ("UELM, a NaN hanger abscissa", lambda v: stage1(hanger_x=[v])[0], 50.0, pytest.approx(1e5 * 100.0 / 40.0),
     NAN, "UELM stage 1 failed: bad UELM layout: hanger abscissa outside the open span (hanger_x[0] = NaN)"),
    ("hanger, a NaN bottom tension", lambda v: k.hanger_l0(10.0, v, 0.0, 1e8), 0.0, 10.0, NAN,
     HANGER + "(t_bot = NaN)"),
    ("hanger, an infinite weight", lambda v: k.hanger_l0(10.0, 0.0, v, 1e8), 0.0, 10.0, INF, HANGER + "(w = inf)"),
]


@pytest.mark.parametrize("label, call, good, figure, bad, text", NAMED, ids=[r[0] for r in NAMED])
def test_a_refusal_names_the_argument_it_refuses(label, call, good, figure, bad, text):
    assert call(good) == figure
    assert refusal(lambda: call(bad)) == text
