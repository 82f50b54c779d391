"""What the model, static-solve, results, report, export and traffic calls do with a number that
is NaN, infinite, zero or negative: the builders store it and the solve refuses it with the
validation's text in the validation's order, a lookup hands NaN back as NaN, an edge value keeps
the meaning the call gives it, and only a NaN that would come back as an ordinary-looking answer
is refused by name."""

import math

import pytest

import kestrane
from test_faulty_model_numbers import plane_beam
from test_influence_surface import grillage, node_grid
from traffic_beam import beam, midspan_moment

NAN, INF = math.nan, math.inf
CLASS_3 = (
    "traffic load system 'EN 1991-2 LM1 class 3' has no bundled primary data; supply it explicitly per the legacy "
    "reference lists class-3 alpha factors only as 'per the legacy .par file' (not in the held primary source); "
    "supply alpha_Q/alpha_q/beta explicitly via EurocodeAlpha, or from Python via lm1_lane_loads_from_alphas (no "
    "numbers from memory)")


def with_(m, *changes):
    for change in changes:
        change(m)
    return m


# Builders store what they are given; the solve names the first fault in the validation's order:
# materials (E, nu, g_dyn, rho, alpha_temp), sections, warping, bars, supports, then load cases.
SOLVE_REFUSALS = [
    (lambda m: m.add_material(NAN), "material 2: E must be finite and > 0 (got NaN)"),
    (lambda m: m.add_material(NAN, nu=0.7), "material 2: E must be finite and > 0 (got NaN)"),
    (lambda m: m.add_material(2e11, nu=NAN), "material 2: nu must be in (-1, 0.5) (got NaN)"),
    (lambda m: m.add_material(2e11, g_dyn=-INF), "material 2: g_dyn must be finite and > 0 (got -inf)"),
    (lambda m: m.add_material(2e11, rho=NAN), "material 2: rho must be finite and >= 0 (got NaN)"),
    (lambda m: m.add_material(2e11, alpha_temp=INF), "material 2: alpha_temp must be finite (got inf)"),
    (lambda m: (m.add_section(sx=NAN, iz=1e-4), m.add_material(NAN)),
     "material 2: E must be finite and > 0 (got NaN)"),
    (lambda m: m.add_section(sx=NAN, iz=1e-4), "section 2: sx must be finite (got NaN)"),
    (lambda m: m.add_section(sx=0.01, iz=NAN), "section 2: iz must be finite (got NaN)"),
    (lambda m: m.add_section(sx=0.01, iz=1e-4, iy=NAN), "section 2: iy must be finite (got NaN)"),
    (lambda m: m.add_section(sx=0.01, iz=1e-4, sy=NAN), "section 2: sy must be finite and > 0 (got NaN)"),
    (lambda m: m.add_section(sx=0.01, iz=1e-4, vy=INF), "section 2: vy must be finite (got inf)"),
    (lambda m: m.add_warping_section(1, NAN), "section 1: warping constant iw must be finite and > 0 (got NaN)"),
    (lambda m: m.add_warping_section(1, 1e-6, beta_x=NAN), "section 1: warping beta_x must be finite (got NaN)"),
    # Numbers no validation rule speaks of are named once every rule has passed.
    (lambda m: m.add_bar(1, 3, 1, 1, beta=NAN), "bar 5 beta is not finite (got NaN)"),
    (lambda m: m.unilateral_support(3, "dy", sign=NAN), "support at node 3 unilateral sign dy is not finite (got NaN)"),
    (lambda m: m.bar_soil(1, kfy=INF), "bar 1 soil kfy is not finite (got inf)"),
    (lambda m: m.elastic_full_support(3, [NAN] + [0.0] * 20),
     "support at node 3 coupled stiffness term 0 is not finite (got NaN)"),
    (lambda m: (m.elastic_support(3, ky=NAN), m.add_material(-1.0)), "material 2: E must be finite and > 0 (got -1)"),
    (lambda m: m.bar_soil_zones(1, [(0.0, 1e6, 0.0, 0.0, NAN)]),
     "unsupported feature: bar 1 soil_zones must be strictly ascending within (0, L]; zone 0 ends at NaN (after 0)"),
]


