"""The errors of coarse meshes the README quotes, recomputed against their closed forms: a
cantilever column under its own weight against Greenhill's load, and a pinned bar on a Winkler
bed (buckling in two half-waves, vibrating in one) against the beam on an elastic foundation."""

import math

import pytest

import kestrane
from test_buckling import E, GREENHILL, I, L, heavy_column, weight_per_metre

# bars: Greenhill's load less the first buckling load of the column drawn with them, over it,
# and half a unit of the quoted figure's last digit.
GREENHILL_SHORT = {1: (0.37, 5e-3), 2: (0.10, 5e-3), 5: (0.016, 5e-4), 10: (0.004, 5e-4), 20: (0.001, 5e-4)}


@pytest.mark.parametrize("bars", sorted(GREENHILL_SHORT))
@pytest.mark.parametrize("top_down", [False, True])
def test_a_heavy_column_drawn_coarse_buckles_below_greenhill_as_quoted(bars, top_down):
    m = heavy_column(bars, top_down)
    q_cr = GREENHILL * E * I / L**3
    short = 1.0 - m.buckling_loads()[0] * weight_per_metre(m) / q_cr
    quoted, digit = GREENHILL_SHORT[bars]
    assert short == pytest.approx(quoted, abs=digit)


SPAN, EI, KFZ, MASS = 12.0, 6e8, 4e7, 1250.0
E_BED = 3e10


def bedded_bar(bars, units):
    """The pinned bar on its bed in `units` (metre, newton): stiff across, so it buckles and
    vibrates vertically; pushed by 1 N at its roller, so its multiplier is the load in N."""
    metre, newton = units
    kg = newton / metre  # the mass unit that keeps F = m·a
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(SPAN * i / bars / metre, 0.0, 0.0)
    sx = MASS / 2500.0
    m.add_section(sx=sx / metre**2, ix=1.0 / metre**4, iy=EI / E_BED / metre**4, iz=100 * EI / E_BED / metre**4)
    m.add_material(E_BED * metre**2 / newton, rho=2500.0 * metre**3 / kg)
    for i in range(bars):
        m.add_bar(i + 1, i + 2, 1, 1)
        m.bar_soil(i + 1, kfz=KFZ * metre**2 / newton)
    m.support(1, "dx dy dz rx")
    m.support(bars + 1, "dy dz")
    m.load_case().nodal_force(bars + 1, fx=-1.0 / newton)
    return m


def closed_forms():
    """The bed's buckling load (its least over the half-waves n) and first frequency (Hz)."""
    loads = [n**2 * math.pi**2 * EI / SPAN**2 + KFZ * SPAN**2 / (n**2 * math.pi**2) for n in range(1, 6)]
    omega = math.sqrt((EI * (math.pi / SPAN) ** 4 + KFZ) / MASS)
    return min(loads), omega / (2 * math.pi)


# bars: the buckling load's and the first frequency's errors against the closed forms, as the
# README writes them, and half a unit of their last digit.
BED_ERRORS = {1: (-0.295, -0.405, 5e-3), 2: (0.043, -0.046, 5e-3), 4: (0.0006, -0.0046, 5e-5)}


@pytest.mark.parametrize("bars", sorted(BED_ERRORS))
@pytest.mark.parametrize("units", [(1.0, 1.0), (1e-3, 1e3)], ids=["m N", "mm kN"])
def test_a_bedded_bar_drawn_coarse_buckles_and_vibrates_as_quoted(bars, units):
    p_cr, f1 = closed_forms()
    assert p_cr / 1e6 == pytest.approx(310.4, abs=0.05)
    assert f1 == pytest.approx(29.46, abs=0.005)
    m = bedded_bar(bars, units)
    load = m.buckling_loads()[0]
    frequency = m.modal_frequencies()[0] / (2 * math.pi)
    buckling, vibration, digit = BED_ERRORS[bars]
    assert load / p_cr - 1.0 == pytest.approx(buckling, abs=digit)
    assert frequency / f1 - 1.0 == pytest.approx(vibration, abs=digit)
