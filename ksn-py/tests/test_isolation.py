"""Isolation bearings and JRA checks from Python: closed forms, the exact bilinear loop, the
report rows through the calculation report, and every error text through ValueError."""

import math

import pytest

import kestrane

DEVICE = "seismic-isolation device: required parameter "


def raises(fn, *args):
    with pytest.raises(ValueError) as e:
        fn(*args)
    return str(e.value)


def test_bilinear_lrb():
    b = kestrane.bilinear_lrb(1e7, 1e6, 1e5)
    dy = 1e5 / 9e6
    assert b.dy() == dy and b.fy() == dy * 1e7
    assert b.edc(dy) == 0.0 and b.k_eff(0.1) == 2e6
    assert b.xi_eff(0.05) == pytest.approx(b.edc(0.05) / (2 * math.pi * b.k_eff(0.05) * 0.05 ** 2))
    assert b.params() == (1e7, 1e6, 1e5)
    d = 5 * dy
    path = [d - 2 * d * i / 1000 for i in range(1001)] + [-d + 2 * d * i / 1000 for i in range(1, 1001)]
    forces, q, area = b.history(path, 1e5)
    assert len(forces) == len(q) == 2001 and max(abs(x) for x in q) <= 1e5
    assert area == pytest.approx(4 * 1e5 * (d - dy), rel=1e-12)
    assert b.history([0.3], 2e5)[1] == [1e5]
    assert b.history([]) == ([], [], 0.0)
    y = kestrane.bilinear_lrb_from_yield(1e5, 1e5, 0.1)
    assert y.params() == (1e6, 1e5, 9e4)
    kestrane.bilinear_lrb(1e6, -0.0, 5e3)
    assert raises(kestrane.bilinear_lrb, 1e6, 1e6, 5e3) == DEVICE + "k1 (elastic stiffness) must be finite and > k2"
    assert raises(kestrane.bilinear_lrb, 0.0, -1.0, 0.0) == DEVICE + "k2 (post-yield stiffness) must be finite and >= 0"
    assert raises(kestrane.bilinear_lrb, 1e6, 1e5, 0.0) == DEVICE + "Qd (characteristic strength) must be finite and > 0"
    assert raises(kestrane.bilinear_lrb_from_yield, 1e5, -1.0, 0.0) == DEVICE + "dy (yield displacement) must be finite and > 0"
    assert raises(kestrane.bilinear_lrb_from_yield, 1e5, 0.0, 0.1) == DEVICE + "Fy (yield force) must be finite and > 0"
    assert raises(b.edc, 0.0) == DEVICE + "D (cyclic amplitude) for EDC must be finite and > 0"
    assert raises(b.k_eff, -1.0) == DEVICE + "D (cyclic amplitude) for k_eff must be finite and > 0"
    assert raises(b.xi_eff, math.nan) == DEVICE + "D (cyclic amplitude) for k_eff must be finite and > 0"
    with pytest.raises(TypeError):
        b.history("abc")
    with pytest.raises(TypeError):
        kestrane.BilinearLrb()


@pytest.mark.parametrize("ratio", [0.5, 1.0, 2.0])
def test_bilinear_lrb_equivalent_linear_against_its_own_loop(ratio):
    k1, k2, qd = 1e7, 1e6, 1e5
    b = kestrane.bilinear_lrb(k1, k2, qd)
    dy = qd / (k1 - k2)
    d = ratio * dy
    k_closed = k1 if d <= dy else qd / d + k2
    xi_closed = 0.0 if d <= dy else 4 * qd * (d - dy) / (2 * math.pi * k_closed * d * d)
    assert b.k_eff(d) == pytest.approx(k_closed, rel=1e-14)
    assert b.xi_eff(d) == pytest.approx(xi_closed, rel=1e-14, abs=1e-15)
    # One steady cycle D -> -D -> D after the loading leg from rest: its secant and its area.
    q_top = b.history([0.0, d])[1][-1]
    n = 2000
    path = [d - 2 * d * i / n for i in range(n + 1)] + [-d + 2 * d * i / n for i in range(1, n + 1)]
    forces, _, area = b.history(path, q_top)
    secant = (forces[0] - forces[n]) / (2 * d)
    assert b.k_eff(d) == pytest.approx(secant, rel=1e-12)
    assert b.xi_eff(d) == pytest.approx(area / (2 * math.pi * secant * d * d), rel=1e-12, abs=1e-12)


