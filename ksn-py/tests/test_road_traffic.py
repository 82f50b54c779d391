"""Road traffic from Python: Carriageway, the EN LM1 classes and functions, the worst-placement
methods with lane modes and degressivity, and the transverse distribution functions."""

import math

import pytest

import kestrane
from traffic_beam import beam, midspan_moment

EMPTY_CELL_A1_3 = (
    "transverse-degressivity scheme 'Fascicule61 System A (a1)' has no held coefficient for 3 loaded file(s) "
    "(Fascicule 61 Titre II art. 4.21 a1 table): the table cell is empty (excluded by the class definition) - no "
    "number from memory")
CLASS_3 = (
    "traffic load system 'EN 1991-2 LM1 class 3' has no bundled primary data; supply it explicitly per the legacy "
    "reference lists class-3 alpha factors only as 'per the legacy .par file' (not in the held primary source); "
    "supply alpha_Q/alpha_q/beta explicitly via EurocodeAlpha, or from Python via lm1_lane_loads_from_alphas (no "
    "numbers from memory)")
CLASS_7 = ("EN 1991-2 traffic class must be 1, 2, 3 (EN/Setra) or 4, 5, 6 (tonnage class 19t/12t/3.5t) (got 7); "
           "the class is required - no default")
WEIGHT_COUNT = "transverse weight vector has 2 entries but the carriageway has 3 lane(s)"
RESOLVER = "supplied weights length 2 does not match the lane count 3"
EN_CLASS = ("degressivity 'en_class' needs an EN traffic class; use lm1_worst_placement(...) (its `class` argument "
            "supplies it) or the module function kestrane.degressivity_weights(scheme, lanes, eurocode_class=...)")
LANE_MODE = ("unknown lane mode 'distributedcumul'; expected one of convoy_longitudinal / convoy_file_cumul / "
             "convoy_file_numbering / convoy_front_abreast / convoy_damier / distributed_longitudinal / "
             "distributed_voie_cumul / distributed_damier")


def mag(pair):
    return max(abs(pair[0]), abs(pair[1]))


@pytest.fixture(scope="module")
def il():
    return midspan_moment()


@pytest.fixture(scope="module")
def cw9():
    return beam().add_carriageway([10, 11], 9.0)


