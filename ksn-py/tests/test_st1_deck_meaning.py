"""Converted ST1 decks keep the deck's meaning when the scripts run: a combined case keeps its
factor on the self weight (script and strict run), a fire study's one-case model is indexed as
the script builds it, traffic reads as downward traffic on the bearings, and the peak of a time
history is a translation."""

import math
import re

import pytest

import kestrane
from st1_scripts import convert_file, run_script

# A 10 m cantilever of 0.01 m2 under its own weight: R = RO A L = 7850 N unfactored.
_CANTILEVER = "NOEUD 1 0 0\nNOEUD 2 10 0\nBARRE 1 1 2\nCARA 1 SX 0.01 IZ 1E-4\nCONS 1 E 2E11 RO 78500{}\nAPPUI 1 DX DY RZ\n"
_CANTILEVER_3D = (
    "NOEUD 1 0 0 0\nNOEUD 2 10 0 0\nBARRE 1 1 2\nCARA 1 SX 0.01 IY 1E-4 IZ 1E-4 IX 1E-4\n"
    "CONS 1 E 2E11 RO 78500{}\nAPPUI 1 DX DY DZ RX RY RZ\n"
)
_COMBINED = "CHARG 1 'G'\nPOIDS\nFIN\nCHARG 2 COMB 'ELU'\nCHARG 1 {}\nFIN\n"


@pytest.mark.parametrize(
    "geometry, option, g_dyn, factor, comp",
    [
        (_CANTILEVER, "plane", "", 1.35, "dy"),
        (_CANTILEVER, "plane", " G_DYN 10", 1.35, "dy"),
        (_CANTILEVER, "plane", "", 1.0, "dy"),
        (_CANTILEVER_3D, "spatiale", "", 0.9, "dz"),
    ],
    ids=["uls-1.35", "uls-1.35-g_dyn-10", "factor-1", "spatiale-0.9"],
)
def test_a_combined_case_keeps_its_factor_on_self_weight(tmp_path, geometry, option, g_dyn, factor, comp):
    deck = geometry.format(g_dyn) + _COMBINED.format(factor)
    weight = 78500 * 0.01 * 10
    script = convert_file(tmp_path, deck, option)
    _, scope = run_script(script)
    reaction = scope["res"].reaction(scope["nodes"][1], comp, 1)
    assert reaction == pytest.approx(factor * weight, rel=1e-12)
    assert scope["res"].reaction(scope["nodes"][1], comp, 0) == pytest.approx(weight, rel=1e-12)
    if option != "plane":
        return
    # The strict road solves its analysis copy while it reads the deck and prints what GET read.
    strict = kestrane.import_st1(
        deck + "EXEC CHARG\nGET REAC NOEUD 1 CHARG 2\nECRIRE 'uls' $dy\nGET REAC NOEUD 1 CHARG 1\nECRIRE 'g' $dy\n"
    )
    printed = dict(re.findall(r"\b(uls|g) ([-+0-9.e]+)", strict))
    assert float(printed["uls"]) == pytest.approx(factor * weight, rel=1e-6)
    assert float(printed["g"]) == pytest.approx(weight, rel=1e-6)


def test_an_unfactored_self_weight_is_written_as_before(tmp_path):
    script = convert_file(tmp_path, _CANTILEVER.format("") + "CHARG 1 'G'\nPOIDS\nFIN\n")
    assert "lc0.self_weight(gx=0, gy=-9.81, gz=0)\n" in script
    script = convert_file(tmp_path, _CANTILEVER.format(" G_DYN 10") + "CHARG 1 'G'\nPOIDS\nFIN\n")
    assert "lc0.self_weight(gx=0, gy=-10, gz=0)\n" in script


# A 2 m column along x in four bars, compressed at its head: case 1 'G' 1000 N, case 2 'FIRE'
# 2000 N; the fire study keeps only case 2.
_FIRE_COLUMN = (
    "NOEUD 1 0 0\nNOEUD 2 0.5 0\nNOEUD 3 1 0\nNOEUD 4 1.5 0\nNOEUD 5 2 0\n"
    "BARRE 1 1 2\nBARRE 2 2 3\nBARRE 3 3 4\nBARRE 4 4 5\nCONS TOUT E 2E11 NU 0.3\nCARA TOUT SX 0.01 IZ 1E-4\n"
    "APPUI 1 DX DY RZ\nCHARG 1 'G'\nNOEUD 5 FX -1000\nFIN\nCHARG 2 'FIRE'\nNOEUD 5 FX -2000\nFIN\n"
    "INCENDIE 1\nFEU 7 CHARG 2\nFIN\n"
)
_SHORTENING = 2 / (2e11 * 0.01)  # per newton at the head