def _legs(turns, per_leg):
    """The path through `turns`, each leg sampled at `per_leg` equal steps."""
    path = [turns[0]]
    for a, b in zip(turns, turns[1:]):
        path += [a + (b - a) * i / per_leg for i in range(1, per_leg + 1)]
    return path


K1, K2, QD, D = 40e6, 4e6, 500e3, 0.15
DY = QD / (K1 - K2)
CYCLE = 4 * QD * (D - DY)
# From rest: the loading leg stores the k2 spring's and the elastic branch's energy and dissipates
# Qd (D - dy); each full cycle after it dissipates 4 Qd (D - dy).
FROM_REST = 0.5 * K2 * D * D + 0.5 * QD * DY + QD * (D - DY) + 2 * CYCLE


@pytest.mark.parametrize("turns, per_leg, q0, work", [
    ([D, -D, D], 1, QD, CYCLE),
    ([D, -D, D], 2, QD, CYCLE),
    ([D, -D, D], 6, QD, CYCLE),
    ([D, -D, D], 128, QD, CYCLE),
    ([0.0, D, -D, D, -D, D], 1, None, FROM_REST),
    ([-D, D, -D], 1, -QD, CYCLE),
])
def test_bilinear_lrb_work_is_exact_whatever_the_sampling(turns, per_leg, q0, work):
    b = kestrane.bilinear_lrb(K1, K2, QD)
    forces, q, area = b.history(_legs(turns, per_leg), q0)
    assert area == pytest.approx(work, rel=1e-12)
    assert b.edc(D) == pytest.approx(CYCLE, rel=1e-15)
    assert forces[-1] == pytest.approx(K2 * turns[-1] + math.copysign(QD, turns[-1] - turns[-2]), rel=1e-12)


def test_bilinear_lrb_history_carries_non_finite_input_through():
    b = kestrane.bilinear_lrb(K1, K2, QD)
    forces, q, area = b.history([0.0, math.inf])
    assert q == [0.0, QD] and forces[1] == math.inf and math.isinf(area)
    forces, q, area = b.history([0.0], math.nan)
    assert math.isnan(forces[0]) and math.isnan(q[0]) and area == 0.0


def test_hdr():
    h = kestrane.hdr_bearing(0.5, 0.2, [(0.5, 1e6, 0.2), (1.0, 0.8e6, 0.15), (2.0, 0.6e6, 0.12)])
    assert (h.g_at(0.75), h.g_at(1.0), h.g_at(2.0)) == (9e5, 8e5, 6e5)
    assert h.shear_strain(0.2) == 1.0 and h.k_eff(0.2) == 2e6 and h.xi_eff(0.2) == 0.15
    assert h.edc(0.2) == pytest.approx(75398.2, abs=0.05)
    tail = (" is outside the supplied G(γ)/ξ(γ) table range [0.5, 2]: supply a table covering the design strain "
            "(no silent extrapolation of a fitted rubber law)")
    assert raises(h.g_at, 0.4) == "HDR strain γ=0.4" + tail
    assert raises(h.xi_at, 2.5) == "HDR strain γ=2.5" + tail
    assert raises(h.k_eff, 0.05) == "HDR strain γ=0.25" + tail
    assert raises(h.k_eff, 0.0) == DEVICE + "D (design displacement) for HDR k_eff must be finite and > 0"
    assert raises(h.xi_eff, -0.1) == DEVICE + "D (design displacement) for HDR xi_eff must be finite and > 0"
    assert raises(h.edc, 0.0) == DEVICE + "D (design displacement) for HDR k_eff must be finite and > 0"
    assert raises(kestrane.hdr_bearing, 1.0, 1.0, []) == (
        DEVICE + "G(γ)/ξ(γ) strain table is empty (supply manufacturer / EN 15129 points)")
    assert raises(kestrane.hdr_bearing, 1.0, 1.0, [(0.5, 1e6, 0.1), (0.5, 0.9e6, 0.12)]) == (
        DEVICE + "strain table γ must be strictly ascending")
    assert raises(kestrane.hdr_bearing, 1.0, 1.0, [(0.5, 1e6, 1.0)]) == (
        DEVICE + "strain table ξ(γ) must be finite and in [0, 1)")
    with pytest.raises(TypeError):
        kestrane.hdr_bearing(1.0, 1.0, [[0.5, 1e6, 0.1]])
    with pytest.raises(ValueError):
        kestrane.hdr_bearing(1.0, 1.0, [(0.5, 1e6)])


