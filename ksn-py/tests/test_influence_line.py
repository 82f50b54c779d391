"""Model.influence_line and the InfluenceLine class: closed forms on the simply supported
beam, the effect parser's refusals, and the extremes of uniform, point, moving and pattern
loads."""

import math

import pytest

import kestrane
from traffic_beam import EI, L, beam, midspan_moment, nodes


def test_reaction_displacement_and_moment_lines_match_closed_forms():
    m = beam()
    reaction = m.influence_line("reaction", nodes(), node=1, comp=2)
    disp = m.influence_line("displacement", nodes(), node=6)
    moment = midspan_moment(m)
    assert reaction.x == [float(i) for i in range(11)]
    for x, r, d, my in zip(reaction.x, reaction.values, disp.values, moment.values):
        assert r == pytest.approx(-(1 - x / L), abs=1e-9)
        if x <= L / 2:
            assert d == pytest.approx(x * (3 * L**2 - 4 * x**2) / (48 * EI), rel=1e-9, abs=1e-18)
            assert abs(my) == pytest.approx(x / 2, abs=1e-9)
    assert reaction.values[0] == -1.0
    assert abs(moment.values[5]) == pytest.approx(2.5)


def test_a_gravity_load_reads_the_ordinates_with_their_sign_turned():
    # The unit load points up: 1 kN of traffic at x = 3 m presses the bearing at node 1 down, the
    # line's max is the gravity load's min.
    m = beam()
    line = m.influence_line("reaction", nodes(), node=1, comp=2)
    m.load_case("traffic").nodal_force(4, fz=-1000.0)
    assert m.solve().reaction(1, "dz", 0) == pytest.approx(-1000.0 * line.values[3], rel=1e-9)
    up, down = line.point_load_extreme(1000.0)
    assert (up, down) == pytest.approx((0.0, -1000.0), abs=1e-9)
    assert -down == pytest.approx(max(-1000.0 * v for v in line.values), rel=1e-12)


def test_extremes_on_the_midspan_moment_line():
    il = midspan_moment()
    sign = math.copysign(1.0, il.values[5])
    # The line is one-signed: one area is 0, the other L^2/8.
    pos, neg = il.udl_extreme(1.0)
    assert sorted([abs(pos), abs(neg)]) == [0.0, pytest.approx(12.5)]
    hi, lo = il.moving_load_extreme([(0.0, 300.0), (1.2, 300.0)])
    assert (hi if sign > 0 else -lo) == pytest.approx(1320.0)
    assert il.pattern_extreme([(0.0, 300.0), (1.2, 300.0)], []) == (hi, lo)
    assert il.lm1(0.0, 1.0, 300.0, 1.0, 1.2) == (hi, lo)
    u = 9.0 * 0.8
    assert il.lm1(9.0, 0.8, 0.0, 1.0, 1.2) == (u * pos + 0.0, neg * u + 0.0)
    assert il.unloaded_train() == il.udl_extreme(10.0)
    assert il.lm4(5.0) == il.udl_extreme(5.0)
    assert il.lm2(300.0, 0.8) == il.point_load_extreme(300.0 * 0.8)
    assert il.il_at(5.0) == il.values[5]
    assert il.il_at(-0.5) == 0.0 and il.il_at(10.5) == 0.0
    # A uniform stretch over the whole line, placed once.
    whole = il.pattern_effect_at([], [(0.0, 20.0, 20.0)], -5.0)
    assert whole == pytest.approx(sign * 12.5)
    assert il.pattern_effect_at([(0.0, 100.0)], [], 5.0) == pytest.approx(100.0 * il.values[5])
    # A stretch of no length would add nothing: it is refused, naming it.
    with pytest.raises(ValueError) as e:
        il.pattern_effect_at([(0.0, 100.0)], [(0.0, 0.0, 50.0)], 5.0)
    assert str(e.value) == "pattern_effect_at: segments[0] length must be a number > 0, got 0"


