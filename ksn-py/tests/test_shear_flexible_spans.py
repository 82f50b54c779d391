"""Span loads and imposed deformations on bars with shear areas: end forces and in-span
values against the shear-flexible (Timoshenko) beam integrated in the test, and the slender
beam unchanged.

The reference integrates the beam from its origin under the upward load q: V = V0 + ∫q,
M = M0 + ∫V (sagging positive, V = dM/dx), θ = θ0 + ∫(M/EI + κ), w = ∫(θ - V/GAs) plus the
slips; three unknowns (M0, V0, θ0) are fixed by the end conditions. In the engine's terms
My = -M, Tz = -V, dz = w and the in-span ry is the slope -w'."""

import math

import numpy as np
import pytest

import kestrane

# A deep fixed-fixed beam: 5 m, 0.5 m x 2 m, nu = 0.2, shear area 5/6 of the area.
L, E, NU = 5.0, 30e9, 0.2
G = E / (2 * (1 + NU))
A, IY, IZ, AS = 1.0, 0.5 * 2.0**3 / 12, 2.0 * 0.5**3 / 12, 5.0 / 6.0
EI, GAS = E * IY, G * AS
PHI = 12 * EI / (GAS * L * L)
P, Q, KAPPA = 1e6, 1e5, 1e-4
POINTS, WEIGHTS = np.polynomial.legendre.leggauss(12)


def repeated(loads, k, x):
    """k-fold integral from 0 to x of the load density: points (a, P) and segments
    (a, b, polynomial coefficients in s) on [a, b]."""
    total = 0.0
    for load in loads:
        if len(load) == 2:
            a, p = load
            if x > a:
                total += p * (x - a) ** (k - 1) / math.factorial(k - 1)
        else:
            a, b, coeffs = load
            hi = min(b, x)
            if hi <= a:
                continue
            s = a + (hi - a) * (POINTS + 1) / 2
            f = np.polyval(coeffs[::-1], s) * (x - s) ** (k - 1) / math.factorial(k - 1)
            total += (hi - a) / 2 * np.dot(WEIGHTS, f)
    return total


class Reference:
    """The beam under upward loads `q`, imposed curvatures `kappa` (w'' terms) and slips
    `slips` (jumps of w), with end conditions `ends` on (M0, V0, θ0), three equations."""

    def __init__(self, ends, q=(), kappa=(), slips=(), ga=GAS):
        self.q, self.kappa, self.slips, self.ga = q, kappa, slips, ga
        # Every quantity is affine in (M0, V0, θ0): columns from unit values, then the loads.
        rows, rhs = [], []
        for cond in ends:
            f = self.quantity(cond)
            base = f((0.0, 0.0, 0.0))
            rows.append([f(u) - base for u in np.eye(3)])
            rhs.append(-base)
        self.unknowns = np.linalg.solve(np.array(rows), np.array(rhs))

    def state(self, u, x):
        m0, v0, t0 = u
        q = self.q
        v = v0 + repeated(q, 1, x)
        m = m0 + v0 * x + repeated(q, 2, x)
        theta = t0 + (m0 * x + v0 * x * x / 2 + repeated(q, 3, x)) / EI + repeated(self.kappa, 1, x)
        w = (t0 * x + (m0 * x * x / 2 + v0 * x**3 / 6 + repeated(q, 4, x)) / EI + repeated(self.kappa, 2, x)
             - (v0 * x + repeated(q, 2, x)) / self.ga + repeated(self.slips, 1, x))
        slope = theta - v / self.ga
        return dict(V=v, M=m, theta=theta, w=w, slope=slope)

    def quantity(self, cond):
        name, x = cond
        return lambda u: self.state(u, x)[name]

    def at(self, name, x):
        return self.state(self.unknowns, x)[name]


CLAMPED = [("theta", 0.0), ("theta", L), ("w", L)]
HINGED = [("M", 0.0), ("M", L), ("w", L)]
CANTILEVER = [("theta", 0.0), ("M", L), ("V", L)]


def beam(shear, ends, loads):
    m = kestrane.Model("spatiale")
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(L, 0.0, 0.0)
    m.add_section(sx=A, sy=AS if shear else None, sz=AS if shear else None, ix=IY + IZ, iy=IY, iz=IZ)
    m.add_material(E, nu=NU)
    hinged = ends is HINGED
    m.add_bar(1, 2, 1, 1, ry_or=hinged, ry_ex=hinged)
    m.support(1, "dx dy dz rx ry rz")
    m.support(2, "dx dy rx rz" if ends is CANTILEVER else "dy dz rx ry rz")
    case = m.load_case()
    for kind, args in loads:
        getattr(case, kind)(1, **args)
    return m.solve()


