"""Scripts from ST1 decks rebuild the whole model and solve it: the exact script of a small
deck, and the example decks converted by both entries, run, against closed forms."""

import pathlib
import re

import pytest

import kestrane
from st1_scripts import convert_file, run_script

_EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "st1"

_PORTIQUE = (
    "TITRE 'Portique'\nNOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3\n"
    "CARA 1 SX 0.01 IZ 1E-4\nAPPUI 1 DX DY RZ\nCHARG 1 'G'\nNOEUD 2 FY -10\nFIN\n"
)

_PORTIQUE_SCRIPT = '''"""Auto-generated from a legacy deck by ksn-st1::emit. Title: Portique
Run: PYTHONPATH=<dir-with-kestrane.so> python3 model.py"""
import kestrane

__ksn_solves__ = []  # (analysis_type, result_object) per analysis run

m = kestrane.Model(option="plane")

mats = {}
mats[1] = m.add_material(E=210000000000, nu=0.3)

secs = {}
secs[1] = m.add_section(sx=0.01, iy=0.0001, iz=0.0001, ix=0.000001)

nodes = {}
nodes[1] = m.add_node(0, 0, 0)
nodes[2] = m.add_node(4, 0, 0)

bars = {}
bars[1] = m.add_bar(nodes[1], nodes[2], section=secs[1], material=mats[1], beta=0)

m.support(nodes[1], dofs="dx dy rz")

lc0 = m.load_case("G")
lc0.nodal_force(nodes[2], fx=0, fy=-10, fz=0, mx=0, my=0, mz=0)

res = m.solve()
__ksn_solves__.append(("static", res))
print("solved 1 load case(s) over 2 node(s), 1 bar(s)")
for nid in nodes:
    print(f"  node {nid} dy="+repr(res.node_disp(nodes[nid], "dy", 0)))
'''


def _node_dy(printed, node):
    match = re.search(rf"node {node} dy=(\S+)", printed)
    assert match, printed
    return float(match.group(1))


def test_small_deck_gives_exactly_this_script():
    script = kestrane.import_st1(_PORTIQUE)
    assert script == _PORTIQUE_SCRIPT
    printed, _ = run_script(script)
    tip = -10 * 4**3 / (3 * 2.1e11 * 1e-4)
    assert _node_dy(printed, 2) == pytest.approx(tip, rel=1e-12)
    assert tip == pytest.approx(-1.015873015873e-5, rel=1e-12)


@pytest.mark.parametrize("deck", sorted(p.name for p in _EXAMPLES.glob("*.st1")))
def test_examples_convert_with_both_entries_andrun_script(deck):
    path = _EXAMPLES / deck
    from_file = kestrane.import_st1_file(str(path))
    from_text = kestrane.import_st1(path.read_text())
    assert from_file == from_text
    _, scope = run_script(from_file)
    assert scope["__ksn_solves__"][0][0] == "static"


def test_simply_supported_beam_midspan_matches_the_closed_form():
    printed, _ = run_script(kestrane.import_st1_file(str(_EXAMPLES / "beam.st1")))
    q, span, e, i = 1000.0, 10.0, 2.1e11, 1e-4
    assert _node_dy(printed, 6) == pytest.approx(-5 * q * span**4 / (384 * e * i), rel=1e-9)


def test_thermal_gradient_bows_the_beam_by_its_curvature():
    printed, _ = run_script(kestrane.import_st1_file(str(_EXAMPLES / "thermal.st1")))
    curvature = 1e-5 * 10
    assert abs(_node_dy(printed, 2)) == pytest.approx(curvature * 8.0**2 / 8, rel=1e-9)


_NO_CARA = (
    "NOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCONS 1 E 2.1E11 NU 0.3\nAPPUI 1 DX DY RZ\n"
    "CHARG 1 'G'\nNOEUD 2 FY -10\nFIN\n"
)


@pytest.mark.parametrize("strict", [True, False])
def test_bars_without_a_section_get_a_flagged_placeholder_and_the_script_runs(tmp_path, strict):
    script = kestrane.import_st1(_NO_CARA) if strict else convert_file(tmp_path, _NO_CARA)
    assert "# NOTE: the deck gives no cross-section (CARA) for bar section id 1." in script
    assert ("secs[1] = m.add_section(sx=1.0, iy=0.08333333333333333, iz=0.08333333333333333, ix=0.1406)"
            "  # placeholder: deck states no section\n") in script
    printed, _ = run_script(script)
    # The placeholder is a 1 m square: the cantilever tip moves by P L^3 / (3 E I).
    assert _node_dy(printed, 2) == pytest.approx(-10 * 4**3 / (3 * 2.1e11 / 12), rel=1e-9)