@pytest.mark.parametrize("change, text", SOLVE_REFUSALS)
def test_a_builder_stores_the_number_and_the_solve_names_it(change, text):
    m = plane_beam()
    change(m)
    m.load_case("dead").nodal_force(3, fy=-1000.0)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value).endswith(text), str(e.value)


def test_a_missing_bar_of_a_later_case_comes_before_an_infinite_load():
    m = plane_beam()
    m.load_case("first").nodal_force(3, fy=INF)
    m.load_case("second").bar_uniform(99, wy=-1.0)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value).endswith("load case 2 references missing bar 99")


def test_a_support_yield_cap_reads_its_dof_word_first_and_the_solve_its_force():
    with pytest.raises(ValueError) as e:
        kestrane.SupportYieldCap(1, "uz", NAN)
    assert str(e.value) == "unknown DOF 'uz'"
    cap = kestrane.SupportYieldCap(1, "dy", NAN)
    assert math.isnan(cap.f_y)
    m = plane_beam()
    m.load_case("dead").nodal_force(3, fy=-1000.0)
    with pytest.raises(ValueError) as e:
        m.solve_uplift_plastic([cap])
    assert str(e.value).endswith("support yield cap 0 (node 1, dof 1): f_y = NaN must be finite and > 0")


def test_a_nan_spring_restrains_and_is_named():
    # The only support is a spring of NaN stiffness: it counts as restraining the structure, so the
    # solve names the number rather than a rigid-body mode.
    m = kestrane.Model("plane")
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(4.0, 0.0, 0.0)
    m.add_section(sx=0.01, iz=1e-4)
    m.add_material(2e11)
    m.add_bar(1, 2, 1, 1)
    m.elastic_support(1, kx=NAN)
    m.load_case("dead").nodal_force(2, fy=-1.0)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == "analysis failed: model error: support at node 1 stiffness kdx is not finite (got NaN)"


@pytest.mark.parametrize("p_lim, shown", [(NAN, "NaN"), (-1.0, "-1"), (INF, "inf")])
def test_a_bed_cap_is_stored_and_its_solve_names_it(p_lim, shown):
    m = plane_beam()
    m.load_case("dead").nodal_force(3, fy=-1000.0)
    m.bar_soil(1, kfy=1e6)
    m.bar_soil_plastic(1, "fy", p_lim=p_lim)
    with pytest.raises(ValueError) as e:
        m.solve_plastic_soil_bars()
    assert str(e.value).endswith(f"unsupported feature: bar soil cap 0 (bar 1): p_lim = {shown} must be finite and > 0")


# Traffic: a NaN weight or line load that the lane partition would pass over (dropping its lane), a
# load block of no length that would carry nothing, a NaN bound or a clearance that moves the zone
# a line load covers, and a negative lane width or factor that turns a lane's load upward, are each
# refused by name once the call's own checks have passed. On the 10 m midspan-moment line (a
# triangle of peak 2.5 m, area 12.5 m²) LM1 class 1 on three 3 m lanes is 3,202.5 kN·m in closed
# form (1,657.5 + 992.5 + 552.5); a NaN weight on lane 2 read it as 2,650.
def cw9():
    return beam().add_carriageway([10, 11], 9.0)


def c1_kn():
    axles, blocks, _ = kestrane.special_vehicle_pattern("C1")
    return [(o, w * 9.81) for o, w in axles], [(s, ln, t * 9.81) for s, ln, t in blocks]


LM1_AXLES = [(0.0, 300.0), (1.2, 300.0)]
THREE_LANES = [(27.0, LM1_AXLES), (9.0, [(0.0, 200.0), (1.2, 200.0)]), (9.0, [(0.0, 100.0), (1.2, 100.0)])]
WEIGHT_COUNT = "transverse weight vector has 2 entries but the carriageway has 3 lane(s)"


