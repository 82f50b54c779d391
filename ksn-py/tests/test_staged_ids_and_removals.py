"""The ids that staged activations and removals name, and what a removed bar releases: the
timeline and the legacy stage list refuse an unknown id naming it, and both release a
removed bar's forces onto the structure that stays (closed forms of the one and two spans)."""

import json
import xml.etree.ElementTree as ET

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

    # Released, the deck spans 2L on its end supports; the removed strut reads zero from then on.
    assert [staged.reaction(n, "dz", 1) for n in (1, 3)] == pytest.approx([Q * L, Q * L])
    assert staged.node_disp(2, "dz", 1) == pytest.approx(-5 * Q * (2 * L) ** 4 / (384 * E * I))
    assert staged.bar_force_at(strut, "n", 0.5, 1) == 0.0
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


COMPONENTS = ["n", "ty", "tz", "mx", "my", "mz"]


def hung_or_propped(above):
    """Two spans of L on end supports, their middle node hung from a fixed top (a rod in
    tension) or set on a strut; both spans loaded, an Etat, the rod or strut removed, an Etat."""
    m = beam([0.0, L, 2 * L], [(1, "dx dy dz rx"), (3, "dy dz")])
    anchor = m.add_node(L, 0.0, 5.0 if above else -5.0)
    bar = m.add_bar(anchor, 2, 1, 1) if above else m.add_bar(2, anchor, 1, 1)
    m.support(anchor, "dx dy dz rx ry rz")
    return m, bar, anchor


def removal_states(m, bar, anchor, driver):
    """The states before and after the removal (cases 0 and 1) and, for the timeline, its run."""
    if driver == "stage":
        first = kestrane.Stage()
        first.activate_bars([1, 2, bar])
        first.activate_supports([1, 3, anchor])
        for b in (1, 2):
            first.bar_uniform(b, wz=-Q)
        second = kestrane.Stage()
        second.deactivate_bars([bar])
        return m.solve_staged_construction([first, second]), None
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2, bar], supports=[1, 3, anchor])
    tl.charg(uniform())
    tl.etat("carried")
    tl.deactivate(bars=[bar])
    tl.etat("removed")
    ph = m.solve_phasage(concrete(), T0, tl)
    return ph.results(), ph


def vtu_bar_forces(model, results, bar_position):
    """The forces at a bar's origin that the VTU document of `results` writes (its first state)."""
    root = ET.fromstring(model.vtu_string(results))
    out = {}
    for array in root.iter("DataArray"):
        name = array.get("Name", "")
        if name.split("_case")[0] in ("N", "Ty", "Tz", "Mx", "My", "Mz"):
            out[name] = float(array.text.split()[bar_position])
    return out


def contr_row(results, case, end, bar):
    """The bar's six internal forces in the RESU CONTR table of a state, at one end."""
    return dict(results.table("contr", case, end, bars=[bar]).rows())[f"bar {bar}"]


@pytest.mark.parametrize("above", [True, False], ids=["rod", "strut"])
@pytest.mark.parametrize("driver", ["stage", "timeline"])
def test_a_removed_bar_reads_zero_after_its_removal_in_every_result(above, driver):
    """Released, the deck spans 2L (reactions qL), so the bar carries nothing: each of its
    reads, tables and exports after the removal is zero, its state before stays."""
    m, bar, anchor = hung_or_propped(above)
    r, ph = removal_states(m, bar, anchor, driver)
    carried = r.bar_force_at(bar, "n", 0.5, 0)
    assert (carried > 0.0) == above and abs(carried) > 0.5 * Q * L
    assert [r.reaction(n, "dz", 1) for n in (1, 3)] == pytest.approx([Q * L, Q * L], rel=1e-12)
    assert abs(r.reaction(anchor, "dz", 1)) < 1e-12 * Q * L
    for comp in COMPONENTS:
        for xi in (0.0, 0.5, 1.0):
            assert r.bar_force_at(bar, comp, xi, 1) == 0.0, (comp, xi)
    for end in ("origin", "extremity"):
        before = contr_row(r, 0, end, bar)
        assert before != [0.0] * 6 and contr_row(r, 1, end, bar) == [0.0] * 6
    # The mesh exports write the first state's bar forces: the carried one here.
    assert vtu_bar_forces(m, r, 2)["N_case0"] == pytest.approx(carried, rel=1e-12)
    if ph is None:
        return
    env = ph.envelope(["removed"])
    for case in (0, 1):
        assert env.bar_force_at(bar, "n", 0.5, case) == 0.0
        assert contr_row(env, case, "origin", bar) == [0.0] * 6
    assert set(vtu_bar_forces(m, env, 2).values()) == {0.0}
    whole = ph.envelope()
    assert sorted([whole.bar_force_at(bar, "n", 0.5, c) for c in (0, 1)]) == sorted([carried, 0.0])
    ledgers = ph.ledgers()
    for case in range(3):
        for comp in COMPONENTS:
            assert ledgers.bar_force_at(bar, comp, 0.5, case) == 0.0


def test_a_save_point_that_kept_a_removed_bars_force_resumes_with_the_bar_at_zero():
    """A save point written while removed bars kept their last force resumes with them unloaded,
    in the state and every ledger."""
    m, bar, anchor = hung_or_propped(True)
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2, bar], supports=[1, 3, anchor])
    tl.charg(uniform())
    tl.etat("carried")
    tl.deactivate(bars=[bar])
    tl.sauver("removed")
    ph = m.solve_phasage(concrete(), T0, tl)
    carried = ph.results().bar_force_at(bar, "n", 0.5, 0)
    snapshot = json.loads(ph.snapshot_json("removed"))
    for part in ("acc", "ledger_g"):
        held = next(b for b in snapshot[part]["bar_forces"] if b["bar"] == bar)
        held["f_local"][0], held["f_local"][6] = -carried, carried
    suffix = kestrane.Timeline()
    suffix.etat("resumed")
    resumed = m.resume_phasage(concrete(), json.dumps(snapshot), suffix)
    # The Etat before the removal comes back with the save point, its force kept.
    assert resumed.results().bar_force_at(bar, "n", 0.5, 0) == carried
    assert resumed.results().bar_force_at(bar, "n", 0.5, 1) == 0.0
    ledgers = resumed.ledgers()
    assert [ledgers.bar_force_at(bar, "n", 0.5, c) for c in range(3)] == [0.0, 0.0, 0.0]
