"""A singly reinforced concrete beam through the material-nonlinear solve: all its steel at one
level, so its stations' bending tangent is singular while the concrete carries no stress. The
mid-span deflection is checked against a strain-compatibility moment-curvature relation of the
same fibre section integrated along the beam; loads above the ultimate load are refused."""

import functools
import math

import numpy as np
import pytest

import kestrane

L, B, H, ROWS = 6.0, 0.3, 0.5, 40
ES, FYD = 2e11, 5e8 / 1.15
AS, ZS = 3 * math.pi * 0.01**2, -0.2
Z = np.array([(j + 0.5) * H / ROWS - H / 2 for j in range(ROWS)])
FIBRES = ([(y, float(z), B * H / ROWS / 2, 0) for z in Z for y in (-B / 4, B / 4)]
          + [(y, ZS, AS / 2, 1) for y in (-B / 4, B / 4)])


def parabola_rectangle(eps):
    """EC2 parabola-rectangle, fck 30 MPa: fcd 20 MPa, eps_c2 0.002, eps_cu2 0.0035, n 2."""
    s = np.where(eps <= -0.002, -2e7, -2e7 * (1 - (1 + eps / 0.002) ** 2))
    return np.where((eps >= 0) | (eps < -0.0035), 0.0, s)


def sargin(eps):
    """EC2 Sargin law: fcm 38 MPa, Ecm 33 GPa, eps_c1 0.0022, eps_cu1 0.0035."""
    k = 1.05 * 33e9 * 0.0022 / 38e6
    eta = -eps / 0.0022
    s = -38e6 * (k * eta - eta * eta) / (1 + (k - 2) * eta)
    return np.where((eps >= 0) | (eps < -0.0035), 0.0, s)


CONCRETE = {"parabola-rectangle": (parabola_rectangle, lambda: kestrane.fiber_law_ec2_parabola_rectangle(3e7, 2e7)),
            "sargin": (sargin, lambda: kestrane.fiber_law_ec2_sargin(3.8e7, 3.3e10, 0.0022, 0.0035))}


@functools.lru_cache(maxsize=None)
def moment_curvature(name):
    """The section's sagging M(kappa) at N = 0 on the loading branch, kappa from 0 to its
    ultimate value (top fibre at -eps_cu), on a fine grid: eps0 by bisection where no fibre
    has crushed, where N rises with eps0."""
    stress = CONCRETE[name][0]
    area = B * H / ROWS

    def section(eps0, kappa):
        eps_c = eps0[:, None] - kappa[:, None] * Z[None, :]
        eps_s = eps0 - kappa * ZS
        steel = AS * np.clip(ES * eps_s, -FYD, FYD)
        return (area * stress(eps_c).sum(axis=1) + steel,
                -(area * (stress(eps_c) * Z[None, :]).sum(axis=1) + steel * ZS))

    def top_crushed_n(kappa):
        return section(-0.0035 + kappa * Z[-1], kappa)[0]

    lo, hi = np.array([1e-5]), np.array([1.0])
    for _ in range(80):
        mid = (lo + hi) / 2
        below = top_crushed_n(mid) <= 0.0
        lo, hi = np.where(below, mid, lo), np.where(below, hi, mid)
    # Geometric spacing resolves the small loads as finely as the large ones.
    kappa = np.concatenate([[0.0], np.geomspace(1e-7 * lo[0], lo[0], 4000)])
    e_lo, e_hi = -0.0035 + kappa * Z[-1], np.full_like(kappa, 0.05)
    for _ in range(80):
        mid = (e_lo + e_hi) / 2
        up = section(mid, kappa)[0] > 0.0
        e_lo, e_hi = np.where(up, e_lo, mid), np.where(up, mid, e_hi)
    return kappa, section(e_lo, kappa)[1]


def ultimate_load(name):
    """The central load of the largest moment on the loading branch, 4·Mu/L."""
    return 4 * moment_curvature(name)[1].max() / L


def midspan_deflection(name, p):
    """δ = ∫ κ·m dx with m = x/2 the unit load's moment: with M = P·x/2 on each half,
    δ = (4/P²)·∫ κ(M)·M dM from 0 to P·L/4 on the rising branch of M(κ), κ(M) linear
    between the grid's points (Simpson's rule is exact on each piece)."""
    kappa, m = moment_curvature(name)
    top = p * L / 4
    rising = np.nonzero(np.diff(m) <= 0)[0]
    end = rising[0] + 1 if len(rising) else len(m)
    kappa, m = kappa[:end], m[:end]
    j = np.searchsorted(m, top)
    k_top = np.interp(top, m, kappa)
    mm, kk = np.append(m[:j], top), np.append(kappa[:j], k_top)
    mid_m, mid_k = (mm[1:] + mm[:-1]) / 2, (kk[1:] + kk[:-1]) / 2
    pieces = (kk[:-1] * mm[:-1] + 4 * mid_k * mid_m + kk[1:] * mm[1:]) / 6 * np.diff(mm)
    return 4 / p**2 * np.sum(pieces)


def beam(name, p, bars=16, points=5):
    """Simply supported in the X-Z plane, the load down at mid-span."""
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(L * i / bars, 0.0, 0.0)
    m.add_section(sx=B * H, ix=0.0457 * B**3 * H, iy=B * H**3 / 12, iz=H * B**3 / 12)
    m.add_material(3.3e10, nu=0.2)
    laws = [CONCRETE[name][1](), kestrane.fiber_law_ec3_bilinear(ES, FYD)]
    for i in range(bars):
        m.add_bar(i + 1, i + 2, 1, 1)
        m.add_fiber_bar(i + 1, FIBRES, laws, points)
    m.support(1, "dx dy dz rx rz")
    m.support(bars + 1, "dy dz rx rz")
    m.load_case("P").nodal_force(bars // 2 + 1, fz=-p)
    return m


def test_the_reference_meets_the_rectangular_block():
    # Past steel yield at the ultimate curvature the parabola-rectangle block balances the
    # steel: depth x = As·fyd / (0.8095·fcd·b), Mu = As·fyd·(d - 0.416·x) (EC2's block factors
    # for n = 2: mean 17/21 of fcd, centroid 99/238 of x from the top), within the fibres' layering.
    x = AS * FYD / (17 / 21 * 2e7 * B)
    mu = AS * FYD * (H / 2 - ZS - 99 / 238 * x)
    assert moment_curvature("parabola-rectangle")[1][-1] == pytest.approx(mu, rel=5e-3)


@pytest.mark.parametrize("ratio", [0.01, 0.3, 0.7, 0.9, 0.99])
@pytest.mark.parametrize("name", list(CONCRETE))
def test_the_singly_reinforced_beam_solves_below_its_ultimate_load(name, ratio):
    p = ratio * ultimate_load(name)
    r = beam(name, p).solve_material_nl()
    assert -r.node_disp(9, "dz") == pytest.approx(midspan_deflection(name, p), rel=5e-3)
    assert r.reaction(1, "dz") == pytest.approx(p / 2, rel=1e-9)


@pytest.mark.parametrize("name", list(CONCRETE))
def test_above_its_ultimate_load_the_beam_is_refused(name):
    with pytest.raises(ValueError, match="^material-NL analysis failed: "):
        beam(name, 1.01 * ultimate_load(name)).solve_material_nl()
