"""Supports activated later in a staged ST1 deck: both entry points put each support in place
where the deck activates it, against a stage-by-stage solve of the beam."""

import re

import pytest

import kestrane
from st1_scripts import convert_file, run_script

# A 20 m beam on three supports, nodes every 10 m. Stage g: the dead load w_g on the end
# supports alone (a 20 m simple span). Stage q: the mid support placed, then the live load w_q
# on the two 10 m spans. Written in MN and m, and again in N and m.
_SPAN = 20.0
_E_MPA, _IZ = 3.0e4, 0.06
_WG_MN, _WQ_MN = 0.1, 0.05


def _geometry(forward, scale):
    bars = "BARRE 1 1 2\nBARRE 2 2 3\n" if forward else "BARRE 1 2 1\nBARRE 2 3 2\n"
    return (
        f"NOEUD 1 0 0\nNOEUD 2 {_SPAN / 2!r} 0\nNOEUD 3 {_SPAN!r} 0\n{bars}"
        f"CONS TOUT E {_E_MPA * scale!r} NU 0.2\nCARA TOUT SX 0.5 IZ {_IZ!r}\n"
        "APPUI 1 DX DY\nAPPUI 2 DY\nAPPUI 3 DY\n"
    )


def _references(scale):
    """(mid-span dy under g on the simple span, R2 under q on the two spans, R1 under q) in the
    deck's force unit: 5 w L^4 / 384 EI, 1.25 w l and 0.375 w l."""
    ei = _E_MPA * scale * _IZ
    wg, wq = _WG_MN * scale, _WQ_MN * scale
    return -5 * wg * _SPAN**4 / (384 * ei), 1.25 * wq * _SPAN / 2, 0.375 * wq * _SPAN / 2


_UNITS = [(1.0, "MN and m"), (1.0e6, "N and m")]
_DRAWN = [True, False]


@pytest.mark.parametrize("scale", [s for s, _ in _UNITS], ids=[n for _, n in _UNITS])
@pytest.mark.parametrize("forward", _DRAWN, ids=["drawn left to right", "drawn right to left"])
def test_the_converter_places_a_later_support_where_the_deck_activates_it(tmp_path, forward, scale):
    wg, wq = _WG_MN * scale, _WQ_MN * scale
    # The concrete drives the timeline's clock only: no bar is of its material, and no date passes.
    deck = _geometry(forward, scale) + (
        "MATERIAU 9 'C35'\nE EC2\nFCK 35 CIMENT R\nRH 70 H 300\nFIN\n"
        "PHASAGE 1 'supports'\nACTIVER BARRE 1,2\nACTIVER APPUI 1,3\n"
        f"CHARG\nBARRE 1,2 UNI FY {-wg!r}\nFIN\nETAT g\n"
        f"ACTIVER APPUI 2\nCHARG\nBARRE 1,2 UNI FY {-wq!r}\nFIN\nETAT q\nFIN\n"
    )
    script = convert_file(tmp_path, deck)
    assert "tl.activate(bars=[bars[1], bars[2]], supports=[])\ntl.activate(supports=[nodes[1], nodes[3]])\n" in script
    assert script.index("tl.etat(\"g\")") < script.index("tl.activate(supports=[nodes[2]])\n")
    results = run_script(script)[1]["phs"].results()
    dy_g, r2_q, r1_q = _references(scale)
    assert results.node_disp(2, "dy", 0) == pytest.approx(dy_g, rel=1e-9)
    assert results.reaction(2, "dy", 0) == pytest.approx(0.0, abs=1e-9 * wg * _SPAN)
    assert results.reaction(1, "dy", 0) == pytest.approx(wg * _SPAN / 2, rel=1e-9)
    # The states add up: the mid support takes only the live load, from where g left the beam.
    assert results.node_disp(2, "dy", 1) == pytest.approx(dy_g, rel=1e-9)
    assert results.reaction(2, "dy", 1) == pytest.approx(r2_q, rel=1e-9)
    assert results.reaction(1, "dy", 1) == pytest.approx(wg * _SPAN / 2 + r1_q, rel=1e-9)