def test_carriageway_lanes_and_lm1_loads(cw9):
    assert (cw9.lane_count, cw9.lane_widths, cw9.lane_centres) == (3, [3.0] * 3, [-3.0, 0.0, 3.0])
    assert cw9.carried_bars == [10, 11] and cw9.chargeable_width == 9.0
    assert cw9.check_lane_count(3) is None
    narrow = beam().add_carriageway([], 5.5, 2)
    assert narrow.lane_centres == [-1.375, 1.375]
    assert beam().add_carriageway([], 2.0).lm1_lane_loads(1) == []
    assert cw9.lm_alphas(2) == (0.9, 0.8, 0.7, 1.0, 1.0, 0.8)
    assert cw9.lm1_lane_loads(1) == [(27.0, [(0.0, 300.0), (1.2, 300.0)]), (9.0, [(0.0, 200.0), (1.2, 200.0)]),
                                     (9.0, [(0.0, 100.0), (1.2, 100.0)])]
    assert type(cw9) is kestrane.Carriageway


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda cw: beam().add_carriageway([1], -1.0, 4), "bridge class must be 1, 2 or 3 (got 4)"),
        (lambda cw: beam().add_carriageway([1], 0.0),
         "carriageway chargeable width = 0 m must be finite and > 0 (Fascicule 61 Titre II Art. 2.1)"),
        (lambda cw: cw.lm_alphas(7), CLASS_7),
        (lambda cw: cw.lm_alphas(3), CLASS_3),
        (lambda cw: cw.lm1_lane_loads(3), CLASS_3),
        (lambda cw: cw.check_lane_count(2),
         "lane count 2 contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of 9 m yields 3 lane(s) "
         "(n = floor(width/3), with 5..6 m -> 2); the count is derived, not chosen"),
        (lambda cw: kestrane.en_notional_lanes(2.5),
         "EN 1991-2 carriageway roulable width = 2.5 m is below the smallest notional lane (3 m): outside the EC1-2 "
         "Table 4.1 / Setra Tableau 1-1 domain (a road carriageway is >= 3 m)"),
        (lambda cw: kestrane.en_lm1_loads(2.5, 3), "EN 1991-2 carriageway roulable width = 2.5 m is below the "
         "smallest notional lane (3 m): outside the EC1-2 Table 4.1 / Setra Tableau 1-1 domain (a road carriageway "
         "is >= 3 m)"),
        (lambda cw: kestrane.en_lm1_loads(10.5, 3), CLASS_3),
        (lambda cw: midspan_moment().lm2_class(3), CLASS_3),
        (lambda cw: midspan_moment().lm1_en_worst_placement(10.5, 1, [1.0, 1.0]), WEIGHT_COUNT),
        (lambda cw: midspan_moment().lm1_worst_placement(cw, 3), CLASS_3),
        (lambda cw: midspan_moment().lm1_worst_placement(cw, 7), CLASS_7),
        (lambda cw: midspan_moment().worst_placement(cw, 1.0, degressivity="en_class"), EN_CLASS),
        (lambda cw: midspan_moment().worst_placement(cw, 1.0, weights=[1.0, 1.0], degressivity="none"), RESOLVER),
        (lambda cw: midspan_moment().worst_placement(cw, 1.0, weights=[1.0, 1.0]), WEIGHT_COUNT),
        (lambda cw: midspan_moment().lm1_worst_placement(cw, 1, weights=[1.0, 1.0], degressivity="en_class"),
         RESOLVER),
        (lambda cw: midspan_moment().worst_placement(cw, 1.0, lane_mode="distributed_cumul"), LANE_MODE),
        (lambda cw: midspan_moment().worst_placement(beam().add_carriageway([], 9.0, 2), 1.0,
                                                     lane_mode="longitudinal", degressivity="fasc61_a"),
         EMPTY_CELL_A1_3),
        (lambda cw: midspan_moment().worst_placement(cw, 1.0, lane_mode="convoy_damier"),
         "lane mode 'ConvoyDamier' needs a genuine 2-D transverse load path (chargement en damier, GRILL/SPATIALE "
         "torsion study (legacy reference)) that the v1 longitudinal-IL + supplied-transverse-weight substrate "
         "cannot place; drive a 2-D InfluenceSurface directly (diagnostics, not silence)"),
        (lambda cw: midspan_moment().worst_placement_per_lane(cw, [(1.0, []), (1.0, [])]), WEIGHT_COUNT),
        # A NaN weight would drop its lane (LM1 class 1 on the three 3 m lanes: 2,650 for 3,202.5 kN·m):
        # it is named after the resolver's and the engine's checks, in every mode that reads weights.
        (lambda cw: midspan_moment().worst_placement(cw, 1.0, weights=[math.nan, 1.0], degressivity="none"),
         RESOLVER),
        (lambda cw: midspan_moment().lm1_worst_placement(cw, 1, weights=[1.0, math.nan, 1.0], degressivity="fasc61_a"),
         "lm1_worst_placement: weights[1] must be a number, got NaN"),
        (lambda cw: midspan_moment().worst_placement(cw, 1.0, weights=[1.0, 1.0, math.nan], lane_mode="numbering"),
         "worst_placement: weights[2] must be a number, got NaN"),
        (lambda cw: midspan_moment().worst_placement(cw, 1.0, [(0.0, 100.0)], weights=[math.nan, 1.0, 1.0],
                                                     lane_mode="front_abreast"),
         "worst_placement: weights[0] must be a number, got NaN"),
        (lambda cw: kestrane.degressivity_weights("fasc61_a", 3, 2), EMPTY_CELL_A1_3),
        (lambda cw: kestrane.degressivity_weights("en_class", 3, 1, 3), CLASS_3),
        (lambda cw: kestrane.degressivity_weights("none", 3, eurocode_class=9),
         CLASS_7.replace("(got 7)", "(got 9)")),
        (lambda cw: kestrane.degressivity_weights("none", 3, bridge_class=4), "bridge class must be 1, 2 or 3 (got 4)"),
        (lambda cw: kestrane.degressivity_weights("fasc61_c", 3),
         "unknown degressivity scheme 'fasc61c'; expected one of none / equal / fasc61_a / fasc61_b / en_class"),
    ],
)
def test_refusals(cw9, call, text):
    with pytest.raises(ValueError) as e:
        call(cw9)
    assert str(e.value) == text


