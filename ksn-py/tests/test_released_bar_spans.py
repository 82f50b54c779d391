"""In-span displacements of bars with moment releases: the bar turns apart from its node at a
hinge, so its deflection interpolates its own end rotations. Closed forms of hinged and
propped spans, a hinged beam on a swaying column against a numpy frame, and the same span
cut into two bars."""

import numpy as np
import pytest

import kestrane
import numpy_frame

L, E, NU, A, I = 6.0, 2.1e11, 0.3, 0.01, 1e-4
EI = E * I
G = E / (2 * (1 + NU))
Q, P, ALPHA = 10e3, 20e3, 1.2e-5
ROTATIONS_HELD = "dx dy dz rx ry rz"


def span(releases, supports, loads, n=1):
    """A span along X cut into n bars; `releases` are add_bar flags of the first (origin) and
    last (extremity) bar; loads (kind, where, values) on the whole span."""
    m = kestrane.Model("spatiale")
    for i in range(n + 1):
        m.add_node(L * i / n, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E, nu=NU, alpha_temp=ALPHA)
    for i in range(n):
        flags = {k: True for k in releases if (k.endswith("_or") and i == 0) or (k.endswith("_ex") and i == n - 1)}
        m.add_bar(i + 1, i + 2, 1, 1, **flags)
    m.support(1, supports[0])
    m.support(n + 1, supports[1])
    case = m.load_case()
    for kind, where, values in loads:
        if kind == "point":
            bar, at = min(int(where * n), n - 1) + 1, where * n - min(int(where * n), n - 1)
            case.bar_concentrated(bar, at, **values)
        else:
            for i in range(n):
                getattr(case, kind)(i + 1, **values)
    return m.solve()


def at(r, n, s, dof):
    bar = min(int(s * n), n - 1)
    return r.bar_disp_at(bar + 1, dof, s * n - bar)


def simply_supported_uniform(x, ei, q):
    return -q * x * (L**3 - 2 * L * x * x + x**3) / (24 * ei)


# name, releases, supports, loads, closed form of w(s) (or v(s) for "dy"), component
CASES = [
    ("hinged both ends, uniform load", ("ry_or", "ry_ex"), (ROTATIONS_HELD, "dy dz rx ry rz"),
     [("bar_uniform", None, dict(wz=-Q))], lambda s: simply_supported_uniform(s * L, EI, Q), "dz"),
    ("hinged both ends about z, uniform load", ("rz_or", "rz_ex"), (ROTATIONS_HELD, "dy dz rx ry rz"),
     [("bar_uniform", None, dict(wy=-Q))], lambda s: simply_supported_uniform(s * L, EI, Q), "dy"),
    ("hinged both ends, point load at 0.3 L", ("ry_or", "ry_ex"), (ROTATIONS_HELD, "dy dz rx ry rz"),
     [("point", 0.3, dict(fz=-P))],
     lambda s: -P * (0.7 * L) * s * L * (L * L - (0.7 * L) ** 2 - (s * L) ** 2) / (6 * EI * L) if s <= 0.3
     else -P * (0.3 * L) * (L - s * L) * (L * L - (0.3 * L) ** 2 - (L - s * L) ** 2) / (6 * EI * L), "dz"),
    ("propped: clamped origin, hinged extremity", ("ry_ex",), (ROTATIONS_HELD, "dy dz rx ry rz"),
     [("bar_uniform", None, dict(wz=-Q))],
     lambda s: -Q * (s * L) ** 2 * (3 * L * L - 5 * L * s * L + 2 * (s * L) ** 2) / (48 * EI), "dz"),
    ("hinged both ends, thermal gradient", ("ry_or", "ry_ex"), (ROTATIONS_HELD, "dy dz rx ry rz"),
     [("thermal", None, dict(gz=20.0))], lambda s: ALPHA * 20.0 * (s * L) * (L - s * L) / 2, "dz"),
]
STATIONS = [0.0, 0.1, 0.25, 0.3, 0.5, 0.65, 0.8, 1.0]


