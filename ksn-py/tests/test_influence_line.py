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
    assert il.pattern_effect_at([(0.0, 100.0)], [(0.0, 0.0, 50.0)], 5.0) == pytest.approx(100.0 * il.values[5])


def test_single_load_extremes_fold_only_sampled_ordinates():
    il = midspan_moment()
    vals = il.values
    assert il.point_load_extreme(2.0) == (2.0 * max(vals), 2.0 * min(vals))
    assert il.point_load_extreme(-1.0) == (-min(vals), -max(vals))
    # Areas and an interval: lo > hi counts the stretch between them twice.
    q_pos, q_neg = il.udl_outside(1.0, 4.0, 6.0)
    assert abs(q_pos + q_neg) == pytest.approx(12.5 - 4.5)
    twice = il.udl_outside(1.0, 6.0, 4.0)
    assert abs(twice[0] + twice[1]) == pytest.approx(12.5 + 4.5)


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
         "DOF index in 0..6"),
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


def test_load_nodes_must_run_in_ascending_x():
    m = beam()
    ascending = midspan_moment(m)
    hi, lo = ascending.lm1(9.0, 0.8, 300.0, 0.8, 1.2)
    assert hi >= lo
    for load_nodes, text in [
        (nodes()[::-1], "node 10 (x = 9) follows node 11 (x = 10)"),
        ([1, 2, 3, 2, 4], "node 2 (x = 1) follows node 3 (x = 2)"),
    ]:
        with pytest.raises(ValueError) as e:
            m.influence_line("bar_force", load_nodes, bar=5, xi=1.0, force_comp="my")
        assert str(e.value) == "influence line load nodes must run in ascending x: " + text
    # A node listed twice is a step of zero length, which every kernel reads as such.
    twice = m.influence_line("bar_force", [1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11], bar=5, xi=1.0, force_comp="my")
    assert twice.x[2] == twice.x[3] == 2.0
    assert twice.udl_extreme(1.0) == pytest.approx(ascending.udl_extreme(1.0), rel=1e-12)
    assert twice.lm1(9.0, 0.8, 300.0, 0.8, 1.2) == pytest.approx((hi, lo), rel=1e-12)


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
