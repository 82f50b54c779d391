"""Results beyond point queries: generalized stresses, linear combinations, min/max
envelopes of cases and the RESU/LISTER tables, on a solved portal with several cases."""

import math

import pytest

import kestrane
from solved_frames import BARS, COMPS, DOFS, NODES, disp, forces, reac, solved_portal

A_, B_, Y_, D_, Q_ = range(5)


@pytest.fixture(scope="module")
def r():
    return solved_portal()


def test_generalized_stress_is_the_left_to_right_weighted_sum(r):
    coeffs = [0.3, -1.7, 2.5, 0.01, 1e-3, -3.0]
    for bar, xi, case in [(2, 0.37, Q_), (1, 0.0, B_), (3, 1.0, D_)]:
        f = forces(r, bar, xi, case)
        total = coeffs[0] * f[0]
        for c, v in zip(coeffs[1:], f[1:]):
            total = total + c * v
        assert r.generalized_stress_at(bar, coeffs, 12.5, xi, case) == 12.5 + total
        assert r.generalized_stress_at(bar=bar, coeffs=coeffs, xi=xi, case=case) == 0.0 + total
    # Defaults: xi at the origin, case 0, no constant.
    assert r.generalized_stress_at(1, [1, 0, 0, 0, 0, 0]) == r.bar_force_at(1, "N", 0.0)
    assert r.generalized_stress_at(2, [0] * 6, -7.25, 0.4, Q_) == -7.25


@pytest.mark.parametrize(
    "call, exc, text, note",
    [
        (lambda r: r.generalized_stress_at(1, [1, 2, 3, 4, 5]), ValueError, "expected a sequence of length 6 (got 5)", "coeffs"),
        (lambda r: r.generalized_stress_at(1, "123456"), TypeError, None, "coeffs"),
        (lambda r: r.generalized_stress_at(1, [0] * 6, case=5), ValueError, "case 5 out of range", None),
        (lambda r: r.generalized_stress_at(9, [0] * 6), ValueError, "no bar 9 in results", None),
        # A weight that is not finite leaves no stress a number.
        (lambda r: r.generalized_stress_at(1, [1, 0, float("nan"), 0, 0, 0]), ValueError,
         "generalized_stress_at: coeffs[2] must be a finite number, got NaN", None),
        (lambda r: r.generalized_stress_at(1, [0, 0, 0, 0, 0, -float("inf")]), ValueError,
         "generalized_stress_at: coeffs[5] must be a finite number, got -inf", None),
        (lambda r: r.generalized_stress_at(1, [0] * 6, float("nan")), ValueError,
         "generalized_stress_at: constant must be a finite number, got NaN", None),
        (lambda r: r.generalized_stress_at(1, [0] * 6, constant=float("inf")), ValueError,
         "generalized_stress_at: constant must be a finite number, got inf", None),
    ],
)
def test_generalized_stress_refusals(r, call, exc, text, note):
    with pytest.raises(exc) as e:
        call(r)
    if text is not None:
        assert str(e.value) == text
    assert getattr(e.value, "__notes__", None) == ([f"while processing '{note}'"] if note else None)


STATION_READERS = [
    ("bar_force_at", lambda r, xi: r.bar_force_at(2, "My", xi, Q_)),
    ("bar_disp_at", lambda r, xi: r.bar_disp_at(2, "dz", xi, Q_)),
    ("generalized_stress_at", lambda r, xi: r.generalized_stress_at(2, [0, 0, 0, 0, 1, 0], 0.0, xi, Q_)),
]


@pytest.mark.parametrize("xi", [1.5, -0.25, 1.0000000000000002, float("inf"), float("-inf")])
@pytest.mark.parametrize("name, read", STATION_READERS, ids=[n for n, _ in STATION_READERS])
def test_a_station_off_the_bar_is_refused_not_extrapolated(r, name, read, xi):
    with pytest.raises(ValueError) as e:
        read(r, xi)
    # The shortest round-trip text, as Python's repr.
    assert str(e.value) == f"xi = {xi!r} is not a station on the bar: xi is the relative abscissa in [0, 1]"


@pytest.mark.parametrize("name, read", STATION_READERS, ids=[n for n, _ in STATION_READERS])
def test_a_nan_station_is_refused_as_no_station(r, name, read):
    with pytest.raises(ValueError) as e:
        read(r, float("nan"))
    assert str(e.value) == "xi = NaN is not a station on the bar: xi is the relative abscissa in [0, 1]"


@pytest.mark.parametrize("name, read", STATION_READERS, ids=[n for n, _ in STATION_READERS])
def test_every_station_of_the_closed_interval_is_read(r, name, read):
    for xi in (0.0, 5e-324, 0.5, 0.9999999999999999, 1.0):
        assert math.isfinite(read(r, xi))


