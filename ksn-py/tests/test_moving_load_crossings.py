"""Crossings of a simply supported 20 m span (f1 = 4 Hz) against the modal series of the
continuous beam, each mode integrated exactly for a load linear over every step: the whole
HSLM train crosses with the sweep's default start, the free vibration after the exit counts,
and a moving block applies exactly its load on the deck."""

import math

import numpy as np
import pytest

import kestrane
from sdof_exact import sdof_steps

L, N_BARS, F1, RHO_A = 20.0, 40, 4.0, 1.0e4
EI = (F1 * 2 * L**2 / math.pi) ** 2 * RHO_A
OMEGA1 = 2 * math.pi * F1
PATH = [(i + 1, L * i / N_BARS) for i in range(N_BARS + 1)]


def span():
    m = kestrane.Model("spatiale")
    for i in range(N_BARS + 1):
        m.add_node(L * i / N_BARS, 0.0, 0.0)
    # A very stiff material on a small inertia keeps the section's rotary inertia negligible, as
    # in the Euler-Bernoulli series.
    m.add_section(sx=1.0, ix=1.0, iy=EI / 2.1e13, iz=EI / 2.1e13)
    m.add_material(2.1e13, rho=RHO_A)
    for i in range(1, N_BARS + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(N_BARS + 1, "dy dz")
    return m


def midspan_dof(m):
    row = m.moving_convoy_force([(N_BARS // 2 + 1, 0.0)], [(0.0, 1.0)], [], 1.0, 2, 0.0, 1.0, 0)[0]
    return row.index(1.0)


def series_midspan(axles, v, t_end, h, xis, x0):
    """Midspan deflection of the continuous beam under the axles (offset, load) whose reference
    stands at x0 + v t, sampled every h up to t_end, modes 1..len(xis)."""
    t = np.arange(0.0, t_end + h, h)
    u = np.zeros_like(t)
    for n, xi in enumerate(xis, start=1):
        omega = n * n * OMEGA1
        p = np.zeros_like(t)
        for offset, load in axles:
            x = offset + x0 + v * t
            on = (x >= 0.0) & (x <= L)
            p += np.where(on, load * np.sin(n * math.pi * x / L), 0.0)
        p *= 2.0 / (RHO_A * L)
        phi, g0, g1 = sdof_steps(omega, xi, h)
        (f00, f01), (f10, f11) = phi.tolist()
        (a0, b0), (a1, b1) = g0.tolist(), g1.tolist()
        loads = p.tolist()
        q = [0.0] * len(t)
        x, y = 0.0, 0.0
        for k in range(len(t) - 1):
            dp = loads[k + 1] - loads[k]
            x, y = f00 * x + f01 * y + a0 * loads[k] + a1 * dp, f10 * x + f11 * y + b0 * loads[k] + b1 * dp
            q[k + 1] = x
        u += np.array(q) * math.sin(n * math.pi / 2)
    return np.abs(u), t


def test_span_fundamental_frequency():
    assert kestrane.Model.modal_frequencies(span())[0] / (2 * math.pi) == pytest.approx(F1, rel=1e-5)


@pytest.mark.parametrize("alpha", [1.5, 2.0, 4.0])
def test_free_vibration_after_the_exit_counts(alpha):
    """One force at speed parameter alpha = v / (2 f1 L): beyond alpha = 1 the largest deflection
    comes after the force has left."""
    v = 2 * alpha * F1 * L
    m = span()
    [(_, peak)] = m.hslm_resonance_sweep(PATH, [(0.0, -1e5)], [], 2, midspan_dof(m), [v])
    crossing = L / v
    u, t = series_midspan([(0.0, -1e5)], v, crossing + 2 / F1, crossing / 2000, [0.0] * 7, 0.0)
    assert peak == pytest.approx(u.max(), rel=0.01)
    # The crossing alone would miss much of it.
    assert u[t <= crossing].max() < 0.95 * u.max()


def test_hslm_train_crosses_whole_with_the_default_start():
    axles, segments = kestrane.hslm_a(1)
    n_axles, d, _, _ = kestrane.hslm_a_params(1)
    assert segments == [] and min(o for o, _ in axles) == 0.0
    v = F1 * d
    omega3 = 9 * OMEGA1
    a, b = kestrane.rayleigh_from_damping(0.01, OMEGA1, 0.01, omega3)
    m = span()
    dof = midspan_dof(m)
    [(_, peak)] = m.hslm_resonance_sweep(PATH, axles, [], 2, dof, [v], rayleigh=(a, b))
    lead = max(o for o, _ in axles)
    crossing = (L + lead) / v
    xis = [a / (2 * n * n * OMEGA1) + b * n * n * OMEGA1 / 2 for n in range(1, 6)]
    u, t = series_midspan(axles, v, crossing + 2 / F1, 2e-4, xis, -lead)
    assert peak == pytest.approx(u.max(), rel=0.01)
    # At resonance the train itself gives the peak: the free vibration after it adds nothing.
    assert u[t <= crossing].max() == pytest.approx(u.max(), rel=0.01)
    # Far above the deflection the old start gave (most axles beyond the span from the outset).
    [(_, from_zero)] = m.hslm_resonance_sweep(PATH, axles, [], 2, dof, [v], rayleigh=(a, b), r0=0.0)
    assert from_zero < 0.3 * peak


def test_an_explicit_start_behind_the_path_still_crosses_it_whole():
    """30 m of approach at the same time step: the same crossing after 1500 steps at rest."""
    m = span()
    dof = midspan_dof(m)
    [(_, default)] = m.hslm_resonance_sweep(PATH, [(0.0, -1e5)], [], 2, dof, [20.0], nsteps_per_crossing=1000)
    [(_, behind)] = m.hslm_resonance_sweep(PATH, [(0.0, -1e5)], [], 2, dof, [20.0], r0=-30.0,
                                           nsteps_per_crossing=2500)
    assert default > 1e5 * L**3 / (48 * EI)
    assert behind == pytest.approx(default, rel=1e-9)


def test_hslm_critical_speed_is_f1_times_the_coach_length():
    axles, _ = kestrane.hslm_a(1)
    d = kestrane.hslm_a_params(1)[1]
    m = span()
    f1 = kestrane.Model.modal_frequencies(m)[0] / (2 * math.pi)
    speeds = [f1 * d + dv for dv in range(-6, 7, 2)]
    a, b = kestrane.rayleigh_from_damping(0.01, OMEGA1, 0.01, 9 * OMEGA1)
    peaks = m.hslm_resonance_sweep(PATH, axles, [], 2, midspan_dof(m), speeds, rayleigh=(a, b),
                                   nsteps_per_crossing=600)
    assert max(peaks, key=lambda p: p[1])[0] == f1 * d


IRREGULAR = [0.0, 0.3, 1.1, 2.0, 2.2, 3.7, 5.0, 6.4, 6.5, 8.0, 10.0]


def path_model(stations):
    """Nodes under the stations, all free in dz, between two supported end nodes."""
    m = kestrane.Model("spatiale")
    xs = [-1.0] + list(stations) + [stations[-1] + 1.0]
    for x in xs:
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=0.01, ix=1e-4, iy=1e-4, iz=1e-4)
    m.add_material(2.1e11, rho=7850.0)
    for i in range(1, len(xs)):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(len(xs), "dy dz")
    return m, [(i + 2, s) for i, s in enumerate(stations)]


@pytest.mark.parametrize("stations", [[0.5 * i for i in range(21)], [float(i) for i in range(11)], IRREGULAR])
@pytest.mark.parametrize("start, length", [(0.0, 5.0), (-2.0, 3.0), (-0.37, 12.5)])
def test_moving_block_applies_its_load_on_the_deck_at_every_step(stations, start, length):
    m, path = path_model(stations)
    q = 1000.0
    r0, speed, dt, nsteps = -14.0, 1.0, 0.173, 160
    rows = m.moving_convoy_force(path, [], [(start, length, q * length)], speed, 2, r0, dt, nsteps)
    s0, s1 = stations[0], stations[-1]
    for k, row in enumerate(rows):
        t = start + (k * (speed * dt) + r0)
        on_deck = max(0.0, min(t + length, s1) - max(t, s0))
        assert abs(sum(row) - q * on_deck) <= 1e-12 * q * length


def test_point_axles_keep_their_linear_shares_bit_for_bit():
    m, path = path_model(IRREGULAR)
    axles = [(0.0, -1.0e4), (-2.5, -7.5e3), (1.3, 2.0e3)]
    r0, speed, dt, nsteps = -3.0, 2.0, 0.05, 150
    rows = m.moving_convoy_force(path, axles, [], speed, 2, r0, dt, nsteps)
    s = IRREGULAR
    # The free DOF of each station: where a unit axle standing on it lands whole.
    dof = [m.moving_convoy_force(path, [(0.0, 1.0)], [], 1.0, 2, x, 1.0, 0)[0].index(1.0) for x in s]
    for k, row in enumerate(rows):
        expected = [0.0] * len(row)
        x_ref = float(k) * (speed * dt) + r0
        for offset, load in axles:
            x = offset + x_ref
            if x < s[0] or x > s[-1]:
                continue
            j = next(i for i in range(len(s)) if s[i] >= x)
            if j == 0:
                expected[dof[0]] += load
                continue
            width = s[j] - s[j - 1]
            expected[dof[j - 1]] += ((s[j] - x) / width) * load
            expected[dof[j]] += load * ((x - s[j - 1]) / width)
        assert row == expected
