"""UELM form finding from Python: stage 1 against the funicular closed forms, the span and
layout refusals behind their prefixes, and what the two-stage driver refuses on a model."""

import math

import numpy as np
import pytest

import kestrane

L, S, P, EA = 100.0, 10.0, 1e5, 2e9


def stage1(**over):
    args = dict(x_left=0.0, z_left=0.0, x_right=L, z_right=0.0, hanger_x=[L / 2], hanger_load=[P],
                sag_node=0, sag=S, ea=EA, w=0.0)
    args.update(over)
    return kestrane.uelm_stage1(**args)


def test_one_weightless_hanger_is_the_triangle_funicular():
    h, node_z, segment_l0 = stage1()
    assert h == pytest.approx(P * L / (4 * S), rel=1e-14)
    assert node_z == pytest.approx([-S], rel=1e-14)
    chord = math.hypot(L / 2, S)
    tension = h * chord / (L / 2)
    assert len(segment_l0) == 2
    assert segment_l0 == pytest.approx([chord * EA / (EA + tension)] * 2, rel=1e-12)


def simple_beam_moment(a, span, w, xs, loads):
    r = w * span / 2 + sum(p * (span - x) for x, p in zip(xs, loads)) / span
    return r * a - w * a * a / 2 - sum(p * (a - x) for x, p in zip(xs, loads) if x < a)


def test_weight_and_two_hangers_follow_the_simple_beam_moment():
    xs, loads, w = [30.0, 70.0], [8e4, 5e4], 400.0
    z_left, z_right = 2.0, -3.0
    h, node_z, segment_l0 = stage1(hanger_x=xs, hanger_load=loads, sag_node=1, w=w, z_left=z_left, z_right=z_right)
    expected_h = simple_beam_moment(xs[1], L, w, xs, loads) / S
    assert h == pytest.approx(expected_h, rel=1e-12)
    chord = [z_left + (z_right - z_left) * x / L for x in xs]
    expected_z = [c - simple_beam_moment(x, L, w, xs, loads) / expected_h for c, x in zip(chord, xs)]
    assert node_z == pytest.approx(expected_z, rel=1e-12)
    assert node_z[1] == pytest.approx(chord[1] - S, rel=1e-12)
    assert len(segment_l0) == 3


@pytest.mark.parametrize(
    "over, rule",
    [
        (dict(w=-1.0), "w must be finite and >= 0"),
        (dict(w=math.nan), "w must be finite and >= 0"),
        (dict(sag_node=1), "sag_node out of range"),
        (dict(hanger_x=[1.0, 1.0], hanger_load=[P, P]), "hanger abscissae must be strictly increasing"),
        (dict(x_right=0.0), "x_right must exceed x_left"),
        (dict(hanger_x=[], hanger_load=[]), "no hanger points"),
    ],
)
def test_stage1_refusals_are_nested_behind_both_prefixes(over, rule):
    with pytest.raises(ValueError) as e:
        stage1(**over)
    assert str(e.value) == "UELM stage 1 failed: bad UELM layout: " + rule


@pytest.mark.parametrize(
    "over, error, name",
    [
        (dict(sag_node=-1), OverflowError, "sag_node"),
        (dict(hanger_x="0.5"), TypeError, "hanger_x"),
        (dict(sag=None), TypeError, "sag"),
    ],
)
def test_stage1_conversion_failures_name_the_parameter(over, error, name):
    with pytest.raises(error) as e:
        stage1(**over)
    assert e.value.__notes__ == [f"while processing '{name}'"]


def span_model():
    m = kestrane.Model()
    for x in (0.0, L / 2, L):
        m.add_node(x, 0.0, 0.0)
    return m


def solve_uelm(m, **over):
    args = dict(x_left=0.0, z_left=0.0, x_right=L, z_right=0.0, hanger_x=[L / 2], hanger_load=[P], sag_node=0,
                sag=S, ea=EA, w=0.0, segment_cables=[1, 2], cable_nodes=[2])
    args.update(over)
    return m.solve_uelm(**args)


