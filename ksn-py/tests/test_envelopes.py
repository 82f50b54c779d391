"""Typed combinations and envelopes: construction and their refusal texts, node and effort
envelopes over the load cases of a solved portal, privileged components and the values
concomitant with their extremes."""

import gc

import pytest

import kestrane
from deck_frames import write_deck
from solved_frames import BARS, NODES, disp, reac, solved_portal

Env = kestrane.Envelope

# Load-case ids of the portal's cases (ids, not positions).
A, B, Y, D, Q = 1, 2, 3, 4, 5
NODE_FAIL = ("node envelope evaluation failed (a referenced case id is absent or the privileged "
             "component is not a displacement/reaction)")
EFFORT_FAIL = ("effort envelope evaluation failed (a referenced case id is absent or the privileged "
               "component is not an effort)")


@pytest.fixture(scope="module")
def r():
    return solved_portal()


def end_forces(r, bar, case_pos):
    """Internal forces at the origin and the extremity, as the CONTR tables give them."""
    return tuple(dict(r.table("contr", case_pos, end).rows())[f"bar {bar}"] for end in ("origin", "extremity"))


def test_words_are_matched_in_any_letter_case(r):
    e = Env(7, "ENV", [("CASE", A, 1.0, 1.0), ("Case", B, 1.0, 1.0)], "Depla:DZ", name="env 7")
    assert e.id == 7
    assert kestrane.Combination(-3, [("Historique", 1, 0.5), ("ETAT", 2, 1.0)]).id == -3
    # reaction:+5, reaction:5, reaction:05 and reaction:rz name one component.
    same = [r.eval_node_envelope(Env(1, "env", [("case", A, 1.0, 1.0), ("case", B, 1.0, 1.0)], p)).at(1)
            for p in ("reaction:+5", "reaction:5", "REACTION:05", "reaction:Rz")]
    assert all(s == same[0] for s in same)
    assert r.eval_node_envelope(e).at(2) == r.eval_node_envelope(Env(7, "env", e_terms(A, B), "depla:2")).at(2)


def e_terms(*ids, cfmin=1.0, cfmax=1.0):
    return [("case", i, cfmin, cfmax) for i in ids]


@pytest.mark.parametrize(
    "args, text",
    [
        ((1, "max", []), "unknown envelope kind 'max' (use 'env' or 'comb')"),
        ((1, "env", [("case", 1, 1.0, 1.0), ("CHARG", 2, 1.0, 1.0)]),
         "unknown result-ref kind 'charg' (case/comb/env/etat/phasage/spectre/historique)"),
        ((1, "env", [], "depla"), "privileged must be 'effort:<comp>'/'depla:<dof>'/'reaction:<dof>'"),
        ((1, "env", [], "Force:n"), "unknown privileged kind 'force'"),
        ((1, "env", [], " depla:dz"), "unknown privileged kind ' depla'"),
        ((1, "env", [], "effort:Fx"), "unknown component 'fx'"),
        ((1, "env", [], "effort:"), "unknown component ''"),
        ((1, "env", [], "depla:7"), "unknown DOF '7'"),
        ((1, "env", [], "depla:6"), "unknown DOF '6'"),
        ((1, "env", [], "depla:"), "unknown DOF ''"),
        ((1, "env", [], "depla:+"), "unknown DOF '+'"),
        ((1, "env", [], "depla:-1"), "unknown DOF '-1'"),
        ((1, "env", [], "depla: 1"), "unknown DOF ' 1'"),
        ((1, "env", [], "reaction:99999999999999999999999"), "unknown DOF '99999999999999999999999'"),
        ((1, "env", [], "depla:dz:1"), "unknown DOF 'dz:1'"),
        # Kind, then terms, then the privileged text: the first failure is reported.
        ((1, "MAX", [("charg", 1, 1.0, 1.0)], "bogus"), "unknown envelope kind 'max' (use 'env' or 'comb')"),
        ((1, "env", [("charg", 1, 1.0, 1.0)], "bogus"),
         "unknown result-ref kind 'charg' (case/comb/env/etat/phasage/spectre/historique)"),
    ],
)
def test_envelope_refusals(args, text):
    with pytest.raises(ValueError) as e:
        Env(*args)
    assert str(e.value) == text
    assert not getattr(e.value, "__notes__", None)


