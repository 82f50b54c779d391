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