@pytest.mark.parametrize(
    "over, text",
    [
        (dict(segment_cables=[1]), "bad UELM layout: segment_cables must have hanger_x.len() + 1 entries"),
        (dict(cable_nodes=[]), "bad UELM layout: cable_nodes must have hanger_x.len() entries"),
        (dict(max_passes=0), "bad form-finding options: max_iterations must be >= 1"),
        (dict(tol_dev_rel=0.0), "bad form-finding options: tol_dev_rel must be finite and > 0"),
        (dict(segment_cables=[7, 8]), "unknown references missing cable element 7"),
    ],
)
def test_solve_uelm_refusals(over, text):
    with pytest.raises(ValueError) as e:
        solve_uelm(span_model(), **over)
    assert str(e.value) == "UELM form finding failed: " + text


def test_solve_uelm_conversions_name_the_parameter():
    for over, error, name in [
        (dict(max_passes=-1), OverflowError, "max_passes"),
        (dict(segment_cables="12"), TypeError, "segment_cables"),
        (dict(cable_nodes=[2.5]), TypeError, "cable_nodes"),
    ]:
        with pytest.raises(error) as e:
            solve_uelm(span_model(), **over)
        assert e.value.__notes__ == [f"while processing '{name}'"]


def cable_span(y=0.0):
    """The one-hanger span as two weightless cable elements, the hanger node already on the
    funicular profile, held against rotation and out-of-plane motion, carrying P."""
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(L / 2, y, -S)
    m.add_node(L, 0.0, 0.0)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    m.support(2, "dy rx ry rz")
    chord = math.hypot(L / 2, S)
    m.add_cable_element(1, 2, 0.999 * chord, EA)
    m.add_cable_element(2, 3, 0.999 * chord, EA)
    m.load_case("hanger").nodal_force(2, fz=-P)
    return m


def test_solve_uelm_on_the_funicular_span_needs_no_correction():
    m = cable_span()
    before = m.model_fingerprint()
    out = solve_uelm(m)
    h, node_z, segment_l0 = stage1()
    assert out.passes == 0
    assert len(out.deviation_trace) == 1
    assert len(out.deviations) == 2
    assert out.max_deviation == max(abs(d) for d in out.deviations)
    assert out.max_deviation <= 1e-9 * out.span_scale
    assert out.span_scale == pytest.approx(math.hypot(L, S), rel=1e-14)
    assert out.h == pytest.approx(h, rel=1e-12)
    assert out.target_z == pytest.approx(node_z, rel=1e-12)
    assert out.segment_l0 == pytest.approx(segment_l0, rel=1e-12)
    assert m.model_fingerprint() == before
    # The hanger node's z deviation is its vertical displacement in the handed-out equilibrium.
    state = out.state()
    assert isinstance(state, kestrane.CableStaticResults) and state is not out.state()
    assert state.u_full()[8] == pytest.approx(out.deviations[0], abs=1e-12)


def test_solve_uelm_refuses_a_cable_node_off_the_plane():
    with pytest.raises(ValueError) as e:
        solve_uelm(cable_span(y=0.5))
    assert str(e.value) == (
        "UELM form finding failed: bad UELM layout: UELM span must lie in the global X-Z plane (y = 0); "
        "use solve_initial_state for spatial problems")