def test_single_load_extremes_fold_only_sampled_ordinates():
    il = midspan_moment()
    vals = il.values
    assert il.point_load_extreme(2.0) == (2.0 * max(vals), 2.0 * min(vals))
    assert il.point_load_extreme(-1.0) == (-min(vals), -max(vals))
    q_pos, q_neg = il.udl_outside(1.0, 4.0, 6.0)
    assert abs(q_pos + q_neg) == pytest.approx(12.5 - 4.5)


@pytest.mark.parametrize("lo, hi, outside", [(2.0, 4.0, -5000.0 + 1400.0), (3.0, 3.0, -5000.0), (-1.0, 11.0, 0.0),
                                             (12.0, 13.0, -5000.0)])
def test_a_udl_outside_an_interval_never_exceeds_the_whole_line(lo, hi, outside):
    # The support reaction line of the 10 m beam: -(1 - x/L), whose whole area is -5 m.
    il = beam().influence_line("reaction", nodes(), node=1, comp=2)
    assert il.udl_outside(1000.0, lo, hi) == pytest.approx((0.0, outside), abs=1e-6)


def test_a_udl_outside_an_interval_whose_ends_are_swapped_is_refused():
    # Counting the stretch between them on both sides gave -6,400 N, more than the line's -5,000 N.
    il = beam().influence_line("reaction", nodes(), node=1, comp=2)
    with pytest.raises(ValueError) as e:
        il.udl_outside(1000.0, 4.0, 2.0)
    assert str(e.value) == "udl_outside: the interval [lo, hi] = [4, 2] is reversed; it needs lo <= hi"


def test_empty_line():
    il = beam().influence_line("reaction", [], node=1)
    assert il.x == [] and il.values == []
    assert il.il_at(0.0) == 0.0
    for extreme in (il.udl_extreme(1.0), il.point_load_extreme(1.0), il.moving_load_extreme([(0.0, 1.0)]),
                    il.lm1(9.0, 1.0, 300.0, 1.0, 1.2), il.unloaded_train(),
                    il.pattern_extreme([(0.0, 1.0)], [(0.0, 2.0, 2.0)])):
        assert extreme == (0.0, 0.0)


@pytest.mark.parametrize(
    "args, kwargs, text",
    [
        (("Reaction", [1]), dict(node=1), "unknown IL kind 'Reaction'"),
        (("reaction", [1]), {}, "influence_line(reaction) needs 'node'"),
        (("displacement", [1]), {}, "influence_line(displacement) needs 'node'"),
        (("bar_force", [1]), {}, "influence_line(bar_force) needs 'bar'"),
        (("bar_force", [1]), dict(bar=1, force_comp="q"), "unknown component 'q'"),
        (("reaction", [1]), dict(node=1, load_comp=6),
         "influence line failed: assembly error: unsupported: influence_line load_comp=6 must be a SPATIALE "
         "DOF index in 0..5"),
    ],
)
def test_refusals(args, kwargs, text):
    with pytest.raises(ValueError) as e:
        beam().influence_line(*args, **kwargs)
    assert str(e.value) == text


def test_unused_arguments_are_ignored():
    m = beam()
    assert m.influence_line("displacement", nodes(), node=6, force_comp="q").values[5] > 0.0
    assert m.influence_line("bar_force", nodes(), bar=5, force_comp="MY").values == midspan_moment(m).values
    with pytest.raises(ValueError) as e:
        m.influence_line("reaction", [1, 99], node=1)
    assert str(e.value).startswith("influence line failed: model error: ")
    with pytest.raises(TypeError):
        m.influence_line("reaction", "12", node=1)
    with pytest.raises(OverflowError):
        m.influence_line("reaction", [1], node=1, load_comp=-1)


MISSING_TARGETS = [
    ("bar_force", dict(bar=150, xi=1.0, force_comp="my"), "bar 150 is not a bar of the model"),
    ("bar_force", dict(bar=5, xi=2.5, force_comp="my"), "xi 2.5 is not a relative abscissa along the bar in [0, 1]"),
    ("bar_force", dict(bar=5, xi=float("nan"), force_comp="my"),
     "xi NaN is not a relative abscissa along the bar in [0, 1]"),
    ("reaction", dict(node=99), "node 99 is not a node of the model"),
    ("reaction", dict(node=6), "node 6 is not a supported node of the model (a reaction needs a support)"),
    ("reaction", dict(node=1, comp=6), "comp 6 is not a component index in 0..5"),
    ("displacement", dict(node=0), "node 0 is not a node of the model"),
    ("displacement", dict(node=6, comp=9), "comp 9 is not a component index in 0..5"),
]


