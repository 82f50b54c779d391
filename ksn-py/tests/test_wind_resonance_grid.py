"""The spectral response resolves every mode's resonance whatever the frequency grid it is given:
a single-mode deck against the trapezoid of a grid fine enough for any damping."""

import bisect
import math

import pytest

import kestrane
from test_wind_spectral import aero, field

# A log grid of this many points over 0.01-10 Hz spaces its points 7e-5 apart (relative),
# a hundredth of the narrowest half-power band below: its trapezoid is the exact integral.
FINE = 100_000


def deck(f1):
    """A 20 m bar along X at z = 10, clamped at node 1, its tip free in dy only: one mode, of
    frequency f1 (the tip's stiffness scales with iz)."""
    iz = 3e-5 * (f1 / 0.6406909002117943) ** 2
    m = kestrane.Model()
    a = m.add_node(0.0, 0.0, 10.0)
    b = m.add_node(20.0, 0.0, 10.0)
    sec = m.add_section(sx=0.01, ix=1.5e-5, iy=8e-5, iz=iz)
    mat = m.add_material(2.1e11, rho=7850.0)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(b, "dx dz rx ry rz")
    return m, b


def grid_point(n_points, k):
    """The frequency at (fractional) index k of the log grid of `field` over 0.01-10 Hz."""
    return 0.01 * 1000.0 ** (k / (n_points - 1))


@pytest.mark.parametrize("zeta", [0.005, 0.01, 0.02])
@pytest.mark.parametrize("n_points", [50, 200, 2000])
@pytest.mark.parametrize("between", [0.0, 0.5, 0.25])
def test_rms_is_within_one_percent_of_the_exact_integral_whatever_the_grid(zeta, n_points, between):
    f1 = grid_point(n_points, n_points // 3 + between)
    m, tip = deck(f1)
    modes = m.modal_analysis()
    assert modes.frequencies()[0] == pytest.approx(f1, rel=1e-9)
    exact = m.spectral_buffeting(modes, field(n_points=FINE), aero(), zeta)
    # The fine grid needs no refinement: its trapezoid is independent of it.
    assert len(exact.frequencies) == FINE
    r = m.spectral_buffeting(modes, field(n_points=n_points), aero(), zeta)
    assert r.rms_at(tip, 1) == pytest.approx(exact.rms_at(tip, 1), rel=0.01 if n_points < 2000 else 1e-3)
    # The returned grid holds the user's, and its PSD's trapezoid is the variance.
    f = r.frequencies
    user = [grid_point(n_points, k) for k in range(n_points)]
    assert all(b > a for a, b in zip(f, f[1:])) and len(f) >= n_points
    for u in user:
        i = min(bisect.bisect_left(f, u), len(f) - 1)
        assert any(math.isclose(u, f[j], rel_tol=1e-12) for j in (i - 1, i) if j >= 0)
    psd = r.psd_at(tip, 1)
    integral = sum((f[k + 1] - f[k]) * 0.5 * (psd[k] + psd[k + 1]) for k in range(len(f) - 1))
    assert integral == pytest.approx(r.rms_at(tip, 1) ** 2, rel=1e-12)
