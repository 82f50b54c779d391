"""Rows of the non-finite sweep (test_nonfinite_arguments.py) for influence lines and surfaces and the
road and rail traffic calls."""

import functools

import kestrane
from nonfinite_sweep import VISIBLE, Meaning, Refused, Row
from test_influence_surface import grillage, node_grid
from test_moving_load_dynamics import beam as massive_beam
from traffic_beam import beam, midspan_moment, nodes

PATH = [(i + 1, float(i)) for i in range(11)]
VEHICLE = kestrane.Vehicle("v", [(0.0, [(-0.5, 50.0), (0.5, 50.0)]), (3.0, [(-0.5, 50.0), (0.5, 50.0)])])
WHEELS = [(0.0, 0.0, 30.0), (0.0, 2.0, 30.0), (-1.5, 0.0, 60.0), (-1.5, 2.0, 60.0)]


@functools.cache
def line():
    return midspan_moment()


def carriageway():
    return beam().add_carriageway([1], 7.0)


@functools.cache
def surface():
    return grillage().influence_surface("displacement", node_grid(), node=8, comp=2)


@functools.cache
def scattered():
    return grillage().scattered_influence_surface("displacement", [n for row in node_grid() for n in row], node=8, comp=2)


def tangent():
    m = beam()
    m.load_case("g").nodal_force(6, fz=-1e3)
    return m.tangent_of_case(m.solve(), 0)


def line_of(receiver, il):
    return [il.x, il.values]


def placement(_, p):
    return [p.extremes(), p]


OFF_LINE = Meaning("a load infinitely far along the line stands off it and adds nothing, as any far enough one")
OFF_DECK = Meaning("a point infinitely far off the deck reads 0, as any point off it")
OFF_PATH = Meaning("a load infinitely far along the path never reaches it, as any far enough one")
UNLOADED = Meaning("an infinitely unfavourable load leaves its lane unloaded for that extreme, as any large enough one")
LENGTH = Refused("length")
FORMULA_LIMIT = Meaning("the formula's limit, which ever larger magnitudes approach")
FAR_MEAN = Meaning("a point infinitely far reads the mean of the ordinates, the weights' limit")
FAR_POINT = {"nan": VISIBLE, "inf": FAR_MEAN, "-inf": FAR_MEAN}
# A lane width, load or load factor: a negative one, which would turn the lane's load upward, is refused by name.
SHOWN_UNLESS_NEGATIVE = {"nan": VISIBLE, "inf": VISIBLE}


def unread(reason):
    """A factor the answer does not read, refused only when negative."""
    return {"nan": Meaning(reason), "inf": Meaning(reason)}


# A wheel pattern: a coordinate that is not finite puts its wheel off every position and is refused by name.
WHEEL_SCAN = {"wheels[*][2]": VISIBLE}


