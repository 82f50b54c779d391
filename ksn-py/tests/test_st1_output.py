"""Output of ST1 scripts: what the strict interpreter printed is printed again by the script and
agrees with the script's own solve; SORTIE names and ECRIRE texts stay inside their literals;
a TABLIER carriageway becomes a traffic study that runs."""

import ast
import pathlib
import re

import pytest

import kestrane
from st1_scripts import convert_file, import_calls, run_script

_EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "st1"

_PORTIQUE = (
    "TITRE 'Portique'\nNOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3\n"
    "CARA 1 SX 0.01 IZ 1E-4\nAPPUI 1 DX DY RZ\nCHARG 1 'G'\nNOEUD 2 FY -10\nFIN\n"
)

def _agrees(printed, value):
    """True when `value` rounds to the number text `printed` at its printed precision."""
    mantissa, _, exponent = printed.partition("e")
    decimals = len(mantissa.partition(".")[2])
    half_unit = 0.5 * 10.0 ** (int(exponent or 0) - decimals)
    return abs(float(printed) - value) <= half_unit * (1 + 1e-9)


def test_portique_get_and_ecrire_end_the_script():
    script = kestrane.import_st1(_PORTIQUE + "EXEC CHARG\nGET DEPLA NOEUD 2\nECRIRE 'dy' $dy\n")
    assert script.endswith('\n# ECRIRE output\nprint("""dy -1.015873e-5""")\n')
    printed, scope = run_script(script)
    assert printed.endswith("dy -1.015873e-5\n")
    assert _agrees("-1.015873e-5", scope["res"].node_disp(2, "dy", 0))


def _queries(deck_text):
    """Strict GET/ECRIRE lines for every node and bar of a plane example deck."""
    nodes = dict.fromkeys(re.findall(r"^NOEUD (\d+) ", deck_text, re.M))
    bars = dict.fromkeys(re.findall(r"^BARRE (\d+) ", deck_text, re.M))
    lines = ["EXEC CHARG"]
    for n in nodes:
        lines += [f"GET DEPLA NOEUD {n}", f"ECRIRE 'node {n}' $dx $dy $rz"]
    for b in bars:
        lines += [f"GET EFFORT BARRE {b}", f"ECRIRE 'bar {b}' $n $ty $mz"]
    return "\n".join(lines) + "\nRESU CHARG 1\nNOEUD TOUT\nFIN\n"


def _node_table(printed):
    """Rows (node, [dx, dy, rz] texts) of the interpreter's NOEUD CHARG 1 table."""
    lines = printed.splitlines()
    start = lines.index("NOEUD CHARG 1") + 2
    rows = []
    for line in lines[start:]:
        if not line.strip():
            break
        node, *values = line.split()
        rows.append((int(node), values))
    return rows


@pytest.mark.parametrize("deck", sorted(p.name for p in _EXAMPLES.glob("*.st1")))
def test_example_scripts_print_what_the_strict_interpreter_printed(deck):
    text = (_EXAMPLES / deck).read_text()
    script = kestrane.import_st1(text + _queries(text))
    printed, scope = run_script(script)
    res, nodes, bars = scope["res"], scope["nodes"], scope["bars"]
    ecrire = printed[printed.index("node "):]
    queried = 0
    for line in ecrire.splitlines():
        words = line.split()
        if len(words) == 5 and words[0] == "node":
            values = [res.node_disp(nodes[int(words[1])], d, 0) for d in ("dx", "dy", "rz")]
        elif len(words) == 5 and words[0] == "bar":
            # GET EFFORT gives the internal forces at the origin.
            values = [res.bar_force_at(bars[int(words[1])], c, 0.0, 0) for c in ("n", "ty", "mz")]
        else:
            continue
        for printed_value, value in zip(words[2:], values):
            assert _agrees(printed_value, value), (line, value)
        queried += 1
    assert queried == len(nodes) + len(bars)
    table = _node_table(ecrire)
    assert [node for node, _ in table] == list(nodes)
    for node, texts in table:
        for printed_value, dof in zip(texts, ("dx", "dy", "rz")):
            assert _agrees(printed_value, res.node_disp(nodes[node], dof, 0)), (node, dof, printed_value)


