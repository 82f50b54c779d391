"""Creep of a compressed column under the second-order regime with the kelvin_chain kernel: a
pinned 8 m column, 0.4 x 0.4 m in 16 bars, C40 at 80 % humidity and 300 mm notional size, loaded
at day 28 with a fraction of its short-term Euler load and 10 kN at mid-height. Checked against a
converged integration of the same column written out here in numpy: 128 cubic bars with their
consistent geometric stiffness, each bar's creep curvature linear between its end moments, the same
fitted Kelvin chain stepped per node by the exponential algorithm with each step's own moment change
ramped over the step and solved implicitly, on 1000 steps evenly spaced in log(t - 28) from 0.001
day (doubling the steps or halving the bars moves no figure by 2e-3)."""

import math

import numpy as np
import pytest

import kestrane
from child_calls import same_output_on_thread_counts

L, SIDE, BARS, H, T0 = 8.0, 0.4, 16, 1.0e4, 28.0
DATES = [29.0, 35.0, 56.0, 100.0, 365.0, 1000.0, 3000.0, 10000.0]


def law():
    return kestrane.Concrete("ec2", 40.0, rh=80.0, h0=300.0)


E = law().modulus(T0) * 1e6
I = SIDE**4 / 12
EULER = math.pi**2 * E * I / L**2
FIRST_ORDER = H * L**3 / (48 * E * I)


def column(bars=BARS, reverse=False, mm=False):
    """The column in N and m, or in kN and mm; `reverse` draws every bar from the top down."""
    m_, n_ = (1e3, 1e-3) if mm else (1.0, 1.0)
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(L * m_ * i / bars, 0.0, 0.0)
    m.add_section(sx=SIDE**2 * m_**2, ix=0.141 * SIDE**4 * m_**4, iy=I * m_**4, iz=I * m_**4)
    m.add_material(E * n_ / m_**2, nu=0.2)
    for i in range(1, bars + 1):
        m.add_bar(*((i + 1, i) if reverse else (i, i + 1)), 1, 1)
    for n in range(1, bars + 2):
        m.support(n, "dy rx rz")
    m.support(1, "dx dy dz rx")
    m.support(bars + 1, "dy dz rx")
    return m


def module(alpha, dates, bars=BARS, reverse=False, mm=False, stages=None):
    """Mid-height deflection over the first-order one, at day 28 and at each date (before the loads
    of a stage on the same day). `stages` lists (day, loads) in order, loads "P" (the compression),
    "H" (the lateral load) or "PH" (both), each applied at its day: the default is both at day 28."""
    stages = stages or [(T0, "PH")]
    mid = bars // 2 + 1
    m_, n_ = (1e3, 1e-3) if mm else (1.0, 1.0)
    tl = kestrane.Timeline()
    tl.activate(bars=list(range(1, bars + 1)), supports=list(range(1, bars + 2)))
    tl.set_regime("second_order")
    events = sorted([(day, 1, kind) for day, kind in stages] + [(d, 0, None) for d in dates])
    labels = []
    for day, _, kind in events:
        if kind is None:
            tl.date(day)
            labels.append(day)
            tl.etat(str(day))
            continue
        if day > T0 and day not in labels:
            tl.date(day)
        loads = kestrane.PhaseLoads()
        if "P" in kind:
            loads.nodal_force(bars + 1, fx=-alpha * EULER * n_)
        if "H" in kind:
            loads.nodal_force(mid, fz=-H * n_)
        tl.charg(loads)
        if day == T0:
            tl.etat("28")
    r = column(bars, reverse, mm).solve_phasage(law(), T0, tl, kernel="kelvin_chain").results()
    return [abs(r.node_disp(mid, "dz", k)) / m_ / FIRST_ORDER for k in range(len(dates) + 1)]