@pytest.mark.parametrize(
    "make, exc, note",
    [
        (lambda: Env(1, "env", [["case", 1, 1.0, 1.0]]), TypeError, "terms"),
        (lambda: Env(1, "env", [("case", 1, 1.0)]), ValueError, "terms"),
        (lambda: Env(1, "env", "case"), TypeError, "terms"),
        (lambda: Env(1, "env", [], 5), TypeError, "privileged"),
        (lambda: Env(2**63, "env", []), OverflowError, "id"),
        (lambda: kestrane.Combination(1, [("case", 1, 1.0, 1.0)]), ValueError, "terms"),
        (lambda: kestrane.Combination(1, [("case", 1)]), ValueError, "terms"),
        (lambda: kestrane.Combination(1, [], name=3), TypeError, "name"),
    ],
)
def test_definition_argument_conversion(make, exc, note):
    with pytest.raises(exc) as e:
        make()
    assert e.value.__notes__ == [f"while processing '{note}'"]


def test_combination_refuses_an_unknown_source_word():
    with pytest.raises(ValueError) as e:
        kestrane.Combination(1, [("case", 1, 1.0), ("load", 2, 1.0)])
    assert str(e.value) == "unknown result-ref kind 'load' (case/comb/env/etat/phasage/spectre/historique)"


def test_env_kind_keeps_the_whole_vector_of_the_extreme_case(r):
    ne = r.eval_node_envelope(Env(1, "env", e_terms(A, B, Y, Q), "depla:dz"))
    assert type(ne) is kestrane.NodeEnvelope
    assert ne.node_ids() == NODES
    positions = {A: 0, B: 1, Y: 2, Q: 4}
    for n in NODES:
        vectors = [disp(r, n, positions[i]) for i in (A, B, Y, Q)]
        lo, hi = ne.at(n)
        # The first vector holding the strict extreme of dz, whole: its other components are
        # the concomitant ones, not their own extremes.
        assert lo == min(vectors, key=lambda v: v[2])
        assert hi == max(vectors, key=lambda v: v[2])
    lo, hi = ne.at(2)
    assert hi == disp(r, 2, 1) and lo == disp(r, 2, 4)


def test_env_kind_scales_by_cfmin_and_the_first_term_wins_ties(r):
    # Case D adds an out-of-plane load to case A: the same dz at every node, other
    # components differ.
    assert [disp(r, n, 0)[2] for n in NODES] == [disp(r, n, 3)[2] for n in NODES]
    assert disp(r, 2, 0) != disp(r, 2, 3)
    for first, pos in ((D, 3), (A, 0)):
        second = A if first == D else D
        ne = r.eval_node_envelope(Env(1, "env", e_terms(first, second), "depla:dz"))
        assert ne.at(2) == (disp(r, 2, pos), disp(r, 2, pos))
    # cfmin scales the whole vector; cfmax is not read by the env kind.
    ne = r.eval_node_envelope(Env(1, "env", [("case", A, 1.35, 99.0), ("case", B, 0.5, -99.0)], "depla:dz"))
    assert ne.at(2) == ([1.35 * v for v in disp(r, 2, 0)], [0.5 * v for v in disp(r, 2, 1)])


def test_comb_kind_factors_each_source_by_the_side_it_drives(r):
    # At node 2: dz < 0 under A, > 0 under B, exactly 0 under Y.
    assert disp(r, 2, 0)[2] < 0 < disp(r, 2, 1)[2] and disp(r, 2, 2)[2] == 0.0
    ne = r.eval_node_envelope(Env(1, "comb", e_terms(A, B, Y, cfmin=0.0, cfmax=1.5), "depla:dz"))
    a, b, y = (disp(r, 2, p) for p in (0, 1, 2))
    hi = [((0.0 + 0.0 * a[i]) + 1.5 * b[i]) + 1.5 * y[i] for i in range(6)]
    lo = [((0.0 + 1.5 * a[i]) + 0.0 * b[i]) + 1.5 * y[i] for i in range(6)]
    assert ne.at(2) == (lo, hi)
    same = r.eval_node_envelope(Env(1, "comb", e_terms(A, Q, cfmin=1.2, cfmax=1.2), "reaction:dz"))
    for n in NODES:
        lo, hi = same.at(n)
        assert lo == hi == [(0.0 + 1.2 * u) + 1.2 * v for u, v in zip(reac(r, n, 0), reac(r, n, 4))]


