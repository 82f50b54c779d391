"""The dynamics section of converted ST1 decks: the lenient example decks with response spectra
and a ground-acceleration history give scripts that run, against closed forms, and negative
spectrum and accelerogram ids give names that compile."""

import math
import pathlib

import pytest

import kestrane
from st1_scripts import convert_file, run_script

_LENIENT = pathlib.Path(__file__).resolve().parents[2] / "examples" / "st1" / "lenient"


def _script(deck):
    return kestrane.import_st1_file(str(_LENIENT / deck))


def test_spectrum_example_combines_its_directions():
    printed, scope = run_script(_script("seismic_spectrum.st1"))
    modal = scope["modal"]
    assert [kind for kind, _ in scope["__ksn_solves__"]] == ["modal"]
    assert len(printed.splitlines()) == 4
    # A flat 2 m/s2 spectrum: each mode's base shear is its effective mass times 2, summed
    # in quadrature per direction, then the directions in quadrature with their weights.
    vx = math.sqrt(sum((2 * mass) ** 2 for mass in modal.effective_mass(0)))
    vy = math.sqrt(sum((2 * mass) ** 2 for mass in modal.effective_mass(1)))
    assert scope["resp_base"][1] == pytest.approx(math.hypot(vx, 0.3 * vy), rel=1e-9)
    # The elastic EN 1998-1 plateau ag S eta 2.5 bounds the pier's CQC base shear by its mass.
    mass = 78500 / 9.81 * 0.01 * 4
    assert 0 < scope["resp_base"][2] < mass * 3 * 1.2 * 2.5
    assert "response 1 base shear (spectre 1, srss):" in printed


def test_history_example_peaks_near_twice_the_static_deflection():
    script = _script("seismic_history.st1")
    assert "Rayleigh C = 0*M + 0.00002*K" in script
    printed, scope = run_script(script)
    assert [kind for kind, _ in scope["__ksn_solves__"]] == ["time_history"]
    assert len(scope["u_1"]) == 400
    # A step of ground acceleration on a lightly damped cantilever: the tip swings to about
    # twice the deflection of its own weight per length q = rho A a, q L^4 / (8 E I).
    static = 78500 / 9.81 * 0.01 * 1.0 * 4**4 / (8 * 2.1e11 * 1e-4)
    assert 1.8 * static < scope["th_results"][1] < 2.05 * static
    assert printed.startswith("accelerogram 1 peak |displacement|:")


def test_negative_ids_give_names_that_compile_and_run(tmp_path):
    deck = (
        "NOEUD 1 0 0\nNOEUD 2 0 2\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3 RO 78500\nCARA 1 SX 0.01 IZ 1E-4\n"
        "APPUI 1 DX DY RZ\n"
        "SPECTRE -1\nEUROCODE\nHORIZONTAL AG 3 PERIODE 0.15 0.5 2 S 1.2\nFIN\n"
        "SPECTRE -3 REPONSE\nSPECTRE -1\nPOND X 1\nFIN\n"
        "ACCELEROGRAMME -2\nPAS_TEMPS 0.001\nACCELERATION\nAX 1 AY 0.5\nAX 1 AY 0.5\nAX 0\nFIN\n"
        "EXEC SPECTRE REPONSE -3\nEXEC HISTORIQUE -2\n"
    )
    script = convert_file(tmp_path, deck)
    for name in ("spectrum_m1_0 = ", "force_m2 = ", "(u_m2, v_m2, a_m2, e_m2) = "):
        assert name in script
    _, scope = run_script(script)
    assert scope["resp_base"][-3] > 0
    assert scope["th_results"][-2] > 0


_COLUMN = (
    "NOEUD 1 0 0\nNOEUD 2 0 1\nNOEUD 3 0 2\nNOEUD 4 0 3\nNOEUD 5 0 4\n"
    "BARRE 1 1 2\nBARRE 2 2 3\nBARRE 3 3 4\nBARRE 4 4 5\n"
    "CONS TOUT E 2.1E11 NU 0.3 RO 78500\nCARA TOUT SX 0.01 IZ 1E-4\nAPPUI 1 DX DY RZ\n"
    "CHARG 1 'P'\nNOEUD 5 FY -1000\nFIN\nCHARG 2 'P0'\nNOEUD 5 FY -2000\nFIN\n"
)
_EULER = math.pi**2 * 2.1e11 * 1e-4 / (4 * 4.0**2)


def test_buckling_and_modes_of_a_cantilever_match_euler_and_the_beam_frequency(tmp_path):
    printed, scope = run_script(convert_file(tmp_path, _COLUMN + "EXEC FLAMBEMENT CHARG 1\nEXEC MODE 2\n"))
    assert scope["lam"][0] * 1000 == pytest.approx(_EULER, rel=1e-3)
    mass_per_length = 78500 / 9.81 * 0.01
    f1 = 1.875104**2 / (2 * math.pi) * math.sqrt(2.1e11 * 1e-4 / (mass_per_length * 4.0**4))
    # Euler-Bernoulli, less a little for the rotary inertia of a pier with r/L = 1/40.
    assert scope["modal"].frequencies()[0] == pytest.approx(f1, rel=3e-3)
    assert [kind for kind, _ in scope["__ksn_solves__"]] == ["static", "modal"]
    assert "modal periods (s):" in printed


def test_buckling_over_a_constant_preload_bisects_the_remaining_margin(tmp_path):
    _, scope = run_script(convert_file(tmp_path, _COLUMN + "EXEC FLAMBEMENT VAR CHARG 1 CTE CHARG 2\n"))
    assert "lam" not in scope
    assert scope["lam1"] == pytest.approx((_EULER - 2000) / 1000, rel=1e-3)
