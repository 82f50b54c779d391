"""A block whose FIN is forgotten: the command after it is refused, naming the block and the
line that opened it, on both entry points; the deck with every block closed reads as before."""

import re

import pytest

import kestrane
from st1_scripts import convert_file, run_script

_BEAM = (
    "NOEUD 1 0 0\nNOEUD 2 10 0\nNOEUD 3 20 0\nBARRE 1 1 2\nBARRE 2 2 3\nCONS TOUT E 3E10 NU 0.2\n"
    "CARA TOUT SX 0.5 IZ 0.05\nAPPUI 1 DX DY\nCHARG 1 'early'\nBARRE 1,2 UNI FY -1000\nFIN\n"
)
_LATE = "APPUI 3 DY\nCHARG 2 'late'\nBARRE 1,2 UNI FY -500\nFIN\n"
_MATERIAU = "MATERIAU 2 'C30'\nFCK 30\n"
_TABLIER = "TABLIER\nBARRE TOUT\nZONE_TRANS\n1 LARG 3\n"


def _refusal(block, opened, line, command):
    return (f"line {line}: malformed {block.lower()}: the {block} block opened at line {opened} has no FIN before "
            f"line {line}, whose {command} it cannot take; close the block with FIN before the command")


@pytest.mark.parametrize("entry, rows, block", [
    ("import_st1_file", _MATERIAU, "MATERIAU"),
    ("import_st1_file", _TABLIER, "TABLIER"),
    ("import_st1", _TABLIER, "TABLIER"),
])
def test_a_command_after_a_block_left_open_is_refused(tmp_path, entry, rows, block):
    deck = _BEAM + rows + _LATE
    convert = (lambda d: convert_file(tmp_path, d)) if entry == "import_st1_file" else kestrane.import_st1
    with pytest.raises(ValueError, match=re.escape(_refusal(block, 12, 12 + rows.count("\n"), "APPUI"))):
        convert(deck)
    # Closed, the block leaves the support and the late case to the deck: its two cases solve
    # on the simple span, w L / 2 at each end.
    script = convert(_BEAM + rows + "FIN\n" + _LATE)
    res = run_script(script)[1]["res"]
    assert script.count("m.support(") == 2
    for position, w in ((0, 1000), (1, 500)):
        for node in (1, 3):
            assert res.reaction(node, "dy", position) == pytest.approx(w * 20 / 2, rel=1e-9)
