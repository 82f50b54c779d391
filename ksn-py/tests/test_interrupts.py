"""Ctrl-C stops long calls: each call below, sent SIGINT while it runs, raises KeyboardInterrupt
itself, in a child interpreter. How soon after the signal it stops is a speed, measured by
bench/python_interrupt_bench.py, not here.

Most calls run for hours uninterrupted (their estimates from a fraction of the work, on one
thread of a machine that runs the RESU case in 1.1 s), so their signal lands one second in;
the others end within seconds, and the test proves each signal landed while its call ran."""

import pytest

from child_calls import BEAM_3D, FRAME, run_child

_BEAM_DECK = """
deck = "".join("NOEUD %d %s 0\\n" % (i, 0.01 * i) for i in range(1, 2001))
deck += "".join("BARRE %d %d %d\\n" % (i, i, i + 1) for i in range(1, 2000))
deck += "CONS TOUT E 2.1E11 NU 0.3\\nCARA TOUT SX 0.01 IZ 1E-4\\nAPPUI 1 DX DY\\nAPPUI 2000 DY\\n"
deck += "CHARG 1 'G'\\nNOEUD 1000 FY -10\\nFIN\\n"
"""


_FRAME_22 = "N = 22\n" + FRAME + "m.load_case('wind').nodal_force(ids[22, 22, 22], fx=1e3)\n"

# A cantilever girder of 100 segments cast at once, loaded by its own weight, then 4,000 dates.
_GIRDER_DATES = """
m = kestrane.Model()
m.add_material(36e9, nu=0.2, rho=2500.0)
m.add_section(sx=6.0, ix=9.0, iy=4.5, iz=20.0)
nodes = [m.add_node(4.0 * i, 0.0, 0.0) for i in range(101)]
for a, b in zip(nodes, nodes[1:]):
    m.add_bar(a, b, 1, 1)
m.support(nodes[0], "dx dy dz rx ry rz")
tl = kestrane.Timeline()
tl.activate(bars=list(range(1, 101)), supports=[nodes[0]])
weight = kestrane.PhaseLoads()
weight.self_weight()
tl.charg(weight)
for day in range(4000):
    tl.date(29.0 + day)
"""
_STAGED_RUN = "ph = m.solve_phasage(kestrane.Concrete('ec2', 40.0), 28.0, tl, kernel='kelvin_chain')"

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
    # Bounded by its factorisation of 69,828 equations: 3 to 15 s.
    "static solve of a 22 x 22 x 22 frame": (_FRAME_22, "m.solve()"),
    # Bounded by the creep of 100 bars over 4,000 dates: 8 to 40 s.
    "staged run of 4,000 dates": (_GIRDER_DATES, _STAGED_RUN),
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


@pytest.mark.parametrize("name, again", [("static solve of a 22 x 22 x 22 frame", _FRAME_AGAIN),
                                         ("staged run of 4,000 dates", _STAGED_AGAIN)])
def test_after_an_interrupt_the_model_gives_the_uninterrupted_bits(name, again):
    setup, call = CASES[name]
    for delay in DELAYS:
        interrupted = run_child(setup, call, interrupt_after=delay, after=again)
        if interrupted.raised_inside:
            break
    assert (interrupted.outcome, interrupted.raised_inside) == ("KeyboardInterrupt", True), interrupted
    assert interrupted.after == run_child(setup, "pass", after=again).after
