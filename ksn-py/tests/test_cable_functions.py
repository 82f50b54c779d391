"""Single-cable functions from Python: the solved catenary's end forces, flexibility, stiffness
and positions, tension control, the Ernst stiffness, the hanger length (checked by substitution)
and the cable element in space, with the kernel's refusals verbatim."""

import math

import numpy as np
import pytest

import kestrane

DX, DZ, L0, EA, W = 100.0, 10.0, 101.0, 1e8, 100.0


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(len(b))) for j in range(len(b[0]))] for i in range(len(a))]


def test_catenary_end_forces_flexibility_and_positions():
    c = kestrane.cable_catenary(DX, DZ, L0, EA, W)
    assert c.regime == "exact" and isinstance(c.taut_series, bool) and c.iters >= 1
    assert c.v2 == c.v1 + W * L0 and c.t1 == math.hypot(c.h, c.v1) and c.t2 == math.hypot(c.h, c.v2)
    (h1, v1), (h2, v2) = c.force_end1(), c.force_end2()
    assert h1 + h2 == 0.0 and v1 + v2 == pytest.approx(-W * L0, rel=1e-15)
    f = c.flexibility()
    assert f[0][1] == f[1][0]
    ident = matmul(c.stiffness(), f)
    for i in range(2):
        for j in range(2):
            assert ident[i][j] == pytest.approx(float(i == j), abs=1e-12)
    assert c.position_at(0.0) == (0.0, 0.0)
    x, z = c.position_at(L0)
    assert x == pytest.approx(DX, abs=1e-9) and z == pytest.approx(DZ, abs=1e-9)
    assert c.stretched_length() > L0
    # Lengthening the cable with its ends held lowers its tension.
    assert c.d_dl0()[0] < 0.0


def test_taut_weightless_cable_has_equal_end_shears():
    c = kestrane.cable_catenary(100.0, 0.0, 99.9, EA, 0.0)
    assert c.v1 == c.v2
    assert c.h == pytest.approx(EA * 0.1 / 99.9, rel=1e-9)


def test_tension_control_hits_its_one_target():
    l0, c = kestrane.cable_tension_control(DX, DZ, EA, W, h=None, t2=2e5)
    assert c.t2 == pytest.approx(2e5, rel=1e-9) and c.l0 == l0
    for kwargs in ({}, {"t1": 1e5, "t2": 1e5}, {"h": 1e5, "t1": 1e5, "t2": 1e5}):
        with pytest.raises(ValueError) as e:
            kestrane.cable_tension_control(DX, DZ, -1.0, W, **kwargs)
        assert str(e.value) == "give exactly one tension target: h=, t1= or t2="


def test_ernst_stiffness_and_its_sag_note():
    assert kestrane.cable_k_comb(2e9, 100.0, 0.0, 1e6) == (2e9 / 100.0, 0.0, None)
    k, sag, note = kestrane.cable_k_comb(2e9, 100.0, 2000.0, 1e6)
    assert sag == pytest.approx(0.2)
    assert note.startswith("NOTE: cable sag parameter w*Lc/H = 0.2")
    assert 0.0 < k < 2e9 / 100.0


def exact_chord_stiffness(lc, alpha, ea, w, h):
    """The stiffness along the chord of the exact elastic catenary through (lc cos a, lc sin a)
    at horizontal tension h: the inverse of the central-difference flexibility of the closed
    form, with the ends moved along the chord."""
    from elastic_catenary import segment_chord, segment_for_chord
    lh, dz = lc * math.cos(alpha), lc * math.sin(alpha)
    v, l0 = segment_for_chord(lh, dz, h, ea, w, (h * dz / lh - w * lc / 2, lc))
    p = np.array([h, v])
    flex = np.zeros((2, 2))
    for k in range(2):
        step = np.zeros(2)
        step[k] = 1e-6 * h
        up, down = segment_chord(*(p + step), l0, ea, w), segment_chord(*(p - step), l0, ea, w)
        flex[:, k] = [(up[i] - down[i]) / (2 * step[k]) for i in range(2)]
    e = np.array([math.cos(alpha), math.sin(alpha)])
    return e @ np.linalg.inv(flex) @ e


