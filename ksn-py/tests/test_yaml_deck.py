"""Solving YAML model decks from Python: `solve_yaml` and `solve_yaml_study` on the example
deck and on small decks, equality with the same model built through the Python methods,
the study-section rows, and the texts of the refused decks."""

import pathlib

import pytest

import kestrane
from deck_frames import COMPS, DOFS, FRAMES, GIRDER, write_deck

GIRDER_NODES = list(range(1, 12)) + [101, 102]
GIRDER_BARS = list(range(1, 13))
GIRDER_CASES = 5


def every_value(results, nodes, bars, cases):
    """Every nodal displacement and reaction, and the internal forces at three abscissae."""
    values = []
    for case in range(cases):
        for node in nodes:
            values += [results.node_disp(node, d, case) for d in DOFS]
            values += [results.reaction(node, d, case) for d in DOFS]
        for bar in bars:
            values += [results.bar_force_at(bar, c, xi, case) for c in COMPS for xi in (0.0, 0.37, 1.0)]
    return values


@pytest.mark.parametrize("name, deck, build, nodes, bars, cases", FRAMES, ids=[f[0] for f in FRAMES])
def test_a_deck_gives_the_very_results_of_the_same_model_built_in_python(tmp_path, name, deck, build, nodes, bars,
                                                                         cases):
    from_deck = kestrane.solve_yaml(write_deck(tmp_path, deck))
    from_python = build().solve()
    got, expected = every_value(from_deck, nodes, bars, cases), every_value(from_python, nodes, bars, cases)
    assert any(v != 0.0 for v in expected)
    assert got == expected
    with pytest.raises(ValueError, match=f"case {cases} out of range"):
        from_deck.bar_force_at(bars[0], "N", 0.0, cases)


def test_the_example_deck_solves_and_its_self_weight_balances():
    results = kestrane.solve_yaml(str(GIRDER))
    # Case 1 is the self weight of the deck (100 m of 6.2 m2) and of two 8 m piers of 12 m2.
    weight = 2500.0 * 9.81 * (6.2 * 100.0 + 2 * 12.0 * 8.0)
    supports = [1, 11, 101, 102]
    assert sum(results.reaction(n, "dz", 0) for n in supports) == pytest.approx(weight, rel=1e-9)
    assert results.node_disp(6, "dz", 0) < 0.0


def test_a_study_block_changes_nothing_in_the_solve(tmp_path):
    text = GIRDER.read_text(encoding="utf-8")
    without = text[: text.index("\nstudy:")] + "\n"
    assert "study" not in without
    with_block = kestrane.solve_yaml(str(GIRDER))
    plain = kestrane.solve_yaml(write_deck(tmp_path, without))
    study_results, _ = kestrane.solve_yaml_study(str(GIRDER))
    reference = every_value(plain, GIRDER_NODES, GIRDER_BARS, GIRDER_CASES)
    assert every_value(with_block, GIRDER_NODES, GIRDER_BARS, GIRDER_CASES) == reference
    assert every_value(study_results, GIRDER_NODES, GIRDER_BARS, GIRDER_CASES) == reference


def test_study_rows_follow_the_declarations_and_match_the_results_queries():
    results, study = kestrane.solve_yaml_study(str(GIRDER))
    assert isinstance(study, list) and len(study) == GIRDER_CASES
    # (name, bar, xi) in declaration order, then ascending abscissa; bars are 10 m long.
    expected = [("span 2 midspan", 5, 1.0), ("over pier P1", 3, 1.0)] + [
        ("span 1", 2, xi) for xi in (0.0, 0.25, 0.5, 0.75, 1.0)
    ]
    for case, rows in enumerate(study):
        assert [(r.name, r.bar_id, r.xi) for r in rows] == expected
        for r in rows:
            assert r.s_abs == pytest.approx(10.0 * r.xi, abs=1e-12)
            assert r.forces == [results.bar_force_at(r.bar_id, c, r.xi, case) for c in COMPS]
            assert r.disp_local == [results.bar_disp_at(r.bar_id, d, r.xi, case) for d in DOFS]
    # Each call builds new objects.
    assert study[0][0] is not study[1][0]