# Lookups hand NaN back for NaN; edge values keep their meaning.
PATH = [(k, 3.0 * (k - 1)) for k in range(1, 6)]


def solved_beam():
    m = plane_beam()
    m.load_case("dead").nodal_force(3, fy=-1000.0)
    return m.solve()


def scattered():
    m = grillage()
    return m.scattered_influence_surface("displacement", [n for row in node_grid() for n in row], node=8, comp=2)


VALUES = [
    (lambda: midspan_moment().il_at(NAN), NAN),
    (lambda: midspan_moment().il_at(INF), 0.0),
    (lambda: midspan_moment().point_load_extreme(NAN), (NAN, NAN)),
    (lambda: grillage().influence_surface("displacement", node_grid(), node=8, comp=2).at(NAN, 1.0), NAN),
    (lambda: scattered().at_idw(NAN, 1.0, 2.0), NAN),
    (lambda: scattered().at(INF, 1.0), 0.0),
    (lambda: kestrane.al_magnitude(NAN), NAN),
    (lambda: kestrane.al_magnitude(INF), 0.23),
    (lambda: kestrane.al_magnitude(0.0), 3.23),
    (lambda: kestrane.al_magnitude(24.0), 1.23),
    (lambda: kestrane.combine_lanes([NAN, 1.0], [1.0, 1.0]), NAN),
    (lambda: kestrane.coef_majoration_dynamique(0.0, 1.0, -5.0), 1.4),
    (lambda: kestrane.coef_majoration_dynamique(0.0, 0.0, 0.0), 1.4),
    (lambda: kestrane.coef_majoration_dynamique(NAN, 1.0, 1.0), NAN),
    (lambda: kestrane.system_a_intensity(1, 2, 0.0, -1.0), 0.0),
    (lambda: kestrane.system_a_intensity(1, 2, 0.0, 0.0), 0.0),
    (lambda: kestrane.courbon_coefficient([2.0, 2.0], NAN, 0), 0.5),
    (lambda: kestrane.courbon_coefficient([2.0, 2.0], INF, 1), 0.5),
    (lambda: kestrane.SectionAbscissa.rel([-INF, INF, 0.5]).resolve(10.0), [(0.0, 0.0), (5.0, 0.5), (10.0, 1.0)]),
    (lambda: kestrane.SectionAbscissa.abs([12.0, 2.0]).resolve(-1.0), [(-0.0, 0.0), (-0.0, 0.0)]),
    (lambda: repr(kestrane.SectionAbscissa.rel([NAN, -INF])), "SectionAbscissa.rel([NaN, -inf])"),
    (lambda: kestrane.bc_convoy(-INF), kestrane.bc_convoy()),
    # The meanings that stay: a mode that does not read the weights, infinite bounds and clearances
    # (the limits), a chargeable width <= 0 (no width factor), a NaN width (a NaN load).
    (lambda: midspan_moment().lm1_worst_placement(cw9(), 1).extremes(), (3202.5, 0.0)),
    (lambda: midspan_moment().worst_placement_per_lane(cw9(), THREE_LANES).extremes(), (3202.5, 0.0)),
    (lambda: midspan_moment().worst_placement(cw9(), 9.0, LM1_AXLES, weights=[1.0, NAN, 1.0],
                                              lane_mode="longitudinal").extremes(), (112.5 + 1320.0, 0.0)),
    (lambda: midspan_moment().udl_extreme(40.0), (500.0, 0.0)),
    (lambda: midspan_moment().udl_outside(40.0, 2.5, 6.0), (40.0 * (1.5625 + 4.0), 0.0)),
    (lambda: midspan_moment().udl_outside(40.0, INF, INF), (500.0, 0.0)),
    (lambda: midspan_moment().udl_outside(40.0, -INF, 6.0), (160.0, 0.0)),
    (lambda: midspan_moment().udl_outside(40.0, -INF, INF), (0.0, 0.0)),
    # The axle at midspan and 10 kN/m on the whole zone beside its point footprint: 250 + 125; a NaN
    # clearance read 500, counting the zone twice. An infinite one leaves the axle alone.
    (lambda: midspan_moment().lm3_vehicle_lane_extreme([(0.0, 100.0)], [], 0.0, 10.0), (375.0, 0.0)),
    (lambda: midspan_moment().lm3_vehicle_lane_extreme([(0.0, 100.0)], [], INF, 10.0), (250.0, 0.0)),
    (lambda: midspan_moment().lm3_with_lm1([(0.0, 100.0)], INF, 10.0), (250.0, 0.0)),
    (lambda: cw9().lm3(midspan_moment(), "C1", clearance=INF).vehicle_term,
     midspan_moment().lm3_vehicle_lane_extreme(*c1_kn(), 0.0, 0.0)),
    (lambda: kestrane.lm1_lane_loads(4, [3.0, 3.0], -INF), kestrane.lm1_lane_loads(4, [3.0, 3.0], 0.0)),
    (lambda: kestrane.lm1_lane_loads(1, [NAN], 3.0), [(NAN, LM1_AXLES)]),
]