def test_hostile_sortie_names_stay_in_their_literal(tmp_path):
    hostile = 'x") ; __import__("os").system("echo pwned") ; print("'
    script = convert_file(tmp_path, _PORTIQUE + f"SORTIE '{hostile}'\nSORTIE 'two\nlines'\nSORTIE\n")
    ast.parse(script)
    assert import_calls(script) == []
    printed, _ = run_script(script)
    assert f"=== SORTIE: {hostile} ===\n=== SORTIE: two\nlines ===\n=== SORTIE ===\n" in printed
    assert "pwned" not in printed.replace(hostile, "")


@pytest.mark.parametrize("text", ['ends "', "a\\", "\\N{x}", "\\x4", 'in """ between', "  lead"])
def test_ecrire_texts_are_printed_exactly(text):
    script = kestrane.import_st1(f"ECRIRE '{text}'\n")
    compile(script, "<st1>", "exec")
    printed, _ = run_script(script)
    assert printed == text + "\n"


def _resu_lines(printed):
    """{title: {component: value}} of the RESU lines the script printed."""
    out = {}
    for line in printed.splitlines():
        if line.startswith("RESU "):
            title, _, rest = line.partition(": ")
            words = rest.split()
            out[title] = {words[k]: float(words[k + 1]) for k in range(0, len(words), 2)}
    return out


def test_resu_of_a_converted_deck_prints_the_solved_case(tmp_path):
    deck = (
        _PORTIQUE + "CHARG 2 'Q'\nNOEUD 2 FX 7\nFIN\n"
        "RESU CHARG 2\nNOEUD 2\nAPPUI 1\nBARRE 1\nFIN\nRESU COMB 1\nNOEUD TOUT\nFIN\n"
    )
    script = convert_file(tmp_path, deck)
    assert "# NOTE: RESU COMB 1 for NOEUD displacements needs a result" in script
    printed, _ = run_script(script)
    lines = _resu_lines(printed)
    assert list(lines) == [
        "RESU CHARG 2 NOEUD 2 disp",
        "RESU CHARG 2 APPUI 1 reaction",
        "RESU CHARG 2 BARRE 1 effort @origin",
        "RESU CHARG 2 BARRE 1 effort @end",
    ]
    stretch = 7 * 4 / (2.1e11 * 0.01)
    assert lines["RESU CHARG 2 NOEUD 2 disp"] == {"dx": pytest.approx(stretch, rel=1e-12), "dy": 0, "rz": 0}
    assert lines["RESU CHARG 2 APPUI 1 reaction"]["dx"] == pytest.approx(-7, rel=1e-12)
    for end in ("origin", "end"):
        forces = lines[f"RESU CHARG 2 BARRE 1 effort @{end}"]
        assert list(forces) == ["n", "ty", "mz"]
        assert abs(forces["n"]) == pytest.approx(7, rel=1e-12)


def test_a_converted_tablier_deck_runs_its_traffic_study(tmp_path):
    deck = (
        "NOEUD 1 0 0\nNOEUD 2 10 0\nNOEUD 3 20 0\nNOEUD -1 30 0\nBARRE 1 1 2\nBARRE 2 2 3\nBARRE 3 3 -1\n"
        "CONS TOUT E 3E10 NU 0.2\nCARA TOUT SX 5 IZ 2\nAPPUI 1 DX DY\nAPPUI 3 DY\nAPPUI -1 DY\nAPPUI 1 DX DY\n"
        "CHARG 1 'G'\nNOEUD 2 FY -10\nFIN\n"
        "TABLIER\nBARRE TOUT\nZONE_TRANS\n1 LARG 3.5\n2 LARG 3.5\nCLASSE 2\nCLASSE TRAFIC 3\nFIN\n"
    )
    script = convert_file(tmp_path, deck)
    assert "il_rm1 = " in script and "gp_rm1 = " in script
    printed, scope = run_script(script)
    kinds = [kind for kind, _ in scope["__ksn_solves__"]]
    assert kinds == ["static", "traffic", "traffic", "traffic"]
    assert list(scope["traffic_results"]) == [1, 3, -1]
    assert len(re.findall(r"SURCH LM1 lane loads, reaction at node (1|3|-1) in kN: max=\S+ min=\S+", printed)) == 3
    # The traffic acts downward, so it bears on every support as its largest reaction.
    assert all(placement.max > 0 for placement in scope["traffic_results"].values())