def test_a_deck_without_study_entries_gives_one_empty_list_per_case(tmp_path):
    _, deck, _, _, _, cases = FRAMES[0]
    results, study = kestrane.solve_yaml_study(write_deck(tmp_path, deck))
    assert study == [[] for _ in range(cases)]
    assert isinstance(results, kestrane.Results)


BASE = FRAMES[1][1]

# (function, deck text, exact message or prefix ending in "…")
REFUSED_DECKS = [
    ("solve_yaml", BASE.replace("option: PLANE", "option: planar"), "load failed: model error: unknown option 'planar'"),
    ("solve_yaml", BASE + "bogus: 1\n", "load failed: YAML parse error: unknown field `bogus`…"),
    ("solve_yaml", BASE.replace("nodes:", "nodes: [", 1), "load failed: YAML parse error: …"),
    ("solve_yaml", BASE + "study:\n  - {bar: 1, rel: [abc]}\n", "load failed: YAML parse error: study[0].rel[0]…"),
    ("solve_yaml", BASE.replace("n2: 3", "n2: 9"), "analysis failed: model error: bar 2 references missing node 9"),
    ("solve_yaml", BASE.replace("E: 3.4e10", "E: -1.0"), "analysis failed: model error: material 1: E must be finite and > 0…"),
    ("solve_yaml_study", BASE + "study:\n  - {bar: 2, divisions: 4, rel: [0.5]}\n",
     "load failed: model error: study section on bar 2 must set exactly one of `divisions`, `rel`, `abs` (found 2)"),
    ("solve_yaml_study", BASE + "study:\n  - {bar: 1, name: nothing}\n",
     "load failed: model error: study section on bar 1 must set exactly one of `divisions`, `rel`, `abs` (found 0)"),
    ("solve_yaml_study", BASE + "study:\n  - {bar: 1, name: mid, rel: [.nan]}\n",
     "load failed: model error: study section on bar 1 has `rel` entry 0 (counted from 0) = NaN: an abscissa must be "
     "a finite number"),
    ("solve_yaml_study", BASE + "study:\n  - {bar: 1, rel: [0.5]}\n  - {bar: 2, abs: [1.0, .inf]}\n",
     "load failed: model error: study section on bar 2 has `abs` entry 1 (counted from 0) = inf: an abscissa must be "
     "a finite number"),
    ("solve_yaml_study", BASE + "study:\n  - {bar: 7, rel: [0.5]}\n",
     "load failed: model error: study section references unknown bar 7"),
    ("solve_yaml_study", BASE + "study:\n  - {bar: 1, divisions: 10000001}\n",
     "load failed: model error: study section on bar 1 asks for 10000001 divisions: a study bar holds at most "
     "10000000 divisions"),
    ("solve_yaml_study", BASE.replace("n2: 3", "n2: 9"), "analysis failed: model error: bar 2 references missing node 9"),
    # The second case would shadow the first wherever its id is named.
    ("solve_yaml", BASE.replace("  - id: 2\n", "  - id: 1\n"), "load failed: model error: duplicate load case id 1"),
    ("solve_yaml_study", BASE.replace("  - id: 2\n", "  - id: 1\n"),
     "load failed: model error: duplicate load case id 1"),
]

# A value in a field the load's type does not read would leave the case without it.
NODAL = "{type: nodal_force, node: 2, mz: 5000.0}"
MISPLACED = [
    ("{type: bar_linear, bar: 1, fz: -1000.0}", "bar_linear does not read 'fz' (its fields: 'bar', 'frame', 'w1', "
     "'w2', 'x1', 'x2')"),
    ("{type: bar_uniform, bar: 1, w1: [0.0, -1.0, 0.0]}", "bar_uniform does not read 'w1' (its fields: 'bar', 'fx', "
     "'fy', 'fz', 'frame')"),
    ("{type: thermal, bar: 1, dt: 10.0, frame: local}", "thermal does not read 'frame' (its fields: 'bar', 'dt', 'gy', "
     "'gz')"),
    ("{type: nodal_force, node: 2, bar: 1, fy: 1.0}", "nodal_force does not read 'bar' (its fields: 'node', 'fx', "
     "'fy', 'fz', 'mx', 'my', 'mz')"),
    ("{type: self_weight, fz: -9.81}", "self_weight does not read 'fz' (its fields: 'gy', 'gz', 'gx')"),
    ("{type: defor_con, bar: 1, at: 0.5, kappa_z: 0.001}", "dislocation does not read 'kappa_z' (its fields: 'bar', "
     "'at', 'jump')"),
]
REFUSED_DECKS += [("solve_yaml", BASE.replace(NODAL, load), "load failed: model error: " + text)
                  for load, text in MISPLACED]