def test_en_notional_lanes_loads_and_lm2():
    assert kestrane.en_notional_lanes(10.5) == (3, 3.0, 1.5)
    assert kestrane.en_notional_lanes(5.4) == (2, 2.7, 0.0)
    loads = kestrane.en_lm1_loads(10.5, 1)
    assert type(loads) is kestrane.EnLm1Loads
    assert loads.lanes == [(27.0, [(0.0, 300.0), (1.2, 300.0)]), (9.0, [(0.0, 200.0), (1.2, 200.0)]),
                           (9.0, [(0.0, 100.0), (1.2, 100.0)])]
    assert loads.residual == (4.5, [])
    assert kestrane.en_lm1_loads(9.0, 1).residual == (0.0, [])
    assert kestrane.lm1_lane_loads(5, [3.0, 3.0], 6.0) == kestrane.lm1_lane_loads_from_alphas(
        (0.2, 0.3, 0.36, 1.3, 1.3, 0.36), [3.0, 3.0], 1.0)
    assert kestrane.lm1_lane_loads_from_alphas((1.0, 1.0, 1.0, 1.2, 1.2, 0.8), [3.0], 1.0) == [
        (27.0, [(0.0, 300.0), (1.2, 300.0)])]
    with pytest.raises(TypeError):
        kestrane.lm1_lane_loads_from_alphas([1.0, 1.0, 1.0, 1.2, 1.2, 0.8], [3.0], 1.0)
    assert kestrane.psi_frequent() == (0.4, 0.75, 0.75)
    il = midspan_moment()
    top = max(il.values, key=abs)
    assert mag(il.lm2_class(4)) == abs(224.00000000000003 * top)
    assert mag(il.lm2_class(4, True)) == abs(112.00000000000001 * top)
    assert il.lm2_class(1) == il.point_load_extreme(320.0)


def test_lm1_placements_on_the_midspan_moment_line(il, cw9):
    g = il.lm1_worst_placement(cw9, 1)
    assert type(g) is kestrane.GoverningPlacement
    assert mag(g.extremes()) == pytest.approx(3202.5)
    assert [mag(p) for p in g.per_lane] == [pytest.approx(v) for v in (1657.5, 992.5, 552.5)]
    assert g.lane_weights == [1.0, 1.0, 1.0] and (g.max, g.min) == g.extremes()
    en = il.lm1_en_worst_placement(10.5, 1)
    assert type(en) is kestrane.EnLm1Placement
    assert mag(en.extremes()) == pytest.approx(3258.75)
    assert mag(en.residual) == pytest.approx(4.5 * 12.5)
    assert [1, 2, 3] in (en.max_numbering, en.min_numbering)
    assert en.lane_weights == [1.0, 1.0, 1.0]
    crowd = il.lm4_worst_placement(cw9)
    assert [mag(p) for p in crowd.per_lane] == [pytest.approx(15 * 12.5)] * 3
    assert mag(crowd.extremes()) == pytest.approx(562.5)


def test_en_class_degressivity_is_applied_once(il, cw9):
    plain = il.lm1_worst_placement(cw9, 2)
    with_en = il.lm1_worst_placement(cw9, 2, degressivity="en_class")
    assert with_en.extremes() == plain.extremes()
    assert with_en.lane_weights == [1.0, 1.0, 1.0]
    scaled = il.lm1_worst_placement(cw9, 2, weights=[1.0, 0.5, 0.0], degressivity="en_class")
    assert scaled.lane_weights == [1.0, 0.5, 0.0]
    assert kestrane.degressivity_weights("en_class", 3) == [0.7, 1.0, 1.0]


def test_lane_modes_and_degressivity_weights(il, cw9):
    by_mode = {text: il.worst_placement(cw9, 9.0, [(0.0, 300.0)], lane_mode=text).extremes()
               for text in ("Convoy-File_Numbering", "convoy file numbering", "NUMBERING", "cumul",
                            "distributed_voie_cumul", "dist_cumul", "voie_cumul")}
    assert by_mode["Convoy-File_Numbering"] == by_mode["convoy file numbering"] == by_mode["NUMBERING"]
    assert by_mode["cumul"] == by_mode["dist_cumul"] == by_mode["voie_cumul"] == by_mode["distributed_voie_cumul"]
    assert il.worst_placement(cw9, 9.0, [(0.0, 300.0)]).extremes() == by_mode["cumul"]
    lon = il.worst_placement(cw9, 9.0, weights=[1.0, 1.0], lane_mode="longitudinal")
    assert lon.lane_weights == [1.0, 1.0, 1.0]
    assert il.worst_placement(cw9, 1.0, degressivity="fasc61_a").lane_weights == [0.9, 0.9, 0.9]
    assert il.worst_placement(cw9, 1.0, degressivity="fasc61_b").lane_weights == [0.95, 0.95, 0.95]


NO_LANE = ("carriageway chargeable width = 2.5 m holds no traffic lane (lanes are 3 m wide: n = floor(width/3), with "
           "5..6 m -> 2), so no traffic can be placed on it")