def test_effort_envelope_per_bar_end(r):
    ee = r.eval_effort_envelope(Env(3, "env", e_terms(A, B, Q), "effort:My"))
    assert type(ee) is kestrane.EffortEnvelope
    assert ee.bar_ids() == BARS
    positions = (0, 1, 4)
    for bar in BARS:
        (min_o, min_e), (max_o, max_e) = ee.at(bar)
        for end, lo, hi in ((0, min_o, max_o), (1, min_e, max_e)):
            vectors = [end_forces(r, bar, p)[end] for p in positions]
            assert lo == min(vectors, key=lambda v: v[4])
            assert hi == max(vectors, key=lambda v: v[4])
    comb = r.eval_effort_envelope(Env(3, "comb", e_terms(A, B, cfmin=1.0, cfmax=1.35), "effort:N"))
    for bar in BARS:
        for end in (0, 1):
            a, b = end_forces(r, bar, 0)[end], end_forces(r, bar, 1)[end]
            (a_lo, a_hi), (b_lo, b_hi) = comb_factors(a[0], 1.0, 1.35), comb_factors(b[0], 1.0, 1.35)
            lo = [(0.0 + a_lo * a[i]) + b_lo * b[i] for i in range(6)]
            hi = [(0.0 + a_hi * a[i]) + b_hi * b[i] for i in range(6)]
            got = comb.at(bar)
            assert (got[0][end], got[1][end]) == (lo, hi)


def comb_factors(p, cfmin, cfmax):
    """The factors of a source whose privileged value is p: (for the minimum, for the maximum)."""
    for_max = cfmax if cfmin * p <= cfmax * p else cfmin
    for_min = cfmax if cfmax * p <= cfmin * p else cfmin
    return for_min, for_max


def test_non_superposable_sources(r):
    # Both states of a min/max envelope carry the synthesised id -1 and are not superposable;
    # the later state (the maximum) is the one an id finds.
    env = r.envelope([[(0, 1.0)], [(1, 1.0)]])
    ne = env.eval_node_envelope(Env(1, "env", [("case", -1, 1.0, 1.0)], "depla:dx"))
    for n in NODES:
        assert ne.at(n) == (disp(env, n, 1), disp(env, n, 1))
    not_superposable = ("term 0 of envelope 1 (counted from 0) names case -1, whose results are not superposable "
                        "(a nonlinear analysis, a construction stage or an envelope): such a source enters only an "
                        "\"env\" envelope at cfmin 1")
    for bad in (Env(1, "env", [("case", -1, 1.35, 1.35)], "depla:dx"),
                Env(1, "comb", [("case", -1, 1.0, 1.0)], "depla:dx")):
        with pytest.raises(ValueError) as e:
            env.eval_node_envelope(bad)
        assert str(e.value) == f"node envelope evaluation failed: {not_superposable}"
    with pytest.raises(ValueError) as e:
        env.eval_effort_envelope(Env(1, "comb", [("case", -1, 1.0, 1.0)], "effort:n"))
    assert str(e.value) == f"effort envelope evaluation failed: {not_superposable}"


@pytest.mark.parametrize(
    "kind, terms, privileged, node_ok, effort_ok",
    [
        ("env", e_terms(A), None, False, False),
        ("env", e_terms(A), "effort:n", False, True),
        ("env", e_terms(A), "depla:dz", True, False),
        ("env", e_terms(A, 99), "depla:dz", False, False),
        ("env", e_terms(A, 99), "effort:n", False, False),
        ("env", [("case", A, 1.0, 1.0), ("comb", 1, 1.0, 1.0)], "reaction:dz", False, False),
        ("env", [("case", A, 1.0, 1.0), ("etat", A, 1.0, 1.0)], "effort:my", False, False),
        ("env", [("phasage", A, 1.0, 1.0)], "depla:dz", False, False),
        # An env term names an envelope definition, and none is supplied.
        ("env", [("case", A, 1.0, 1.0), ("env", 1, 1.0, 1.0)], "depla:dz", False, False),
        ("comb", [("case", A, 1.0, 1.0), ("env", 1, 1.0, 1.0)], "effort:n", False, False),
        # Without terms there is no extreme to report.
        ("env", [], "depla:dz", False, False),
        ("comb", [], "effort:n", False, False),
    ],
)
def test_evaluation_refusals(r, kind, terms, privileged, node_ok, effort_ok):
    env = Env(1, kind, terms, privileged)
    for call, ok, text in ((r.eval_node_envelope, node_ok, NODE_FAIL), (r.eval_effort_envelope, effort_ok, EFFORT_FAIL)):
        if ok:
            call(env)
        else:
            with pytest.raises(ValueError) as e:
                call(env)
            assert str(e.value) == text