def check_message(error, expected):
    text = str(error)
    if expected.endswith("…"):
        assert text.startswith(expected[:-1]), text
        assert len(text) > len(expected) - 1
    else:
        assert text == expected


@pytest.mark.parametrize("function, deck, expected", REFUSED_DECKS)
def test_a_refused_deck_raises_value_error_with_the_stage_prefix(tmp_path, function, deck, expected):
    with pytest.raises(ValueError) as raised:
        getattr(kestrane, function)(write_deck(tmp_path, deck))
    check_message(raised.value, expected)


SELF_WEIGHT_DECK = """\
option: spatiale
units: {length: ft, force: kip}
materials:
  - {id: 1, E: 2.1e11, rho: 7850.0}
sections:
  - {id: 1, kind: constant, props: {sx: 0.01, ix: 2.0e-4, iy: 1.0e-4, iz: 1.0e-4}}
nodes:
  - {id: 1, x: 0.0, y: 0.0, z: 0.0}
  - {id: 2, x: 4.0, y: 0.0, z: 1.0}
bars:
  - {id: 1, n1: 1, n2: 2, section: 1, material: 1}
supports:
  - {node: 1, fixed: [dx, dy, dz, rx, ry, rz]}
load_cases:
  - {id: 1, loads: [{type: self_weight}]}
  - {id: 2, loads: [{type: self_weight, gx: 2.0}]}
  - {id: 3, loads: [{type: self_weight, gz: 0.0, gy: -1.0}]}
"""


def test_self_weight_without_gravity_falls_along_minus_z_as_in_python(tmp_path):
    # The units block converts nothing: the deck is read in its numbers as given.
    deck = kestrane.solve_yaml(write_deck(tmp_path, SELF_WEIGHT_DECK))
    m = kestrane.Model("spatiale")
    m.add_material(2.1e11, rho=7850.0)
    m.add_section(sx=0.01, ix=2.0e-4, iy=1.0e-4, iz=1.0e-4)
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(4.0, 0.0, 1.0)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().self_weight()
    m.load_case().self_weight(gx=2.0)
    m.load_case().self_weight(gz=0.0, gy=-1.0)
    built = m.solve()
    weight = 7850.0 * 0.01 * 9.81 * 17**0.5
    assert deck.reaction(1, "dz", 0) == pytest.approx(weight, rel=1e-12)
    for case in range(3):
        for dof in DOFS:
            assert deck.reaction(1, dof, case) == built.reaction(1, dof, case), (case, dof)
            assert deck.node_disp(2, dof, case) == built.node_disp(2, dof, case), (case, dof)


@pytest.mark.parametrize("deck", [BASE + "study:\n  - {bar: 2, divisions: 4, rel: [0.5]}\n",
                                  BASE + "study:\n  - {bar: 1, divisions: 10000001}\n",
                                  BASE + "study:\n  - {bar: 7, rel: [0.5]}\n"])
def test_solve_yaml_reads_the_study_block_without_judging_it(tmp_path, deck):
    got = kestrane.solve_yaml(write_deck(tmp_path, deck))
    expected = kestrane.solve_yaml(write_deck(tmp_path, BASE, "plain.yaml"))
    assert got.node_disp(2, "rz", 0) == expected.node_disp(2, "rz", 0)