@pytest.mark.parametrize("scale", [s for s, _ in _UNITS], ids=[n for _, n in _UNITS])
@pytest.mark.parametrize("forward", _DRAWN, ids=["drawn left to right", "drawn right to left"])
def test_the_strict_reader_solves_each_stage_on_the_supports_active_there(forward, scale):
    wg, wq = _WG_MN * scale, _WQ_MN * scale
    deck = _geometry(forward, scale) + (
        f"CHARG 1 'g'\nBARRE 1,2 UNI FY {-wg!r}\nFIN\nCHARG 2 'q'\nBARRE 1,2 UNI FY {-wq!r}\nFIN\n"
        "ACTIVER BARRE 1,2\nACTIVER APPUI 1,3\nPHASAGE\nGET DEPLA NOEUD 2 CHARG 1\nECRIRE 'g' $dy\n"
        "ACTIVER APPUI 2\nPHASAGE\nGET REAC APPUI 2 CHARG 2\nECRIRE 'q' $dy\n"
    )
    printed = run_script(kestrane.import_st1(deck))[0]
    dy_g, r2_q, _ = _references(scale)
    assert float(re.search(r"^g (\S+)$", printed, re.M).group(1)) == pytest.approx(dy_g, rel=1e-6)
    assert float(re.search(r"^q (\S+)$", printed, re.M).group(1)) == pytest.approx(r2_q, rel=1e-6)


def test_a_support_placed_before_its_bars_goes_in_with_them(tmp_path):
    deck = _geometry(True, 1.0) + (
        "MATERIAU 9 'C35'\nE EC2\nFCK 35 CIMENT R\nRH 70 H 300\nFIN\n"
        "PHASAGE 1 'supports'\nACTIVER APPUI 1,2\nACTIVER BARRE 1\nCHARG\nBARRE 1 UNI FY -0.1\nFIN\nETAT s1\n"
        "ACTIVER APPUI 3, 7\nACTIVER BARRE 2\nETAT s2\nFIN\n"
    )
    script = convert_file(tmp_path, deck)
    assert "tl.activate(bars=[bars[1]], supports=[nodes[1], nodes[2]])\n" in script
    assert "tl.activate(bars=[bars[2]], supports=[nodes[3]])\n" in script
    assert "ACTIVER: an activation names undefined support at node 7; it is left out" in script
    results = run_script(script)[1]["phs"].results()
    assert results.reaction(1, "dy", 0) == pytest.approx(0.1 * 10 / 2, rel=1e-9)


@pytest.mark.parametrize("forward", _DRAWN, ids=["drawn left to right", "drawn right to left"])
def test_a_bare_support_activation_leaves_the_bars_their_supports(tmp_path, forward):
    """`ACTIVER APPUI` with no ids converts to a row that names no support: the bars bring
    those of their nodes, and the two spans carry the live load on all three supports."""
    wq = _WQ_MN
    deck = _geometry(forward, 1.0) + (
        "MATERIAU 9 'C35'\nE EC2\nFCK 35 CIMENT R\nRH 70 H 300\nFIN\n"
        "PHASAGE 1 'build'\nACTIVER BARRE 1 A 2\nACTIVER APPUI\n"
        f"CHARG\nBARRE 1,2 UNI FY {-wq!r}\nFIN\nDATE 28\nETAT 'stage1'\nETAT q\nFIN\n"
    )
    script = convert_file(tmp_path, deck)
    assert "tl.activate(bars=[bars[1], bars[2]], supports=[nodes[1], nodes[2], nodes[3]])\n" in script
    results = run_script(script)[1]["phs"].results()
    _, r2_q, r1_q = _references(1.0)
    assert results.reaction(2, "dy", 0) == pytest.approx(r2_q, rel=1e-9)
    assert results.reaction(1, "dy", 0) == pytest.approx(r1_q, rel=1e-9)


@pytest.mark.parametrize("row, text", [
    ("ACTIVER APPUI", "malformed activer: missing ids after APPUI"),
    ("DESACTIVER BARRE", "malformed activer: missing ids after BARRE"),
    # A range left open says so, not that a comma is doubled.
    ("ACTIVER APPUI 1 A", "missing range end after A"),
    ("DESACTIVER BARRE 1 A", "missing range end after A"),
    ("ACTIVER BARRE 1 A 2 PAS", "missing range step after PAS"),
])
def test_the_strict_reader_says_the_ids_are_missing(row, text):
    deck = _geometry(True, 1.0) + f"ACTIVER BARRE 1,2\n{row}\nPHASAGE\n"
    with pytest.raises(ValueError) as e:
        kestrane.import_st1(deck)
    assert str(e.value) == f"ST1 parse failed: parse error: line 12: {text}"


@pytest.mark.parametrize("row, text", [
    ("ACTIVER BARRE 1 A", "missing range end after A"),
    ("ACTIVER APPUI 1 A", "missing range end after A"),
    ("ACTIVER BARRE 1 A 2 PAS", "missing range step after PAS"),
])
def test_the_converter_says_a_range_is_left_open(tmp_path, row, text):
    deck = _geometry(True, 1.0) + f"PHASAGE 1\n{row}\nFIN\n"
    with pytest.raises(ValueError) as e:
        convert_file(tmp_path, deck)
    assert str(e.value).endswith(f"deck.st1: parse error: line 12: {text}")