def test_full_coupling_refusal():
    text = raises(kestrane.isolation_full_nl_coupling_reject, "Lead-Rubber")
    assert text.startswith("full nonlinear coupling of the Lead-Rubber device tangent into the Newmark/Newton")
    assert text.endswith("(BilinearLrb::history); use those.")


def test_ductility():
    assert kestrane.ductility_demand([1, -3, 3, 2], 0.5) == (6.0, 3.0, 1)
    assert kestrane.displacement_ductility_demand([0.0, 0.0], 1.0) == (0.0, 0.0, 0)
    assert kestrane.curvature_ductility_demand([0.5], 0.25) == (2.0, 0.5, 0)
    assert raises(kestrane.ductility_demand, [1.0, 2.0, math.nan, 9.0], 1.0, "PHI") == (
        "ductility_demand: history[2] = NaN: seismic check: non-finite curvature sample at step 2 - a poisoned "
        "response cannot be checked")
    assert raises(kestrane.ductility_demand, [1.0], -1.0, "Delta") == (
        "seismic check: displacement yield datum must be > 0 (got -1); mu = response/yield is undefined for a "
        "non-positive yield")
    assert raises(kestrane.ductility_demand, [1.0], 1.0, " Phi") == (
        "quantity must be 'displacement' or 'curvature' (got ' phi')")
    assert raises(kestrane.ductility_check, [], 1.0, 0.0) == (
        "seismic check: capacity 'mu_a' must be a finite positive value (got 0) - the JRA Part V capacity primary "
        "datum is not held; supply it explicitly")
    c = kestrane.ductility_check([1, -3, 3, 2], 0.5, 6.0)
    assert (c.mu, c.ok, c.margin, c.peak_abs, c.peak_step, c.mu_capacity) == (6.0, True, 0.0, 3.0, 1, 6.0)


def test_residual():
    assert kestrane.residual_displacement([0.0, 0.5, -0.02]) == -0.02
    # A poisoned history is refused, as the ductility check refuses it.
    assert raises(kestrane.residual_displacement, [math.nan, 0.5, -0.02]) == (
        "residual_displacement: history[0] = NaN: seismic check: non-finite displacement sample at step 0 - a "
        "poisoned response cannot be checked")
    r = kestrane.residual_displacement_check([0.0, -0.005], 0.01)
    assert (r.residual, r.allowable, r.margin, r.ok) == (-0.005, 0.01, 0.5, True)
    f = kestrane.residual_displacement_check([0.02], 0.01)
    assert (f.margin, f.ok) == (-1.0, False)
    assert raises(kestrane.residual_displacement_settled, [0.0, 0.1, 0.05], [1.0, -2.0, 0.1]) == (
        "seismic check: residual displacement not settled - final speed is 0.050 of the peak (> tol 0.02); the "
        "history was truncated mid-oscillation, so the final offset is not the permanent residual (extend the "
        "history or relax tol)")
    assert kestrane.residual_displacement_settled([0.0, 0.05], [0.0, 0.0], 0.0) == 0.05
    assert raises(kestrane.residual_displacement_settled, [1, 2, 3], [1, 2]) == (
        "seismic check: displacement history (3) and velocity history (2) differ in length - they must be the "
        "paired output of one time integration")
    assert raises(kestrane.residual_displacement, []) == (
        "seismic check: empty displacement history - not a time-history result (a per-step check needs at least "
        "one response step)")


def test_report_rows_render_in_a_calculation_report():
    note = kestrane.jra_note()
    assert len(note) == 215
    check = kestrane.residual_displacement_check([0.0, 0.012], 0.05)
    failing = kestrane.ductility_check([0.0] * 42 + [0.125], 0.05, 2.0)
    section = kestrane.Section("JRA")
    for row in check.report_rows("pier P3", "m") + failing.report_rows("pier P3"):
        section.add_row(row)
    report = kestrane.Report("R")
    report.add_section(section)
    assert str(report) == (
        "===== R =====\n\n## JRA\n"
        "  delta_R (residual displacement) = 0.012 m  [pier P3]\n"
        f"  delta_Ra (allowable) = 0.05 m  [pier P3]  ({note})  -> OK (margin 0.76)\n"
        "  mu (ductility demand) = 2.5  [pier P3, peak |delta| = 0.125 @ step 42]\n"
        f"  mu_a (capacity) = 2.0  [pier P3]  ({note})  -> NOT OK (margin -0.25)\n")
    rows = check.report_rows("", "m")
    assert len(rows) == 2
    with pytest.raises(TypeError):
        check.report_rows(3, "m")
