"""Special vehicles and convoys from Python: the LM3 library and placements, custom and SETRA
convoys, Vehicle / Convoy / Remanence, and the Fascicule 61 functions."""

import math

import pytest

import kestrane
from traffic_beam import beam, midspan_moment

VEHICLE_NAMES = ["C1", "C2", "D2F1", "D3F1", "D3F2", "E2F1", "E3F1", "E3F2", "VS_48_GRUE"]
EMPTY_CONVOY = ("convoy lowered to a pattern with no load (no vehicles, or vehicles with no wheels): an empty convoy "
                "would silently return a zero effect (diagnostics, not silence)")


def mag(pair):
    return max(abs(pair[0]), abs(pair[1]))


def unknown_vehicle(name):
    return (f"unknown LM3 special vehicle '{name}'; expected one of C1/C2/D2F1/D3F1/D3F2/E2F1/E3F1/E3F2/VS_48_GRUE "
            "(the vehicle is required - no default)")


def test_library():
    assert [kestrane.special_vehicle_pattern(n)[2] for n in VEHICLE_NAMES] == [94, 120, 245, 250, 250, 350, 400,
                                                                               376, 96]
    assert kestrane.special_vehicle_pattern("c1") == ([(0.0, 6.0), (2.75, 12.0), (4.1, 12.0)],
                                                      [(8.325, 7.75, 64.0)], 94.0)
    assert kestrane.special_vehicle_pattern("D3F2") == ([], [(0.0, 9.3, 125.0), (24.0, 9.3, 125.0)], 250.0)
    for name in ("vs 48 grue", "vs.48", "GRUE48", "vs_48_grue"):
        assert kestrane.special_vehicle_pattern(name)[2] == 96.0
    assert kestrane.convoi_type("E.3F.2") == kestrane.special_vehicle_pattern("E3F2")[:2]
    assert kestrane.convoi_type("d2f1") == ([], [(0.0, 21.7, 245.0)])
    assert kestrane.custom_convoi([], []) == ([], [])
    assert kestrane.custom_convoi([(0.0, 1.0)], [(1.0, 2.0, 3.0)]) == ([(0.0, 1.0)], [(1.0, 2.0, 3.0)])


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: kestrane.special_vehicle_pattern("VS-48-GRUE"), unknown_vehicle("VS-48-GRUE")),
        (lambda: kestrane.special_vehicle_pattern(""), unknown_vehicle("")),
        (lambda: kestrane.special_vehicle_pattern("x-1"), unknown_vehicle("X-1")),
        (lambda: kestrane.convoi_type("C1"), "unknown convoy-type 'C1' (expected C2/D2F1/D3F1/D3F2/E2F1/E3F1/E3F2)"),
        (lambda: kestrane.convoi_type("d2_f1"),
         "unknown convoy-type 'D2_F1' (expected C2/D2F1/D3F1/D3F2/E2F1/E3F1/E3F2)"),
        (lambda: kestrane.Convoy().to_pattern(), EMPTY_CONVOY),
        (lambda: kestrane.Convoy.repeated(kestrane.Vehicle("v", [(0.0, [(0.0, 1.0)])]), 15.0, 0).to_pattern(),
         EMPTY_CONVOY),
        (lambda: kestrane.Convoy.single(kestrane.Vehicle("v", [(0.0, [(-1.0, 5.0), (1.0, -5.0)])])).to_pattern(),
         EMPTY_CONVOY),
        (lambda: kestrane.Remanence.from_prior((10.0, -4.0), 1.5),
         "remanence residual fraction = 1.5 is outside the physical [0, 1] range (0 = no carry-over, 1 = full prior "
         "effect retained); supply a finite fraction in [0, 1] (diagnostics, not silence)"),
        (lambda: kestrane.Remanence.regulatory(),
         "traffic load system 'traffic remanence' has no bundled primary data; supply it explicitly per no "
         "regulatory remanence (carry-over) coefficient is held; supply the residual fraction "
         "explicitly via Remanence::from_prior (no numbers from memory)"),
        (lambda: kestrane.coef_bc(4, 1), "bridge class must be 1, 2 or 3 (got 4)"),
        (lambda: kestrane.system_a_intensity(2, 3, 0.0, 3.0),
         "Fascicule 61 Titre II Art. 4.21 a1 has no cell for class Deuxieme with 3 loaded lane(s) (empty cell - "
         "excluded by the class definition)"),
        (lambda: kestrane.system_a_intensity(1, 0, 0.0, 3.0),
         "Fascicule 61 Titre II Art. 4.21 a1 has no cell for class Premiere with 0 loaded lane(s) (empty cell - "
         "excluded by the class definition)"),
        (lambda: kestrane.system_a_intensity(3, 4, 1e300, 3.0),
         "Fascicule 61 Titre II Art. 4.21 a1 has no cell for class Troisieme with 4 loaded lane(s) (empty cell - "
         "excluded by the class definition)"),
        (lambda: kestrane.system_a_intensity(3, 4, math.inf, 3.0),
         "Fascicule 61 Titre II Art. 4.21 a1 has no cell for class Troisieme with 4 loaded lane(s) (empty cell - "
         "excluded by the class definition)"),
        (lambda: kestrane.system_a_intensity(1, 1, -1.0, 3.0),
         "length law evaluated at loaded length L = -1 m: L must be finite and >= 0 (it is a sum of influence-line "
         "zone lengths, Fascicule 61 Titre II Art. 4.3)"),
    ],
)
def test_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


