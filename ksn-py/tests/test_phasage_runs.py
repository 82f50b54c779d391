"""Staged construction in pieces from Python: the legacy stage list, chains of timelines,
variant branches, resumption from a snapshot's JSON text and the tangent of a snapshot,
checked against the single run they split and against closed forms."""

import pytest

import kestrane
from test_phasage import E, I, L, Q, T0, concrete, prop_removal, two_span, uniform


def test_stage_list_gives_the_propped_then_released_reactions():
    first = kestrane.Stage()
    first.activate_bars([1, 2])
    first.activate_supports([1, 2, 3])
    for bar in (1, 2):
        first.bar_uniform(bar, wz=-Q)
    second = kestrane.Stage()
    second.deactivate_supports([2])
    r = two_span().solve_staged_construction([first, second])
    assert [r.reaction(n, "dz", 0) for n in (1, 2, 3)] == pytest.approx([3 * Q * L / 8, 5 * Q * L / 4, 3 * Q * L / 8])
    assert [r.reaction(n, "dz", 1) for n in (1, 2, 3)] == pytest.approx([Q * L, 0.0, Q * L], abs=1e-6)
    assert r.node_disp(2, "dz", 1) == pytest.approx(-5 * Q * (2 * L) ** 4 / (384 * E * I))
    with pytest.raises(TypeError):
        two_span().solve_staged_construction([first, "stage"])


def halves():
    propped = kestrane.Timeline()
    propped.activate(bars=[1, 2], supports=[1, 2, 3])
    propped.charg(uniform())
    propped.etat("propped")
    propped.sauver("S")
    removed = kestrane.Timeline()
    removed.deactivate(supports=[2])
    removed.etat("removed")
    return propped, removed


def test_chain_and_resume_equal_the_single_run():
    whole = two_span().solve_phasage(concrete(), T0, prop_removal()).results()
    propped, removed = halves()
    chained = two_span().solve_phasage_chain(concrete(), T0, [propped, removed]).results()
    assert chained.node_disp(2, "dz", 1) == whole.node_disp(2, "dz", 1)
    text = two_span().solve_phasage(concrete(), T0, propped).snapshot_json("S")
    resumed = two_span().resume_phasage(concrete(), text, removed)
    # The snapshot brings its Etat states back, so the resumed run lists both.
    assert resumed.etat_labels() == ["propped", "removed"]
    assert resumed.results().node_disp(2, "dz", 1) == whole.node_disp(2, "dz", 1)
    assert resumed.resumed_from() is not None
    with pytest.raises(ValueError, match="^snapshot parse failed: "):
        two_span().resume_phasage(concrete(), "not json", removed)
    with pytest.raises(ValueError, match="^resume failed: "):
        other = two_span()
        other.add_node(99.0, 0.0, 0.0)
        other.resume_phasage(concrete(), text, removed)


def test_variants_continue_the_prefix_each_in_turn():
    propped, removed = halves()
    kept = kestrane.Timeline()
    kept.etat("kept")
    runs = two_span().solve_phasage_variants(concrete(), T0, propped, [removed, kept])
    assert len(runs) == 2
    assert runs[0].results().node_disp(2, "dz", 1) == pytest.approx(-5 * Q * (2 * L) ** 4 / (384 * E * I))
    assert runs[1].results().reaction(2, "dz", 1) == pytest.approx(5 * Q * L / 4)


def test_tangent_of_a_snapshot_belongs_to_its_model():
    propped, _ = halves()
    text = two_span().solve_phasage(concrete(), T0, propped).snapshot_json("S")
    assert isinstance(two_span().tangent_of_snapshot_json(text), kestrane.TangentState)
    with pytest.raises(ValueError, match="^snapshot parse failed: "):
        two_span().tangent_of_snapshot_json("{}")
    other = two_span()
    other.add_node(99.0, 0.0, 0.0)
    with pytest.raises(ValueError, match="^staged tangent failed: phasing snapshot / tangent belongs to a model"):
        other.tangent_of_snapshot_json(text)


def test_snapshot_tangent_reports_its_stage():
    propped, _ = halves()
    text = two_span().solve_phasage(concrete(), T0, propped).snapshot_json("S")
    t = two_span().tangent_of_snapshot_json(text)
    assert t.source == "etat:S"
    assert (t.active_bars, t.active_supports) == ([1, 2], [1, 2, 3])
    assert t.converged and not t.regularized and t.section_overrides == []


def test_snapshot_tangent_refuses_a_support_override_before_an_open_hinge():
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.place_hinge(1, "extremity", ry=True)
    tl.replace_support(2, "dz")
    tl.sauver("S")
    text = two_span().solve_phasage(concrete(), T0, tl).snapshot_json("S")
    with pytest.raises(ValueError) as e:
        two_span().tangent_of_snapshot_json(text)
    assert str(e.value).startswith(
        "staged tangent failed: saved tangent refused: the snapshot carries "
        "ReplaceSupport support overrides")