def exact_chain(start, end, loads, ea, w, target_z, sag_node, target_x, guess_l0, guess_h):
    """The chain of weighted elastic catenaries through the target elevations with the sag node
    at its abscissa: Newton with a central-difference Jacobian on (H, V at the start, every
    segment's unstrained length)."""
    from elastic_catenary import chain_points

    def residual(x):
        points = chain_points(start, list(x[2:]), loads, ea, w, x[0], x[1])
        r = [points[-1][0] - end[0], points[-1][1] - end[1]]
        r += [p[1] - z for p, z in zip(points[1:-1], target_z)]
        r.append(points[sag_node + 1][0] - target_x)
        return np.array(r)

    x = np.array([guess_h, -(sum(loads) + w * sum(guess_l0)) / 2] + list(guess_l0))
    for _ in range(30):
        r = residual(x)
        if np.max(np.abs(r)) <= 1e-11 * (end[0] - start[0]):
            return x[0], list(x[2:])
        jac = np.zeros((len(x), len(x)))
        for k in range(len(x)):
            step = np.zeros(len(x))
            step[k] = 1e-7 * abs(x[k])
            jac[:, k] = (residual(x + step) - residual(x - step)) / (2 * step[k])
        x = x - np.linalg.solve(jac, r)
    raise RuntimeError("the independent chain solve did not converge")


WEIGHTED_SPANS = {
    # The five-hanger span of an earlier repair, and a 300 m main cable at f/L = 1/10.
    "five hangers": dict(span=100.0, z_right=-4.0, xs=[20.0, 35.0, 50.0, 65.0, 80.0],
                         loads=[8e4, 1e5, 1.2e5, 1e5, 9e4], sag_node=2, sag=10.0, ea=2e9, w=400.0),
    "300 m main cable": dict(span=300.0, z_right=0.0, xs=[300.0 * i / 16 for i in range(1, 16)],
                             loads=[1.875e6] * 15, sag_node=7, sag=30.0, ea=4e10, w=8.6e3),
}


@pytest.mark.parametrize("name", list(WEIGHTED_SPANS))
def test_weighted_span_converges_with_the_defaults_onto_the_exact_chain(name):
    c = WEIGHTED_SPANS[name]
    span, xs, loads, w, ea = c["span"], c["xs"], c["loads"], c["w"], c["ea"]
    # The stage-1 profile, from the simple-beam moment with the weight per horizontal length.
    chord = [c["z_right"] * x / span for x in xs]
    h1 = simple_beam_moment(xs[c["sag_node"]], span, w, xs, loads) / c["sag"]
    target_z = [z - simple_beam_moment(x, span, w, xs, loads) / h1 for z, x in zip(chord, xs)]
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    for x, z in zip(xs, target_z):
        m.add_node(x, 0.0, z)
    right = m.add_node(span, 0.0, c["z_right"])
    m.support(1, "dx dy dz rx ry rz")
    m.support(right, "dx dy dz rx ry rz")
    hangers = list(range(2, right))
    for node in hangers:
        m.support(node, "dy rx ry rz")
    points = [(0.0, 0.0)] + list(zip(xs, target_z)) + [(span, c["z_right"])]
    cables = [m.add_cable_element(k + 1, k + 2, math.dist(points[k], points[k + 1]), ea, w)
              for k in range(len(points) - 1)]
    case = m.load_case("hangers")
    for node, p in zip(hangers, loads):
        case.nodal_force(node, fz=-p)
    out = m.solve_uelm(x_left=0.0, z_left=0.0, x_right=span, z_right=c["z_right"], hanger_x=xs,
                       hanger_load=loads, sag_node=c["sag_node"], sag=c["sag"], ea=ea, w=w,
                       segment_cables=cables, cable_nodes=hangers)
    assert out.max_deviation <= 1e-9 * out.span_scale
    assert 0 < out.passes <= 5 and len(out.deviation_trace) == out.passes + 1
    assert out.target_z == pytest.approx(target_z, rel=1e-12)
    _, _, stage1_l0 = stage1(x_right=span, z_right=c["z_right"], hanger_x=xs, hanger_load=loads,
                             sag_node=c["sag_node"], sag=c["sag"], ea=ea, w=w)
    h, l0 = exact_chain((0.0, 0.0), (span, c["z_right"]), loads, ea, w, target_z, c["sag_node"],
                        xs[c["sag_node"]], stage1_l0, h1)
    assert out.h == pytest.approx(h, rel=1e-9)
    assert out.segment_l0 == pytest.approx(l0, rel=1e-9)
