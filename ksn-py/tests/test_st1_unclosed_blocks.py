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


# Every row of a block that starts with a command word, for each word the block reads: the
# block takes it on both entry points, and the commands after its FIN build the deck as before.
_OWN_ROWS = [
    ("import_st1_file", "ENV 5", "CHARG 1 1.35\nENV 2\nSURCH 1\nSPECTRE 1\nETAT 1\nPHASAGE 1"),
    ("import_st1_file", "ACCELEROGRAMME 1", "BETA 0\nCONTRG"),
    ("import_st1_file", "ACIER 1", "SECTION 1E-4"),
    ("import_st1_file", "PREC 1", "SECTION 1.5E-4"),
    ("import_st1_file", "RESU CHARG 1",
     "CHARG 1 NOEUD 1\nENV 1 NOEUD 1\nSURCH 1 NOEUD 1\nETAT 1 NOEUD 1\nPHASAGE 1 NOEUD 1\nNOEUD 1\nAPPUI 1 LOC\n"
     "BARRE TOUT CONTRG\nCABLE 1\nSPECTRE 1"),
    ("import_st1_file", "CABLE 1", "PREC 1 SIMUL 2\nBARRE 1"),
    ("import_st1_file", "PHASAGE 1",
     "ACTIVER BARRE 1\nDESACTIVER BARRE 1\nETAT 1\nCHARG 1\nNOEUD 2 FY -1\nBARRE 1 FY -1\nAPPUI 1\nFIN"),
    ("import_st1_file", "EXPOSITION 5", "FEU HC PROTECTION 0.02"),
    ("import_st1_file", "SECTION 1", "MATERIAU 2\nEXPOSITION 1"),
    ("import_st1_file", "ARMATURE 1", "ACIER 1 NOMBRE 2 ENROBAGE INF 0.05"),
    ("import_st1_file", "INCENDIE 1", "FEU 1\nCHARG 9"),
    ("import_st1_file", "TABLIER", "BARRE 1"),
    ("import_st1_file", "SPECTRE 1", "BETA 0"),
    ("import_st1_file", "SPECTRE 2 REPONSE", "SPECTRE 1"),
    ("import_st1", "TABLIER", "BARRE TOUT"),
]


@pytest.mark.parametrize("entry, header, rows", _OWN_ROWS, ids=[f"{e}-{h}" for e, h, _ in _OWN_ROWS])
def test_a_block_takes_every_row_that_starts_with_a_word_it_reads(tmp_path, entry, header, rows):
    convert = (lambda d: convert_file(tmp_path, d)) if entry == "import_st1_file" else kestrane.import_st1
    deck = _BEAM + header + "\n" + rows + "\nFIN\n"
    script = convert(deck + _LATE)
    res = run_script(script)[1]["res"]
    assert script.count("m.support(") == 2
    for position, w in ((0, 1000), (1, 500)):
        for node in (1, 3):
            assert res.reaction(node, "dy", position) == pytest.approx(w * 20 / 2, rel=1e-9)
    # Left open, the block refuses a command it has no row of, naming the line that opened it.
    opened = 12 + header.count("\n")
    line = opened + 1 + rows.count("\n") + 1
    block = "SPECTRE REPONSE" if "REPONSE" in header else header.split("\n")[-1].split(" ")[0]
    with pytest.raises(ValueError, match=re.escape(_refusal(block, opened, line, "CONS"))):
        convert(deck.removesuffix("FIN\n") + "CONS TOUT E 3E10 NU 0.2\n" + _LATE)


def test_the_strict_result_block_takes_its_item_rows():
    deck = _BEAM + "APPUI 3 DY\nEXEC CHARG\nRESU CHARG 1\nNOEUD 1\nAPPUI 1 LOC\nBARRE TOUT CONTRG\nCABLE TOUT\n"
    script = kestrane.import_st1(deck + "FIN\n")
    assert run_script(script)[1]["res"].reaction(3, "dy", 0) == pytest.approx(1000 * 20 / 2, rel=1e-9)
    with pytest.raises(ValueError, match=re.escape(_refusal("RESU", 14, 19, "CONS"))):
        kestrane.import_st1(deck + "CONS TOUT E 3E10 NU 0.2\n")
