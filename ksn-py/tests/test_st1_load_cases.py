"""The load-case section of scripts from ST1 decks: cases and loads as the deck wrote them, and
case names that cannot break or alter the script."""

import ast

import pytest

import kestrane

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
