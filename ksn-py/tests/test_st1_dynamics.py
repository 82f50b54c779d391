"""The dynamics section of converted ST1 decks: the lenient example decks with response spectra
and a ground-acceleration history give scripts that run, against closed forms, and negative
spectrum and accelerogram ids give names that compile."""

import math
import pathlib

import numpy as np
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


# A two-span deck on a central pier 10 m high: one bar per span and one for the pier, which
# alone holds the deck along X (the abutments carry it vertically only).
_PIER_DECK = (
    "NOEUD 1 0 0\nNOEUD 2 20 0\nNOEUD 3 40 0\nNOEUD 4 20 -10\nBARRE 1 1 2\nBARRE 2 2 3\nBARRE 3 4 2\n"
    "CONS TOUT E 3.5E10 NU 0.2 RO 25000\nCARA 1, 2 SX 5 IZ 2\nCARA 3 SX 2 IZ 0.5\n"
    "APPUI 1 DY\nAPPUI 3 DY\nAPPUI 4 DX DY RZ\n"
)
_SPECTRE_DIR = "EXEC SPECTRE DIR X AG 2.5 TB 0.15 TC 0.5 TD 2 Q 1.5 S 1.2\n"


def _pier_deck_modes():
    """Periods and X effective masses of the deck by plane frame elements with consistent mass."""
    e, rho = 3.5e10, 25000 / 9.81
    nodes = {1: (0, 0), 2: (20, 0), 3: (40, 0), 4: (20, -10)}
    bars = [(1, 2, 5.0, 2.0), (2, 3, 5.0, 2.0), (4, 2, 2.0, 0.5)]
    fixed = {(1, 1), (3, 1), (4, 0), (4, 1), (4, 2)}
    k_glob, m_glob = np.zeros((12, 12)), np.zeros((12, 12))
    for a, b, area, inertia in bars:
        (xa, ya), (xb, yb) = nodes[a], nodes[b]
        length = math.hypot(xb - xa, yb - ya)
        c, s = (xb - xa) / length, (yb - ya) / length
        k, m = np.zeros((6, 6)), np.zeros((6, 6))
        axial, bend = [0, 3], [1, 2, 4, 5]
        k[np.ix_(axial, axial)] = e * area / length * np.array([[1, -1], [-1, 1]])
        el = length
        k[np.ix_(bend, bend)] = e * inertia / el**3 * np.array(
            [[12, 6 * el, -12, 6 * el], [6 * el, 4 * el**2, -6 * el, 2 * el**2],
             [-12, -6 * el, 12, -6 * el], [6 * el, 2 * el**2, -6 * el, 4 * el**2]])
        mass = rho * area * el
        m[np.ix_(axial, axial)] = mass / 6 * np.array([[2, 1], [1, 2]])
        m[np.ix_(bend, bend)] = mass / 420 * np.array(
            [[156, 22 * el, 54, -13 * el], [22 * el, 4 * el**2, 13 * el, -3 * el**2],
             [54, 13 * el, 156, -22 * el], [-13 * el, -3 * el**2, -22 * el, 4 * el**2]])
        t = np.kron(np.eye(2), np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]]))
        dofs = [3 * (a - 1) + j for j in range(3)] + [3 * (b - 1) + j for j in range(3)]
        k_glob[np.ix_(dofs, dofs)] += t.T @ k @ t
        m_glob[np.ix_(dofs, dofs)] += t.T @ m @ t
    free = [3 * (n - 1) + j for n in nodes for j in range(3) if (n, j) not in fixed]
    kf, mf = k_glob[np.ix_(free, free)], m_glob[np.ix_(free, free)]
    li = np.linalg.inv(np.linalg.cholesky(mf))
    omega2, y = np.linalg.eigh(li @ kf @ li.T)
    phi = li.T @ y
    along_x = np.array([1.0 if dof % 3 == 0 else 0.0 for dof in free])
    return 2 * np.pi / np.sqrt(omega2), (phi.T @ mf @ along_x) ** 2


def _ec8_design(t, ag=2.5, s=1.2, tb=0.15, tc=0.5, td=2.0, q=1.5, beta=0.2):
    """The EN 1998-1 (3.13)-(3.16) design spectrum ordinate."""
    if t <= tb:
        return ag * s * (2 / 3 + t / tb * (2.5 / q - 2 / 3))
    if t <= tc:
        return ag * s * 2.5 / q
    if t <= td:
        return max(ag * s * 2.5 / q * tc / t, beta * ag)
    return max(ag * s * 2.5 / q * tc * td / t**2, beta * ag)


@pytest.mark.parametrize("strict", [False, True])
def test_exec_spectre_dir_is_emitted_with_its_base_shear(tmp_path, strict):
    periods, masses = _pier_deck_modes()
    # The modes are well apart: SRSS of the modal base shears.
    reference = math.sqrt(sum((mass * _ec8_design(t)) ** 2 for t, mass in zip(periods, masses)))
    deck = _PIER_DECK + _SPECTRE_DIR
    script = kestrane.import_st1(deck) if strict else convert_file(tmp_path, deck)
    printed, scope = run_script(script)
    assert scope["spectre_dir"][0] == pytest.approx(reference, rel=0.01)
    assert f"EXEC SPECTRE DIR X base shear (srss): {scope['spectre_dir'][0]!r}" in printed


@pytest.mark.parametrize("strict", [False, True])
def test_exec_dynam_masse_runs_the_modes_exec_mode_runs(tmp_path, strict):
    periods, _ = _pier_deck_modes()
    scripts = {}
    for exec_line in ("EXEC DYNAM MASSE\n", "EXEC MODE\n"):
        deck = _PIER_DECK + exec_line
        (tmp_path / exec_line[5:9]).mkdir()
        scripts[exec_line] = kestrane.import_st1(deck) if strict else convert_file(tmp_path / exec_line[5:9], deck)
    assert scripts["EXEC DYNAM MASSE\n"] == scripts["EXEC MODE\n"]
    printed, scope = run_script(scripts["EXEC DYNAM MASSE\n"])
    assert scope["modal"].frequencies()[0] == pytest.approx(1 / periods[0], rel=1e-3)
    assert printed.startswith("modal frequencies (Hz):")
