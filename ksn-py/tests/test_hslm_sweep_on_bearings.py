"""Model.hslm_resonance_sweep with its default step on a 20 + 20 m continuous deck whose lowest
modes are its sway on elastomeric bearings (1.2 to 2 Hz) below its 5 Hz vertical fundamental,
and on fixed bearings: train A1 at ±1 % of v = f0·D/i against a modal integration written here
(every mode that moves the deck vertically, each integrated exactly for a load linear over
steps twenty times finer than the default's)."""

import math

import pytest

import kestrane
from convoy_modal import free_dof, modal_peak

SPAN, BARS, RHO_A, E, RHO, F0, ZETA = 20.0, 10, 15000.0, 2.1e13, 7850.0, 5.0, 0.01
NODES = 2 * BARS + 1
PATH = [(k + 1, 2 * SPAN * k / (NODES - 1)) for k in range(NODES)]
MID = BARS // 2 + 1
BEARINGS = (1, BARS + 1, NODES)


def deck(kh):
    """The deck on three bearing lines, each of horizontal stiffness `kh` both ways (None: fixed
    bearings, the first one holding the deck along X). A stiff modulus on a small inertia keeps
    the rotary inertia of the bars from shifting the vertical modes."""
    ei = RHO_A * (2.0 * SPAN * SPAN * F0 / math.pi) ** 2
    m = kestrane.Model("spatiale")
    for k in range(NODES):
        m.add_node(PATH[k][1], 0.0, 0.0)
    m.add_section(sx=RHO_A / RHO, ix=1.0, iy=ei / E, iz=10 * ei / E)
    m.add_material(E, rho=RHO)
    for k in range(1, NODES):
        m.add_bar(k, k + 1, 1, 1)
    for b in BEARINGS:
        if kh is None:
            m.support(b, "dx dy dz rx" if b == 1 else "dy dz rx")
        else:
            m.support(b, "dz rx")
            m.elastic_support(b, kx=kh, ky=kh)
    return m


def deck_peak(m, axles, v, rayleigh, n_cross, tail):
    """Largest |w| at MID over the crossing of the default start and `tail` s after it."""
    a, b = rayleigh
    lead, trail = max(o for o, _ in axles), min(o for o, _ in axles)
    r0 = PATH[0][1] - lead
    travel = max(lead - trail + PATH[-1][1], PATH[-1][1] - r0 - trail)
    return modal_peak(m, PATH, MID, axles, v, r0, travel, n_cross, tail, lambda w: a / (2 * w) + b * w / 2)


@pytest.mark.parametrize("kh, i", [(1.23e7, 2), (3.16e7, 2), (1.23e7, 3), (None, 2), (None, 3)])
def test_default_step_resolves_the_vertical_resonance_above_the_sway(kh, i):
    m = deck(kh)
    modal = m.modal_analysis()
    omegas = modal.omegas()
    # Modes 1 and 3 of the vertical bending: the two-span fundamental and the second mode of a span.
    w1, w3 = 2 * math.pi * F0, 2 * math.pi * 4 * F0
    vertical = [w for w in omegas if abs(w / w1 - 1) < 0.01 or abs(w / w3 - 1) < 0.01]
    assert len(vertical) == 2
    w1, w3 = vertical
    rayleigh = (2 * ZETA * w1 * w3 / (w1 + w3), 2 * ZETA / (w1 + w3))
    if kh is not None:
        assert modal.frequencies()[0] < 2.0
    axles_kn, segments = kestrane.hslm_a(1)
    assert segments == []
    axles = [(o, -1000.0 * p) for o, p in axles_kn]
    _, coach, _, _ = kestrane.hslm_a_params(1)
    speeds = [w1 / (2 * math.pi) * coach / i * (1 + 0.01 * k) for k in (-1, 0, 1)]
    peaks = [p for _, p in m.hslm_resonance_sweep(PATH, axles, [], 2, free_dof(m, MID), speeds, rayleigh=rayleigh)]
    tail = 2 * modal.periods()[0]
    exact = [deck_peak(m, axles, v, rayleigh, 20000, tail) for v in speeds]
    assert peaks == pytest.approx(exact, rel=0.01)
