"""What an engineer reads from the envelope of a bridge's combinations: the 32 ultimate
combinations of a 30-40-30 m continuous girder, each state's least and greatest value at
the bar ends and between them, against an own numpy solver of the beam and against the
combinations read one by one; factors that are not numbers, and states that do not
superpose."""

import json
import xml.etree.ElementTree as ET

import pytest

import kestrane
from three_span_bridge import BARS, COMBOS, BeamState, build

COMPS = ["N", "Ty", "Tz", "Mx", "My", "Mz"]
NAN, INF = float("nan"), float("inf")


@pytest.fixture(scope="module")
def bridge():
    m = build()
    return m, m.solve()


@pytest.fixture(scope="module")
def env(bridge):
    return bridge[1].envelope(COMBOS)


@pytest.fixture(scope="module")
def combined(bridge):
    return [bridge[1].combine(c) for c in COMBOS]


@pytest.fixture(scope="module")
def beams():
    return [BeamState(c) for c in COMBOS]


def extremes(values):
    return min(values), max(values)


def test_the_own_solver_agrees_with_every_combination(combined, beams):
    """The reference itself: the numpy beam reads what the engine reads for each combination."""
    scale = max(abs(b.sagging_moment(6, 0.4)) for b in beams)
    for c, b in zip(combined, beams):
        for bar in BARS:
            for xi in (0.0, 0.4, 0.5, 1.0):
                assert c.bar_force_at(bar, "My", xi) == pytest.approx(-b.sagging_moment(bar, xi), abs=1e-10 * scale)
                assert c.bar_disp_at(bar, "dz", xi) == pytest.approx(b.deflection(bar, xi), rel=1e-9, abs=1e-15)


def test_case_0_holds_the_least_and_case_1_the_greatest_force_at_both_ends(bridge, env, combined, beams):
    m, _ = bridge
    scale = max(abs(b.sagging_moment(6, 0.4)) for b in beams)
    store = json.loads(m.results_to_json(env))
    for end, xi in (("origin", 0.0), ("extremity", 1.0)):
        rows = [dict(env.table("contr", k, end).rows()) for k in (0, 1)]
        records = [{b["bar"]: b[end] for b in store["cases"][k]["bar_forces"]} for k in (0, 1)]
        for bar in BARS:
            for k, comp in enumerate(COMPS):
                lo, hi = extremes([c.bar_force_at(bar, comp, xi) for c in combined])
                assert (rows[0][f"bar {bar}"][k], rows[1][f"bar {bar}"][k]) == (lo, hi), (end, bar, comp)
                assert (records[0][bar][k], records[1][bar][k]) == (lo, hi), (end, bar, comp)
                assert (env.bar_force_at(bar, comp, xi, 0), env.bar_force_at(bar, comp, xi, 1)) == (lo, hi)
            # Against the own solver: My is the negated sagging moment.
            lo, hi = extremes([-b.sagging_moment(bar, xi) for b in beams])
            assert rows[0][f"bar {bar}"][4] == pytest.approx(lo, abs=1e-10 * scale)
            assert rows[1][f"bar {bar}"][4] == pytest.approx(hi, abs=1e-10 * scale)
    # The origin of bar 5 sits over the first pier: the hogging moment's range.
    lo, hi = env.bar_force_at(5, "My", 0.0, 0), env.bar_force_at(5, "My", 0.0, 1)
    assert 0 < lo < hi


def test_the_mesh_export_draws_the_least_force_of_case_0(bridge, env, combined):
    m, _ = bridge
    doc = ET.fromstring(m.vtu_string(env))
    cells = {a.get("Name"): [float(v) for v in a.text.split()] for a in doc.iter("DataArray")
             if a.get("Name", "").endswith("_case0")}
    for k, comp in enumerate(COMPS):
        assert cells[f"{comp}_case0"] == [min(c.bar_force_at(bar, comp, 0.0) for c in combined) for bar in BARS]