# A 20 m simple span carrying an 8.5 m TABLIER, in N and m and in kN and m, drawn either way:
# the converted study places the LM1 loads of class 1 on the carriageway's two 4.25 m lanes, as
# its NOTE says, and the reaction it prints is in kN in both decks. By hand, on the end
# reaction's influence line 1 - x/L: each lane's tandem at the support and its UDL over the span,
# (2 - 1.2/L) Q + q b L/2 per lane, with Q = 300 and 200 kN and q b = 9 x 4.25 and 1.2 x 2.5 x 4.25
# kN/m (class 1: the second lane's UDL factor is 1.2), 1480 kN.
@pytest.mark.parametrize("e", ["3E10", "3E7"], ids=["N and m", "kN and m"])
@pytest.mark.parametrize("forward", [True, False], ids=["drawn left to right", "drawn right to left"])
def test_a_converted_tablier_says_which_lanes_and_units_its_reactions_take(tmp_path, e, forward):
    span = 20.0
    bars = "BARRE 1 1 2\nBARRE 2 2 3\n" if forward else "BARRE 1 2 1\nBARRE 2 3 2\n"
    deck = (
        f"NOEUD 1 0 0\nNOEUD 2 10 0\nNOEUD 3 20 0\n{bars}CONS TOUT E {e} NU 0.2\nCARA TOUT SX 5 IZ 2\n"
        "APPUI 1 DX DY\nAPPUI 3 DY\nTABLIER\nBARRE TOUT\nZONE_TRANS\n1 LARG 4.25\n2 LARG 4.25\nCLASSE TRAFIC 1\nFIN\n"
    )
    script = convert_file(tmp_path, deck)
    assert ("EN 1991-2 LM1 lane loads of traffic class 1 (tandems and UDLs) on the 2 lanes of 4.25 m that "
            "Model.add_carriageway divides the TABLIER width of 8.5 m into (equal Fascicule 61 lanes, not the 3 m "
            "notional lanes of EN 1991-2") in script
    assert "The placements and the printed reactions are in kN, whatever force unit the model is written in." in script
    assert "governing worst-placement" not in script
    printed, scope = run_script(script)
    assert scope["_cw"].lane_count == 2
    by_hand = sum((2 - 1.2 / span) * q + qb * span / 2 for q, qb in ((300, 9 * 4.25), (200, 1.2 * 2.5 * 4.25)))
    assert by_hand == pytest.approx(1480.0, rel=1e-12)
    for node in (1, 3):
        # The placement scans the line in 1000 steps: the tandem stands within a step of the support.
        assert scope["traffic_results"][node].max == pytest.approx(by_hand, rel=1e-3)
        assert f"SURCH LM1 lane loads, reaction at node {node} in kN: max=" in printed


_COLUMN = (
    "NOEUD 1 0 0\nNOEUD 2 0 3\nBARRE 1 1 2\nCONS 1 E 3E10 NU 0.2\nCARA 1 SX 0.1 IZ 0.001\n"
    "APPUI 1 DX DY RZ\nAPPUI 2 DX\n{conv}CHARG 1\nNOEUD 2 FY -10000\nFIN\nEXEC\nRESU CHARG 1\nBARRE 1\nFIN\n"
)


@pytest.mark.parametrize("conv, label, n", [
    ("", "", -10000.0),
    ("CONV EFFORT TRAC\n", "", -10000.0),
    ("CONV EFFORT COMP\n", " (N+ = compression)", 10000.0),
])
def test_resu_bar_forces_follow_the_deck_sign_convention(tmp_path, conv, label, n):
    # A column under 10 kN of compression: N is -1e4 under the default TRAC, +1e4 under COMP.
    deck = _COLUMN.format(conv=conv)
    lines = _resu_lines(run_script(convert_file(tmp_path, deck))[0])
    for end in ("origin", "end"):
        assert lines[f"RESU CHARG 1 BARRE 1 effort @{end}{label}"]["n"] == pytest.approx(n, rel=1e-12)
    printed, _ = run_script(kestrane.import_st1(deck))
    table = printed[printed.index("EFFORT CHARG 1"):].splitlines()
    assert table[0].endswith("(N+ = compression)" if n > 0 else "(N+ = tension)")
    assert [float(row.split()[2]) for row in table[2:4]] == [pytest.approx(n, rel=1e-12)] * 2