@pytest.fixture(scope="module")
def cw():
    return beam().add_carriageway([], 10.5)


def test_lm3_refusal_order(cw):
    il = midspan_moment()
    rows = [
        (dict(lanes=[]), "traffic load system 'EN 1991-2 LM3' has no bundled primary data; supply it explicitly per "
         "at least one designated VS lane (vs_lanes is empty); the special vehicle must run on a named carriageway "
         "lane (no numbers from memory)"),
        (dict(lanes=[3]), "lane count 4 contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of 10.5 m "
         "yields 3 lane(s) (n = floor(width/3), with 5..6 m -> 2); the count is derived, not chosen"),
        (dict(lanes=[0, 5]), "lane count 6 contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of 10.5 m "
         "yields 3 lane(s) (n = floor(width/3), with 5..6 m -> 2); the count is derived, not chosen"),
        (dict(lanes=[0, 1]), "EN 1991-2 LM3 was given 2 designated VS lanes on the longitudinal-IL path "
         "(lm3/lm3_custom), which has no transverse load path and cannot distribute one convoy across lanes "
         "without double-counting it; spread the single special vehicle across the lanes it spans with lm3_surface "
         "(place its real wheel footprint on a 2-D InfluenceSurface), or supply exactly one VS lane here"),
        (dict(weights=[1.0]), "transverse weight vector has 1 entries but the carriageway has 3 lane(s)"),
    ]
    for kwargs, text in rows:
        with pytest.raises(ValueError) as e:
            cw.lm3(il, "C1", **kwargs)
        assert str(e.value) == text
    with pytest.raises(ValueError) as e:
        cw.lm3(il, "X9", **{"class": 7})
    assert str(e.value) == unknown_vehicle("X9")
    with pytest.raises(ValueError) as e:
        cw.lm3(il, "C1", [0], 3)
    assert str(e.value).startswith("traffic load system 'EN 1991-2 LM1 class 3'")


def test_lm3_with_frequent_lm1(cw):
    il = midspan_moment()
    p = cw.lm3(il, "vs 48 grue")
    assert type(p) is kestrane.Lm3Placement
    assert p.lane_weights == [1.0, 1.0, 1.0] and p.extremes() == (p.max, p.min)
    assert p.vehicle_term == p.per_lane[0]
    assert p.vehicle_term == il.lm3_vehicle_lane_extreme([(o, 24.0 * 9.81) for o in (0.0, 1.65, 3.68, 5.33)], [],
                                                         0.0, 0.4 * 31.5)
    others = il.worst_placement_per_lane(cw, [(0.4 * 10.5, [(0.0, 150.0), (1.2, 150.0)]),
                                              (0.4 * 10.5, [(0.0, 75.0), (1.2, 75.0)]), (0.0, [])]).per_lane
    assert p.per_lane[1] == pytest.approx(others[0]) and p.per_lane[2] == pytest.approx(others[1])
    axles, blocks, _ = kestrane.special_vehicle_pattern("C1")
    assert cw.lm3_custom(il, axles, blocks).extremes() == cw.lm3(il, "C1").extremes()
    assert cw.lm3_custom(il, axles, blocks, [1], **{"class": 2}).extremes() == cw.lm3(il, "C1", [1], 2).extremes()
    alone = cw.lm3(il, "C1", weights=[1.0, 0.0, 0.0])
    assert mag(alone.extremes()) == mag(alone.vehicle_term)


