"""The JSON results store from Python: `Model.results_to_json`, `results_from_json`,
`read_results` and the `StoredResults` view (round trips, lookups, refusals, file writes)."""

import json
import os

import pytest

import kestrane
from deck_frames import COMPS, DOFS, FRAMES

_, _, BUILD, NODES, BARS, CASES = FRAMES[0]


@pytest.fixture()
def solved():
    model = BUILD()
    return model, model.solve()


def test_the_store_holds_every_value_of_the_results_in_record_order(solved):
    model, results = solved
    text = model.results_to_json(results, "tests", "a note")
    assert not text.endswith("\n") and text.startswith('{\n  "schema_version": 1,\n')
    doc = json.loads(text)
    assert list(doc) == ["schema_version", "provenance", "sign_convention", "cases"]
    assert doc["provenance"] == {"generator": "tests", "note": "a note"}
    assert doc["sign_convention"] == kestrane.BAR_FORCE_SIGN_CONVENTION
    assert [c["case_id"] for c in doc["cases"]] == [1, 2, 3, 4]
    for position, case in enumerate(doc["cases"]):
        assert list(case) == ["case_id", "displacements", "reactions", "bar_forces"]
        assert [r["node"] for r in case["displacements"]] == NODES
        for disp, reac in zip(case["displacements"], case["reactions"]):
            assert disp["values"] == [results.node_disp(disp["node"], d, position) for d in DOFS]
            assert reac["values"] == [results.reaction(reac["node"], d, position) for d in DOFS]
        assert [b["bar"] for b in case["bar_forces"]] == BARS
        for b in case["bar_forces"]:
            assert b["origin"] == [results.bar_force_at(b["bar"], c, 0.0, position) for c in COMPS]
            assert b["extremity"] == [results.bar_force_at(b["bar"], c, 1.0, position) for c in COMPS]


def test_a_store_reads_back_and_serialises_to_the_same_text(solved):
    model, results = solved
    text = model.results_to_json(results)
    assert json.loads(text)["provenance"] == {"generator": "kestrane", "note": ""}
    stored = kestrane.results_from_json(text)
    assert stored.to_json() == text
    assert stored.schema_version == 1
    assert stored.case_ids() == [1, 2, 3, 4]
    for position, case_id in enumerate(stored.case_ids()):
        for node in NODES:
            for dof in DOFS:
                expected = results.node_disp(node, dof, position)
                assert stored.node_disp(case_id, node, dof) == expected
                assert stored.node_disp(case_id=case_id, node=node, dof=dof.upper()) == expected


def test_write_read_write_gives_the_same_bytes(solved, tmp_path):
    model, results = solved
    text = model.results_to_json(results, note="é ünïcode ✓")
    first, second = tmp_path / "first.json", tmp_path / "second.json"
    first.write_text("a much longer earlier content " * 1000, encoding="utf-8")
    kestrane.results_from_json(text).write(str(first))
    assert first.read_bytes() == text.encode("utf-8")
    again = kestrane.read_results(str(first))
    again.write(path=str(second))
    assert second.read_bytes() == first.read_bytes()
    assert sorted(os.listdir(tmp_path)) == ["first.json", "second.json"]


def test_nodes_and_bars_added_after_the_solve_are_another_model(solved):
    model, results = solved
    late_node = model.add_node(9.0, 9.0, 9.0)
    model.add_bar(1, late_node, 1, 1)
    with pytest.raises(ValueError) as e:
        model.results_to_json(results)
    assert str(e.value) == (f"model error: these results were computed on a model of {len(NODES)} nodes and "
                            f"{len(BARS)} bars, not on this one of {len(NODES) + 1} nodes and {len(BARS) + 1} bars")


def test_a_combination_is_stored_under_the_synthesised_case_id(solved):
    model, results = solved
    combined = results.combine([(0, 1.35), (1, 1.5)])
    stored = kestrane.results_from_json(model.results_to_json(combined))
    assert stored.case_ids() == [-1]
    for node in NODES:
        for dof in DOFS:
            assert stored.node_disp(-1, node, dof) == combined.node_disp(node, dof, 0)


def store_text(cases, version=1):
    return json.dumps({"schema_version": version, "provenance": {"generator": "g", "note": ""},
                       "sign_convention": "s", "cases": cases}, indent=2)


