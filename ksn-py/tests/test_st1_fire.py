"""Fire blocks read by import_st1_file: the fire section of the script runs the thermal
histories of the deck's fire sections under names that are always valid Python."""

from st1_scripts import convert_file, run_script

_FIRE_DECK = (
    "TITRE 'Slab in fire'\nNOEUD 1 0 0\nNOEUD 2 5 0\nBARRE 1 1 2\nCONS 1 E 3E10 NU 0.2\n"
    "APPUI 1 DX DY RZ\nEXPOSITION 1 CN\nEXPOSITION 2 ADIABATIQUE\nFEU 1\nDUREE 10\nFIN\n"
    "ACIER 1\nDIAMETRE 0.012\nFIN\nMATERIAU 1\nFCK 30 UU 0.015\nFIN\n"
    "SECTION 1\nEPAISSEUR 0.2 LARGEUR 1 MAILLE 0.05\nSUP 2\nINF 1\nMATERIAU 1\nFIN\n"
    "ARMATURE 1\nACIER 1 NOMBRE 2 ENROBAGE INF 0.03\nFIN\nCARA 1 SECTION 1 ARMA 1\n"
    "CHARG 1\nNOEUD 2 FY -1000\nFIN\nINCENDIE 1\nFEU 1 CHARG 1\nFIN\n"
)


def test_fire_deck_runs_its_thermal_histories(tmp_path):
    script = convert_file(tmp_path, _FIRE_DECK)
    compile(script, "<st1>", "exec")
    assert "fire_res = kestrane.fire_solve(m, _firebars, _fopts)\n" in script
    printed, scope = run_script(script[: script.index("_firebars = []")])
    assert "section 1 thermal: " in printed
    temps = scope["_temps_1"]
    assert max(temps) > 20.0
    assert len(scope["_reb_1"]) == 2


def test_negative_numbers_give_valid_names(tmp_path):
    deck = (
        "NOEUD 1 0 0\nNOEUD 2 1 0\nBARRE 1 1 2\nACIER -1\nFIN\nARMATURE 1\nACIER -1\nFIN\n"
        "MATERIAU -1\nFIN\nSECTION -3\nMATERIAU -1\nFIN\nCARA 1 SECTION -3 ARMA 1\nINCENDIE 1\nFEU 1 CHARG 1\nFIN\n"
    )
    script = convert_file(tmp_path, deck)
    compile(script, "<st1>", "exec")
    assert "_mesh_m3 = " in script and "_fmat_m1 = " in script and "_steel_m1 = " in script


def test_a_fire_of_negative_duration_keeps_the_initial_field(tmp_path):
    script = convert_file(tmp_path, _FIRE_DECK.replace("DUREE 10", "DUREE -10"))
    _, scope = run_script(script[: script.index("_firebars = []")])
    assert scope["_hist_1"].n_steps == 0 and scope["_hist_1"].dt == 0.0
    assert len(set(scope["_temps_1"])) == 1