def same(a, b):
    if isinstance(a, (tuple, list)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and math.isnan(a):
        return isinstance(b, float) and math.isnan(b)
    return a == pytest.approx(b, rel=1e-12)


@pytest.mark.parametrize("call, expected", VALUES)
def test_a_number_keeps_its_meaning(call, expected):
    got = call()
    assert same(got, expected), got


def test_a_nan_abscissa_resolves_without_failure():
    sections = kestrane.SectionAbscissa.rel([0.5, NAN, 0.25]).resolve(8.0)
    assert len(sections) == 3
    assert sorted(xi for _, xi in sections if not math.isnan(xi)) == [0.25, 0.5]


def test_a_stretch_of_infinite_length_adds_nothing():
    # Its total spread over no finite stretch: the limit of a block growing without bound.
    line = midspan_moment()
    axles = [(0.0, 100.0)]
    assert line.pattern_effect_at(axles, [(0.0, INF, 50.0)], 5.0) == line.pattern_effect_at(axles, [], 5.0)


# Refused where the call says: a second support frame at once, and a NaN (or a number no rule gives a
# meaning) that would come back as an ordinary answer, after the call's own checks.
REFUSALS = [
    (lambda: kestrane.system_a_intensity(1, 1, 10.0, NAN), "system_a_intensity: lane_width must be a number, got NaN"),
    (lambda: kestrane.system_a_intensity(2, 3, 10.0, NAN),
     "Fascicule 61 Titre II Art. 4.21 a1 has no cell for class Deuxieme with 3 loaded lane(s) (empty cell - "
     "excluded by the class definition)"),
    (lambda: kestrane.system_a_intensity(1, 1, -1.0, NAN),
     "length law evaluated at loaded length L = -1 m: L must be finite and >= 0 (it is a sum of influence-line "
     "zone lengths, Fascicule 61 Titre II Art. 4.3)"),
    (lambda: scattered().at(NAN, 1.0), "at: x must be a number, got NaN"),
    (lambda: scattered().at_within_deck(4.0, 1.0, NAN), "at_within_deck: max_edge must be a number, got NaN"),
    (lambda: with_(plane_beam(), lambda m: m.support(3, "dy", rot_alpha=0.3),
                   lambda m: m.support(3, "dx", rot_alpha=NAN)),
     "node 3: conflicting support rot_alpha (0.3 vs NaN); a node has a single support frame"),
    (lambda: kestrane.courbon_coefficient([NAN, 0.0], 1.0, 5),
     "courbon_coefficient: beam_x[0] must be a finite number, got NaN"),
    (lambda: midspan_moment().lm1_worst_placement(cw9(), 1, weights=[1.0, NAN, 1.0]),
     "lm1_worst_placement: weights[1] must be a number, got NaN"),
    (lambda: midspan_moment().worst_placement(cw9(), 9.0, LM1_AXLES, weights=[NAN, 1.0, 1.0]),
     "worst_placement: weights[0] must be a number, got NaN"),
    (lambda: midspan_moment().worst_placement(cw9(), NAN, LM1_AXLES), "worst_placement: udl must be a number, got NaN"),
    (lambda: midspan_moment().worst_placement(cw9(), 9.0, segments=[(0.0, 2.0, 50.0), (0.0, NAN, 50.0)]),
     "worst_placement: segments[1] length must be a number > 0, got NaN"),
    (lambda: midspan_moment().worst_placement_per_lane(cw9(), [THREE_LANES[0], (NAN, []), THREE_LANES[2]]),
     "worst_placement_per_lane: lane_loads[1] udl must be a number, got NaN"),
    (lambda: midspan_moment().worst_placement_per_lane(cw9(), THREE_LANES, weights=[1.0, 1.0, NAN]),
     "worst_placement_per_lane: weights[2] must be a number, got NaN"),
    (lambda: midspan_moment().lm4_worst_placement(cw9(), [1.0, NAN, 1.0]),
     "lm4_worst_placement: weights[1] must be a number, got NaN"),
    (lambda: midspan_moment().lm1_en_worst_placement(10.5, 1, [1.0, NAN, 1.0]),
     "lm1_en_worst_placement: weights[1] must be a number, got NaN"),
    (lambda: cw9().lm3(midspan_moment(), "C1", weights=[1.0, NAN, 1.0]), "lm3: weights[1] must be a number, got NaN"),
    (lambda: cw9().lm3(midspan_moment(), "C1", clearance=NAN), "lm3: clearance must be a number >= 0, got NaN"),
    (lambda: cw9().lm3(midspan_moment(), "C1", clearance=-2.0), "lm3: clearance must be a number >= 0, got -2"),
    (lambda: cw9().lm3_custom(midspan_moment(), [(0.0, 10.0)], [(2.0, NAN, 5.0)]),
     "lm3_custom: blocks[0] length must be a number > 0, got NaN"),
    (lambda: cw9().lm3_custom(midspan_moment(), [], [(2.0, 0.0, 5.0)]),
     "lm3_custom: blocks[0] length must be a number > 0, got 0"),
    (lambda: midspan_moment().lm3_vehicle_lane_extreme([(0.0, 100.0)], [], NAN, 10.0),
     "lm3_vehicle_lane_extreme: clearance must be a number >= 0, got NaN"),
    (lambda: midspan_moment().lm3_vehicle_lane_extreme([(0.0, 100.0)], [(0.0, -5.0, 100.0)], 0.0, 10.0),
     "lm3_vehicle_lane_extreme: segments_kn[0] length must be a number > 0, got -5"),
    (lambda: midspan_moment().lm3_with_lm1([(0.0, 100.0)], -INF, 10.0),
     "lm3_with_lm1: clearance must be a number >= 0, got -inf"),
    (lambda: midspan_moment().pattern_extreme([], [(0.0, 0.0, 100.0)]),
     "pattern_extreme: segments[0] length must be a number > 0, got 0"),
    (lambda: midspan_moment().pattern_effect_at([(0.0, 100.0)], [(0.0, NAN, 50.0)], 5.0),
     "pattern_effect_at: segments[0] length must be a number > 0, got NaN"),
    # A NaN bound gave 660 and 562.5, above the 500 of the whole favourable zone.
    (lambda: midspan_moment().udl_outside(40.0, NAN, 6.0), "udl_outside: lo must be a number, got NaN"),
    (lambda: midspan_moment().udl_outside(40.0, 2.5, NAN), "udl_outside: hi must be a number, got NaN"),
    # Below 0 the law turned into an upward load, infinite at its pole.
    (lambda: kestrane.al_magnitude(-12.0), "al_magnitude: loaded_length must be a number >= 0, got -12"),
    (lambda: kestrane.al_magnitude(-INF), "al_magnitude: loaded_length must be a number >= 0, got -inf"),
    # A negative span or dead weight took the factor below 1 (0.9346) or its live term past 0.6 (1.0418).
    (lambda: kestrane.coef_majoration_dynamique(-30.0, 1000.0, 100.0),
     "coef_majoration_dynamique: span_l must be a number >= 0, got -30"),
    (lambda: kestrane.coef_majoration_dynamique(30.0, -1000.0, 100.0),
     "coef_majoration_dynamique: dead_g must be a number >= 0, got -1000"),
    # A negative axle or crowd load turned the sign of the load (lm1 refuses a negative qk alike).
    (lambda: midspan_moment().lm2(400.0, -1.0), "lm2: beta_q must be a number >= 0, got -1"),
    (lambda: midspan_moment().lm2(-400.0, 1.0), "lm2: qak must be a number >= 0, got -400"),
    (lambda: midspan_moment().lm4(-5.0), "lm4: qfk must be a number >= 0, got -5"),
    (lambda: kestrane.lm1_lane_loads(1, [3.0, -3.0], 6.0),
     "lm1_lane_loads: lane_widths[1] must be a number >= 0, got -3"),
    (lambda: kestrane.lm1_lane_loads(4, [3.0, 3.0], NAN), "lm1_lane_loads: chargeable_width must be a number, got NaN"),
    (lambda: kestrane.lm1_lane_loads_from_alphas((1.0, 1.0, 1.0, 1.2, 1.2, 0.8), [-3.0], 1.0),
     "lm1_lane_loads_from_alphas: lane_widths[0] must be a number >= 0, got -3"),
    (lambda: kestrane.lm1_lane_loads_from_alphas((1.0, 1.0, -1.0, 1.2, 1.2, 0.8), [3.0], 1.0),
     "lm1_lane_loads_from_alphas: alphas[2] must be a number >= 0, got -1"),
    (lambda: kestrane.lm1_lane_loads_from_alphas((1.0, 1.0, 1.0, 1.2, 1.2, 0.8), [3.0], -1.0),
     "lm1_lane_loads_from_alphas: udl_density_correction must be a number >= 0, got -1"),
    # The call's own checks come first.
    (lambda: midspan_moment().lm1_en_worst_placement(10.5, 1, [NAN, 1.0]), WEIGHT_COUNT),
    (lambda: midspan_moment().lm1_en_worst_placement(10.5, 3, [1.0, NAN, 1.0]), CLASS_3),
    (lambda: midspan_moment().worst_placement(cw9(), NAN, weights=[1.0, 1.0]), WEIGHT_COUNT),
    (lambda: midspan_moment().worst_placement(cw9(), 1.0, weights=[NAN, 1.0, 1.0], lane_mode="damier"),
     "lane mode 'ConvoyDamier' needs a genuine 2-D transverse load path (chargement en damier, GRILL/SPATIALE "
     "torsion study (legacy reference)) that the v1 longitudinal-IL + supplied-transverse-weight substrate cannot "
     "place; drive a 2-D InfluenceSurface directly (diagnostics, not silence)"),
    (lambda: cw9().lm3(midspan_moment(), "C1", [5], clearance=NAN),
     "lane count 6 contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of 9 m yields 3 lane(s) (n = "
     "floor(width/3), with 5..6 m -> 2); the count is derived, not chosen"),
    (lambda: cw9().lm3_custom(midspan_moment(), [], [(0.0, NAN, 5.0)], weights=[NAN]),
     "transverse weight vector has 1 entries but the carriageway has 3 lane(s)"),
    (lambda: kestrane.lm1_lane_loads(3, [-3.0], NAN), CLASS_3),
    # An infinite area or inertia would drop its stress term as a zero one does; a NaN one shows.
    (lambda: solved_beam().contrg_table([("top", 0.0, 0.1)], {b: (0.01, INF, 1e-4) for b in range(1, 5)}),
     "contrg_table: props_by_bar[1] iy must be finite, got inf"),
    # A convoy's load put nowhere, once the force history's own checks pass.
    (lambda: plane_beam().moving_convoy_force(PATH, [(0.0, 1.0), (NAN, 1.0)], [], 1.0, 1, 0.0, 0.1, 2),
     "moving_convoy_force: axles[1] offset must be a number, got NaN"),
    (lambda: plane_beam().moving_convoy_force(PATH, [], [(0.0, -INF, 1.0)], 1.0, 1, 0.0, 0.1, 2),
     "moving_convoy_force: segments[0] length must be a number > 0, got -inf"),
    (lambda: plane_beam().moving_convoy_force([(1, 1.0), (2, 0.0)], [(NAN, 1.0)], [], 1.0, 1, 0.0, 0.1, 2),
     "moving convoy force failed: assembly error: unsupported: moving_convoy_force_history: path stations must be "
     "strictly ascending in s"),
]


@pytest.mark.parametrize("call, text", REFUSALS)
def test_a_number_read_as_an_ordinary_answer_is_refused(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_the_no_clearance_value_bounds_every_clearance():
    # On a line positive everywhere the exclusion zone only takes load away: the LM3 placement with no
    # clearance is the largest, and an infinite one keeps the vehicle and the other lanes alone.
    il = midspan_moment()
    values = [cw9().lm3(il, "C1", clearance=c).max for c in (0.0, 1.0, 5.0, 50.0, INF)]
    assert values == sorted(values, reverse=True) and values[0] > values[-1]


@pytest.mark.parametrize("udl", [-1e300, -INF])
def test_an_infinitely_unfavourable_line_load_leaves_the_other_zones_unloaded(udl):
    # The midspan moment line has no negative zone: every finite load, however negative, puts
    # nothing there (a lane entry of 0.0), and -inf is their limit, not the NaN of inf·0.
    line = midspan_moment()
    placed = line.worst_placement(cw9(), udl, LM1_AXLES)
    assert [lo for _, lo in placed.per_lane] == [0.0, 0.0, 0.0]
    assert placed.extremes()[0] == 0.0
    per_lane = line.worst_placement_per_lane(cw9(), [THREE_LANES[0], (udl, []), THREE_LANES[2]])
    assert per_lane.per_lane[1] == (udl * 12.500000000000872, 0.0)
    # Moved abreast, the lanes' loads add into one: its zero is the minimum.
    assert line.worst_placement(cw9(), udl, LM1_AXLES, lane_mode="front").extremes()[1] == 0.0


def test_a_negative_weight_puts_its_lane_on_the_other_extreme():
    # A weight keeps its sign: -1 carries its lane's load against the line's unit load, so the lane
    # enters the minimum; -1 on every lane (the converted scripts' "_down") swaps the extremes.
    line = midspan_moment()
    lane = line.worst_placement(cw9(), 9.0, LM1_AXLES).per_lane[0][0]
    mixed = line.worst_placement(cw9(), 9.0, LM1_AXLES, weights=[-1.0, 0.8, 0.6]).extremes()
    assert mixed == (pytest.approx(1.4 * lane, rel=1e-15), -lane)
    up = line.worst_placement(cw9(), 9.0, LM1_AXLES, weights=[1.0, 1.0, 1.0]).extremes()
    down = line.worst_placement(cw9(), 9.0, LM1_AXLES, weights=[-1.0, -1.0, -1.0]).extremes()
    assert down == (-up[1], -up[0])
    # A Courbon coefficient below 0 takes its lane's effect away.
    assert kestrane.combine_lanes([1.0, 2.0], [-1.0, 0.8]) == pytest.approx(0.6, rel=1e-15)
