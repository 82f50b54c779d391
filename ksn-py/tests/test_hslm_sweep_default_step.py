"""Model.hslm_resonance_sweep with its default step on simply supported 20 m decks under train A1:
the second and third resonance peaks (v = f0·D/i) against an exact modal integration of the
continuous beam written here (each axle's half-sine modal force integrated in closed form)."""

import math

import numpy as np
import pytest

import kestrane

# A stiff modulus on a small inertia keeps the bars' rotary inertia, which the continuous beam
# below leaves out, from shifting the fundamental frequency (0.002 % here, 0.3 % with steel's).
L, NBARS, RHO_A, E = 20.0, 20, 15000.0, 2.1e13
RHO = 7850.0
A = RHO_A / RHO
ZETA = 0.01
MODES = (1, 3, 5, 7)


def deck(f0):
    """Twenty bars along X, pinned at the first node and on a roller at the last, with the
    stiffness that gives the continuous beam its fundamental frequency f0."""
    ei = RHO_A * (2.0 * L * L * f0 / math.pi) ** 2
    m = kestrane.Model("spatiale")
    for i in range(NBARS + 1):
        m.add_node(L * i / NBARS, 0.0, 0.0)
    # A thin-walled deep section keeps the rotary inertia of the bars small against the span.
    m.add_section(sx=A, ix=1.0, iy=ei / E, iz=ei / E)
    m.add_material(E, rho=RHO)
    for i in range(1, NBARS + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(NBARS + 1, "dy dz")
    return m, ei


def midspan_dof(m):
    row = m.moving_convoy_force([(NBARS // 2 + 1, 0.0)], [(0.0, 1.0)], [], 1.0, 2, 0.0, 1.0, 0)[0]
    return row.index(1.0)


def omega(n, ei):
    return (n * math.pi / L) ** 2 * math.sqrt(ei / RHO_A)


def rayleigh(ei):
    """Mass and stiffness factors giving ZETA on the first and third modes."""
    w1, w3 = omega(1, ei), omega(3, ei)
    return 2 * ZETA * w1 * w3 / (w1 + w3), 2 * ZETA / (w1 + w3)


def exact_peak(ei, axles, v, r0, t_end):
    """Largest |w(L/2)| of the continuous beam over [0, t_end], modes 1, 3, 5, 7, each axle's
    half-sine modal force integrated exactly from rest and the free vibration after it leaves."""
    a, b = rayleigh(ei)
    m_modal = RHO_A * L / 2
    t = np.linspace(0.0, t_end, int(t_end * omega(1, ei) / (2 * math.pi) * 400) + 1)
    w = np.zeros_like(t)
    for n in MODES:
        wn = omega(n, ei)
        zn = a / (2 * wn) + b * wn / 2
        wd = wn * math.sqrt(1 - zn * zn)
        big = n * math.pi * v / L
        den = (wn * wn - big * big) ** 2 + (2 * zn * wn * big) ** 2
        q = np.zeros_like(t)
        for offset, load in axles:
            f0 = load / m_modal
            ca, cb = f0 * (wn * wn - big * big) / den, -f0 * 2 * zn * wn * big / den
            c1 = -cb
            c2 = (zn * wn * c1 - ca * big) / wd
            enter, dur = (0.0 - r0 - offset) / v, L / v
            tau = t - enter
            on = (tau >= 0) & (tau <= dur)
            ton = tau[on]
            q[on] += (ca * np.sin(big * ton) + cb * np.cos(big * ton)
                      + np.exp(-zn * wn * ton) * (c1 * np.cos(wd * ton) + c2 * np.sin(wd * ton)))
            # The state at exit, then free vibration.
            e = math.exp(-zn * wn * dur)
            qe = ca * math.sin(big * dur) + cb * math.cos(big * dur) + e * (c1 * math.cos(wd * dur) + c2 * math.sin(wd * dur))
            ve = (ca * big * math.cos(big * dur) - cb * big * math.sin(big * dur)
                  + e * ((-zn * wn * c1 + wd * c2) * math.cos(wd * dur) + (-zn * wn * c2 - wd * c1) * math.sin(wd * dur)))
            after = tau > dur
            s = tau[after] - dur
            bb = (ve + zn * wn * qe) / wd
            q[after] += np.exp(-zn * wn * s) * (qe * np.cos(wd * s) + bb * np.sin(wd * s))
        w += q * math.sin(n * math.pi / 2)
    return float(np.max(np.abs(w)))


@pytest.mark.parametrize("f0, i", [(6.0, 2), (6.0, 3), (10.4, 2), (10.4, 3)])
def test_default_step_reads_the_higher_resonances(f0, i):
    m, ei = deck(f0)
    axles_kn, segments = kestrane.hslm_a(1)
    axles = [(o, -1000.0 * p) for o, p in axles_kn]
    n_coaches, coach, _, _ = kestrane.hslm_a_params(1)
    path = [(k + 1, L * k / NBARS) for k in range(NBARS + 1)]
    v_res = f0 * coach / i
    speeds = [v_res * (1 + 0.01 * k) for k in range(-4, 3)]
    peaks = [p for _, p in m.hslm_resonance_sweep(path, axles, segments, 2, midspan_dof(m), speeds,
                                                  rayleigh=rayleigh(ei))]
    r0 = -max(o for o, _ in axles)
    extent = max(o for o, _ in axles) - min(o for o, _ in axles)
    exact = [exact_peak(ei, axles, v, r0, (L + extent) / v + 2.0 / f0) for v in speeds]
    assert peaks[4] == pytest.approx(exact[4], rel=0.01)
    assert max(peaks) == pytest.approx(max(exact), rel=0.01)
    assert peaks == pytest.approx(exact, rel=0.015)
