"""The load-case section of scripts from ST1 decks: cases and loads as the deck wrote them, case
names that cannot break or alter the script, and one record per case number."""

import ast
import re

import pytest

import kestrane
from st1_scripts import convert_file, run_script

_FRAME = "NOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 4 1 2\n"


def _load_case_names(script):
    names = []
    for node in ast.walk(ast.parse(script)):
        if (
            isinstance(node, ast.Call)
            and isinstance(node.func, ast.Attribute)
            and node.func.attr == "load_case"
        ):
            names.append(ast.literal_eval(node.args[0]))
    return names


def test_cases_and_their_loads():
    script = kestrane.import_st1(
        _FRAME + "CHARG 7\nNOEUD 1 FZ -10000\nBARRE 4 LIN ABS XL 1 3 FY -5 -10\nFIN\n"
        "CHARG 8 'a\"b'\nAPPUI 1 DY -0.01\nFIN\n"
    )
    assert (
        'lc0 = m.load_case("case 7")\n'
        "lc0.nodal_force(nodes[1], fx=0, fy=0, fz=-10000, mx=0, my=0, mz=0)\n"
        "lc0.bar_linear(bars[4], wx1=0, wy1=-5, wz1=0, wx2=0, wy2=-10, wz2=0, local=False, projected=False, "
        "x1=0.25, x2=0.75)\n"
        "\n"
        "lc1 = m.load_case(\"a'b\")\n"
        "lc1.support_disp(nodes[1], dy=-0.01)\n"
        "\n"
        "res = m.solve()\n"
    ) in script


@pytest.mark.parametrize(
    "title, name",
    [
        ("'a\\'", "a\\"),
        ("'x\ny'", "x\ny"),
        ("'a\rb'", "a\rb"),
        ("'\\N{BULLET} \\x41 \\t'", "\\N{BULLET} \\x41 \\t"),
        ("'it''s \"q\"'", "it's 'q'"),
    ],
)
def test_case_names_stay_literals(title, name):
    script = kestrane.import_st1(_FRAME + "CHARG 1 " + title + "\nFIN\n")
    assert _load_case_names(script) == [name]


# Two records under one case number: 1 kN and 3 kN at the mid-span of a 10 m beam. Read as one
# group the left reaction would be 2 000 N; the first record alone gives 500 N. Every reader
# (the converter's cases, RESU, ENV, GET) takes a case by its number, so the deck is refused at
# the second record, naming the number and both lines, by both entry points.
_TWICE_BEAM = (
    "NOEUD 1 0 0\nNOEUD 2 5 0\nNOEUD 3 10 0\nBARRE 1 1 2\nBARRE 2 2 3\nCONS TOUT E 2.1E11 NU 0.3\n"
    "CARA TOUT SX 0.01 IZ 8E-5\nAPPUI 1 DX DY\nAPPUI 3 DY\n"
)


@pytest.mark.parametrize("cases, refusal", [
    ("CHARG 1 'G part a'\nNOEUD 2 FY -1000\nFIN\nCHARG 1 'G part b'\nNOEUD 2 FY -3000\nFIN\n",
     "line 13: malformed charg: load case 1 is written at line 10 and again at line 13"),
    ("CHARG 1 'G'\nNOEUD 2 FY -1000\nFIN\nCHARG 1 COMB 'ELU'\nCHARG 1 1.35\nFIN\n",
     "line 13: malformed charg: load case 1 is written at line 10 and again at line 13"),
    ("CHARG 1\nNOEUD 2 FY -1000\nFIN\nCHARG 2\nNOEUD 2 FY -3000\nFIN\nCHARG 1.2\nNOEUD 2 FY -1\nFIN\n",
     "line 16: malformed charg: load case 1 is written at line 10 and again at line 16"),
    ("POUR I = 1 A 2 << CHARG 7\nNOEUD 2 FY -1000\nFIN\n>>\n",
     "line 10: malformed charg: load case 7 is written at line 10 and again at line 10"),
    ("CHARG 1 'G part a'\nNOEUD 2 FY -1000\nFIN\nCHARG 2 'G part b'\nNOEUD 2 FY -3000\nFIN\n", None),
], ids=["two records", "a record and a combination", "a number rounding to one", "a loop", "two numbers"])
@pytest.mark.parametrize("entry", ["import_st1", "import_st1_file"])
def test_a_case_number_written_twice_is_refused_naming_both_lines(tmp_path, entry, cases, refusal):
    # The readers of the case after the records: the strict run reads GET, the converter RESU and ENV.
    readers = ("EXEC CHARG\nGET REAC APPUI 1 CHARG 1\nECRIRE 'R1' $dy\n" if entry == "import_st1"
               else "EXEC\nRESU CHARG 1\nAPPUI 1\nFIN\nENV 5 'max'\nCHARG 1, 2 1.0\nFIN\n")
    deck = _TWICE_BEAM + cases + readers
    convert = (lambda: kestrane.import_st1(deck)) if entry == "import_st1" else (lambda: convert_file(tmp_path, deck))
    if refusal is None:
        printed, scope = run_script(convert())
        assert scope["res"].reaction(scope["nodes"][1], "dy", 0) == pytest.approx(500.0, rel=1e-12)
        assert scope["res"].reaction(scope["nodes"][1], "dy", 1) == pytest.approx(1500.0, rel=1e-12)
        if entry == "import_st1":
            assert printed.splitlines()[-1] == "R1 5.000000e2"
        return
    with pytest.raises(ValueError, match=re.escape(refusal + "; a case number names one load case")):
        convert()