@pytest.mark.parametrize("name,releases,supports,loads,closed,dof", CASES, ids=[c[0] for c in CASES])
def test_released_span_deflects_as_its_closed_form(name, releases, supports, loads, closed, dof):
    one = span(releases, supports, loads)
    scale = max(abs(closed(s)) for s in STATIONS)
    for s in STATIONS:
        assert at(one, 1, s, dof) == pytest.approx(closed(s), abs=1e-9 * scale), s
    # The span cut into two bars reads the same at every station: its middle node carries the
    # deflection, and only the end bars hold the hinges.
    cut = span(releases, supports, loads, n=2)
    for s in STATIONS:
        assert at(one, 1, s, dof) == pytest.approx(at(cut, 2, s, dof), abs=1e-9 * scale), s
    # The end rotation at a hinge is the bar's own: the slope of the closed form.
    rot = "ry" if dof == "dz" else "rz"
    sign = -1.0 if dof == "dz" else 1.0
    h = 1e-6  # the closed forms are polynomials: central differences across the ends
    for s, flag in ((0.0, "_or"), (1.0, "_ex")):
        if any(k.endswith(flag) for k in releases):
            slope = (closed(s + h) - closed(s - h)) / (2 * h * L)
            assert at(one, 1, s, rot) == pytest.approx(sign * slope, rel=1e-7), s


def test_the_issue_figure_of_the_hinged_span():
    # 6 m hinged about y at both ends, 10 kN/m: 5qL⁴/384EI at mid-span, not the 0.2 of it that
    # the node rotations gave.
    r = span(("ry_or", "ry_ex"), (ROTATIONS_HELD, "dy dz rx ry rz"), [("bar_uniform", None, dict(wz=-Q))])
    assert r.bar_disp_at(1, "dz", 0.5) == pytest.approx(-5 * Q * L**4 / (384 * EI), rel=1e-12)
    assert r.bar_force_at(1, "My", 0.5) == pytest.approx(-Q * L * L / 8, rel=1e-12)


def test_hinged_beam_on_a_swaying_column_against_a_numpy_frame():
    # A column 1-2 (fixed base) carries a beam 2-3 hinged about its local y at the column top;
    # node 3 is on rollers. The column top turns under the sway, the beam end does not follow.
    H, B, F = 4.0, 6.0, 30e3
    sec = dict(A=A, J=2 * I, Iy=I, Iz=2 * I)
    m = kestrane.Model("spatiale")
    for p in [(0, 0, 0), (0, 0, H), (B, 0, H)]:
        m.add_node(*p)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=2 * I)
    m.add_material(E, nu=NU)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1, ry_or=True)
    m.support(1, ROTATIONS_HELD)
    m.support(3, "dy dz rx")
    case = m.load_case()
    case.nodal_force(2, fx=F)
    case.bar_uniform(2, wz=-Q)
    r = m.solve()

    # The reference cuts the beam into four bars, the hinge on the first: its nodes are exact
    # under the uniform load, so they give the deflection at the quarter points.
    ref = numpy_frame.Frame(E, NU)
    column = [ref.node(0, 0, 0), ref.node(0, 0, H)]
    beam = [column[1]] + [ref.node(B * k / 4, 0, H) for k in range(1, 5)]
    ref.bar(column[0], column[1], sec)
    for k in range(4):
        ref.bar(beam[k], beam[k + 1], sec, released=[4] if k == 0 else [], q=(0, 0, -Q))
    ref.support(column[0], range(6))
    ref.support(beam[4], (1, 2, 3))
    u = ref.solve({column[1]: [F, 0, 0, 0, 0, 0]})
    assert r.node_disp(2, "ry") == pytest.approx(u[6 * column[1] + 4], rel=1e-9)
    scale = abs(u[6 * beam[2] + 2])
    for k in (1, 2, 3):
        assert r.bar_disp_at(2, "dz", k / 4) == pytest.approx(u[6 * beam[k] + 2], abs=1e-9 * scale), k
    # At the hinge the beam turns on its own, not with the column top.
    own = ref.end_displacements(1, u)[4]
    assert r.bar_disp_at(2, "ry", 0.0) == pytest.approx(own, rel=1e-9)
    assert abs(own - u[6 * column[1] + 4]) > 0.5 * abs(own)