@pytest.mark.parametrize(
    "rows, line, dx",
    [
        ("ENV 5\nCHARG 2 1.35\nFIN\n", "env_results[5] = res.envelope([[(0, 1.35)]])\n", -1.35 * 2000 * _SHORTENING),
        ("ENV 6\nCHARG 1 1.0\nFIN\n", "# NOTE: ENV 6 ('') references CHARG 1, which is not a solved load case -- skipped.\n", None),
        ("ENV 7 COMB\nCHARG 2 1.0 1.35\nFIN\n", "env_results[7] = res.envelope([[(0, 1)], [(0, 1.35)]])\n", -1.35 * 2000 * _SHORTENING),
    ],
)
def test_fire_study_envelopes_index_the_emitted_cases(tmp_path, rows, line, dx):
    script = convert_file(tmp_path, _FIRE_COLUMN + rows)
    assert line in script
    _, scope = run_script(script)
    number = int(rows.split()[1])
    if dx is None:
        assert number not in scope["env_results"]
    else:
        # The envelope's minimum (case 0) is the FIRE case at 1.35, never case G.
        assert scope["env_results"][number].node_disp(scope["nodes"][5], "dx", 0) == pytest.approx(dx, rel=1e-12)


@pytest.mark.parametrize("charg, resolved", [(2, True), (1, False)])
def test_fire_study_buckling_names_the_emitted_case(tmp_path, charg, resolved):
    script = convert_file(tmp_path, _FIRE_COLUMN + f"EXEC FLAMBEMENT CHARG {charg}\nRESU\nFLAMBEMENT\nFIN\n")
    printed, scope = run_script(script)
    if resolved:
        assert "lam = m.buckling_loads(0)\n" in script
        # Euler's cantilever column pi^2 EI / (4 L^2) over the FIRE case's 2000 N.
        euler = math.pi**2 * 2e11 * 1e-4 / (4 * 2**2) / 2000
        assert scope["lam"][0] == pytest.approx(euler, rel=1e-3)
        assert "RESU FLAMBEMENT lambda:" in printed
    else:
        assert (
            "# NOTE: EXEC FLAMBEMENT references CHARG 1, which the emitted model does not hold (an INCENDIE study "
            "keeps only its own load case) -- unresolved; no buckling call.\n" in script
        )
        assert "buckling_loads" not in script and "lam" not in scope
        assert "RESU FLAMBEMENT" not in printed


_TABLIER = "TABLIER\nBARRE TOUT\nZONE_TRANS\n1 LARG 3\nCLASSE 1\nCLASSE TRAFIC 1\nFIN\n"
_SPAN_2D = "NOEUD 1 0 0\nNOEUD 2 10 0\nBARRE 1 1 2\nCONS TOUT E 3E10 NU 0.2\nCARA TOUT SX 5 IZ 2\nAPPUI 1 DX DY\nAPPUI 2 DY\n"
_SPAN_3D = (
    "NOEUD 1 0 0 0\nNOEUD 2 10 0 0\nBARRE 1 1 2\nCONS TOUT E 3E10 NU 0.2\nCARA TOUT SX 5 IY 2 IZ 2 IX 1\n"
    "APPUI 1 DX DY DZ RX\nAPPUI 2 DY DZ\n"
)


@pytest.mark.parametrize(
    "geometry, option, load, comp",
    [(_SPAN_2D, "plane", "FY", "dy"), (_SPAN_3D, "spatiale", "FZ", "dz"), (_SPAN_3D, "grill", "FZ", "dz")],
)
def test_traffic_on_a_simple_span_reads_as_downward_bearing_reactions(tmp_path, geometry, option, load, comp):
    deck = geometry + f"CHARG 1 'G'\nBARRE 1 UNI {load} -1750\nFIN\n" + _TABLIER
    script = convert_file(tmp_path, deck, option)
    assert f"traffic acts along -{comp}" in script
    _, scope = run_script(script)
    # One 3 m lane, class 1: tandem 2 x 300 kN over eta = 1 and 0.88, UDL 9 kN/m2 x 3 m over
    # half the span: 699 kN at either bearing (the 1000-step scan of the tandem within 0.1 %).
    for node in (1, 2):
        placement = scope["traffic_results"][node]
        assert placement.max == pytest.approx(300 * (1 + 0.88) + 27 * 5, rel=1e-3)
        assert placement.min == 0
        # The dead load bears on the same support with the same sign.
        assert scope["res"].reaction(scope["nodes"][node], comp, 0) == pytest.approx(8750, rel=1e-12)