ERNST_LC, ERNST_EA, ERNST_W = 200.0, 1.56e9, 690.0


@pytest.mark.parametrize("degrees", [0.0, 25.0, 45.0, 60.0])
@pytest.mark.parametrize("h", [7.071e5, 1e6, 2e6])
def test_ernst_stiffness_of_an_inclined_chord(degrees, h):
    # Ernst's closed form on the chord tension T = h / cos(a) and the horizontal projection Lh.
    alpha = math.radians(degrees)
    dz = ERNST_LC * math.sin(alpha)
    lh = math.sqrt(ERNST_LC**2 - dz**2)
    t = h * ERNST_LC / lh
    ernst = 1.0 / (ERNST_LC / ERNST_EA + ERNST_W**2 * lh**2 * ERNST_LC / (12.0 * t**3))
    k, sag, _ = kestrane.cable_k_comb(ERNST_EA, ERNST_LC, ERNST_W, h, dz=dz)
    assert k == pytest.approx(ernst, rel=1e-12, abs=0.0)
    assert sag == ERNST_W * ERNST_LC / h
    # The table stays below the sag parameter 0.2, where the docstring promises half a percent.
    assert sag < 0.2
    exact = exact_chord_stiffness(ERNST_LC, alpha, ERNST_EA, ERNST_W, h)
    assert abs(k - exact) <= 5e-3 * exact


def test_ernst_stiffness_without_a_rise_is_the_level_chord():
    level = kestrane.cable_k_comb(ERNST_EA, ERNST_LC, ERNST_W, 7.071e5)
    assert kestrane.cable_k_comb(ERNST_EA, ERNST_LC, ERNST_W, 7.071e5, dz=0.0) == level
    assert kestrane.cable_k_comb(ERNST_EA, ERNST_LC, ERNST_W, 7.071e5, dz=-120.0) == \
        kestrane.cable_k_comb(ERNST_EA, ERNST_LC, ERNST_W, 7.071e5, dz=120.0)
    # The 45-degree stay the surrogate used to miss by 72 %: Ernst's 3.4854e6 N/m.
    k, _, _ = kestrane.cable_k_comb(ERNST_EA, ERNST_LC, ERNST_W, 7.071e5, dz=ERNST_LC / math.sqrt(2.0))
    assert k == pytest.approx(3.4854e6, rel=1e-4)


def residual(lg, t_bot, w, ea, l0):
    return l0 + (t_bot * l0 + w * l0 * l0 / 2) / ea - lg


@pytest.mark.parametrize("lg, t_bot, w, ea", [
    (10.0, 5e5, 100.0, 2e9),
    (10.0, 5e5, 1e-3, 2e9),
    (10.0, 5e5, 1e-12, 2e9),
    (35.0, -2e4, 1500.0, 3e8),
])
def test_hanger_length_solves_its_equation(lg, t_bot, w, ea):
    l0 = kestrane.hanger_l0(lg, t_bot, w, ea)
    assert abs(residual(lg, t_bot, w, ea, l0)) <= 1e-15 * lg * 4
    # The weightless limit is approached, never lost.
    limit = kestrane.hanger_l0(lg, t_bot, 0.0, ea)
    assert l0 <= limit and (limit - l0) / limit <= w * lg / (2 * ea) * 1.01 + 1e-16


def test_hanger_length_limits_and_refusals():
    assert kestrane.hanger_l0(12.5, 0.0, 0.0, 1e9) == 12.5
    assert kestrane.hanger_l0(12.5, 0.0, -0.0, 1e9) == 12.5
    # In the order of the checks; the tension and the weight share one text, so each refusal ends
    # with the argument it names.
    for args, text in [
        ((0.0, 0.0, 0.0, 1e9), "hanger geometric length must be finite and > 0 (lg = 0)"),
        ((math.nan, math.nan, -1.0, 0.0), "hanger geometric length must be finite and > 0 (lg = NaN)"),
        ((1.0, math.inf, -1.0, 0.0), "hanger EA must be > 0 (ea = 0)"),
        ((1.0, math.inf, 0.0, 1e9), "hanger tension/weight out of range (t_bot = inf)"),
        ((1.0, math.nan, -1.0, 1e9), "hanger tension/weight out of range (t_bot = NaN)"),
        ((1.0, 0.0, -1.0, 1e9), "hanger tension/weight out of range (w = -1)"),
        ((1.0, -1e9, 0.0, 1e9), "hanger tension/weight out of range (t_bot = -1000000000)"),
    ]:
        with pytest.raises(ValueError) as e:
            kestrane.hanger_l0(*args)
        assert str(e.value) == "bad UELM layout: " + text