def test_combine_sums_every_stored_quantity_term_by_term(r):
    c = r.combine([(A_, 1.35), (Q_, 1.5), (A_, -0.25)])
    assert type(c) is kestrane.Results
    for n in NODES:
        expected = [(1.35 * a + 1.5 * q) + -0.25 * a for a, q in zip(disp(r, n, A_), disp(r, n, Q_))]
        assert disp(c, n, 0) == expected
        expected = [(1.35 * a + 1.5 * q) + -0.25 * a for a, q in zip(reac(r, n, A_), reac(r, n, Q_))]
        assert reac(c, n, 0) == expected
    # In-span values carry the combined span load, not only the end values.
    for bar in BARS:
        for xi in (0.0, 0.3, 0.5, 1.0):
            expected = [1.1 * a + 1.5 * q for a, q in zip(forces(r, bar, xi, A_), forces(r, bar, xi, Q_))]
            assert forces(c, bar, xi, 0) == pytest.approx(expected, rel=1e-12, abs=1e-9)
        assert c.bar_disp_at(bar, "dz", 0.5) == pytest.approx(
            1.1 * r.bar_disp_at(bar, "dz", 0.5, A_) + 1.5 * r.bar_disp_at(bar, "dz", 0.5, Q_), rel=1e-12)
    # A single case: the new record is a fresh one-case result.
    with pytest.raises(ValueError) as e:
        c.node_disp(2, "dz", 1)
    assert str(e.value) == "no result for node 2 case 1"
    twice = r.combine([(B_, 1.0), (B_, 1.0)])
    assert disp(twice, 2, 0) == [2 * v for v in disp(r, 2, B_)]
    # A combination is superposable: it combines again.
    assert twice.combine([(0, 0.5)]).node_disp(2, "dx") == r.node_disp(2, "dx", B_)


def test_envelope_is_the_componentwise_min_and_max(r):
    env = r.envelope([[(A_, 1.0)], [(B_, 1.0)], [(Y_, 1.0), (Q_, 2.0)]])
    sources = [r, r, r.combine([(Y_, 1.0), (Q_, 2.0)])]
    cases = [(r, A_), (r, B_), (sources[2], 0)]
    for n in NODES:
        for read in (disp, reac):
            values = [read(s, n, k) for s, k in cases]
            assert read(env, n, 0) == [min(v) for v in zip(*values)]
            assert read(env, n, 1) == [max(v) for v in zip(*values)]
    # Internal forces are read through a sign change at the origin, so the two states only
    # bracket the range as a set.
    for bar in BARS:
        for xi in (0.0, 1.0):
            values = [forces(s, bar, xi, k) for s, k in cases]
            lo_hi = list(zip(forces(env, bar, xi, 0), forces(env, bar, xi, 1)))
            for k, comp in enumerate(COMPS):
                column = [v[k] for v in values]
                assert min(lo_hi[k]) == pytest.approx(min(column), abs=1e-9)
                assert max(lo_hi[k]) == pytest.approx(max(column), abs=1e-9)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda r: r.combine([(5, 1.0)]), "combine: a case index is out of range"),
        (lambda r: r.combine([(0, 1.0), (5, 1.0)]), "combine: a case index is out of range"),
        # An empty combination is refused rather than answered by a state without values.
        (lambda r: r.combine([]), "combine: a case index is out of range"),
        # Envelope states are not superposable, although both positions exist.
        (lambda r: r.envelope([[(0, 1.0)], [(1, 1.0)]]).combine([(0, 1.0)]),
         "combine: case 0 is the minimum of an envelope, which is not superposable: combine the load cases first, "
         "then take the envelope of the combinations"),
        (lambda r: r.envelope([]), "envelope: a case index is out of range, a source is non-superposable, or no combos given"),
        (lambda r: r.envelope([[(0, 1.0)], []]), "envelope: a case index is out of range, a source is non-superposable, or no combos given"),
        (lambda r: r.envelope([[(0, 1.0)], [(7, 1.0)]]), "envelope: a case index is out of range, a source is non-superposable, or no combos given"),
        (lambda r: r.envelope([[(0, 1.0)]]).envelope([[(1, 1.0)]]),
         "envelope: case 1 is the maximum of an envelope, which is not superposable: combine the load cases "
         "first, then take the envelope of the combinations"),
    ],
)
def test_combine_and_envelope_refusals(r, call, text):
    with pytest.raises(ValueError) as e:
        call(r)
    assert str(e.value) == text


@pytest.mark.parametrize(
    "call, exc, note",
    [
        (lambda r: r.combine("01"), TypeError, "terms"),
        (lambda r: r.combine([[0, 1.0]]), TypeError, "terms"),
        (lambda r: r.combine([(0, 1.0, 2.0)]), ValueError, "terms"),
        (lambda r: r.combine([(-1, 1.0)]), OverflowError, "terms"),
        (lambda r: r.envelope([(0, 1.0)]), TypeError, "combos"),
    ],
)
def test_combine_and_envelope_argument_conversion(r, call, exc, note):
    with pytest.raises(exc) as e:
        call(r)
    assert e.value.__notes__ == [f"while processing '{note}'"]