@pytest.mark.parametrize("xi", [0.25, 0.4, 0.5, 0.75])
def test_in_span_reads_are_the_extremes_over_the_combinations(env, combined, beams, xi):
    scale = max(abs(b.sagging_moment(6, 0.4)) for b in beams)
    for bar in BARS:
        lo, hi = extremes([c.bar_force_at(bar, "My", xi) for c in combined])
        assert (env.bar_force_at(bar, "My", xi, 0), env.bar_force_at(bar, "My", xi, 1)) == (lo, hi)
        ref_lo, ref_hi = extremes([-b.sagging_moment(bar, xi) for b in beams])
        assert lo == pytest.approx(ref_lo, abs=1e-10 * scale) and hi == pytest.approx(ref_hi, abs=1e-10 * scale)
        lo, hi = extremes([c.bar_disp_at(bar, "dz", xi) for c in combined])
        assert (env.bar_disp_at(bar, "dz", xi, 0), env.bar_disp_at(bar, "dz", xi, 1)) == (lo, hi)
        ref_lo, ref_hi = extremes([b.deflection(bar, xi) for b in beams])
        assert lo == pytest.approx(ref_lo, rel=1e-9) and hi == pytest.approx(ref_hi, rel=1e-9)


def test_mid_span_of_the_main_span_is_bracketed_by_the_governing_combinations(env, beams):
    # Bar 6 at 0.4 carries the point load: the sagging maximum needs 1.35 G with Q2 and P,
    # the least sagging 1.0 G with Q1 and Q3 on the side spans only.
    lo, hi = env.bar_force_at(6, "My", 0.4, 0), env.bar_force_at(6, "My", 0.4, 1)
    most = BeamState([(0, 1.35), (2, 1.5), (4, 1.5)]).sagging_moment(6, 0.4)
    least = BeamState([(0, 1.0), (1, 1.5), (3, 1.5)]).sagging_moment(6, 0.4)
    assert lo == pytest.approx(-most, rel=1e-12) and hi == pytest.approx(-least, rel=1e-12)


def test_weighted_reads_take_their_own_extreme(env, combined):
    # A fibre stress mixes N and My: the extreme of the sum, not the sum of extremes.
    coeffs = [1 / 6.0, 0.0, 0.0, 0.0, -1.2 / 4.0, 0.0]
    fibres = [("top", 0.0, 1.2), ("bottom", 0.0, -1.6)]
    props = {bar: (6.0, 4.0, 40.0) for bar in BARS}
    for k, pick in ((0, min), (1, max)):
        table = dict(env.contrg_table(fibres, props, k, "extremity").rows())
        for bar in BARS:
            for xi in (0.0, 0.3, 1.0):
                expected = pick(c.generalized_stress_at(bar, coeffs, 2.5, xi) for c in combined)
                assert env.generalized_stress_at(bar, coeffs, 2.5, xi, k) == expected
            stresses = [dict(c.contrg_table(fibres, props, 0, "extremity").rows())[f"bar {bar}"] for c in combined]
            assert table[f"bar {bar}"] == [pick(s[f] for s in stresses) for f in range(2)]


FACTOR_REFUSALS = [
    (lambda r: r.envelope([[(0, 1.0)], [(0, 1.35), (1, NAN)]]),
     "envelope: combos[1][1] coefficient must be a finite number, got NaN"),
    (lambda r: r.envelope([[(0, INF)]]), "envelope: combos[0][0] coefficient must be a finite number, got inf"),
    (lambda r: r.combine([(0, 1.0), (1, -INF)]),
     "combine: terms[1] coefficient must be a finite number, got -inf"),
    (lambda r: r.combine([(0, NAN)]), "combine: terms[0] coefficient must be a finite number, got NaN"),
    # Finite factors whose combination overflows: the first value past the largest double is named.
    (lambda r: r.combine([(0, 1e308), (0, 1e308)]),
     "combine: the combined reaction dz of node 1 is inf; a combined value must be a finite number"),
    (lambda r: r.envelope([[(1, 1.0)], [(0, -1e308), (0, -1e308)]]),
     "envelope: combination 1 (counted from 0) gives the reaction dz of node 1 -inf; a combined value must be a "
     "finite number"),
    (lambda r: kestrane.Envelope(7, "env", [("case", 1, 1.0, 1.0), ("case", 2, NAN, 1.0)], "depla:dz"),
     "Envelope: terms[1] cfmin must be a finite number, got NaN"),
    (lambda r: kestrane.Envelope(7, "comb", [("case", 1, 1.0, INF)], "effort:My"),
     "Envelope: terms[0] cfmax must be a finite number, got inf"),
    (lambda r: kestrane.Combination(3, [("case", 1, 1.0), ("comb", 2, NAN)]),
     "Combination: terms[1] coef must be a finite number, got NaN"),
]


