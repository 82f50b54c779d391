"""In-span forces and displacements of a bar under loads between its nodes: closed forms of
textbook beams, and the same beam cut into two and four bars giving the same values."""

import math

import pytest

import kestrane

L, E, NU, I, A = 10.0, 2.1e11, 0.3, 1e-4, 0.01
EI = E * I  # 2.1e7 N·m², both planes
P, Q, ALPHA = 1000.0, 2000.0, 1.2e-5
G = E / (2 * (1 + NU))
FIXED = "dx dy dz rx ry rz"


def locate(s, n):
    i = min(int(math.floor(s * n)), n - 1)
    return i + 1, s * n - i


def beam(n, supports, loads, shear_area=None):
    """A beam along X cut into n bars; `loads` are (kind, s or (s1, s2), values) on the whole beam."""
    m = kestrane.Model("spatiale")
    for i in range(n + 1):
        m.add_node(L * i / n, 0.0, 0.0)
    m.add_section(sx=A, sy=shear_area, sz=shear_area, ix=2 * I, iy=I, iz=I)
    m.add_material(E, nu=NU, alpha_temp=ALPHA)
    for i in range(n):
        m.add_bar(i + 1, i + 2, 1, 1)
    if supports == "simple":
        m.support(1, "dx dy dz rx")
        m.support(n + 1, "dy dz")
    else:
        m.support(1, FIXED)
    case = m.load_case("loads")
    for kind, where, values in loads:
        if kind == "point":
            bar, at = locate(where, n)
            case.bar_concentrated(bar, at, **values)
        elif kind == "partial":
            s1, s2 = where
            for i in range(n):
                lo, hi = max(s1, i / n), min(s2, (i + 1) / n)
                if hi > lo:
                    case.bar_linear(i + 1, x1=lo * n - i, x2=hi * n - i, **values)
        elif kind == "thermal":
            for i in range(n):
                case.thermal(i + 1, **values)
        else:
            bar, at = locate(where, n)
            case.dislocation(bar, at, values)
    return m.solve()


COMPS = ["N", "Ty", "Tz", "Mx", "My", "Mz"]
DOFS = ["dx", "dy", "dz", "rx", "ry", "rz"]


def value(r, n, s, what):
    bar, xi = locate(s, n)
    if what in COMPS:
        return r.bar_force_at(bar, what, xi)
    return r.bar_disp_at(bar, what, xi)


CASES = [
    # name, supports, loads, shear area, closed forms (s, component, expected)
    ("point load at mid-span", "simple", [("point", 0.5, dict(fz=-P))], None,
     [(0.5, "My", -P * L / 4), (0.25, "My", -P * L / 8), (0.25, "Tz", -P / 2), (0.75, "Tz", P / 2),
      (0.5, "dz", -P * L**3 / (48 * EI))]),
    ("point load at 0.3 L", "simple", [("point", 0.3, dict(fz=-P))], None,
     [(0.3, "My", -P * 0.3 * 0.7 * L)]),
    ("cantilever, point load at mid-length", "cantilever", [("point", 0.5, dict(fz=-P))], None,
     [(0.5, "dz", -P * (L / 2) ** 3 / (3 * EI)), (0.75, "My", 0.0), (0.75, "Tz", 0.0)]),
    ("uniform load on half the span", "simple", [("partial", (0.0, 0.5), dict(wz1=-Q, wz2=-Q))], None,
     [(0.375, "My", -9 * Q * L**2 / 128), (0.375, "Tz", 0.0)]),
    ("thermal gradient", "simple", [("thermal", None, dict(gz=20.0))], None,
     [(0.3, "My", 0.0), (0.5, "dz", ALPHA * 20.0 * L**2 / 8)]),
    ("dislocation", "simple", [("dislocation", 0.5, [1e-4, 0.0, 0.0, 1e-3])], None,
     [(0.45, "dx", 0.0), (0.55, "dx", 1e-4), (0.45, "rz", -5e-4), (0.55, "rz", 5e-4), (0.3, "Mz", 0.0)]),
    ("shear-flexible bar, point load at mid-span", "simple", [("point", 0.5, dict(fz=-P))], 0.008,
     [(0.5, "dz", -P * L**3 / (48 * EI) - P * L / (4 * G * 0.008)), (0.5, "My", -P * L / 4)]),
]

STATIONS = [0.0, 0.1, 0.2, 0.35, 0.45, 0.55, 0.6, 0.72, 0.9, 1.0]


@pytest.mark.parametrize("name,supports,loads,shear_area,closed", CASES, ids=[c[0] for c in CASES])
def test_in_span_values_follow_every_load_on_the_bar(name, supports, loads, shear_area, closed):
    one = beam(1, supports, loads, shear_area)
    for s, what, expected in closed:
        unit = P * L if what in COMPS else 1e-4
        assert value(one, 1, s, what) == pytest.approx(expected, rel=1e-9, abs=1e-9 * unit), (s, what)
    # One scale per group (forces, translations, rotations) with a floor of its magnitude in
    # these beams: a value that statics makes zero is compared with the loads' round-off.
    groups = [(COMPS, P), (DOFS[:3], 1e-6), (DOFS[3:], 1e-7)]
    for n in (2, 4):
        cut = beam(n, supports, loads, shear_area)
        for names, floor in groups:
            scale = max([floor] + [abs(value(cut, n, s, w)) for w in names for s in STATIONS])
            for what in names:
                for s in STATIONS:
                    assert value(one, 1, s, what) == pytest.approx(value(cut, n, s, what), rel=0,
                                                                   abs=1e-10 * scale), (n, s, what)