# name, end conditions, engine loads, reference loads (upward q, kappa = w'', slips)
CASES = [
    ("point load at L/4", CLAMPED, [("bar_concentrated", dict(at=0.25, fz=-P))], dict(q=[(L / 4, -P)])),
    ("triangular load", CLAMPED, [("bar_linear", dict(wz1=0.0, wz2=-Q))],
     dict(q=[(0.0, L, [0.0, -Q / L])])),
    ("parabolic load", CLAMPED, [("bar_parabolic", dict(wz0=-Q, wzm=0.0, wz1=-2 * Q))],
     dict(q=[(0.0, L, [-Q, 5 * Q / L, -6 * Q / L**2])])),
    ("partial uniform load", CLAMPED, [("bar_linear", dict(wz1=-Q, wz2=-Q, x1=0.2, x2=0.6))],
     dict(q=[(0.2 * L, 0.6 * L, [-Q])])),
    ("linear imposed curvature", CLAMPED,
     [("imposed_strain_linear", dict(x1=0.0, x2=1.0, e1=[0, 0, 0, 0], e2=[0, 0, KAPPA, 0]))],
     dict(kappa=[(0.0, L, [0.0, KAPPA / L])])),
    ("parabolic imposed curvature", CLAMPED,
     [("imposed_strain_parabolic", dict(e0=[0, 0, KAPPA, 0], emid=[0, 0, 0, 0], e1=[0, 0, 2 * KAPPA, 0]))],
     dict(kappa=[(0.0, L, [KAPPA, -5 * KAPPA / L, 6 * KAPPA / L**2])])),
    ("rotation dislocation", CLAMPED, [("dislocation", dict(at=0.3, jump=[0, 0, KAPPA, 0]))],
     dict(kappa=[(0.3 * L, KAPPA)])),
    ("shear dislocation", CLAMPED, [("shear_dislocation", dict(at=0.3, vz=1e-4))],
     dict(slips=[(0.3 * L, -1e-4)])),
    ("cantilever rotation dislocation", CANTILEVER, [("dislocation", dict(at=0.4, jump=[0, 0, KAPPA, 0]))],
     dict(kappa=[(0.4 * L, KAPPA)])),
    ("cantilever shear dislocation", CANTILEVER, [("shear_dislocation", dict(at=0.4, vz=1e-4))],
     dict(slips=[(0.4 * L, -1e-4)])),
    ("hinged ends, uniform load", HINGED, [("bar_uniform", dict(wz=-Q))], dict(q=[(0.0, L, [-Q])])),
    ("hinged ends, point load", HINGED, [("bar_concentrated", dict(at=0.3, fz=-P))], dict(q=[(0.3 * L, -P)])),
]
STATIONS = [0.0, 0.1, 0.25, 0.3, 0.45, 0.5, 0.7, 0.9, 1.0]


@pytest.mark.parametrize("name,ends,loads,ref", CASES, ids=[c[0] for c in CASES])
def test_shear_flexible_bar_follows_the_timoshenko_beam(name, ends, loads, ref):
    assert PHI == pytest.approx(0.4608, abs=1e-4)
    r = beam(True, ends, loads)
    exact = Reference(ends, **ref)
    m_scale = max(abs(exact.at("M", s * L)) for s in STATIONS) or 1.0
    w_scale = max(abs(exact.at("w", s * L)) for s in STATIONS)
    t_scale = max(abs(exact.at("slope", s * L)) for s in STATIONS)
    for s in STATIONS:
        x = s * L
        assert r.bar_force_at(1, "My", s) == pytest.approx(-exact.at("M", x), abs=1e-9 * m_scale), s
        assert r.bar_disp_at(1, "dz", s) == pytest.approx(exact.at("w", x), abs=1e-9 * w_scale), s
        if s not in (0.3, 0.4):  # the slope jumps at the dislocations
            assert r.bar_disp_at(1, "ry", s) == pytest.approx(-exact.at("slope", x), abs=1e-9 * t_scale), s


def test_the_issue_figures_of_the_deep_beam():
    # Support moments of the point load at L/4: the slender formula P·a·b²/L² = 703,125 N·m
    # overstates the near one by 12 % and understates the far one by 24 %.
    r = beam(True, CLAMPED, [("bar_concentrated", dict(at=0.25, fz=-P))])
    near, far = r.bar_force_at(1, "My", 0.0), r.bar_force_at(1, "My", 1.0)
    xi = 0.25
    shear_flexible = P * L / (1 + PHI) * (xi * (1 - xi) ** 2 + PHI / 2 * xi * (1 - xi))
    # Hogging at both supports: My > 0.
    assert near == pytest.approx(shear_flexible, rel=1e-12)
    assert near == pytest.approx(629_193, rel=1e-6) and far == pytest.approx(308_307, rel=1e-6)
    slender = beam(False, CLAMPED, [("bar_concentrated", dict(at=0.25, fz=-P))])
    assert slender.bar_force_at(1, "My", 0.0) == pytest.approx(703_125, rel=1e-12)


def test_the_slender_bar_keeps_the_hermite_end_loads():
    # A bar without shear areas: the fixed-end moments of the slender beam, to the last bit of
    # the closed form.
    r = beam(False, CLAMPED, [("bar_linear", dict(wz1=0.0, wz2=-Q))])
    assert r.bar_force_at(1, "My", 0.0) == pytest.approx(Q * L * L / 30, rel=1e-14)
    assert r.bar_force_at(1, "My", 1.0) == pytest.approx(Q * L * L / 20, rel=1e-14)