ROWS = [
    # Influence lines and surfaces.
    Row("Model.influence_line", dict(kind="bar_force", load_nodes=nodes(), bar=5, xi=0.3, force_comp="my"), setup=beam,
        then=line_of),
    Row("Model.influence_line_about", dict(tangent=tangent(), kind="bar_force", load_nodes=nodes(), bar=5, xi=0.3,
                                           force_comp="my"), setup=beam, then=line_of),
    Row("Model.influence_surface", dict(kind="bar_force", node_grid=node_grid(), bar=6, xi=0.3, force_comp="my"),
        setup=grillage, then=lambda _, s: [s.at(x, y) for x in (2.0, 6.0, 10.0) for y in (1.0, 4.0)]),
    Row("Model.scattered_influence_surface", dict(kind="bar_force", node_ids=[n for row in node_grid() for n in row],
                                                  bar=6, xi=0.3, force_comp="my"),
        setup=grillage, then=lambda _, s: [s.values]),
    Row("InfluenceLine.il_at", dict(xq=3.5), setup=line, expect={"xq": {"nan": VISIBLE, "inf": OFF_LINE, "-inf": OFF_LINE}}),
    Row("InfluenceLine.udl_extreme", dict(q=10.0), setup=line, expect=dict(q=VISIBLE)),
    Row("InfluenceLine.point_load_extreme", dict(p=10.0), setup=line, expect=dict(p=VISIBLE)),
    Row("InfluenceLine.moving_load_extreme", dict(axles=[(0.0, 300.0), (1.2, 300.0)], steps=50), setup=line,
        expect=dict(axles=VISIBLE)),
    Row("InfluenceLine.lm1", dict(qk=9.0, alpha_q=1.0, qk_axle=300.0, alpha_q_axle=1.0, axle_spacing=1.2, steps=50),
        setup=line, expect=dict(qk=SHOWN_UNLESS_NEGATIVE, alpha_q=SHOWN_UNLESS_NEGATIVE, qk_axle=SHOWN_UNLESS_NEGATIVE,
                                alpha_q_axle=SHOWN_UNLESS_NEGATIVE, axle_spacing=VISIBLE)),
    Row("InfluenceLine.lm2", dict(qak=400.0, beta_q=1.0), setup=line,
        expect=dict(qak=SHOWN_UNLESS_NEGATIVE, beta_q=SHOWN_UNLESS_NEGATIVE)),
    Row("InfluenceLine.lm4", dict(qfk=5.0), setup=line, expect=dict(qfk=SHOWN_UNLESS_NEGATIVE)),
    Row("InfluenceLine.udl_outside", dict(q=5.0, lo=2.0, hi=4.0), setup=line,
        expect={"q": VISIBLE, "lo": {"-inf": Meaning("no favourable zone starts before an infinite bound: the zones "
                                                      "after hi load alone")},
                "hi": {"inf": Meaning("no favourable zone ends beyond an infinite bound: the zones before lo load alone")}}),
    Row("InfluenceLine.pattern_extreme", dict(axles=[(0.0, 100.0), (1.5, 100.0)], segments=[(3.0, 2.0, 50.0)], steps=50),
        setup=line, expect={"axles": VISIBLE, "segments[0][0]": VISIBLE, "segments[0][2]": VISIBLE,
                            "segments[0][1]": {"inf": VISIBLE}}),
    Row("InfluenceLine.pattern_effect_at", dict(axles=[(0.0, 100.0), (1.5, 100.0)], segments=[(3.0, 2.0, 50.0)], r=4.0),
        setup=line, expect={"axles[*][0]": {"nan": VISIBLE, "inf": OFF_LINE, "-inf": OFF_LINE}, "axles[*][1]": VISIBLE,
                            "segments[0][0]": {"nan": VISIBLE, "inf": OFF_LINE, "-inf": OFF_LINE},
                            "segments[0][1]": {"inf": Meaning("a total spread over an infinite length loads no metre of "
                                                              "the line")},
                            "segments[0][2]": VISIBLE, "r": {"nan": VISIBLE, "inf": OFF_LINE, "-inf": OFF_LINE}}),
    Row("InfluenceLine.pattern_extreme_dynamic", dict(axles=[(0.0, 100.0), (1.5, 100.0)], segments=[(3.0, 2.0, 50.0)],
                                                      l_phi=10.0, steps=50), setup=line,
        expect={"axles": VISIBLE, "segments[0][0]": VISIBLE, "segments[0][2]": VISIBLE, "segments[0][1]": {"inf": VISIBLE},
                "l_phi": LENGTH}),
    Row("InfluenceLine.lm1_en_worst_placement", dict(roulable_width=7.0, weights=[1.0, 0.8], steps=50,
                                                     **{"class": 1}), setup=line, then=placement,
        expect={"roulable_width": Refused("roulable width"), "weights": {"-inf": UNLOADED}}),
    Row("InfluenceLine.worst_placement", dict(carriageway=carriageway(), udl=5.0, axles=[(0.0, 100.0), (1.5, 100.0)],
                                              segments=[(3.0, 2.0, 50.0)], weights=[1.0, 0.8], steps=50),
        setup=line, then=placement,
        expect={"udl": {"inf": VISIBLE, "-inf": UNLOADED}, "axles": VISIBLE, "axles[*][1]": {"-inf": UNLOADED},
                "segments[0][0]": VISIBLE, "segments[0][1]": {"inf": VISIBLE}, "segments[0][2]": {
                    "nan": VISIBLE, "inf": VISIBLE, "-inf": UNLOADED}, "weights": {"inf": VISIBLE, "-inf": UNLOADED}}),
    Row("InfluenceLine.lm1_worst_placement", dict(carriageway=carriageway(), weights=[1.0, 0.8], steps=50,
                                                  **{"class": 1}), setup=line, then=placement,
        expect={"weights": {"inf": VISIBLE, "-inf": UNLOADED}}),
    Row("InfluenceLine.lm4_worst_placement", dict(carriageway=carriageway(), weights=[1.0, 0.8]), setup=line,
        then=placement, expect={"weights": {"inf": VISIBLE, "-inf": UNLOADED}}),
    Row("InfluenceLine.worst_placement_per_lane",
        dict(carriageway=carriageway(), lane_loads=[(27.0, [(0.0, 300.0), (1.2, 300.0)]), (7.5, [(0.0, 200.0)])],
             weights=[1.0, 0.8], steps=50), setup=line, then=placement,
        expect={"lane_loads": {"inf": VISIBLE, "-inf": UNLOADED}, "lane_loads[*][1][*][0]": VISIBLE,
                "lane_loads[*][1][*][1]": {"nan": VISIBLE}, "weights": {"inf": VISIBLE, "-inf": UNLOADED}}),
    Row("InfluenceLine.lm3", dict(vehicle_axles=[(0.0, 100.0), (1.5, 100.0)], steps=50), setup=line,
        expect=dict(vehicle_axles=VISIBLE)),
    Row("InfluenceLine.lm3_with_lm1", dict(vehicle_axles=[(0.0, 100.0), (1.5, 100.0)], clearance=5.0, lm1_q_freq=2.0,
                                           steps=50), setup=line,
        expect={"vehicle_axles": VISIBLE, "lm1_q_freq": SHOWN_UNLESS_NEGATIVE, "clearance": {"inf": Meaning(
            "an infinite clearance keeps the frequent LM1 off the whole line: the vehicle alone")}}),
    Row("InfluenceLine.lm3_vehicle_lane_extreme", dict(axles_kn=[(0.0, 100.0), (1.5, 100.0)],
                                                       segments_kn=[(3.0, 2.0, 50.0)], clearance=5.0, acc_udl=2.0,
                                                       steps=50), setup=line,
        expect={"axles_kn": VISIBLE, "segments_kn[0][0]": VISIBLE, "segments_kn[0][2]": VISIBLE,
                "segments_kn[0][1]": {"inf": VISIBLE}, "acc_udl": SHOWN_UNLESS_NEGATIVE,
                "clearance": {"inf": Meaning("an infinite clearance keeps the accompanying load off the whole line")}}),
    Row("InfluenceLine.lm71", dict(alpha=1.0, steps=50), setup=line),
    Row("InfluenceLine.lm71_dynamic", dict(alpha=1.0, l_phi=10.0, steps=50), setup=line, expect=dict(l_phi=LENGTH)),
    Row("InfluenceSurface.at", dict(x=5.0, y=1.5), setup=surface,
        expect={"x": {"nan": VISIBLE, "inf": OFF_DECK, "-inf": OFF_DECK}, "y": {"nan": VISIBLE, "inf": OFF_DECK,
                                                                                "-inf": OFF_DECK}}),
    Row("InfluenceSurface.place_pattern", dict(wheels=WHEELS, steps_x=10, steps_y=4), setup=surface, expect=WHEEL_SCAN),
    Row("InfluenceSurface.convoy", dict(wheels=WHEELS, steps_x=10, steps_y=4), setup=surface, expect=WHEEL_SCAN),
    Row("ScatteredInfluenceSurface.at", dict(x=5.0, y=1.5), setup=scattered,
        expect={"x": {"inf": OFF_DECK, "-inf": OFF_DECK}, "y": {"inf": OFF_DECK, "-inf": OFF_DECK}}),
    Row("ScatteredInfluenceSurface.at_within_deck", dict(x=5.0, y=1.5, max_edge=5.0), setup=scattered,
        expect={"x": {"inf": OFF_DECK, "-inf": OFF_DECK}, "y": {"inf": OFF_DECK, "-inf": OFF_DECK},
                "max_edge": {"inf": Meaning("an infinite max_edge admits every triangle, as any above the longest edge"),
                             "-inf": Meaning("a max_edge below every edge admits no triangle: None, as any such one")}}),
    Row("ScatteredInfluenceSurface.at_idw", dict(x=5.0, y=1.5, power=2.0), setup=scattered,
        expect={"x": FAR_POINT, "y": FAR_POINT, "power": {
            "nan": VISIBLE, "inf": Meaning("an infinite power reads the nearest ordinate, the weights' limit"),
            "-inf": Meaning("a power falling without bound reads the farthest ordinate, the weights' limit")}}),
    Row("ScatteredInfluenceSurface.place_pattern", dict(wheels=WHEELS, steps_x=10, steps_y=4), setup=scattered,
        expect=WHEEL_SCAN),
    Row("ScatteredInfluenceSurface.convoy", dict(wheels=WHEELS, steps_x=10, steps_y=4), setup=scattered, expect=WHEEL_SCAN),
    # Carriageways, lanes and vehicles.
    Row("Model.add_carriageway", dict(bars=[1], chargeable_width=7.0, **{"class": 1}), setup=beam,
        then=lambda _, cw: [cw, line().lm1_worst_placement(cw, 1, steps=50).extremes()],
        expect=dict(chargeable_width=Refused("chargeable width"))),
    Row("Carriageway.lm3", dict(il=line(), vehicle="C1", clearance=5.0, weights=[1.0, 0.8], steps=50),
        setup=carriageway, then=placement,
        expect={"weights": {"inf": VISIBLE, "-inf": UNLOADED},
                "clearance": {"inf": Meaning("an infinite clearance keeps the frequent LM1 off the vehicle's lane")}}),
    Row("Carriageway.lm3_custom", dict(il=line(), axles=[(0.0, 10.0), (1.5, 10.0)], blocks=[(3.0, 2.0, 5.0)],
                                       clearance=5.0, weights=[1.0, 0.8], steps=50), setup=carriageway, then=placement,
        expect={"axles": VISIBLE, "axles[*][1]": {"-inf": UNLOADED}, "blocks[0][0]": VISIBLE,
                "blocks[0][1]": {"inf": VISIBLE}, "blocks[0][2]": {"nan": VISIBLE, "inf": VISIBLE, "-inf": UNLOADED},
                "weights": {"inf": VISIBLE, "-inf": UNLOADED},
                "clearance": {"inf": Meaning("an infinite clearance keeps the frequent LM1 off the vehicle's lane")}}),
    Row("Vehicle", dict(name="v", axles=[(0.0, [(-0.5, 50.0), (0.5, 50.0)]), (3.0, [(-0.5, 50.0), (0.5, 50.0)])]),
        then=lambda _, v: [v.axle_loads(), line().pattern_extreme(*kestrane.Convoy.single(v).to_pattern(), 50)],
        expect={"axles[*][0]": VISIBLE, "axles[*][1][*][1]": VISIBLE, "axles[*][1][*][0]": Meaning(
            "a wheel's transverse position: a vehicle lowers onto a line as its axle sums, which do not read it")}),
    Row("Convoy.repeated", dict(vehicle=VEHICLE, spacing=20.0, count=2), then=lambda _, c: c.to_pattern(),
        expect=dict(spacing=VISIBLE)),
    Row("Convoy.add", dict(offset=5.0, vehicle=VEHICLE), setup=kestrane.Convoy, then=lambda c, _: c.to_pattern(),
        expect=dict(offset=VISIBLE)),
    Row("Remanence.from_prior", dict(prior=(10.0, -4.0), fraction=0.25), then=lambda _, r: [r.carried, r.envelope((5.0, -2.0))],
        expect=dict(prior=VISIBLE)),
    Row("Remanence.envelope", dict(current=(5.0, -2.0)), setup=lambda: kestrane.Remanence.from_prior((10.0, -4.0), 0.25),
        expect=dict(current=VISIBLE)),
    Row("en_notional_lanes", dict(roulable_width=7.0), expect=dict(roulable_width=Refused("roulable width"))),
    Row("lm1_lane_loads", dict(lane_widths=[3.0, 3.0], chargeable_width=7.0, **{"class": 4}),
        expect={"lane_widths": SHOWN_UNLESS_NEGATIVE, "chargeable_width": {
            "inf": Meaning("the tonnage scaling (n / width) 3 tends to 0 over an infinite width"),
            "-inf": Meaning("a chargeable width <= 0 leaves the UDLs unscaled, as every one")}}),
    Row("lm1_lane_loads_from_alphas", dict(alphas=(0.8, 0.8, 1.0, 1.0, 1.0, 1.0), lane_widths=[3.0, 3.0],
                                           udl_density_correction=1.0),
        expect={"alphas": SHOWN_UNLESS_NEGATIVE,
                "alphas[4]": unread("the residual-area factor: lane loads do not read it"),
                "alphas[5]": unread("beta_Q, the single-axle factor: lane loads do not read it"),
                "lane_widths": SHOWN_UNLESS_NEGATIVE, "udl_density_correction": SHOWN_UNLESS_NEGATIVE}),
    Row("en_lm1_loads", dict(roulable_width=7.0, **{"class": 1}), then=lambda _, loads: [loads.lanes, loads.residual],
        expect=dict(roulable_width=Refused("roulable width"))),
    Row("custom_convoi", dict(axles=[(0.0, 10.0), (1.5, 10.0)], blocks=[(3.0, 2.0, 5.0)]),
        expect=dict(axles=VISIBLE, blocks=VISIBLE)),
    Row("courbon_coefficient", dict(beam_x=[-3.0, 0.0, 3.0], load_e=1.5, beam_index=0), expect=dict(load_e=VISIBLE)),
    Row("combine_lanes", dict(lane_effects=[10.0, 20.0, 30.0], weights=[1.0, 0.5, 0.25]),
        expect={"lane_effects": VISIBLE, "weights": VISIBLE}),
    # Fascicule 61 and the rail models.
    Row("al_magnitude", dict(loaded_length=24.0),
        expect={"loaded_length": {"nan": VISIBLE, "inf": FORMULA_LIMIT}}),
    Row("system_a_intensity", dict(loaded_lanes=2, loaded_length=10.0, lane_width=3.5, **{"class": 1}),
        expect={"loaded_length": Refused("loaded length"), "lane_width": {
            "inf": Meaning("the intensity per metre of an infinitely wide lane tends to 0"),
            "-inf": Meaning("a lane width <= 0 carries no intensity: 0, as every one")}}),
    Row("coef_majoration_dynamique", dict(span_l=20.0, dead_g=1000.0, live_s=300.0),
        expect={"span_l": {"nan": VISIBLE, "inf": FORMULA_LIMIT},
                "dead_g": {"nan": VISIBLE, "inf": FORMULA_LIMIT},
                "live_s": {"inf": FORMULA_LIMIT, "-inf": Meaning("the rule leaves the live-load term out for S <= 0")}}),
    Row("bc_convoy", dict(front_axle_distance=12.0),
        expect={"front_axle_distance": {"inf": VISIBLE, "-inf": Meaning(
            "a distance below the rule's least reads the default convoy, as every such one")}}),
    Row("lm71_pattern", dict(alpha=1.0, tail_length=10.0), expect=dict(tail_length=LENGTH)),
    Row("sw0", dict(alpha=1.0)),
    Row("unloaded_train", dict(length=10.0)),
    Row("phi2", dict(l_phi=10.0), expect=dict(l_phi=LENGTH)),
    Row("phi3", dict(l_phi=10.0), expect=dict(l_phi=LENGTH)),
    Row("dynamic_factor", dict(l_phi=10.0, maintenance="standard"), expect=dict(l_phi=LENGTH)),
    Row("hslm_b", dict(span_l=5.0), expect=dict(span_l=Refused("L"))),
    Row("hslm_b_nd", dict(span_l=5.0), expect=dict(span_l=Refused("L"))),
    # Always refused: a sweep needs the model's dynamic system.
    Row("hslm_resonance_sweep", dict(axles=[(0.0, 170.0)], segments=[(3.0, 2.0, 50.0)], speeds_m_s=[40.0]),
        expect=dict(axles=Refused("model-free"), segments=Refused("model-free"), speeds_m_s=Refused("model-free"))),
    # Moving loads on a model.
    Row("Model.moving_convoy_force", dict(path=PATH, axles=[(0.0, -1e4)], segments=[(0.0, 1.0, -1e3)], speed=10.0, comp=2,
                                          r0=-2.0, dt=0.05, nsteps=5), setup=massive_beam,
        expect={"axles[*][0]": {"inf": OFF_PATH, "-inf": OFF_PATH}, "axles[*][1]": VISIBLE,
                "segments[*][0]": {"inf": OFF_PATH, "-inf": OFF_PATH},
                "segments[*][1]": {"inf": Meaning("a block infinitely long loads no metre of the path")},
                "segments[*][2]": VISIBLE}),
    Row("Model.hslm_resonance_sweep", dict(path=PATH, axles=[(0.0, -1e4)], segments=[(0.0, 1.0, -1e3)], comp=2,
                                           privileged_free_dof=0, speeds=[10.0], rayleigh=(0.1, 1e-4), scheme="hht",
                                           alpha=-0.1, r0=-2.0, nsteps_per_crossing=10), setup=massive_beam,
        expect=dict(speeds=Refused("speed"))),
]