def test_combination_carries_the_in_span_loads():
    m = kestrane.Model("spatiale")
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(L, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(2, "dy dz")
    m.load_case("a").bar_concentrated(1, 0.5, fz=-P)
    m.load_case("b").bar_concentrated(1, 0.25, fz=-P)
    r = m.solve()
    c = r.combine([(0, 2.0), (1, 0.5)])
    for xi in (0.2, 0.4, 0.7):
        for comp in ("Tz", "My"):
            assert c.bar_force_at(1, comp, xi) == pytest.approx(
                2.0 * r.bar_force_at(1, comp, xi, 0) + 0.5 * r.bar_force_at(1, comp, xi, 1), rel=1e-12)
        assert c.bar_disp_at(1, "dz", xi) == pytest.approx(
            2.0 * r.bar_disp_at(1, "dz", xi, 0) + 0.5 * r.bar_disp_at(1, "dz", xi, 1), rel=1e-12)


EA = E * A
RHO = 7850.0
INCLINED = (0.6, 0.0, 0.8)


def axial_member(n, direction, loads):
    """A cantilever of length L along `direction`, fixed at its origin and cut into n bars;
    `loads` are (kind, where, value) on the whole member, as in `beam`."""
    m = kestrane.Model("spatiale")
    for i in range(n + 1):
        m.add_node(*(L * i / n * c for c in direction))
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E, nu=NU, rho=RHO)
    for i in range(n):
        m.add_bar(i + 1, i + 2, 1, 1)
    m.support(1, FIXED)
    case = m.load_case("loads")
    for kind, where, q in loads:
        if kind == "uniform":
            for i in range(n):
                case.bar_uniform(i + 1, **q)
        elif kind == "partial":
            s1, s2 = where
            for i in range(n):
                lo, hi = max(s1, i / n), min(s2, (i + 1) / n)
                if hi > lo:
                    case.bar_linear(i + 1, wx1=q, wx2=q, local=True, x1=lo * n - i, x2=hi * n - i)
        elif kind == "parabolic":
            for i in range(n):
                s = [(i + k / 2) / n for k in range(3)]
                w = [where(t) for t in s]
                case.bar_parabolic(i + 1, wx0=w[0], wxm=w[1], wx1=w[2], local=True)
        elif kind == "point":
            bar, at = locate(where, n)
            case.bar_concentrated(bar, at, fx=q, local=True)
        else:
            case.self_weight()
    return m.solve()


def partial_u(s, s1, s2, q):
    # N = q (b - max(x, a)) before b, 0 after; u = ∫ N / EA from the fixed end.
    x, a, b = s * L, s1 * L, s2 * L
    if x <= a:
        return q * (b - a) * x / EA
    if x <= b:
        return (q * (b - a) * a + q * ((b - a) * (x - a) - (x - a) ** 2 / 2)) / EA
    return (q * (b - a) * a + q * (b - a) ** 2 / 2) / EA


AXIAL_CASES = [
    # name, direction, loads, closed form of the axial displacement u(s)
    ("uniform", (1.0, 0.0, 0.0), [("uniform", None, dict(wx=Q))], lambda s: Q * L**2 * (s - s * s / 2) / EA),
    ("partial", (1.0, 0.0, 0.0), [("partial", (0.2, 0.6), Q)], lambda s: partial_u(s, 0.2, 0.6, Q)),
    ("parabolic", (1.0, 0.0, 0.0), [("parabolic", lambda t: 4 * Q * t * (1 - t), None)],
     lambda s: 4 * Q * L**2 * (s / 6 - s**3 / 6 + s**4 / 12) / EA),
    ("concentrated", (1.0, 0.0, 0.0), [("point", 0.5, P)], lambda s: P * L * min(s, 0.5) / EA),
    ("self weight of a vertical column", (0.0, 0.0, 1.0), [("self_weight", None, None)],
     lambda s: -RHO * A * 9.81 * L**2 * (s - s * s / 2) / EA),
    ("global load on an inclined bar", INCLINED, [("uniform", None, dict(wz=-Q))],
     lambda s: -Q * INCLINED[2] * L**2 * (s - s * s / 2) / EA),
]


@pytest.mark.parametrize("name,direction,loads,closed", AXIAL_CASES, ids=[c[0] for c in AXIAL_CASES])
def test_in_span_axial_displacement_follows_the_loads_along_the_bar(name, direction, loads, closed):
    one = axial_member(1, direction, loads)
    scale = max(abs(closed(s)) for s in STATIONS)
    for s in STATIONS:
        assert value(one, 1, s, "dx") == pytest.approx(closed(s), rel=0, abs=1e-10 * scale), s
    for n in (2, 4):
        cut = axial_member(n, direction, loads)
        for s in STATIONS:
            assert value(one, 1, s, "dx") == pytest.approx(value(cut, n, s, "dx"), rel=0, abs=1e-10 * scale), (n, s)


def test_loads_across_the_bar_leave_the_axial_displacement_linear():
    # A transverse load has no axial part: u stays the interpolation of the end values.
    r = axial_member(1, (1.0, 0.0, 0.0), [("uniform", None, dict(wz=-Q)), ("point", 0.3, 0.0)])
    u1 = r.node_disp(2, "dx")
    for s in STATIONS:
        assert r.bar_disp_at(1, "dx", s) == s * u1
