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


# A support written with blocked DOFs and springs in one APPUI entry: a pin with a rotational
# spring, in the six-term (EL DI) and the 21-term (EL) form. Two fixtures, one bar per member:
# a portal (6 m columns, 10 m beam; base 1 the spring pin, base 4 fixed) under self weight and
# wind at its top, and a propped beam (the spring pin, a roller, P at mid-span). Units: N and m,
# or kN and mm; the reference is the plane frame solved in numpy.
_UNITS = {"N m": (1.0, 1.0), "kN mm": (1e-3, 1e3)}
_SPRING_FORMS = {
    "EL DI": lambda k: f"EL DI 0 0 0 0 0 {k!r}",
    "EL": lambda k: "EL " + " ".join(["0"] * 20 + [repr(k)]),
}


def _portal(up):
    nodes = {1: (0.0, 0.0), 2: (0.0, 6.0), 3: (10.0, 6.0), 4: (10.0, 0.0)}
    bars = {1: (1, 2) if up else (2, 1), 2: (2, 3), 3: (4, 3) if up else (3, 4)}
    cases = {1: ("POIDS\n", {}), 2: ("NOEUD 2 FX 20000\n", {2: (0, 20000.0)})}
    return nodes, bars, {4: "DX DY RZ"}, 5e7, cases


def _propped(up):
    nodes = {1: (0.0, 0.0), 2: (4.0, 0.0), 3: (8.0, 0.0)}
    bars = {1: (1, 2) if up else (2, 1), 2: (2, 3) if up else (3, 2)}
    return nodes, bars, {3: "DY"}, 1e6, {1: ("NOEUD 2 FY -10000\n", {2: (1, -10000.0)})}


_E, _AREA, _IZ, _RO = 2.1e11, 0.01, 8e-5, 78500.0


def _spring_pin_deck(fixture, form, force, length):
    nodes, bars, rigid, k_rot, cases = fixture
    lines = [f"NOEUD {n} {x * length!r} {y * length!r}" for n, (x, y) in nodes.items()]
    lines += [f"BARRE {b} {n1} {n2}" for b, (n1, n2) in bars.items()]
    lines.append(f"CONS TOUT E {_E * force / length**2!r} NU 0.3 RO {_RO * force / length**3!r}")
    lines.append(f"CARA TOUT SX {_AREA * length**2!r} IZ {_IZ * length**4!r}")
    lines.append(f"APPUI 1 DX DY {_SPRING_FORMS[form](k_rot * force * length)}")
    lines += [f"APPUI {n} {dofs}" for n, dofs in rigid.items()]
    for case, (rows, _) in cases.items():
        scaled = re.sub(r"F([XY]) (-?[0-9.]+)", lambda m: f"F{m.group(1)} {float(m.group(2)) * force!r}", rows)
        lines.append(f"CHARG {case}\n{scaled}FIN")
    return "\n".join(lines) + "\n"


def _spring_pin_reference(fixture):
    """Displacements and support reactions (N, m) of each case, in the frame solved in numpy."""
    from numpy_frame import Frame

    nodes, bars, rigid, k_rot, cases = fixture
    out = {}
    for case, (rows, nodal) in cases.items():
        frame = Frame(_E, 0.3)
        index = {n: frame.node(x, y, 0.0) for n, (x, y) in nodes.items()}
        sec = {"A": _AREA, "Iz": _IZ, "Iy": _IZ, "J": _IZ}
        weight = (0.0, -_RO * _AREA, 0.0) if rows == "POIDS\n" else (0.0, 0.0, 0.0)
        for n1, n2 in bars.values():
            frame.bar(index[n1], index[n2], sec, q=weight)
        for i in index.values():
            frame.support(i, (2, 3, 4))
        frame.support(index[1], (0, 1))
        frame.spring(index[1], 5, k_rot)
        for n, dofs in rigid.items():
            frame.support(index[n], ["dx dy dz rx ry rz".split().index(d) for d in dofs.lower().split()])
        loads = {index[n]: [value if d == dof else 0.0 for d in range(6)] for n, (dof, value) in nodal.items()}
        u = frame.solve(loads)
        K, _, F, _ = frame.matrices()
        for i, v in loads.items():
            F[6 * i:6 * i + 6] += v
        r = K @ u - F
        out[case] = {n: (u[6 * i:6 * i + 6], r[6 * i:6 * i + 6]) for n, i in index.items()}
    return out


@pytest.mark.parametrize("units", list(_UNITS))
@pytest.mark.parametrize("up", [True, False], ids=["drawn up", "drawn down"])
@pytest.mark.parametrize("form", list(_SPRING_FORMS))
@pytest.mark.parametrize("fixture", [_portal, _propped], ids=["portal", "propped beam"])
@pytest.mark.parametrize("entry", ["import_st1", "import_st1_file"])
def test_a_support_with_blocked_dofs_and_springs_keeps_both(tmp_path, entry, fixture, form, up, units):
    force, length = _UNITS[units]
    deck = _spring_pin_deck(fixture(up), form, force, length)
    script = kestrane.import_st1(deck) if entry == "import_st1" else convert_file(tmp_path, deck)
    _, scope = run_script(script)
    res, nodes = scope["res"], scope["nodes"]
    reference = _spring_pin_reference(fixture(up))
    rigid = fixture(up)[2]
    for position, (case, at_nodes) in enumerate(reference.items()):
        u_max = max(abs(u[d]) * (length if d < 2 else 1.0) for u, _ in at_nodes.values() for d in (0, 1, 5))
        r_max = max(abs(r[d]) * force * (1.0 if d < 2 else length) for _, r in at_nodes.values() for d in (0, 1, 5))
        for n, (u, r) in at_nodes.items():
            for d, name in ((0, "dx"), (1, "dy"), (5, "rz")):
                scale = length if d < 2 else 1.0
                got = res.node_disp(nodes[n], name, position)
                assert got == pytest.approx(u[d] * scale, rel=1e-9, abs=1e-9 * u_max), (case, n, name)
            blocked = ["dx", "dy"] if n == 1 else rigid.get(n, "").lower().split()
            for name in blocked:
                d = "dx dy dz rx ry rz".split().index(name)
                scale = force * (1.0 if d < 2 else length)
                got = res.reaction(nodes[n], name, position)
                assert got == pytest.approx(r[d] * scale, rel=1e-9, abs=1e-9 * r_max), (case, n, name)
    if fixture is _propped:
        # Mid-span of the propped beam: P L^3 / 48 EI less the spring's moment M_A L^2 / 16 EI,
        # M_A = k θ / (1 + k L / 3 EI), θ = P L^2 / 16 EI the free end's rotation.
        p, span, k, ei = 10000.0, 8.0, 1e6, _E * _IZ
        m_a = k * (p * span**2 / (16 * ei)) / (1 + k * span / (3 * ei))
        sag = -(p * span**3 / (48 * ei) - m_a * span**2 / (16 * ei))
        assert res.node_disp(nodes[2], "dy", 0) == pytest.approx(sag * length, rel=1e-9)