@pytest.mark.parametrize("call, text", FACTOR_REFUSALS)
def test_a_factor_or_combined_value_that_is_not_a_finite_number_is_refused(bridge, call, text):
    _, r = bridge
    with pytest.raises(ValueError) as e:
        call(r)
    assert str(e.value) == text


def uplifting_beam():
    """A two-bar beam whose mid-span bearing is compression-only, pulled up then pushed down."""
    m = kestrane.Model("spatiale")
    for x in (0.0, 2.0, 4.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=1e-2, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(210e9)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(3, "dy dz")
    m.unilateral_support(2, "dz")
    m.load_case().nodal_force(2, fz=1000.0)
    m.load_case().nodal_force(2, fz=-1000.0)
    return m


NONLINEAR = ("holds the results of a nonlinear analysis or of a construction stage, which are not "
             "superposable")
ENVELOPE_STATE = ("of an envelope, which is not superposable: combine the load cases first, then take the "
                  "envelope of the combinations")
TYPED = ("whose results are not superposable (a nonlinear analysis, a construction stage or an envelope): "
         "such a source enters only an \"env\" envelope at cfmin 1")


def typed(kind, cfmin, privileged):
    return kestrane.Envelope(3, kind, [("case", 1, 1.0, 1.0), ("case", 2, cfmin, 1.5)], privileged)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda env, up: env.combine([(0, 1.0)]), f"combine: case 0 is the minimum {ENVELOPE_STATE}"),
        (lambda env, up: env.combine([(1, 2.0)]), f"combine: case 1 is the maximum {ENVELOPE_STATE}"),
        (lambda env, up: env.envelope([[(1, 1.0)]]), f"envelope: case 1 is the maximum {ENVELOPE_STATE}"),
        (lambda env, up: up.combine([(0, 1.0), (1, 1.0)]), f"combine: case 0 {NONLINEAR}"),
        (lambda env, up: up.envelope([[(1, 1.35)]]), f"envelope: case 1 {NONLINEAR}"),
        (lambda env, up: up.eval_node_envelope(typed("comb", 1.0, "depla:dz")),
         f"node envelope evaluation failed: term 0 of envelope 3 (counted from 0) names case 1, {TYPED}"),
        (lambda env, up: up.eval_effort_envelope(typed("env", 1.35, "effort:My")),
         f"effort envelope evaluation failed: term 1 of envelope 3 (counted from 0) names case 2, {TYPED}"),
        # The two states of an envelope carry the synthesised id, -1 as a signed id.
        (lambda env, up: env.eval_node_envelope(kestrane.Envelope(4, "env", [("case", -1, 2.0, 2.0)], "depla:dz")),
         f"node envelope evaluation failed: term 0 of envelope 4 (counted from 0) names case -1, {TYPED}"),
    ],
)
def test_a_state_that_does_not_superpose_is_named_as_such(env, call, text):
    up = uplifting_beam().solve_uplift()
    with pytest.raises(ValueError) as e:
        call(env, up)
    assert str(e.value) == text


def test_nonlinear_states_still_enter_a_plain_envelope_at_factor_1():
    up = uplifting_beam().solve_uplift()
    ne = up.eval_node_envelope(typed("env", 1.0, "depla:dz"))
    lo, hi = ne.at(2)
    assert (lo[2], hi[2]) == (up.node_disp(2, "dz", 1), up.node_disp(2, "dz", 0))
    # Other refusals keep their text.
    with pytest.raises(ValueError) as e:
        up.combine([(2, 1.0)])
    assert str(e.value) == "combine: a case index is out of range"
