"""Ctrl-C stops long calls: each call below, sent SIGINT while it runs, raises KeyboardInterrupt
itself, in a child interpreter. How soon after the signal it stops is a speed, measured by
bench/python_interrupt_bench.py, not here.

Most calls run for hours uninterrupted (their estimates from a fraction of the work, on one
thread of a machine that runs the RESU case in 1.1 s), so their signal lands one second in;
the others end within seconds, and the test proves each signal landed while its call ran."""

import pytest

from child_calls import BEAM_3D, FRAME, GIRDER_DATES, HEATED_BEAM, run_child

_BEAM_DECK = """
deck = "".join("NOEUD %d %s 0\\n" % (i, 0.01 * i) for i in range(1, 2001))
deck += "".join("BARRE %d %d %d\\n" % (i, i, i + 1) for i in range(1, 2000))
deck += "CONS TOUT E 2.1E11 NU 0.3\\nCARA TOUT SX 0.01 IZ 1E-4\\nAPPUI 1 DX DY\\nAPPUI 2000 DY\\n"
deck += "CHARG 1 'G'\\nNOEUD 1000 FY -10\\nFIN\\n"
"""


_FRAME_22 = "N = 22\n" + FRAME + "m.load_case('wind').nodal_force(ids[22, 22, 22], fx=1e3)\n"

# An 8 x 8 x 8 frame of 3,888 DOFs under a load on every roof node, which compresses its columns.
_FRAME_8 = "N = 8\n" + FRAME + """
roof = m.load_case('roof')
for i in range(N + 1):
    for j in range(N + 1):
        roof.nodal_force(ids[i, j, N], fz=-1e5)
"""

# A cantilever girder of 100 segments cast at once, loaded by its own weight, then 4,000 dates.
_GIRDER_DATES = "SEGMENTS, DATES, STEP = 100, 4000, 1.0" + GIRDER_DATES
_STAGED_RUN = "ph = m.solve_phasage(kestrane.Concrete('ec2', 40.0), 28.0, tl, kernel='kelvin_chain')"

# A continuous deck of BARS bars 0.5 m long on supports every 100 bars, its nodes `nodes`.
_DECK = """
m = kestrane.Model()
mat = m.add_material(30e9, nu=0.2, rho=2500.0)
sec = m.add_section(sx=0.5, ix=0.01, iy=0.05, iz=0.05)
nodes = [m.add_node(0.5 * i, 0.0, 0.0) for i in range(BARS + 1)]
for a, b in zip(nodes, nodes[1:]):
    m.add_bar(a, b, sec, mat)
for k in range(0, BARS + 1, 100):
    m.support(nodes[k], "dx dy dz rx" if k == 0 else "dy dz rx")
"""

# A grillage of two girders of COLUMNS nodes 0.5 m apart, 3 m apart and tied at every node,
# on vertical supports every 100 nodes; its node grid `rows`.
_GRILLAGE = """
m = kestrane.Model("grill")
m.add_section(sx=0.5, ix=0.02, iy=0.05, iz=0.05)
m.add_material(3.0e10)
rows = [[m.add_node(0.5 * i, 3.0 * r, 0.0) for i in range(COLUMNS)] for r in range(2)]
for row in rows:
    for a, b in zip(row, row[1:]):
        m.add_bar(a, b, 1, 1)
for a, b in zip(*rows):
    m.add_bar(a, b, 1, 1)
for row in rows:
    for n in row[::100]:
        m.support(n, "dz")
"""
_SURFACE = "COLUMNS = 101\n" + _GRILLAGE + "s = m.influence_surface('displacement', rows, node=rows[0][5], comp=2)\n"

# A 0.6 x 1.0 m concrete section of 120 x 120 fibres with six bars: `fibres` and their `laws`.
_SECTION = """
laws = [kestrane.fiber_law_ec2_parabola_rectangle(30e6, 20e6), kestrane.fiber_law_ec3_bilinear(2e11, 4.35e8)]
fibres = [((i + 0.5) * 0.6 / 120 - 0.3, (j + 0.5) / 120 - 0.5, 0.6 / 120**2, 0) for i in range(120) for j in range(120)]
fibres += [(y, z, 4.9e-4, 1) for y in (-0.25, 0.0, 0.25) for z in (-0.45, 0.45)]
"""

# A cantilever column of ten fibre bars of that section, under an axial force and a lateral load.
_FIBRE_COLUMN = _SECTION + """
m = kestrane.Model()
nodes = [m.add_node(0.35 * i, 0.0, 0.0) for i in range(11)]
m.add_section(sx=0.6, ix=0.05, iy=0.05, iz=0.018)
m.add_material(33e9, nu=0.2)
for a, b in zip(nodes, nodes[1:]):
    m.add_fiber_bar(m.add_bar(a, b, 1, 1), fibres, laws)
m.support(nodes[0], "dx dy dz rx ry rz")
m.load_case("P").nodal_force(nodes[-1], fx=-1e6, fz=1e5)
"""