def case(case_id, *nodes):
    return {"case_id": case_id, "displacements": [{"node": n, "values": [v] * 6} for n, v in nodes],
            "reactions": [], "bar_forces": []}


def test_an_id_shared_by_several_cases_is_refused_and_every_case_reads_by_position():
    stored = kestrane.results_from_json(store_text([case(7, (1, 0.5)), case(-1, (2, 1.0)), case(7, (1, 2.0))]))
    assert stored.case_ids() == [7, -1, 7]
    assert stored.node_disp(-1, 2, "dx") == 1.0
    with pytest.raises(ValueError) as raised:
        stored.node_disp(7, 1, "dx")
    assert str(raised.value) == ("case id 7 is shared by 2 stored cases (positions 0, 2): read one by its position "
                                 "with node_disp_at")
    assert [stored.node_disp_at(p, n, "dz") for p, n in [(0, 1), (1, 2), (2, 1)]] == [0.5, 1.0, 2.0]
    assert stored.node_disp_at(position=2, node=1, dof="RZ") == 2.0


@pytest.mark.parametrize("args, message", [
    ((3, 1, "dx"), "case position 3 out of range: the store holds 3 cases"),
    ((1, 1, "dx"), "no stored result for node 1 at case position 1"),
    ((0, 4, "dx"), "node 4 has 2 displacement records at case position 0; the store does not say which to read"),
    ((0, 1, "ux"), "unknown DOF 'ux'"),
])
def test_node_disp_at_refusals(args, message):
    stored = kestrane.results_from_json(store_text([case(7, (1, 0.5), (4, 1.0), (4, 9.0)), case(-1, (2, 1.0)),
                                                    case(7, (1, 2.0))]))
    with pytest.raises(ValueError) as raised:
        stored.node_disp_at(*args)
    assert str(raised.value) == message
    with pytest.raises(OverflowError):
        stored.node_disp_at(-1, 1, "dx")


def assert_every_state_reads_back(model, results, states):
    """Stores `results`, whose `states` synthesised states all carry the id -1, and reads every
    component of every node of every state back by its position, as the results hold it."""
    stored = kestrane.results_from_json(model.results_to_json(results))
    assert stored.case_ids() == [-1] * states
    ids = [r["node"] for r in json.loads(stored.to_json())["cases"][0]["displacements"]]
    for position in range(states):
        for node in ids:
            for dof in DOFS:
                assert stored.node_disp_at(position, node, dof) == results.node_disp(node, dof, position)
    with pytest.raises(ValueError) as raised:
        stored.node_disp(-1, ids[0], "dz")
    listed = ", ".join(str(p) for p in range(states))
    assert str(raised.value) == (f"case id -1 is shared by {states} stored cases (positions {listed}): read one by "
                                 "its position with node_disp_at")
    return stored, ids


def test_an_envelope_reads_back_both_its_bounds(solved):
    model, results = solved
    envelope = results.envelope([[(0, 1.0)], [(1, 1.0)], [(0, 1.35), (1, 1.5)]])
    stored, ids = assert_every_state_reads_back(model, envelope, 2)
    lows = [stored.node_disp_at(0, n, d) for n in ids for d in DOFS]
    highs = [stored.node_disp_at(1, n, d) for n in ids for d in DOFS]
    assert all(lo <= hi for lo, hi in zip(lows, highs)) and lows != highs


def test_a_span_by_span_staged_run_reads_back_every_state():
    span, q = 5.0, 1.0e4
    m = kestrane.Model()
    nodes = [m.add_node(span * k, 0.0, 0.0) for k in range(5)]
    m.add_section(sx=0.1, ix=4e-3, iy=2e-3, iz=2e-3)
    m.add_material(30e9)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, 1, 1)
    m.support(1, "dx dy dz rx")
    for n in nodes[1:]:
        m.support(n, "dy dz")
    tl = kestrane.Timeline()
    for bar in range(1, 5):
        tl.activate(bars=[bar], supports=[bar, bar + 1] if bar == 1 else [bar + 1])
        loads = kestrane.PhaseLoads()
        loads.bar_uniform(bar, wz=-q)
        tl.charg(loads)
        tl.etat(f"span {bar}")
    results = m.solve_phasage(kestrane.Concrete("ec2", 30.0), 28.0, tl).results()
    stored, ids = assert_every_state_reads_back(m, results, 5)
    # The spans are cast one after the other, so the states differ: a read of the first state
    # for all five would be caught above.
    assert ids == nodes
    first_span_middle = [stored.node_disp_at(p, 1, "ry") for p in range(5)]
    assert len(set(first_span_middle)) > 1