def test_traffic_on_three_spans_takes_the_bearing_as_max(tmp_path):
    deck = (
        "NOEUD 1 0 0\nNOEUD 2 5 0\nNOEUD 3 10 0\nNOEUD 4 15 0\nNOEUD 5 20 0\nNOEUD 6 25 0\nNOEUD 7 30 0\n"
        "BARRE 1 1 2\nBARRE 2 2 3\nBARRE 3 3 4\nBARRE 4 4 5\nBARRE 5 5 6\nBARRE 6 6 7\n"
        "CONS TOUT E 3E10 NU 0.2\nCARA TOUT SX 5 IZ 2\nAPPUI 1 DX DY\nAPPUI 3 DY\nAPPUI 5 DY\nAPPUI 7 DY\n"
        "CHARG 1 'G'\nBARRE TOUT UNI FY -1000\nFIN\n" + _TABLIER
    )
    _, scope = run_script(convert_file(tmp_path, deck))
    m, nodes = scope["m"], scope["nodes"]
    load_nodes = [nodes[n] for n in range(1, 8)]
    for n in (1, 3, 5, 7):
        placement = scope["traffic_results"][n]
        # Downward traffic is the upward unit load's line turned over: its extremes swap and flip.
        upward = m.influence_line("reaction", load_nodes=load_nodes, load_comp=1, node=nodes[n], comp=1)
        reference = upward.lm1_worst_placement(scope["_cw"], 1)
        assert (placement.max, placement.min) == (-reference.min, -reference.max)
        assert placement.max > 0 and scope["res"].reaction(nodes[n], "dy", 0) > 0
    # Loading the middle span lifts the end bearings: the uplift is the minimum.
    assert scope["traffic_results"][1].min < 0


_HISTORY = "ACCELEROGRAMME 1\nPAS_TEMPS 0.001\nACCELERATION\n" + "AY 1 AZ 1\n" * 6 + "FIN\nEXEC HISTORIQUE 1\n"


@pytest.mark.parametrize(
    "deck, option, translations",
    [
        # A 0.5 m cantilever: node 2 keeps dx, dy, rz (equations 0, 1, 2).
        (
            "NOEUD 1 0 0\nNOEUD 2 0.5 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3 RO 78500\nCARA 1 SX 0.01 IZ 1E-4\n"
            "APPUI 1 DX DY RZ\n",
            "plane",
            [0, 1],
        ),
        # A propped beam: node 2 keeps dx, dy, rz (0-2), node 3 dx and rz (3, 4).
        (
            "NOEUD 1 0 0\nNOEUD 2 0.5 0\nNOEUD 3 1 0\nBARRE 1 1 2\nBARRE 2 2 3\nCONS TOUT E 2.1E11 NU 0.3 RO 78500\n"
            "CARA TOUT SX 0.01 IZ 1E-4\nAPPUI 1 DX DY RZ\nAPPUI 3 DY\n",
            "plane",
            [0, 1, 3],
        ),
        # In space a spring support blocks nothing: nodes 2 and 3 keep six DOFs each.
        (
            "NOEUD 1 0 0 0\nNOEUD 2 0.5 0 0\nNOEUD 3 1 0 0\nBARRE 1 1 2\nBARRE 2 2 3\n"
            "CONS TOUT E 2.1E11 NU 0.3 RO 78500\nCARA TOUT SX 0.01 IY 1E-4 IZ 1E-4 IX 1E-4\n"
            "APPUI 1 DX DY DZ RX RY RZ\nAPPUI 3 EL DI 1E6 1E6 1E6 1E6 1E6 1E6\n",
            "spatiale",
            [0, 1, 2, 6, 7, 8],
        ),
        # A grillage keeps dz, rx, ry: node 2's dz is equation 0.
        (
            "NOEUD 1 0 0 0\nNOEUD 2 0.5 0 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3 RO 78500\n"
            "CARA 1 SX 0.01 IY 1E-4 IZ 1E-4 IX 1E-4\nAPPUI 1 DZ RX RY\n",
            "grill",
            [0],
        ),
    ],
)
def test_time_history_peak_is_a_translation(tmp_path, deck, option, translations):
    printed, scope = run_script(convert_file(tmp_path, deck + _HISTORY, option))
    u = scope["u_1"]
    peak = max(abs(step[i]) for step in u for i in translations)
    everything = max(abs(x) for step in u for x in step)
    assert scope["th_results"][1] == peak > 0
    assert f"accelerogram 1 peak |displacement|: {peak!r}" in printed
    if option == "plane" and len(translations) == 2:
        # The cantilever's tip rotation is the larger number, and it is no displacement.
        assert everything > 2 * peak
