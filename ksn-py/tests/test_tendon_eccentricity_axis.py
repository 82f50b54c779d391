"""A tendon's eccentricities lie along its host bar's local y axis, which the bar's roll sets: a
bar along global X of a space model has local y horizontal (+Y) until rolled a quarter turn,
when it points up (+Z); in a plane model it is +Y, in the plane. A draped tendon's balancing
load −8·P·sag/L² acts along that axis, and a simply supported span deflects 5wL⁴/(384EI) along it."""

import math

import pytest

import kestrane

SPAN, EI, P = 10.0, 3e10 * 0.01, 1e6


def span(kind, beta):
    """Two bars along X, each with half of a parabolic drape of sag 0.2 m below the chord."""
    m = kestrane.Model(kind)
    for i in range(3):
        m.add_node(SPAN / 2 * i, 0.0, 0.0)
    if kind == "plane":
        m.add_section(sx=0.5, iz=0.01)
        fixed, roller = "dx dy", "dy"
    else:
        # Bending along local y is about local z: iz carries it, iy is four times stiffer.
        m.add_section(sx=0.5, ix=0.02, iy=0.04, iz=0.01)
        fixed, roller = "dx dy dz rx", "dy dz"
    m.add_material(3e10)
    m.add_bar(1, 2, 1, 1, beta=beta)
    m.add_bar(2, 3, 1, 1, beta=beta)
    m.support(1, fixed)
    m.support(3, roller)
    case = m.load_case("prestress")
    case.add_tendon_loads(kestrane.Tendon(1, 0.0, -0.15, -0.2, P), SPAN / 2)
    case.add_tendon_loads(kestrane.Tendon(2, -0.2, -0.15, 0.0, P), SPAN / 2)
    return m.solve()


# Each half has sag -0.05 m over 5 m: w = 8·P·0.05/25 = 16 kN/m, upward along local y.
W = 8.0 * P * 0.05 / (SPAN / 2) ** 2
MIDSPAN = 5.0 * W * SPAN**4 / (384.0 * EI)


@pytest.mark.parametrize("kind, beta, along", [
    ("spatiale", 0.0, "dy"),
    ("spatiale", math.pi / 2, "dz"),
    ("plane", 0.0, "dy"),
])
def test_the_eccentricity_is_along_the_bars_local_y(kind, beta, along):
    r = span(kind, beta)
    assert r.node_disp(2, along, 0) == pytest.approx(MIDSPAN, rel=1e-12)
    others = ("dx", "dy", "dz") if kind == "spatiale" else ("dx", "dy")
    for comp in others:
        if comp != along:
            assert abs(r.node_disp(2, comp, 0)) < 1e-12 * MIDSPAN
