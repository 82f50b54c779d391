"""The spectral response resolves every mode's resonance whatever the frequency grid it is given:
a single-mode deck against the trapezoid of a grid fine enough for any damping."""

import bisect
import math

import pytest

from test_wind_spectral import aero, deck, field

# A log grid of this many points over 0.01-10 Hz spaces its points 7e-5 apart (relative),
# a hundredth of the narrowest half-power band below: its trapezoid is the exact integral.
FINE = 100_000


def deck_at(f1):
    """The one-mode deck of the spectral tests (its tip free in dy) tuned to the frequency f1:
    the tip's stiffness scales with iz."""
    return deck(iz=3e-5 * (f1 / 0.6406909002117943) ** 2)


def grid_point(n_points, k):
    """The frequency at (fractional) index k of the log grid of `field` over 0.01-10 Hz."""
    return 0.01 * 1000.0 ** (k / (n_points - 1))


@pytest.mark.parametrize("zeta", [0.005, 0.01, 0.02])
@pytest.mark.parametrize("n_points", [5, 8, 50, 200, 2000])
@pytest.mark.parametrize("between", [0.0, 0.5, 0.25])
def test_rms_is_within_one_percent_of_the_exact_integral_whatever_the_grid(zeta, n_points, between):
    f1 = grid_point(n_points, n_points // 3 + between)
    m, tip = deck_at(f1)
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


@pytest.mark.parametrize("zeta", [1e-17, 1e-30])
def test_a_vanishing_damping_ratio_is_stepped_at_a_floor_and_the_refinement_ends(zeta):
    # Steps of zeta f / 2 would stop advancing in double precision near the peak (a hang, then
    # memory exhaustion): the walk is stepped as with a damping ratio of 1e-12.
    m, tip = deck_at(1.0)
    modes = m.modal_analysis()
    r = m.spectral_buffeting(modes, field(n_points=50), aero(), zeta)
    floor = m.spectral_buffeting(modes, field(n_points=50), aero(), 1e-12)
    f = r.frequencies
    assert all(b > a for a, b in zip(f, f[1:]))
    assert f == floor.frequencies and len(f) < 1000