# A vehicle of 1,000 axles 1 cm apart.
_AXLES = "axles = [(0.01 * i, 10.0) for i in range(1000)]\n"

CASES = {
    # 100 solves take 0.9 s: about 15 minutes.
    "st1 deck looping EXEC CHARG": (_BEAM_DECK + "deck += 'FAIRE I = 1, 100000 << EXEC CHARG >>\\n'",
                                    "kestrane.import_st1(deck)"),
    # Bounded by the deck's output and script limits: 1 to 6 s.
    "st1 RESU tables and their script": (
        _BEAM_DECK + "deck += 'EXEC CHARG\\nFAIRE I = 1, 200 << RESU CHARG 1\\nNOEUD TOUT\\n'\n"
        "deck += 'BARRE TOUT\\nFIN\\n >>\\n'",
        "kestrane.import_st1(deck)"),
    # Bounded by the size of its matrices: 1 to 5 s.
    "modal analysis of 2,400 DOFs": ("NODES = 401\n" + BEAM_3D, "m.modal_analysis()"),
    # 1e6 steps take 0.12 s: two minutes.
    "lm71 over 1e9 steps": ("from traffic_beam import midspan_moment\nil = midspan_moment()",
                            "il.lm71(1.0, steps=10**9)"),
    "flutter speed on 24 modes": (
        "NODES = 5\n" + BEAM_3D + "modes = m.modal_analysis()\n"
        "aero = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),\n"
        "    default_aero=kestrane.aero_section_constant(10.0, 1.0, 0.0, 0.0))",
        "m.flutter_speed(modes, aero, kestrane.AeroDerivatives.flat_plate(), 0.01,"
        " kestrane.FlutterSweep(0.1, 200, 10**6))"),
    # 1e3 intervals take 0.3 s: five minutes. Every explicit sub-step of the march below is
    # polled; 1e9 minutes of fire take 130 s: hours.
    "thermal history of a fire lasting 1e10 minutes": (
        "mesh = kestrane.fire_section_mesh([(0.0, 0.0), (0.2, 0.0), (0.2, 0.2), (0.0, 0.2)], 0.05)\n"
        "mat = kestrane.fire_material('siliceous', 1.5, 2400, 30e9, 30e6)",
        "kestrane.fire_thermal_history(mesh, mat, [kestrane.exposure_curve_standard()] * 4, [0.0] * 4, 0.7, 20.0,"
        " 1e10)"),
    # Bounded by the size of its result: 5 to 40 s.
    "time history of 2e6 steps": ("NODES = 2\n" + BEAM_3D + "force = [[0.0] * 6] * 2_000_000",
                                  "m.time_history(0.001, force)"),
    # Bounded by the dense matrices of 3,888 DOFs: 5 to 30 s each.
    "modal frequencies of an 8 x 8 x 8 frame": (_FRAME_8, "m.modal_frequencies()"),
    "buckling loads of an 8 x 8 x 8 frame": (_FRAME_8, "m.buckling_loads()"),
    "modal analysis of an 8 x 8 x 8 frame": (_FRAME_8, "m.modal_analysis()"),
    # Bounded by its factorisation of 69,828 equations: 3 to 15 s.
    "static solve of a 22 x 22 x 22 frame": (_FRAME_22, "m.solve()"),
    # Bounded by the creep of 100 bars over 4,000 dates: 8 to 40 s.
    "staged run of 4,000 dates": (_GIRDER_DATES, _STAGED_RUN),
    # 6,000 bars take 10 s, and the time grows as the bars to the power 2.5: ten minutes.
    "influence line over 30,001 nodes": ("BARS = 30000\n" + _DECK,
                                         "m.influence_line('displacement', nodes, node=nodes[50], comp=2)"),
    # As many unit cases on 90,000 DOFs: ten minutes.
    "influence surface over 2 x 15,001 nodes": ("COLUMNS = 15001\n" + _GRILLAGE,
                                               "m.influence_surface('displacement', rows, node=rows[0][50], comp=2)"),
    # Each of 1e9 positions reads 1,000 ordinates: hours.
    "lm3 with lm1 over 1e9 steps": ("from traffic_beam import midspan_moment\nil = midspan_moment()\n" + _AXLES,
                                    "il.lm3_with_lm1(axles, 1.0, 10.0, steps=10**9)"),
    "worst placement over 1e9 steps": (
        "from traffic_beam import beam, midspan_moment\nil = midspan_moment()\n" + _AXLES,
        "il.worst_placement(beam().add_carriageway([1], 7.0), udl=5.0, axles=axles, steps=10**9)"),
    # Each of 9e8 positions reads 1,000 wheels: hours.
    "surface convoy over 9e8 positions": (_SURFACE + _AXLES.replace("(0.01 * i, 10.0)", "(-0.01 * i, 0.0, 10.0)"),
                                          "s.convoy(axles, steps_x=10**5, steps_y=9000)"),
    # 4,000 rows take 24 s: ten minutes.
    "moment-curvature trace of 1e5 rows": (
        _SECTION, "kestrane.fiber_m_kappa(fibres, laws, -1e6, [(1e-8 * i, 0.0) for i in range(100000)])"),
    # Each direction takes tens of axial solves: hours.
    "interaction curve of 1e5 directions": (
        _SECTION, "kestrane.fiber_interaction(fibres, laws, -1e6, [1e-5 * i for i in range(100000)])"),
    # Each of 1e6 load steps iterates on 50 sections of 14,406 fibres: hours.
    "material-nonlinear column in 1e6 steps": (_FIBRE_COLUMN, "m.solve_material_nl(substeps=10**6)"),
    # Bounded by its 3.6 million fibres, read a few times over: 3 to 15 s.
    "fire solve of 1,000 heated bars": ("BARS = 1000\n" + HEATED_BEAM, "kestrane.fire_solve(m, bars)"),
}