def test_cable_element_in_space():
    p1, p2 = (0.0, 0.0, 0.0), (60.0, 80.0, -5.0)
    e = kestrane.solve_cable_element(p1, p2, 100.5, EA, W)
    h, v1, v2, t1, t2 = e.plane()
    assert e.dxh == pytest.approx(100.0, rel=1e-15)
    assert e.f1 == pytest.approx((h * 0.6, h * 0.8, v1), rel=1e-15)
    assert e.f2 == pytest.approx((-h * 0.6, -h * 0.8, -v2), rel=1e-15)
    k, kp = e.k_node(), e.k_pair()
    assert len(k) == 3 and len(kp) == 6
    for i in range(3):
        assert k[i][i] > 0.0
        for j in range(3):
            assert k[i][j] == k[j][i]
            assert kp[i][j] == kp[i + 3][j + 3] == k[i][j]
            assert kp[i][j + 3] == kp[i + 3][j] == -k[i][j]
    with pytest.raises(TypeError):
        kestrane.solve_cable_element([0.0, 0.0, 0.0], p2, 100.5, EA, W)


@pytest.mark.parametrize("call, text", [
    (lambda: kestrane.cable_catenary(math.nan, DZ, L0, EA, W), "non-finite cable input: dx"),
    (lambda: kestrane.cable_catenary(DX, DZ, L0, EA, math.inf), "non-finite cable input: w"),
    (lambda: kestrane.solve_cable_element((0.0, 0.0, 0.0), (1.0, math.nan, math.nan), 2.0, EA, W),
     "non-finite cable input: p.y"),
    (lambda: kestrane.cable_tension_control(DX, DZ, EA, W, t1=math.nan), "non-finite cable input: target tension"),
    (lambda: kestrane.cable_k_comb(EA, 0.0, W, 1e5), "cable L0 must be > 0 (got 0)"),
    (lambda: kestrane.cable_k_comb(EA, 10.0, W, 0.0), "tension-control target must be > 0 (got 0)"),
    (lambda: kestrane.cable_k_comb(EA, 10.0, W, 1e5, dz=math.nan), "non-finite cable input: dz"),
    (lambda: kestrane.cable_k_comb(EA, 10.0, W, 1e5, dz=-10.0),
     "vertical cable chord (horizontal projection 0 vs scale 10): the (H,V) catenary parameterization "
     "degenerates; vertical hangers are not supported by this kernel"),
    (lambda: kestrane.cable_catenary(DX, DZ, L0, 0.0, W), "cable EA must be > 0 (got 0)"),
    (lambda: kestrane.cable_catenary(DX, DZ, L0, EA, -1.5), "cable weight per length must be >= 0 (got -1.5)"),
    (lambda: kestrane.cable_catenary(100.0, 0.0, 100.0, EA, 0.0),
     "weightless cable with chord 100 <= L0 100: zero tension, indeterminate geometry"),
])
def test_catenary_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_vertical_and_overstretched_chords():
    with pytest.raises(ValueError) as e:
        kestrane.cable_catenary(0.0, 10.0, 11.0, EA, W)
    assert str(e.value).startswith("vertical cable chord (horizontal projection 0 vs scale 11)")
    with pytest.raises(ValueError) as e:
        kestrane.cable_catenary(120.0, 0.0, 100.0, EA, W)
    assert str(e.value).startswith("chord length 120 exceeds the stretched cable length admissible")