@pytest.mark.parametrize("args, message", [
    ((8, 1, "dx"), "no stored result for node 1 case 8"),
    ((7, 99, "dz"), "no stored result for node 99 case 7"),
    ((8, 99, "ux"), "unknown DOF 'ux'"),
    ((7, 1, "DX "), "unknown DOF 'dx '"),
])
def test_node_disp_refusals(args, message):
    stored = kestrane.results_from_json(store_text([case(7, (1, 0.5))]))
    with pytest.raises(ValueError) as raised:
        stored.node_disp(*args)
    assert str(raised.value) == message


def test_schema_versions_0_and_1_are_read_and_later_ones_refused():
    assert kestrane.results_from_json(store_text([], version=0)).schema_version == 0
    with pytest.raises(ValueError) as raised:
        kestrane.results_from_json(store_text([], version=2))
    assert str(raised.value) == "model error: results schema version 2 is newer than supported 1"


def test_a_missing_sign_convention_takes_the_fixed_text_and_unknown_keys_are_dropped():
    doc = json.loads(store_text([case(1, (1, 0.25))]))
    del doc["sign_convention"]
    doc["written_by"] = {"tool": ["x", 1]}
    stored = kestrane.results_from_json(json.dumps(doc))
    rewritten = json.loads(stored.to_json())
    assert rewritten["sign_convention"] == kestrane.BAR_FORCE_SIGN_CONVENTION
    assert "written_by" not in rewritten


@pytest.mark.parametrize("text", [
    "",
    "{",
    "[]",
    "{}",
    store_text([case(1, (1, 0.5))]).replace("0.5", "1e999", 1),
    store_text([{"case_id": "one", "displacements": [], "reactions": [], "bar_forces": []}]),
    store_text([{"case_id": 1, "displacements": [{"node": 1, "values": [1, 2]}], "reactions": [], "bar_forces": []}]),
])
def test_malformed_store_texts_are_json_errors(tmp_path, text):
    with pytest.raises(ValueError) as raised:
        kestrane.results_from_json(text)
    assert str(raised.value).startswith("JSON error: ")
    path = tmp_path / "bad.json"
    path.write_text(text, encoding="utf-8")
    with pytest.raises(ValueError) as from_file:
        kestrane.read_results(str(path))
    assert str(from_file.value) == str(raised.value)


def test_file_failures_are_read_errors(tmp_path):
    with pytest.raises(ValueError) as raised:
        kestrane.read_results(str(tmp_path / "missing.json"))
    assert str(raised.value).startswith("read error: ")
    latin1 = tmp_path / "latin1.json"
    latin1.write_bytes(store_text([]).replace('"g"', '"\u00e9"').encode("latin-1"))
    with pytest.raises(ValueError) as raised:
        kestrane.read_results(str(latin1))
    assert str(raised.value) == "read error: stream did not contain valid UTF-8"
    stored = kestrane.results_from_json(store_text([]))
    for target in (tmp_path / "no such folder" / "out.json", tmp_path):
        with pytest.raises(ValueError) as raised:
            stored.write(str(target))
        assert str(raised.value).startswith("read error: ")
    with pytest.raises(ValueError) as raised:
        stored.write(str(tmp_path / "out.json") + "\0.txt")
    assert str(raised.value).startswith("read error: ")
    assert sorted(os.listdir(tmp_path)) == ["latin1.json"]


def test_argument_kinds_are_the_binding_layers(solved):
    model, results = solved
    with pytest.raises(TypeError):
        model.results_to_json(results, None)
    with pytest.raises(TypeError):
        model.results_to_json(results, note=None)
    with pytest.raises(TypeError):
        model.results_to_json(model)
    with pytest.raises(TypeError):
        kestrane.results_from_json(b"{}")
    with pytest.raises(TypeError, match="cannot create"):
        kestrane.StoredResults()