# A call that ends before its signal lands, as the bounded ones may on a fast machine, returns
# or is interrupted only after it has returned: it is tried again with the signal sent sooner.
DELAYS = (1.0, 0.25, 0.0625)


@pytest.mark.parametrize("name", CASES)
def test_sigint_while_the_call_runs_raises_keyboard_interrupt_from_it(name):
    setup, call = CASES[name]
    for delay in DELAYS:
        ended = run_child(setup, call, interrupt_after=delay)
        if ended.raised_inside or ended.outcome not in ("returned", "KeyboardInterrupt"):
            break
    assert (ended.outcome, ended.raised_inside) == ("KeyboardInterrupt", True), \
        "%s after SIGINT %s s in" % (ended, delay)


# The same call after an interrupted one, and its result as one text: every displacement's bits.
_FRAME_AGAIN = """
r = m.solve()
print(''.join(float.hex(r.node_disp(n, d)) for n in ids.values() for d in ('dx', 'dy', 'dz', 'rx', 'ry', 'rz')))
"""
_STAGED_AGAIN = _STAGED_RUN + """
r = ph.results()
print(''.join(float.hex(r.node_disp(n, 'dz', len(ph.etat_labels()))) for n in nodes))
"""


_FREQUENCIES_AGAIN = """
print(''.join(float.hex(w) for w in m.modal_frequencies()))
"""
_BUCKLING_AGAIN = """
print(''.join(float.hex(f) for f in m.buckling_loads()))
"""
_MODES_AGAIN = """
r = m.modal_analysis()
print(''.join(float.hex(v) for v in r.omegas() + r.effective_mass(0) + r.mode_shape(0)))
"""
_LINE_AGAIN = """
il = m.influence_line('displacement', nodes[:400], node=nodes[50], comp=2)
print(''.join(float.hex(v) for v in il.values))
"""
_SURFACE_AGAIN = """
s = m.influence_surface('displacement', [row[:200] for row in rows], node=rows[0][50], comp=2)
print(''.join(float.hex(s.at(0.5 * i + 0.25, 1.0)) for i in range(199)))
"""
_TRACE_AGAIN = """
rows = kestrane.fiber_m_kappa(fibres, laws, -1e6, [(1e-5 * i, 0.0) for i in range(20)])
print(''.join(float.hex(v) for row in rows for v in row))
"""
_FIRE_AGAIN = """
r = kestrane.fire_solve(m, bars[:5])
print(''.join(float.hex(v) for k in range(1, 6) for v in r.bar_state(k).fiber_strain()[::97]))
"""
_COLUMN_AGAIN = """
r = m.solve_material_nl(substeps=2)
print(''.join(float.hex(r.node_disp(n, d)) for n in nodes for d in ('dx', 'dz', 'ry')))
"""


@pytest.mark.parametrize("name, again", [("modal frequencies of an 8 x 8 x 8 frame", _FREQUENCIES_AGAIN),
                                         ("buckling loads of an 8 x 8 x 8 frame", _BUCKLING_AGAIN),
                                         ("modal analysis of an 8 x 8 x 8 frame", _MODES_AGAIN),
                                         ("static solve of a 22 x 22 x 22 frame", _FRAME_AGAIN),
                                         ("staged run of 4,000 dates", _STAGED_AGAIN),
                                         ("influence line over 30,001 nodes", _LINE_AGAIN),
                                         ("influence surface over 2 x 15,001 nodes", _SURFACE_AGAIN),
                                         ("moment-curvature trace of 1e5 rows", _TRACE_AGAIN),
                                         ("material-nonlinear column in 1e6 steps", _COLUMN_AGAIN),
                                         ("fire solve of 1,000 heated bars", _FIRE_AGAIN)])
def test_after_an_interrupt_the_model_gives_the_uninterrupted_bits(name, again):
    setup, call = CASES[name]
    for delay in DELAYS:
        interrupted = run_child(setup, call, interrupt_after=delay, after=again)
        if interrupted.raised_inside:
            break
    assert (interrupted.outcome, interrupted.raised_inside) == ("KeyboardInterrupt", True), interrupted
    assert interrupted.after == run_child(setup, "pass", after=again).after