@pytest.mark.parametrize("call", [
    lambda il, cw: il.worst_placement(cw, 1.0),
    lambda il, cw: il.worst_placement(cw, 1.0, degressivity="fasc61_a"),
    lambda il, cw: il.lm1_worst_placement(cw, 1),
    lambda il, cw: il.lm4_worst_placement(cw),
    lambda il, cw: il.worst_placement_per_lane(cw, []),
    lambda il, cw: cw.lm3(il, "C1"),
    lambda il, cw: cw.lm3_custom(il, [(0.0, 10.0)], []),
])
def test_every_placement_on_a_carriageway_without_a_lane_is_refused(il, call):
    # They answered (0, 0) while lm1_en_worst_placement refuses the same width.
    with pytest.raises(ValueError) as e:
        call(il, beam().add_carriageway([], 2.5))
    assert str(e.value) == NO_LANE


def test_lm1_searches_the_lane_numbering_by_default(il):
    cw = beam().add_carriageway([], 10.5)
    # Per lane on the midspan moment line (area 12.5; a tandem of axles 1.2 m apart reads at most
    # 2.5 + 1.9 = 4.4): in class 1 lane 1 carries 9 x 3.5 kN/m and two 300 kN axles, lanes 2 and 3
    # carry 1.2 x 2.5 x 3.5 kN/m and two axles of 200 and 100 kN.
    lanes = [31.5 * 12.5 + 300.0 * 4.4, 10.5 * 12.5 + 200.0 * 4.4, 10.5 * 12.5 + 100.0 * 4.4]
    numbered = 1.0 * lanes[0] + 0.6 * lanes[1] + 0.2 * lanes[2]
    # The same deck modelled from either side finds the same worst numbering.
    for weights in ([0.2, 0.6, 1.0], [1.0, 0.6, 0.2], [0.6, 1.0, 0.2]):
        g = il.lm1_worst_placement(cw, 1, weights=weights)
        assert mag(g.extremes()) == pytest.approx(numbered, rel=1e-12)
        assert g.extremes() == il.lm1_worst_placement(cw, 1, weights=weights, lane_mode="numbering").extremes()
        assert g.lane_weights == weights
    cumul = il.lm1_worst_placement(cw, 1, weights=[0.2, 0.6, 1.0], lane_mode="cumul")
    assert mag(cumul.extremes()) == pytest.approx(0.2 * lanes[0] + 0.6 * lanes[1] + 1.0 * lanes[2], rel=1e-12)


def test_class_parameter_by_position_and_by_mapping(il, cw9):
    assert kestrane.Carriageway.lm_alphas.__text_signature__ == "($self, class)"
    assert cw9.lm_alphas(**{"class": 1}) == cw9.lm_alphas(1)
    assert il.lm1_worst_placement(cw9, **{"class": 1}).extremes() == il.lm1_worst_placement(cw9, 1).extremes()
    assert kestrane.Model.add_carriageway.__text_signature__ == "($self, bars, chargeable_width, class=1)"
    assert beam().add_carriageway([], 9.0, **{"class": 2}).lane_count == 3
    with pytest.raises(OverflowError):
        cw9.lm_alphas(256)
    with pytest.raises(TypeError):
        beam().add_carriageway("12", 9.0)


def test_transverse_functions():
    assert kestrane.degressivity_weights("fasc61_b", 2, 3) == [0.8, 0.8]
    assert kestrane.degressivity_weights("fasc61_a", 3) == [0.9, 0.9, 0.9]
    assert kestrane.degressivity_weights("none", 0) == []
    assert kestrane.courbon_coefficient([-3, 0, 3], 1.5, 0) == 1 / 3 - 1.5 * 3 / 18
    assert kestrane.courbon_coefficient([-3.0, 0.0, 3.0], 1.5, 1) == 1 / 3
    assert kestrane.courbon_coefficient([2.0, 2.0], 7.0, 0) == 0.5
    assert kestrane.combine_lanes([10.0, 20.0, 30.0], [1.0, 0.5, 0.0]) == 20.0
    empty = kestrane.combine_lanes([], [])
    assert empty == 0.0 and math.copysign(1.0, empty) == -1.0


@pytest.mark.parametrize("call, text", [
    # An index past the last beam, or a lane without its weight, would read as a beam carrying
    # nothing or as the whole deck's effect.
    (lambda: kestrane.courbon_coefficient([-3.0, 0.0, 3.0], 1.5, 3),
     "courbon_coefficient: beam_index 3 names no beam of the 3 in beam_x"),
    (lambda: kestrane.courbon_coefficient([], 1.5, 0), "courbon_coefficient: beam_index 0 names no beam of the 0 in beam_x"),
    (lambda: kestrane.combine_lanes([10.0, 20.0, 30.0], [1.0, 0.5]),
     "combine_lanes: lane_effects has 3 values and weights 2: each lane needs its weight"),
    (lambda: kestrane.combine_lanes([], [1.0]),
     "combine_lanes: lane_effects has 0 values and weights 1: each lane needs its weight"),
])
def test_a_beam_or_lane_without_its_data_is_refused(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text