def test_frequent_lm1_on_three_metre_lanes():
    il = midspan_moment()
    cw9 = beam().add_carriageway([], 9.0)
    p = cw9.lm3(il, "C1")
    axles, blocks, _ = kestrane.special_vehicle_pattern("C1")
    kn = ([(o, w * 9.81) for o, w in axles], [(s, l, t * 9.81) for s, l, t in blocks])
    assert p.vehicle_term == pytest.approx(il.lm3_vehicle_lane_extreme(*kn, 0.0, 10.8))
    frequent = il.worst_placement_per_lane(cw9, [(3.6, [(0.0, 150.0), (1.2, 150.0)]),
                                               (3.6, [(0.0, 75.0), (1.2, 75.0)]), (0.0, [])]).per_lane
    assert p.per_lane[1:] == [pytest.approx(frequent[0]), pytest.approx(frequent[1])]


def test_lm3_on_one_line():
    il = midspan_moment()
    assert mag(il.lm3_with_lm1([(0.0, 100.0)], 0.0, 10.0)) == pytest.approx(375.0)
    assert mag(il.lm3_with_lm1([(0.0, 100.0)], 2.0, 10.0)) == pytest.approx(330.0)
    assert il.lm3([(0.0, 100.0)]) == il.moving_load_extreme([(0.0, 100.0)])


EMPTY_VEHICLE = ("LM3 special vehicle has no loaded axle and no loaded block (no axle and no block, or every load "
                 "zero): there is no vehicle to place")


@pytest.mark.parametrize("call", [
    lambda cw, il: cw.lm3_custom(il, [], []),
    # (A block of no length is refused before, naming it: see test_meaningless_inputs.)
    lambda cw, il: cw.lm3_custom(il, [(0.0, 0.0)], [(0.0, 5.0, 0.0), (2.0, 3.0, 0.0)]),
    lambda cw, il: il.lm3([]),
    lambda cw, il: il.lm3_with_lm1([], 2.0, 10.0),
    lambda cw, il: il.lm3_vehicle_lane_extreme([], [], 3.0, 10.0),
])
def test_a_special_vehicle_without_load_is_refused(cw, call):
    # Without the refusal lm3_custom returned the frequent LM1 of the other lanes as an LM3 result.
    with pytest.raises(ValueError) as e:
        call(cw, midspan_moment())
    assert str(e.value) == EMPTY_VEHICLE


def test_vehicle_convoy_and_remanence():
    v = kestrane.Vehicle("truck", [(0.0, [(-1.0, 3.0), (1.0, 3.0)]), (4.5, [(-1.0, 6.0), (1.0, 6.0)]), (9.0, [])])
    assert v.name == "truck"
    loads = v.axle_loads()
    assert loads[:2] == [(0.0, 6.0), (4.5, 12.0)] and math.copysign(1.0, loads[2][1]) == -1.0
    c = kestrane.Convoy()
    c.add(10.0, v)
    assert c.to_pattern() == ([(10.0, 6.0), (14.5, 12.0)], [])
    c.add(0.0, v)
    assert c.to_pattern()[0][2:] == [(0.0, 6.0), (4.5, 12.0)]
    three = kestrane.Convoy.repeated(v, 15.0, 3).to_pattern()[0]
    assert [o for o, _ in three] == [0.0, 4.5, 15.0, 19.5, 30.0, 34.5]

    class Sneaky:
        def __float__(self):
            c.add(1.0, v)
            return 2.0

    before = c.to_pattern()
    with pytest.raises(RuntimeError):
        c.add(Sneaky(), v)
    assert c.to_pattern() == before

    r = kestrane.Remanence.from_prior((10, -4), 0.25)
    assert r.carried == (2.5, -1.0) and r.envelope((1.0, 1.0)) == (3.5, 0.0)
    assert kestrane.Remanence.none().carried == (0.0, 0.0)
    assert kestrane.Remanence.from_prior((1.0, 1.0), 0.0).carried == (0.0, 0.0)
    assert kestrane.Remanence.from_prior((1.0, 1.0), 1.0).carried == (1.0, 1.0)