def test_result_objects(r):
    ne = r.eval_node_envelope(Env(1, "env", e_terms(A), "depla:dz"))
    ee = r.eval_effort_envelope(Env(1, "env", e_terms(A), "effort:tz"))
    lo, hi = ne.at(2)
    assert type(lo) is list and len(lo) == 6 and lo == hi == disp(r, 2, 0)
    (o, e), _ = ee.at(2)
    assert type(o) is list and (o, e) == end_forces(r, 2, 0)
    for call, text in ((lambda: ne.at(99), "node 99 not in envelope"), (lambda: ee.at(-4), "bar -4 not in envelope")):
        with pytest.raises(ValueError) as err:
            call()
        assert str(err.value) == text
    with pytest.raises(TypeError) as err:
        r.eval_node_envelope(kestrane.Combination(1, []))
    assert err.value.__notes__ == ["while processing 'env'"]
    # The results own their entries: they outlive the record they came from.
    local = solved_portal()
    kept = local.eval_node_envelope(Env(1, "env", e_terms(A), "depla:dz"))
    expected = disp(local, 3, 0)
    del local
    gc.collect()
    assert kept.at(3) == (expected, expected)
    assert ne.node_ids() is not ne.node_ids()


# Ids out of creation order: nodes 30, 10, 20; bars 7 (30-10), 3 (10-20); load cases 5 then 2.
UNORDERED_IDS_DECK = """\
option: spatiale
materials:
  - {id: 1, E: 2.1e11}
sections:
  - {id: 1, kind: constant, props: {sx: 0.01, ix: 2.0e-4, iy: 1.0e-4, iz: 2.0e-4}}
nodes:
  - {id: 30, x: 0.0, y: 0.0, z: 0.0}
  - {id: 10, x: 4.0, y: 0.0, z: 0.0}
  - {id: 20, x: 8.0, y: 0.0, z: 0.0}
bars:
  - {id: 7, n1: 30, n2: 10, section: 1, material: 1}
  - {id: 3, n1: 10, n2: 20, section: 1, material: 1}
supports:
  - {node: 30, fixed: [dx, dy, dz, rx, ry, rz]}
  - {node: 20, fixed: [dx, dy, dz, rx, ry, rz]}
load_cases:
  - {id: 5, name: down, loads: [{type: nodal_force, node: 10, fz: -1000.0, fx: 50.0}]}
  - {id: 2, name: up, loads: [{type: nodal_force, node: 10, fz: 400.0, fy: 30.0}]}
"""


def test_entries_follow_creation_order_while_tables_sort_by_id(tmp_path):
    r = kestrane.solve_yaml(write_deck(tmp_path, UNORDERED_IDS_DECK))
    ne = r.eval_node_envelope(Env(1, "env", [("case", 5, 1.0, 1.0), ("case", 2, 1.0, 1.0)], "depla:dz"))
    assert ne.node_ids() == [30, 10, 20]
    # Sources by load-case id: id 5 is the first case, id 2 the second.
    assert ne.at(10) == (disp(r, 10, 0), disp(r, 10, 1))
    ee = r.eval_effort_envelope(Env(1, "env", [("case", 2, 1.0, 1.0)], "effort:n"))
    assert ee.bar_ids() == [7, 3]
    assert [row[0] for row in r.table("depla").rows()] == ["node 10", "node 20", "node 30"]
    assert [row[0] for row in r.table("contr").rows()] == ["bar 3", "bar 7"]
    assert [row[0] for row in r.contrg_table([("a", 0.0, 0.0)], {3: (1.0, 1.0, 1.0), 7: (1.0, 1.0, 1.0)}).rows()] == [
        "bar 3", "bar 7"]


def test_classes():
    for cls in (kestrane.NodeEnvelope, kestrane.EffortEnvelope):
        with pytest.raises(TypeError) as e:
            cls()
        assert str(e.value) == f"cannot create 'builtins.{cls.__name__}' instances"
    assert Env.__text_signature__ == "(id, kind, terms, privileged=None, name=None)"
    assert kestrane.Combination.__text_signature__ == "(id, terms, name=None)"
    assert Env.id.__doc__ is None
    e = Env(1, "env", [])
    with pytest.raises(AttributeError):
        e.id = 2
    assert kestrane.EffortEnvelope.at.__text_signature__ == "($self, bar_id)"
    assert kestrane.NodeEnvelope.node_ids.__doc__ == "The node ids covered."
