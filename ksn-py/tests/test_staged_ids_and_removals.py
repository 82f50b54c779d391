"""The ids that staged activations and removals name, and what a removed bar releases: the
timeline and the legacy stage list refuse an unknown id naming it, and both release a
removed bar's forces onto the structure that stays (closed forms of the one and two spans)."""

import pytest

import kestrane
from test_phasage import E, I, L, Q, T0, beam, concrete, two_span, uniform


def two_spans_without_the_middle_support():
    """Two 10 m spans, supports declared on the end nodes only."""
    return beam([0.0, L, 2 * L], [(1, "dx dy dz rx"), (3, "dy dz")])


def timeline_run(model, **activate):
    tl = kestrane.Timeline()
    tl.activate(**activate)
    return model.solve_phasage(concrete(), T0, tl)


def stage_run(model, bars, supports, deactivate_bars=(), deactivate_supports=()):
    stage = kestrane.Stage()
    stage.activate_bars(bars)
    stage.activate_supports(supports)
    stage.deactivate_bars(list(deactivate_bars))
    stage.deactivate_supports(list(deactivate_supports))
    return model.solve_staged_construction([kestrane.Stage(), stage])


NO_SUPPORT = "node 2 carries no support of the model (declare the support on the model first)"
CASES = [
    ("a prop where no support is declared", dict(bars=[1, 2], supports=[1, 2, 3]), "phasage Activate", NO_SUPPORT),
    ("a bar the model lacks", dict(bars=[1, 2, 9], supports=[1, 3]), "phasage Activate",
     "bar 9 is not a bar of the model"),
    ("a support on a missing node", dict(bars=[1, 2], supports=[1, 3, 40]), "phasage Activate",
     "node 40 carries no support of the model"),
]


@pytest.mark.parametrize("name", [c[0] for c in CASES])
def test_an_unknown_id_in_an_activation_is_refused_by_both_drivers(name):
    _, ids, event, text = next(c for c in CASES if c[0] == name)
    with pytest.raises(ValueError) as e:
        timeline_run(two_spans_without_the_middle_support(), **ids)
    assert str(e.value).startswith(f"phasage failed: {event}: {text}")
    with pytest.raises(ValueError) as e:
        stage_run(two_spans_without_the_middle_support(), ids["bars"], ids["supports"])
    assert str(e.value).startswith(f"staged construction failed: stage 1: {text}")


def test_removals_and_placed_activations_name_unknown_ids_too():
    m = two_spans_without_the_middle_support()
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 3])
    tl.deactivate(bars=[5])
    with pytest.raises(ValueError) as e:
        m.solve_phasage(concrete(), T0, tl)
    assert str(e.value) == "phasage failed: phasage Deactivate: bar 5 is not a bar of the model"
    tl = kestrane.Timeline()
    tl.activate_placed(bars=[1, 2], supports=[1, 2])
    with pytest.raises(ValueError) as e:
        m.solve_phasage(concrete(), T0, tl)
    assert str(e.value).startswith("phasage failed: phasage ActivatePlaced: " + NO_SUPPORT)
    with pytest.raises(ValueError) as e:
        stage_run(m, [1, 2], [1, 3], deactivate_supports=[2])
    assert str(e.value).startswith("staged construction failed: stage 1: " + NO_SUPPORT)


def strut_propped():
    """Two 10 m spans on end supports, a vertical strut from the middle node to a pinned base."""
    m = beam([0.0, L, 2 * L], [(1, "dx dy dz rx"), (3, "dy dz")])
    base = m.add_node(L, 0.0, -5.0)
    m.add_bar(2, base, 1, 1)
    m.support(base, "dx dy dz rx ry rz")
    return m, 3, base


def propped_then_removed(strut, base):
    """Both spans loaded on the strut, then the strut removed."""
    first = kestrane.Stage()
    first.activate_bars([1, 2, strut])
    first.activate_supports([1, 3, base])
    for bar in (1, 2):
        first.bar_uniform(bar, wz=-Q)
    second = kestrane.Stage()
    second.deactivate_bars([strut])
    return [first, second]


def test_the_stage_list_releases_a_removed_strut_as_the_timeline_does():
    m, strut, base = strut_propped()
    staged = m.solve_staged_construction(propped_then_removed(strut, base))

    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2, strut], supports=[1, 3, base])
    tl.charg(uniform())
    tl.etat("propped")
    tl.deactivate(bars=[strut])
    tl.etat("released")
    timeline = m.solve_phasage(concrete(), T0, tl).results()

    # Released, the deck spans 2L on its end supports; the removed strut keeps its record.
    assert [staged.reaction(n, "dz", 1) for n in (1, 3)] == pytest.approx([Q * L, Q * L])
    assert staged.node_disp(2, "dz", 1) == pytest.approx(-5 * Q * (2 * L) ** 4 / (384 * E * I))
    assert staged.bar_force_at(strut, "n", 0.5, 1) == staged.bar_force_at(strut, "n", 0.5, 0)
    for case in (0, 1):
        assert staged.node_disp(2, "dz", case) == pytest.approx(timeline.node_disp(2, "dz", case), rel=1e-12)
        assert staged.reaction(1, "dz", case) == pytest.approx(timeline.reaction(1, "dz", case), rel=1e-12)


def test_a_bar_the_stage_list_casts_again_joins_stress_free():
    m, strut, base = strut_propped()
    recast = kestrane.Stage()
    recast.activate_bars([strut])
    r = m.solve_staged_construction(propped_then_removed(strut, base) + [recast])
    assert r.bar_force_at(strut, "n", 0.5, 2) == 0.0
    assert r.node_disp(2, "dz", 2) == r.node_disp(2, "dz", 1)


def test_stage_list_states_carry_the_loads_inside_their_bars():
    """Two equal continuous spans, P at the middle of the first: R_A = 13P/32 and the
    deflection under the load 23PL³/1536EI (sagging moments read negative)."""
    p = Q * L
    stage = kestrane.Stage()
    stage.activate_bars([1, 2])
    stage.activate_supports([1, 2, 3])
    stage.bar_concentrated(1, 0.5, fz=-p)
    r = two_span().solve_staged_construction([stage])
    r_a = 13 * p / 32
    for xi in (0.25, 0.5, 0.75):
        moment = r_a * xi * L - p * max(xi - 0.5, 0.0) * L
        assert r.bar_force_at(1, "my", xi, 0) == pytest.approx(-moment, rel=1e-12), xi
    assert r.bar_disp_at(1, "dz", 0.5, 0) == pytest.approx(-23 * p * L**3 / (1536 * E * I), rel=1e-12)