@pytest.mark.parametrize("function", ["solve_yaml", "solve_yaml_study"])
def test_unreadable_files_are_load_failures(tmp_path, function):
    solve = getattr(kestrane, function)
    missing = tmp_path / "missing.yaml"
    with pytest.raises(ValueError) as raised:
        solve(str(missing))
    check_message(raised.value, "load failed: read error: …")
    latin1 = tmp_path / "latin1.yaml"
    latin1.write_bytes(BASE.replace("option: PLANE", "# poutre continue à deux travées\noption: PLANE").encode("latin-1"))
    with pytest.raises(ValueError) as raised:
        solve(str(latin1))
    assert str(raised.value) == "load failed: read error: stream did not contain valid UTF-8"
    # A NUL would cut the path short at the platform and name another file.
    real = write_deck(tmp_path, BASE)
    with pytest.raises(ValueError) as raised:
        solve(real + "\0ignored")
    check_message(raised.value, "load failed: read error: …")


def test_paths_must_be_str(tmp_path):
    path = pathlib.Path(write_deck(tmp_path, BASE))
    for function in (kestrane.solve_yaml, kestrane.solve_yaml_study):
        with pytest.raises(TypeError):
            function(path)
    assert isinstance(kestrane.solve_yaml(path=str(path)), kestrane.Results)


# A column pinned at its base with a rotational spring, pushed sideways at its top: the base
# carries H and the moment H h, and the top moves H h^3 / (3 EI) + H h^2 / k.
E, IZ, H, HEIGHT, K_ROT = 2.1e11, 8.0e-5, 10.0e3, 4.0, 5.0e7
PINNED_SPRING = {
    "fixed and springs in one entry": "  - {node: 1, fixed: [dx, dy], elastic_diag: [0, 0, 0, 0, 0, %r]}\n" % K_ROT,
    "fixed and a coupled spring in one entry": "  - {node: 1, fixed: [dx, dy], elastic_full: [%s]}\n"
    % ", ".join(["0"] * 20 + [repr(K_ROT)]),
    "fixed and springs in two entries": "  - {node: 1, fixed: [dx, dy]}\n"
    "  - {node: 1, elastic_diag: [0, 0, 0, 0, 0, %r]}\n" % K_ROT,
}


def pinned_spring_column(supports, top_first):
    bar = "{id: 1, n1: 2, n2: 1, section: 1, material: 1}" if top_first else "{id: 1, n1: 1, n2: 2, section: 1, material: 1}"
    return f"""\
option: plane
materials:
  - {{id: 1, E: {E!r}}}
sections:
  - {{id: 1, kind: constant, props: {{sx: 0.01, iz: {IZ!r}}}}}
nodes:
  - {{id: 1, x: 0.0, y: 0.0, z: 0.0}}
  - {{id: 2, x: 0.0, y: {HEIGHT!r}, z: 0.0}}
bars:
  - {bar}
supports:
{supports}load_cases:
  - {{id: 1, loads: [{{type: nodal_force, node: 2, fx: {H!r}}}]}}
"""


@pytest.mark.parametrize("top_first", [False, True], ids=["drawn up", "drawn down"])
@pytest.mark.parametrize("form", list(PINNED_SPRING))
def test_a_support_with_fixed_dofs_and_springs_in_one_entry_is_the_split_support(tmp_path, form, top_first):
    got = kestrane.solve_yaml(write_deck(tmp_path, pinned_spring_column(PINNED_SPRING[form], top_first)))
    m = kestrane.Model("plane")
    m.add_material(E)
    m.add_section(sx=0.01, iz=IZ)
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(0.0, HEIGHT, 0.0)
    m.add_bar(2, 1, 1, 1) if top_first else m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy")
    m.elastic_support(1, krz=K_ROT)
    m.load_case().nodal_force(2, fx=H)
    built = m.solve()
    for node in (1, 2):
        for dof in DOFS:
            assert got.node_disp(node, dof, 0) == built.node_disp(node, dof, 0), (node, dof)
            assert got.reaction(node, dof, 0) == built.reaction(node, dof, 0), (node, dof)
    assert got.reaction(1, "dx", 0) == pytest.approx(-H, rel=1e-12)
    assert got.node_disp(1, "rz", 0) == pytest.approx(-H * HEIGHT / K_ROT, rel=1e-9)
    top = H * HEIGHT**3 / (3.0 * E * IZ) + H * HEIGHT**2 / K_ROT
    assert got.node_disp(2, "dx", 0) == pytest.approx(top, rel=1e-9)