def test_fascicule_61():
    assert [kestrane.coef_bc(1, f) for f in (1, 2, 3, 4, 5, 9)] == [1.2, 1.1, 0.95, 0.8, 0.7, 0.7]
    assert kestrane.coef_bc(1, 0) is None and kestrane.coef_bc(3, 3) is None
    assert [kestrane.coef_bc(3, f) for f in (1, 2)] == [1.0, 0.8]
    assert kestrane.coef_bc(**{"class": 2, "files": 1}) == 1.0
    assert [kestrane.coef_bt(k) for k in (1, 2, 3)] == [1.0, 0.9, None]
    assert kestrane.al_magnitude(0) == 3.23 and kestrane.al_magnitude(24) == 1.23
    assert kestrane.system_a_intensity(1, 2, 0, 3.5) == 3.23
    assert kestrane.system_a_intensity(**{"class": 1, "loaded_lanes": 2, "loaded_length": 0, "lane_width": 3.5}) == 3.23
    assert kestrane.coef_bt(**{"class": 3}) is None
    assert kestrane.system_a_intensity(2, 2, 0, 3.0) == 0.9 * 3.23
    assert kestrane.system_a_intensity(2, 2, 0, 0.0) == 0.0
    assert kestrane.system_a_intensity(1, 5, 200, 3.5) == 0.4 - 0.0002 * 200
    assert kestrane.system_a_intensity(1, 1, 1500, 3.5) == 36 / 1512 + 0.23
    assert kestrane.coef_majoration_dynamique(0, 0, 1) == 2.0
    assert kestrane.coef_majoration_dynamique(0, 1, 0) == 1.4
    assert kestrane.bc_convoy() == ([(0.0, 6.0), (4.5, 12.0), (6.0, 12.0), (10.5, 6.0), (15.0, 12.0),
                                     (16.5, 12.0)], [])
    assert kestrane.bc_convoy(5.0) == kestrane.bc_convoy()
    assert kestrane.bc_convoy(12.0)[0][3] == (12.0, 6.0)
    assert kestrane.bc_truck() == ([(0.0, 6.0), (4.5, 12.0), (6.0, 12.0)], [])
    assert sum(w for _, _, w in kestrane.bc_truck_wheels()) == 30.0
    assert sum(w for _, _, w in kestrane.bt_tandem_wheels()) == 32.0


@pytest.mark.parametrize(
    "name, value, doc",
    [
        ("bc_truck", ([(0.0, 6.0), (4.5, 12.0), (6.0, 12.0)], []),
         "One Bc truck (art. 5.21): 6 t + 4.5 m + 12 t + 1.5 m + 12 t."),
        ("bt_tandem", ([(0.0, 16.0), (1.35, 16.0)], []), "One Bt tandem (art. 5.41): two 16 t axles 1.35 m apart."),
        ("br_wheel", ([(0.0, 10.0)], []), "The isolated 10 t Br wheel (art. 5.3)."),
        ("mc80", ([], [(0.0, 4.9, 72.0)]), "Mc 80 tracked vehicle (art. 9.21): 72 t over 4.90 m."),
        ("me80", ([(0.0, 22.0), (1.5, 22.0)], []), "Me 80 axle group (art. 9.22): two 22 t axles 1.50 m apart."),
        ("mc120", ([], [(0.0, 6.1, 110.0)]), "Mc 120 tracked vehicle (art. 9.31): 110 t over 6.10 m."),
        ("me120", ([(0.0, 33.0), (1.8, 33.0)], []), "Me 120 axle group (art. 9.32): two 33 t axles 1.80 m apart."),
        ("convoi_d", ([], [(0.0, 11.0, 140.0), (19.0, 11.0, 140.0)]),
         "Convoi-type D (art. 10.2): two 140 t / 11 m trailers, axes 19 m apart. δ = 1 (art. 10.5)."),
        ("convoi_e", ([], [(0.0, 15.0, 200.0), (33.0, 15.0, 200.0)]),
         "Convoi-type E (art. 10.3): two 200 t / 15 m trailers, axes 33 m apart. δ = 1 (art. 10.5)."),
        ("bc_truck_wheels", [(0.0, -1.0, 3.0), (0.0, 1.0, 3.0), (4.5, -1.0, 6.0), (4.5, 1.0, 6.0), (6.0, -1.0, 6.0),
                             (6.0, 1.0, 6.0)], "InfluenceSurface.convoy"),
        ("bt_tandem_wheels", [(0.0, -1.0, 8.0), (0.0, 1.0, 8.0), (1.35, -1.0, 8.0), (1.35, 1.0, 8.0)],
         "One Bt tandem as `(dx, dy, load)` wheels (8 t per wheel)."),
    ],
)
def test_fascicule_61_vehicles(name, value, doc):
    f = getattr(kestrane, name)
    assert f() == value and name in kestrane.__all__
    assert f.__text_signature__ == "()" and doc in f.__doc__
    fresh = f()
    (fresh[0] if isinstance(fresh, tuple) else fresh).append(None)
    assert f() == value
