"""Calls whose memory grows with a count the caller gives are sized before they take it: in a
child interpreter under an address-space limit, each is refused at once with a MemoryError that
names what it sized and the bytes it needed (the call's peak resident size within 64 MiB of the
setup's, beside the C++ copy of a long argument list or the matrix a factor is sized from), and a sweep that keeps only its peaks runs to the end in bounded memory."""

import pytest

from child_calls import BEAM_3D, FRAME, run_child

GIB = 1 << 30

REFUSED = {
    # About 24 GB of force rows, from 80 MB of samples.
    "seismic force of 1e7 samples on 300 free DOFs": (
        "NODES = 51\n" + BEAM_3D + "accel = [0.0] * 10**7", "m.seismic_force(2, accel)", 2 * GIB,
        "seismic_force_history: a force history of 10000000 samples over 300 free DOFs needs ", 8 * 10**7),
    # About 60 GB of results.
    "150,000 load cases on an 8 x 8 x 8 frame": (
        "N = 8\n" + FRAME + "for c in range(150_000):\n    m.load_case('c%d' % c).nodal_force(ids[8, 8, 8], fx=1e3)",
        "m.solve()", 3 * GIB, "the results of 150000 load cases over 729 nodes and 1944 bars needs ", 0),
    # About 4.4 GB of trace rows and their Python objects, from 160 MB of curvature pairs (whose
    # C++ copy grows as the list is read, up to twice that).
    "a moment-curvature trace of 1e7 curvature pairs": (
        "steel = kestrane.fiber_law_ec3_bilinear(2e11, 4e8)\npairs = [(1e-9, 0.0)] * 10**7",
        "kestrane.fiber_m_kappa([(0.0, 0.1, 1e-3, 0), (0.0, -0.1, 1e-3, 0)], [steel], 0.0, pairs)", 2 * GIB,
        "fiber_m_kappa: a moment-curvature trace of 10000000 curvature pairs needs ", 32 * 10**7),
    "an interaction curve of 1e7 directions": (
        "steel = kestrane.fiber_law_ec3_bilinear(2e11, 4e8)\nalphas = [0.0] * 10**7",
        "kestrane.fiber_interaction([(0.0, 0.1, 1e-3, 0), (0.0, -0.1, 1e-3, 0)], [steel], 0.0, alphas)", 2 * GIB,
        "fiber_interaction: an interaction curve of 10000000 directions needs ", 8 * 10**7),
    # The stiffness factor of 52,920 equations (410 MB) does not fit in half a gigabyte; the
    # stiffness and its analysis (some 120 MB) come before it.
    "the factor of a 20 x 20 x 20 frame under 0.5 GB": (
        "N = 20\n" + FRAME + "m.load_case('g').nodal_force(ids[20, 20, 20], fx=1e3)", "m.solve()", GIB // 2,
        "the sparse Cholesky factor of 52920 equations needs ", 192 << 20),
}


@pytest.mark.parametrize("name", list(REFUSED))
def test_refused_up_front_naming_the_quantity_and_the_bytes(name, monkeypatch):
    # On one thread: the pool's threads take their stacks and heaps at import, out of the room
    # these limits are drawn for.
    monkeypatch.setenv("KSN_NUM_THREADS", "1")
    setup, call, limit, text, arguments = REFUSED[name]
    ended = run_child(setup, call, limit=limit, timeout=600)
    assert ended.outcome == "MemoryError", ended
    assert ended.message.startswith(text), ended
    assert ended.message.endswith(" bytes this process may still take"), ended
    assert ended.peak_growth < (64 << 20) + arguments, ended


def test_the_same_calls_below_the_limit_run():
    setup = "NODES = 51\n" + BEAM_3D + "accel = [0.0] * 10**4"
    assert run_child(setup, "rows = m.seismic_force(2, accel)", limit=2 * GIB).outcome == "returned"
    setup = "N = 8\n" + FRAME + "for c in range(100):\n    m.load_case('c%d' % c).nodal_force(ids[8, 8, 8], fx=1e3)"
    assert run_child(setup, "r = m.solve()", limit=3 * GIB).outcome == "returned"
    setup = "steel = kestrane.fiber_law_ec3_bilinear(2e11, 4e8)\npairs = [(1e-9, 0.0)] * 10**5"
    call = "rows = kestrane.fiber_m_kappa([(0.0, 0.1, 1e-3, 0), (0.0, -0.1, 1e-3, 0)], [steel], 0.0, pairs)"
    assert run_child(setup, call, limit=2 * GIB).outcome == "returned"


def test_an_hslm_sweep_keeps_its_peaks_not_its_records():
    # A 2.5 m span crossed by train A1 at 10 m/s with the default step, whose force and response
    # records, held whole, outgrew the limit.
    setup = """
axles = [(o, -1000.0 * p) for o, p in kestrane.hslm_a(1)[0]]
m = kestrane.Model()
sec = m.add_section(sx=0.05, ix=1e-4, iy=2e-4, iz=2e-4)
mat = m.add_material(2.1e11, rho=7850.0)
ns = [m.add_node(0.5 * i, 0.0, 0.0) for i in range(6)]
for a, b in zip(ns, ns[1:]):
    m.add_bar(a, b, sec, mat)
m.support(ns[0], "dx dy dz rx")
m.support(ns[-1], "dy dz")
path = [(n, 0.5 * i) for i, n in enumerate(ns)]
"""
    # Free DOF 10 is the vertical motion of the node at 1 m.
    ended = run_child(setup, "peaks = m.hslm_resonance_sweep(path, axles, [], 2, 10, [10.0])", limit=GIB,
                      after="print(peaks[0][1] > 0.0)")
    assert (ended.outcome, ended.after) == ("returned", "True"), ended
    assert ended.peak_growth < 64 << 20, ended