def reference(alpha, dates, steps=1000, bars=128, stages=None):
    """The numpy integration described above, at day 28 and at each date, with the stages of
    `module`: a stage's moment change creeps from its day, with the chain's coefficients there."""
    stages = stages or [(T0, "PH")]
    c = law()
    chain = kestrane.KelvinChain.fit_default(c)
    taus = np.array(chain.taus())
    units = len(taus)
    ratio = c.creep_strain_ratio()
    ei = E * I
    le = L / bars
    n = bars + 1
    ke_all = np.zeros((2 * n, 2 * n))
    kg_all = np.zeros((2 * n, 2 * n))
    creep = np.zeros((2 * n, n))
    ke = ei / le**3 * np.array([[12, 6 * le, -12, 6 * le], [6 * le, 4 * le**2, -6 * le, 2 * le**2],
                                [-12, -6 * le, 12, -6 * le], [6 * le, 2 * le**2, -6 * le, 4 * le**2]])
    kg = 1 / (30 * le) * np.array([[36, 3 * le, -36, 3 * le], [3 * le, 4 * le**2, -3 * le, -le**2],
                                   [-36, -3 * le, 36, -3 * le], [3 * le, -le**2, -3 * le, 4 * le**2]])
    # The work of a curvature linear between the bar's ends on the cubic shapes' curvatures.
    be = np.zeros((4, 2))
    for xi, w in ((0.5 - math.sqrt(0.15), 5 / 18), (0.5, 8 / 18), (0.5 + math.sqrt(0.15), 5 / 18)):
        d2 = np.array([(12 * xi - 6) / le**2, (6 * xi - 4) / le, (6 - 12 * xi) / le**2, (6 * xi - 2) / le])
        be += w * le * np.outer(d2, [1 - xi, xi])
    for e in range(bars):
        idx = np.arange(2 * e, 2 * e + 4)
        ke_all[np.ix_(idx, idx)] += ke
        kg_all[np.ix_(idx, idx)] += kg
        creep[np.ix_(idx, [e, e + 1])] += ei * be
    free = np.array([d for d in range(2 * n) if d not in (0, 2 * (n - 1))])
    free_ix = np.ix_(free, free)
    x = np.linspace(0.0, L, n)
    m_unit = np.minimum(x, L - x) / 2
    mid = bars // 2 + 1

    def solve(matrix, rhs):
        out = np.zeros(2 * n)
        out[free] = np.linalg.solve(matrix[free_ix], rhs[free])
        return out

    # Moments at the nodes M = h x / 2 + p w; the creep curvature ratio·Σ_k u_k / EI, whose
    # pseudo-loads creep @ (ratio·Σ_k u_k / EI) the elastic state balances.
    p = h = 0.0
    w = np.zeros(2 * n)
    targets = np.zeros((units, n))
    strains = np.zeros_like(targets)

    def apply(day, kind):
        nonlocal p, h, w, k, f
        moment = h * m_unit + p * w[0::2]
        p = alpha * EULER if "P" in kind else p
        h = H if "H" in kind else h
        k = ke_all - p * kg_all
        f = np.zeros(2 * n)
        f[2 * (mid - 1)] = h
        w = solve(k, f - creep @ (ratio * strains.sum(0) / ei))
        targets[:] += np.outer(np.array(chain.coeffs_at(day))[:units], h * m_unit + p * w[0::2] - moment)

    k = f = None
    later = sorted((day, kind) for day, kind in stages if day > T0)
    for day, kind in stages:
        if day == T0:
            apply(day, kind)
    out = [abs(w[2 * (mid - 1)]) / FIRST_ORDER]
    grid = sorted(set(T0 + 10 ** np.linspace(-3, math.log10(dates[-1] - T0), steps)) | set(dates)
                  | {day for day, _ in later})
    pick = np.zeros((n, 2 * n))
    pick[np.arange(n), np.arange(0, 2 * n, 2)] = 1.0
    t = T0
    for tn in grid:
        h_ = tn - t
        decay = np.exp(-h_ / taus)[:, None]
        ramp = (1 + np.expm1(-h_ / taus) / (h_ / taus))[:, None]
        a = np.array(chain.coeffs_at(t + h_ / 2))[:units][:, None]
        drift = strains * decay + targets * (1 - decay)
        own = ratio * float((a * ramp).sum()) * p / ei
        dw = solve(k + own * creep @ pick, f - creep @ (ratio * drift.sum(0) / ei) - k @ w)
        w += dw
        strains = drift + a * ramp * (p * dw[0::2])[None, :]
        targets += a * (p * dw[0::2])[None, :]
        t = tn
        if tn in dates:
            out.append(abs(w[2 * (mid - 1)]) / FIRST_ORDER)
        for day, kind in later:
            if day == tn:
                apply(day, kind)
    return out


@pytest.fixture(scope="module")
def past_euler():
    return reference(0.6, DATES)


def test_the_reference_integration_converges(past_euler):
    # At day 28 the beam-column's own amplification; doubling the steps or halving the bars
    # changes nothing that matters.
    assert past_euler[0] == pytest.approx(2.479, abs=1e-3)
    assert reference(0.6, DATES, steps=2000) == pytest.approx(past_euler, rel=1e-4)
    assert reference(0.6, DATES, bars=64) == pytest.approx(past_euler, rel=2e-3)
    # The effective Euler load of the issue, E/(1 + ratio·φ), falls to 0.439 of the short-term one.
    c = law()
    assert 1 / (1 + c.creep_strain_ratio() * c.creep_coefficient(10000.0, T0)) == pytest.approx(0.439, abs=1e-3)