def test_a_convention_set_between_two_resu_blocks_applies_to_the_later_one(tmp_path):
    deck = _COLUMN.format(conv="") + "CONV EFFORT COMP\nRESU CHARG 1\nBARRE 1\nFIN\n"
    printed, _ = run_script(convert_file(tmp_path, deck))
    assert "RESU CHARG 1 BARRE 1 effort @origin: n -10000.0 " in printed
    assert "RESU CHARG 1 BARRE 1 effort @origin (N+ = compression): n 10000.0 " in printed


_GET_BEAM = (
    "NOEUD 1 0 0\nNOEUD 2 10 0\nBARRE 1 1 2\nCONS 1 E 3E10 NU 0.2\nCARA 1 SX 0.1 IZ 0.001\n"
    "APPUI 1 DX DY\nAPPUI 2 DY\nCHARG 1\nBARRE 1 UNI FY -1000\nFIN\nEXEC\nGET REAC APPUI 1 CHARG 1\n"
)


@pytest.mark.parametrize("statements, converted, strict", [
    ("R1 = $dy\nECRIRE 'R1' R1\n", "R1 <unresolved GET>", "R1 5.000000e3"),
    ("ECRIRE 'R1' 2*$dy/2 'err' $err\n", "R1 <unresolved GET> err 1.000000e0", "R1 5.000000e3 err 0.000000e0"),
    ("DIM T(2)\nT(1) = $dy\nECRIRE 'T' T(1)\n", "T <unresolved GET>", "T 5.000000e3"),
    ("R1 = $dy\nR1 = 5\nECRIRE 'R1' R1\n", "R1 5.000000e0", "R1 5.000000e0"),
    ("R1 = $dy\nPOUR R1 = 1 A 1 << ECRIRE 'R1' R1 >>\n", "R1 1.000000e0", "R1 1.000000e0"),
    ("R1 = 1/$dy\nECRIRE 'R1' R1 'inverse' 1/$dy\n", "R1 <unresolved GET> inverse <unresolved GET>",
     "R1 2.000000e-4 inverse 2.000000e-4"),
])
def test_a_get_the_converter_cannot_resolve_never_prints_as_a_result(tmp_path, statements, converted, strict):
    # The left reaction of a 10 m beam under 1 kN/m is qL/2 = 5 kN, which the strict reader solves.
    deck = _GET_BEAM + statements
    assert run_script(kestrane.import_st1(deck))[0].splitlines()[-1] == strict
    script = convert_file(tmp_path, deck)
    assert "ECRIRE prints a value taken from them as <unresolved GET>" in script
    assert run_script(script)[0].splitlines()[-1] == converted


# The left reaction qL/2 of a 10 m beam, 18 kN or 9 kN, against a 15 kN threshold. The strict
# reader solves and decides; the converter does not solve, so it decides nothing on the GET's
# placeholder 0: it converts neither branch and says so in a NOTE naming the GET and the condition.
def _verdict_beam(q):
    return _GET_BEAM.replace("FY -1000", f"FY -{q}")


_NOT_DECIDED = ("which the converter cannot resolve: {} left out of the script rather than decided on the placeholder "
                "0; decide it on the script's results (res.reaction / node_disp / bar_force_at)")


@pytest.mark.parametrize("q, verdict", [(3600, "heavy"), (1800, "light")], ids=["18 kN", "9 kN"])
@pytest.mark.parametrize("statements, note", [
    ("R1 = $dy\nSI R1 > 15000 << ECRIRE 'verdict heavy bearing' >> SINON << ECRIRE 'verdict light bearing' >>\n",
     "line 14: SI R1 > 15000 reads R1, taken from GET REAC APPUI 1 CHARG 1 at line 12, "),
    ("R2 = $dy / 1000\nSI R2 <= 15 << ECRIRE 'verdict light bearing' >> SINON << ECRIRE 'verdict heavy bearing' >>\n",
     "line 14: SI R2 <= 15 reads R2, taken from GET REAC APPUI 1 CHARG 1 at line 12, "),
    ("SI $dy > 15000 << ECRIRE 'verdict heavy bearing' >>\nSI $dy <= 15000 << ECRIRE 'verdict light bearing' >>\n",
     "line 13: SI $dy > 15000 reads $dy, taken from GET REAC APPUI 1 CHARG 1 at line 12, "),
], ids=["SINON", "derived value", "two conditions"])
def test_a_condition_on_an_unresolved_get_is_not_decided_on_its_placeholder(tmp_path, q, verdict, statements, note):
    deck = _verdict_beam(q) + statements
    assert run_script(kestrane.import_st1(deck))[0].splitlines()[-1] == f"verdict {verdict} bearing"
    script = convert_file(tmp_path, deck)
    assert "# NOTE: " + note + _NOT_DECIDED.format("both branches are") + "\n" in script
    assert "verdict" not in run_script(script)[0]