@pytest.mark.parametrize("kind, effect, text", MISSING_TARGETS)
def test_an_effect_without_its_target_is_refused_naming_it(kind, effect, text):
    m = beam()
    with pytest.raises(ValueError) as e:
        m.influence_line(kind, nodes(), **effect)
    assert str(e.value) == "influence line failed: influence effect: " + text
    m.load_case("g").nodal_force(6, fz=-1.0)
    tangent = m.tangent_of_case(m.solve(), 0)
    with pytest.raises(ValueError) as e:
        m.influence_line_about(tangent, kind, nodes(), **effect)
    assert str(e.value) == "staged influence line failed: influence effect: " + text


def test_a_typo_in_the_bar_no_longer_gives_a_zero_design_value():
    m = beam()
    real = m.influence_line("bar_force", nodes(), bar=5, xi=1.0, force_comp="my")
    assert real.lm1_en_worst_placement(7.0, 1) != (0.0, 0.0)
    with pytest.raises(ValueError, match="bar 150 is not a bar of the model"):
        m.influence_line("bar_force", nodes(), bar=150, xi=1.0, force_comp="my").lm1_en_worst_placement(7.0, 1)


def test_a_supported_node_whose_reaction_is_zero_gives_zeros():
    # The roller at node 11 does not hold dx, and the pinned node 1 does not move in dz.
    m = beam()
    assert m.influence_line("reaction", nodes(), node=11, comp=0).values == [0.0] * 11
    assert m.influence_line("displacement", nodes(), node=1, comp=2).values == [0.0] * 11


def two_span_beam(degrees):
    """Two 30 m spans in 24 bars drawn from the origin at `degrees` from +X in plan, pinned at
    node 1 (twist held about the beam's axis), on a vertical support at node 13 and pinned at
    node 25."""
    m = kestrane.Model("spatiale")
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    for i in range(25):
        m.add_node(2.5 * i * c, 2.5 * i * s, 0.0)
    m.add_section(sx=0.5, ix=0.05, iy=0.2, iz=0.1)
    m.add_material(3.5e10)
    for i in range(1, 25):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx", rot_alpha=math.radians(degrees))
    m.support(13, "dz")
    m.support(25, "dx dy dz")
    return m


def traffic_extremes(line):
    return [line.udl_extreme(10.0), line.lm71(1.0), line.pattern_extreme(*kestrane.sw0(1.0)),
            line.lm1(9.0, 1.0, 300.0, 1.0, 1.2), line.unloaded_train(),
            line.lm1_en_worst_placement(10.5, 1).extremes()]


@pytest.mark.parametrize("degrees", [30.0, 90.0, 180.0, 247.0])
def test_a_deck_drawn_in_any_plan_direction_has_the_extremes_of_the_deck_along_x(degrees):
    effects = [dict(kind="reaction", node=13, comp=2), dict(kind="bar_force", bar=12, xi=1.0, force_comp="my")]
    for effect in effects:
        along_x = two_span_beam(0.0).influence_line(load_nodes=list(range(1, 26)), **effect)
        drawn = two_span_beam(degrees).influence_line(load_nodes=list(range(1, 26)), **effect)
        assert drawn.x == pytest.approx(along_x.x, rel=1e-14, abs=1e-12)
        for a, b in zip(traffic_extremes(drawn), traffic_extremes(along_x)):
            assert a == pytest.approx(b, rel=1e-9, abs=1e-9)
    # A unit load at mid-span gives the middle support 11/16 of it (the load acts upward).
    line = two_span_beam(degrees).influence_line("reaction", list(range(1, 26)), node=13, comp=2)
    assert line.values[6] == pytest.approx(-11.0 / 16.0, rel=1e-9)
    assert line.x[0] == 0.0 and line.x[-1] == pytest.approx(60.0, rel=1e-14)