# From day 28 to 10000 at 0.6 of the Euler load the column passes its effective Euler load
# N_E / (1 + φ) within months of its loading and its deflection grows some 85-fold, to some 217 times
# the first-order one (as `Timeline.set_regime` says). The dates of the report, a coarse set and a
# single distant date all come within 0.6 % of the converged integration (a bound on the creep law
# alone left the report's dates 17 % low at 10000 days; a creep curvature linear between each bar's
# end moments, 2.9 % low).
@pytest.mark.parametrize("dates", [DATES, [100.0, 10000.0], [10000.0]], ids=["report", "coarse", "single"])
def test_creep_past_the_effective_euler_load_converges_whatever_the_dates(dates, past_euler):
    got = module(0.6, dates)
    want = [past_euler[0]] + [past_euler[DATES.index(d) + 1] for d in dates]
    assert got == pytest.approx(want, rel=6e-3)
    assert got[-1] > 80 * got[0]
    assert got[-1] == pytest.approx(217.0, rel=0.005)


# Each bar creeps under the moment of its deflected span, P-delta included, at its ends and
# mid-span, so the history barely depends on the mesh. Past the effective Euler load the growth
# magnifies the error of the bars' short-term Euler load instead: 2 cubic bars overestimate it by
# 0.75 %, which leaves that column 13 % low at 10000 days. The figures README.md quotes: 189.3,
# 215.0 and 217.1 times the first-order deflection at 10000 days from 2, 4 and 8 bars, 12.9 %,
# 1.0 % and 0.1 % below 64 bars.
def test_creep_past_the_effective_euler_load_barely_depends_on_the_mesh(past_euler):
    two = column(2)
    two.load_case().nodal_force(3, fx=-1.0)
    assert two.buckling_loads()[0] / EULER - 1 == pytest.approx(0.0075, abs=5e-4)
    runs = {bars: module(0.6, DATES, bars) for bars in (2, 4, 8, 16, 64)}
    fine = runs[64]
    assert fine == pytest.approx(past_euler, rel=6e-3)
    assert runs[16] == pytest.approx(fine, rel=2e-4)
    assert [round(runs[b][-1], 1) for b in (2, 4, 8)] == [189.3, 215.0, 217.1]
    assert [round(1 - runs[b][-1] / fine[-1], 3) for b in (2, 4, 8)] == [0.129, 0.010, 0.001]
    # The coarse meshes err low at every date, as their short-term Euler loads err high.
    for k in range(1, len(DATES) + 1):
        assert runs[2][k] < runs[4][k] < runs[8][k] <= fine[k] * (1 + 1e-4)


# The column drawn from the top down and in kN and mm reads the same history.
@pytest.mark.parametrize("reverse, mm", [(True, False), (False, True), (True, True)])
def test_the_history_does_not_depend_on_how_the_column_is_drawn(reverse, mm):
    dates = [100.0, 10000.0]
    assert module(0.6, dates, 4, reverse, mm) == pytest.approx(module(0.6, dates, 4), rel=1e-6)


def test_creep_below_the_effective_euler_load_matches_the_integration():
    # At 0.3 of the Euler load the column settles (0.3 / 0.439 of the effective Euler load at
    # 10000 days): every date within 0.05 % of the integration.
    got = module(0.3, DATES)
    assert got == pytest.approx(reference(0.3, DATES), rel=5e-4)
    assert got[-1] < 6.0


# A bar that has crept without axial force and is then compressed (a pier loaded laterally before
# its deck), or one compressed first and loaded laterally later, with creep dates between the
# stages: 0.3 of the Euler load from day 28 or day 100, the lateral load at the other day. Its creep
# reads its history at zero axial force and its change under the compression (once NaN, refused as a
# non-finite imposed curvature), and every date comes within 2 % of the integration.
TWO_STAGES = {
    "transverse first": [(T0, "H"), (100.0, "P")],
    "axial first": [(T0, "P"), (100.0, "H")],
}


@pytest.mark.parametrize("dates", [[35.0, 56.0, 100.0, 365.0, 10000.0], [100.0, 10000.0]], ids=["report", "one"])
@pytest.mark.parametrize("bars", [16, 8])
@pytest.mark.parametrize("order", list(TWO_STAGES))
def test_a_bar_compressed_after_it_crept_matches_the_integration(order, bars, dates):
    stages = TWO_STAGES[order]
    got = module(0.3, dates, bars, stages=stages)
    want = reference(0.3, dates, stages=stages)
    assert all(math.isfinite(v) for v in got)
    assert got[1:] == pytest.approx(want[1:], rel=0.02)
    # The second stage moves the column: the state after it is neither the first stage's alone.
    assert got[-1] > 1.5 * got[dates.index(100.0) + 1]


def test_the_history_does_not_depend_on_the_thread_count():
    assert same_output_on_thread_counts(
        "import test_creep_buckling as t; print(repr(t.module(0.6, [100.0, 10000.0])))")