@pytest.mark.parametrize("statements, strict, note", [
    ("N = $dy / 6000\nPOUR I = 1 A N << ECRIRE 'bolt' I >>\n", "bolt 3.000000e0",
     "line 14: POUR I = 1 A N reads N, taken from GET REAC APPUI 1 CHARG 1 at line 12, "),
    ("N = $dy / 6000\nFAIRE I = 1, N << ECRIRE 'bolt' I >>\n", "bolt 3.000000e0",
     "line 14: FAIRE I = 1, N reads N, taken from GET REAC APPUI 1 CHARG 1 at line 12, "),
], ids=["POUR", "FAIRE"])
def test_a_loop_bound_on_an_unresolved_get_is_not_decided_on_its_placeholder(tmp_path, statements, strict, note):
    deck = _verdict_beam(3600) + statements
    assert run_script(kestrane.import_st1(deck))[0].splitlines()[-1] == strict
    script = convert_file(tmp_path, deck)
    assert "# NOTE: " + note + _NOT_DECIDED.format("the loop is") + "\n" in script
    assert "bolt" not in run_script(script)[0]


_MODEL = "a model record is not built"
_ID_LIST = "an id list is not read"


# The reaction is 18 kN, so N = $dy / 18000 is 1 and every id N+1 is node 2: the placeholder 0
# would build on node 1 instead. Resolved, a written 18000 in place of $dy converts and runs.
@pytest.mark.parametrize("resolved", [False, True], ids=["unresolved", "resolved"])
@pytest.mark.parametrize("statements, name, refused", [
    ("R1 = $dy\nCHARG 2 'bearing'\nNOEUD 2 FY R1\nFIN\n", "R1", _MODEL),
    ("CHARG 2 'bearing'\nNOEUD 2 FY 2*$dy\nFIN\n", "$dy", _MODEL),
    ("N = $dy / 18000\nCHARG 2 'bearing'\nNOEUD N+1 FY -1000\nFIN\n", "N", _ID_LIST),
    ("N = $dy / 9000\nCHARG 2 'bearing'\nNOEUD 1 A N FY -1000\nFIN\n", "N", _ID_LIST),
    ("N = $dy / 9000\nCHARG 2 'bearing'\nNOEUD 1 A N PAS 1 FY -1000\nFIN\n", "N", _ID_LIST),
    ("L = 1, $dy/9000\nCHARG 2 'bearing'\nNOEUD L FY -1000\nFIN\n", "L", _ID_LIST),
    ("N = $dy / 18000\nCHARG 2 COMB 'ELU'\nCHARG N 1.35\nFIN\n", "N", _ID_LIST),
    ("N = $dy / 18000\nENV 5\nCHARG N 1.35\nFIN\n", "N", _ID_LIST),
    ("ENV 5\nCHARG 1 $dy/18000\nFIN\n", "$dy", _MODEL),
    ("N = $dy / 18000\nRESU CHARG N\nNOEUD TOUT\nFIN\n", "N", _ID_LIST),
    ("N = $dy / 9000\nDIM T(N)\nT(2) = 1\nECRIRE 'T' T(2)\n", "N", "an array is not sized"),
    ("DIM T(2)\nT($dy/9000) = 1\nECRIRE 'T' T(2)\n", "$dy", "an array element is not chosen"),
    ("W = $dy/6000\nTABLIER\nBARRE TOUT\nZONE_TRANS\n1 LARG W\nCLASSE 1\nFIN\n", "W", _MODEL),
    ("C = $dy/18000\nTABLIER\nBARRE TOUT\nZONE_TRANS\n1 LARG 3\nCLASSE TRAFIC C\nFIN\n", "C", _MODEL),
    ("N = $dy/18000\nTABLIER\nBARRE N\nZONE_TRANS\n1 LARG 3\nFIN\n", "N", _ID_LIST),
    ("N = $dy/18000\nMATERIAU 1 'C35'\nE EC2\nFCK 35 CIMENT R\nRH 70 H 300\nFIN\n"
     "PHASAGE 1 'erection'\nACTIVER BARRE N\nETAT S1\nFIN\n", "N", _ID_LIST),
], ids=["a variable", "a buffer", "an id", "a range", "a range step", "a list variable", "a combination term",
        "an envelope term", "an envelope factor", "a RESU source", "a DIM size", "an array index",
        "a carriageway width", "a traffic class", "carriageway bars", "an activation"])
