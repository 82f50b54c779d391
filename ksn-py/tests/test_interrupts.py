"""Ctrl-C stops long calls: each call below, sent SIGINT one second in, raises
KeyboardInterrupt within a second (three for a dense eigen analysis, polled between its stages),
in a child interpreter."""

import pytest

from child_calls import BEAM_3D, run_child

_BEAM_DECK = """
deck = "".join("NOEUD %d %s 0\\n" % (i, 0.01 * i) for i in range(1, 2001))
deck += "".join("BARRE %d %d %d\\n" % (i, i, i + 1) for i in range(1, 2000))
deck += "CONS TOUT E 2.1E11 NU 0.3\\nCARA TOUT SX 0.01 IZ 1E-4\\nAPPUI 1 DX DY\\nAPPUI 2000 DY\\n"
deck += "CHARG 1 'G'\\nNOEUD 1000 FY -10\\nFIN\\n"
"""


CASES = {
    "st1 deck looping EXEC CHARG": (_BEAM_DECK + "deck += 'FAIRE I = 1, 100000 << EXEC CHARG >>\\n'",
                                    "kestrane.import_st1(deck)", 1.0),
    "st1 RESU tables and their script": (
        _BEAM_DECK + "deck += 'EXEC CHARG\\nFAIRE I = 1, 200 << RESU CHARG 1\\nNOEUD TOUT\\n'\n"
        "deck += 'BARRE TOUT\\nFIN\\n >>\\n'",
        "kestrane.import_st1(deck)", 1.0),
    "modal analysis of 2,400 DOFs": ("NODES = 401\n" + BEAM_3D, "m.modal_analysis()", 3.0),
    "lm71 over 1e9 steps": ("from traffic_beam import midspan_moment\nil = midspan_moment()",
                            "il.lm71(1.0, steps=10**9)", 1.0),
    "periodogram of 1e6 samples": ("import math\nx = [math.sin(0.1 * i) for i in range(10**6)]",
                                   "kestrane.periodogram(x, 0.01)", 1.0),
    "flutter speed on 24 modes": (
        "NODES = 5\n" + BEAM_3D + "modes = m.modal_analysis()\n"
        "aero = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),\n"
        "    default_aero=kestrane.aero_section_constant(10.0, 1.0, 0.0, 0.0))",
        "m.flutter_speed(modes, aero, kestrane.AeroDerivatives.flat_plate(), 0.01,"
        " kestrane.FlutterSweep(0.1, 200, 10**6))", 1.0),
    # Every explicit sub-step of the march is polled, so it stops well within the second.
    "thermal history of a fire lasting 1e7 minutes": (
        "mesh = kestrane.fire_section_mesh([(0.0, 0.0), (0.2, 0.0), (0.2, 0.2), (0.0, 0.2)], 0.05)\n"
        "mat = kestrane.fire_material('siliceous', 1.5, 2400, 30e9, 30e6)",
        "kestrane.fire_thermal_history(mesh, mat, [kestrane.exposure_curve_standard()] * 4, [0.0] * 4, 0.7, 20.0,"
        " 1e7)", 0.5),
    "time history of 2e6 steps": ("NODES = 2\n" + BEAM_3D + "force = [[0.0] * 6] * 2_000_000",
                                  "m.time_history(0.001, force)", 1.0),
}


# The stages of a dense eigen analysis (factor, reduction, decomposition, back-substitution) are
# polled between them, so it stops within the longest stage (under 3 s at 2,400 DOFs).
@pytest.mark.parametrize("name", CASES)
def test_sigint_one_second_in_raises_keyboard_interrupt(name):
    setup, call, bound = CASES[name]
    outcome, after_signal = run_child(setup, call, interrupt_after=1.0)
    assert outcome == "KeyboardInterrupt"
    assert after_signal < bound
