"""ST1 decks whose records name undefined nodes or bars: the lenient converter leaves them out
with a note naming the line, so the script runs, and the strict reader refuses them with that
line; a stray FIN reads the same through both entry points."""

import pytest

import kestrane
from st1_scripts import convert_file, run_script

HEAD = ("NOEUD 1 0 0\nNOEUD 2 4 0\nNOEUD 3 8 0\nBARRE 1 1 2\nBARRE 2 2 3\n"
        "CONS TOUT E 2.1E11 NU 0.3\nCARA TOUT SX 0.01 IZ 1E-4\nAPPUI 1 DX DY\nAPPUI 3 DY\n")
LOADS = "CHARG 1 'q'\nNOEUD 2 FY -1000\nFIN\n"

# The deck line of the faulty record and the converter's note.
CASES = [
    ("bar on an undefined node", HEAD + "BARRE 15 2 99\n" + LOADS, 10,
     "BARRE: bar 15 names undefined node 99"),
    ("support on an undefined node", HEAD + "APPUI 99 DY\n" + LOADS, 10,
     "APPUI: a support names undefined node 99"),
    ("nodal load on an undefined node", HEAD + "CHARG 1 'q'\nNOEUD 2 FY -1000\nNOEUD 99 FY -5\nFIN\n", 12,
     "CHARG: a load names undefined node 99"),
    ("bar load on an undefined bar", HEAD + "CHARG 1 'q'\nNOEUD 2 FY -1000\nBARRE 150 UNI FY -5\nFIN\n", 12,
     "BARRE-LOAD: a load names undefined bar 150"),
]


@pytest.mark.parametrize("name, deck, line, note", CASES, ids=[c[0] for c in CASES])
def test_the_converter_leaves_the_record_out_with_a_note_and_the_script_runs(tmp_path, name, deck, line, note):
    script = convert_file(tmp_path, deck)
    assert f"# NOTE: line {line}: {note}; it is left out of the converted model" in script
    _, scope = run_script(script)
    results = scope["m"].solve()
    (tmp_path / "clean").mkdir()
    _, clean = run_script(convert_file(tmp_path / "clean", HEAD + LOADS))
    expected = clean["m"].solve()
    assert results.node_disp(2, "dy") == expected.node_disp(2, "dy")


# The strict reader's refusal of each deck of CASES, in the same order.
REFUSALS = [
    "line 10: malformed barre: bar 15 names undefined node 99 (define it with NOEUD/GENER before this line)",
    "line 10: malformed appui: a support names undefined node 99 (define it with NOEUD/GENER before this line)",
    "line 12: malformed charg: a load names undefined node 99 (define it with NOEUD/GENER before this line)",
    "line 12: malformed barre-load: a load names undefined bar 150 (define it with BARRE/GENER before this line)",
]


@pytest.mark.parametrize("case, refusal", zip(CASES, REFUSALS), ids=[c[0] for c in CASES])
def test_the_strict_reader_refuses_the_record_with_its_line(case, refusal):
    with pytest.raises(ValueError) as info:
        kestrane.import_st1(case[1])
    assert str(info.value) == "ST1 parse failed: parse error: " + refusal


def test_a_stray_fin_reads_the_same_through_both_entry_points(tmp_path):
    deck = HEAD + LOADS + "FIN\n"
    strict = kestrane.import_st1(deck)
    lenient = convert_file(tmp_path, deck)
    assert strict == kestrane.import_st1(HEAD + LOADS)
    assert lenient == convert_file(tmp_path, HEAD + LOADS)
    for script in (strict, lenient):
        _, scope = run_script(script)
        assert scope["m"].solve().node_disp(2, "dy") < 0.0