def test_a_model_value_on_an_unresolved_get_is_refused_by_the_converter(tmp_path, statements, name, refused,
                                                                        resolved):
    _, scope = run_script(kestrane.import_st1(_verdict_beam(3600)))
    assert scope["res"].reaction(scope["nodes"][1], "dy", 0) == pytest.approx(18000.0, rel=1e-9)
    deck = _verdict_beam(3600) + statements
    if resolved:
        run_script(convert_file(tmp_path, deck.replace("$dy", "18000")))
        return
    with pytest.raises(ValueError, match=re.escape(
            f"malformed value: {name} is taken from GET REAC APPUI 1 CHARG 1 at line 12, which the converter "
            f"cannot resolve (it does not solve); {refused} on its placeholder 0")):
        convert_file(tmp_path, deck)


# The reaction $dy is 5 kN: the strict reader places node 30 from what the array holds; the
# converter, which cannot resolve the GET, reads an array element by element, so only an
# element that holds the GET's value is refused, naming it.
@pytest.mark.parametrize("statements, x, refused", [
    ("DIM B(2)\nB(1) = $dy\nB(2) = 5\nNOEUD 30 B(2) 0\n", 5.0, None),
    ("DIM B(2)\nB(1) = $dy\nB(2) = 5\nI = 2\nNOEUD 30 B(I) 0\n", 5.0, None),
    ("DIM B(2)\nB(2) = $dy\nB(2) = 5\nNOEUD 30 B(2) 0\n", 5.0, None),
    ("DIM B(2)\nB(2) = $dy\nDIM B(2)\nB(1) = 5\nNOEUD 30 B(1)+B(2) 0\n", 5.0, None),
    ("DIM B(2)\nB(1) = $dy\nB(2) = 5\nNOEUD 30 B(1) 0\n", 5000.0, "B(1)"),
    ("DIM B(2)\nB(2) = 5\nB(1) = $dy\nI = 1\nNOEUD 30 B(I) 0\n", 5000.0, "B(1)"),
    ("DIM B(2)\nB(1) = $dy\nB(2) = B(1) / 1000\nNOEUD 30 B(2) 0\n", 5.0, "B(2)"),
    ("DIM B(2)\nB(1) = $dy\nB(2) = 5\nNOEUD 30 B(2) 0\nNOEUD 31 B(1) 0\n", 5.0, "B(1)"),
], ids=["another element", "an index variable", "an element written again", "an array made anew",
        "the element", "the element by a variable", "an element taken from it", "after a node it reads"])
def test_a_get_marks_the_array_element_it_fills(tmp_path, statements, x, refused):
    def node_30_x(script):
        compile(script, "<st1>", "exec")
        return float(re.search(r"^nodes\[30\] = m\.add_node\(([^,]+), ", script, re.M).group(1))

    deck = _GET_BEAM + statements
    assert node_30_x(kestrane.import_st1(deck)) == pytest.approx(x, rel=1e-12)
    if refused is None:
        assert node_30_x(convert_file(tmp_path, deck)) == x
        return
    with pytest.raises(ValueError, match=re.escape(
            f"malformed value: {refused} is taken from GET REAC APPUI 1 CHARG 1 at line 12, which the converter "
            "cannot resolve (it does not solve); a model record is not built on its placeholder 0")):
        convert_file(tmp_path, deck)