def test_tables_of_each_family_hold_the_point_values(r):
    depla = r.table("depla", 3)
    assert depla.keyword() == "DEPLA" and depla.columns() == DOFS
    assert depla.rows() == [(f"node {n}", disp(r, n, 3)) for n in NODES]
    press = r.table("PRESS", case=1)
    assert press.keyword() == "PRESS" and press.columns() == DOFS
    assert press.rows() == [(f"node {n}", reac(r, n, 1)) for n in NODES]
    for end, xi in (("origin", 0.0), ("EX", 1.0), ("e", 1.0), ("Or", 0.0)):
        contr = r.table("Contr", Q_, end)
        assert contr.keyword() == "CONTR" and contr.columns() == COMPS
        assert contr.rows() == [(f"bar {b}", forces(r, b, xi, Q_)) for b in BARS]
    assert str(depla).startswith("# RESU DEPLA (case 3)\n")


def test_lister_selections(r):
    assert [row[0] for row in r.table("depla", nodes=[3, 1, 3]).rows()] == ["node 1", "node 3"]
    assert r.table("contr", bars=[]).rows() == []
    assert [row[0] for row in r.table("contr", bars=None).rows()] == ["bar 1", "bar 2", "bar 3"]
    # A bar selection is not read by the node families, nor a node selection by CONTR.
    assert r.table("press", bars=[99]).rows() == r.table("press").rows()
    assert r.table("contr", end="extremity", nodes=[99]).rows() == r.table("contr", end="extremity").rows()
    assert r.table("contr", 2, "ex", bars=[2]).rows() == [("bar 2", forces(r, 2, 1.0, 2))]


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        # The end word is parsed first, whatever the family.
        (dict(family="depla", end="middle"), ValueError, "end must be 'origin' or 'extremity' (got 'middle')"),
        (dict(family="bogus", end="Orig"), ValueError, "end must be 'origin' or 'extremity' (got 'orig')"),
        (dict(family="depla", end=""), ValueError, "end must be 'origin' or 'extremity' (got '')"),
        (dict(family="CONTRG"), ValueError,
         "table: unknown RESU family 'contrg' (use 'depla', 'contr', 'press', or contrg_table for fibre stresses)"),
        (dict(family=" depla", case=99), ValueError,
         "table: unknown RESU family ' depla' (use 'depla', 'contr', 'press', or contrg_table for fibre stresses)"),
        (dict(family="depla", case=5), ValueError, "RESU: load case 5 out of range (have 5 case(s))"),
        (dict(family="contr", case=5, bars=[99]), ValueError, "RESU: load case 5 out of range (have 5 case(s))"),
        (dict(family="press", nodes=[2, 42, 43]), ValueError, "RESU: unknown node 42"),
        (dict(family="contr", bars=[3, 8, 7]), ValueError, "RESU: unknown bar 8"),
        (dict(family="depla", nodes="12"), TypeError, "Can't extract `str` to `Vec`"),
    ],
)
def test_table_refusals(r, kwargs, exc, text):
    with pytest.raises(exc) as e:
        r.table(**kwargs)
    assert str(e.value) == text


def test_three_texts_for_one_case_past_the_end(r):
    texts = []
    for call in (lambda: r.node_disp(1, "dx", 5), lambda: r.bar_force_at(1, "N", 0.5, 5), lambda: r.table("depla", 5)):
        with pytest.raises(ValueError) as e:
            call()
        texts.append(str(e.value))
    assert texts == ["no result for node 1 case 5", "case 5 out of range", "RESU: load case 5 out of range (have 5 case(s))"]


def test_results_surface():
    R = kestrane.Results
    assert R.generalized_stress_at.__text_signature__ == "($self, bar, coeffs, constant=0.0, xi=0.0, case=0)"
    assert R.table.__text_signature__ == '($self, family, case=0, end="origin", nodes=None, bars=None)'
    assert R.contrg_table.__text_signature__ == '($self, fibres, props_by_bar, case=0, end="origin")'
    assert R.eval_node_envelope.__text_signature__ == "($self, env)"
    assert R.combine.__doc__.startswith(
        "Linear combination (`COMB`) of load cases: `terms` is a list of `(case_index, coefficient)`.\n"
        "Returns a new `Results` with the combination as its single case (index 0).\n\n")
    # Which states do not superpose is said in the docstring as well as in the refusal.
    assert "the two cases of an `envelope` result (its min and max) and the states of" in R.combine.__doc__
    for method in (R.eval_node_envelope, R.eval_effort_envelope):
        assert "`privileged=None`" in method.__doc__
    methods = [k for k, v in vars(R).items() if callable(v) and not k.startswith("__")]
    assert methods == ["node_disp", "reaction", "bar_force_at", "bar_disp_at", "generalized_stress_at", "table",
                       "combine", "envelope", "contrg_table", "eval_node_envelope", "eval_effort_envelope"]