def test_the_abscissa_of_a_plane_frame_runs_along_x():
    # Y is the vertical of a plane frame: a pier foot under its deck node shares its abscissa.
    m = kestrane.Model("plane")
    for x, y in [(0.0, 0.0), (10.0, 0.0), (10.0, -5.0), (20.0, 0.0)]:
        m.add_node(x, y, 0.0)
    m.add_section(sx=0.5, ix=0.05, iy=0.2, iz=0.1)
    m.add_material(3.5e10)
    for a, b in [(1, 2), (2, 3), (2, 4)]:
        m.add_bar(a, b, 1, 1)
    for node in (1, 3, 4):
        m.support(node, "dx dy")
    line = m.influence_line("reaction", [1, 2, 3, 4], load_comp=1, node=3, comp=1)
    assert line.x == [0.0, 10.0, 10.0, 20.0]


def test_load_nodes_that_fold_back_are_refused():
    m = beam()
    ascending = midspan_moment(m)
    for load_nodes, text in [
        ([1, 2, 3, 2, 4], "node 2 lies behind the step from node 2 to node 3"),
        ([1, 3, 2], "node 2 lies behind the step from node 1 to node 3"),
        ([6, 5, 7], "node 7 lies behind the step from node 6 to node 5"),
    ]:
        with pytest.raises(ValueError) as e:
            m.influence_line("bar_force", load_nodes, bar=5, xi=1.0, force_comp="my")
        assert str(e.value) == ("influence line failed: influence line load nodes fold back in plan: " + text
                                + " (a traffic line runs one way through its load nodes)")
    # Listed from node 11 back to node 1, the beam is the same line drawn the other way.
    reversed_line = m.influence_line("bar_force", nodes()[::-1], bar=5, xi=1.0, force_comp="my")
    assert reversed_line.x == [10.0 + i for i in range(11)]
    assert reversed_line.udl_extreme(1.0) == pytest.approx(ascending.udl_extreme(1.0), rel=1e-12)
    assert reversed_line.lm1(9.0, 0.8, 300.0, 0.8, 1.2) == pytest.approx(ascending.lm1(9.0, 0.8, 300.0, 0.8, 1.2),
                                                                         rel=1e-12)
    # A node listed twice is a step of zero length, which every kernel reads as such.
    twice = m.influence_line("bar_force", [1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11], bar=5, xi=1.0, force_comp="my")
    assert twice.x[2] == twice.x[3] == 2.0
    assert twice.udl_extreme(1.0) == pytest.approx(ascending.udl_extreme(1.0), rel=1e-12)
    assert twice.lm1(9.0, 0.8, 300.0, 0.8, 1.2) == pytest.approx(ascending.lm1(9.0, 0.8, 300.0, 0.8, 1.2), rel=1e-12)


def test_step_counts_above_the_limit_are_refused():
    il = midspan_moment()
    text = "steps = 18446744073709551615 exceeds the limit of 1000000000 increments per moving-load scan"
    for call in (lambda s: il.moving_load_extreme([(0.0, 1.0)], s),
                 lambda s: il.lm1(9.0, 1.0, 300.0, 1.0, 1.2, s),
                 lambda s: il.pattern_extreme([(0.0, 1.0)], [(0.0, 1.0, 1.0)], s)):
        with pytest.raises(ValueError) as e:
            call(2**64 - 1)
        assert str(e.value) == text
    assert il.moving_load_extreme([(0.0, 1.0)], 0) == il.moving_load_extreme([(0.0, 1.0)], 1)


def test_class_surface():
    il = midspan_moment()
    assert type(il) is kestrane.InfluenceLine
    assert kestrane.InfluenceLine.moving_load_extreme.__text_signature__ == "($self, axles, steps=1000)"
    assert kestrane.Model.influence_line.__text_signature__ == (
        '($self, kind, load_nodes, load_comp=2, node=None, comp=2, bar=None, xi=1.0, force_comp="my")')
    first = il.values
    first.append(1.0)
    assert len(il.values) == 11
    with pytest.raises(TypeError):
        kestrane.InfluenceLine()
