"""Cable statics, saved tangents, operations about a cable state and deck camber from Python:
a taut tie on a cantilever tip against its closed form, the force rows against the single
catenary, the warm start, reciprocity and the linearised increment about the cable state, the
camber of a simply supported beam (5qL^4/384EI), and the refusals behind their prefixes."""

import math

import pytest

import kestrane

EB, AB, IB = 210e9, 1e-2, 1e-4
LB = 4.0
EA_C, LC0, L0 = 1e8, 10.0, 9.99
BASE = {3: -1e3}
LIVE = {2: -1e4}


def tied_cantilever(w=0.0, anchor_z=0.0, cases=(BASE,)):
    """A two-bar cantilever along x clamped at node 1, its tip (node 3) tied by a cable to the
    fixed anchor node 4 beyond it (raised by `anchor_z`); one load case of vertical nodal forces
    per dict {node: fz} of `cases`."""
    m = kestrane.Model()
    for x in (0.0, LB / 2, LB):
        m.add_node(x, 0.0, 0.0)
    m.add_node(LB + LC0, 0.0, anchor_z)
    m.add_section(sx=AB, ix=2 * IB, iy=IB, iz=IB)
    m.add_material(EB)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(4, "dx dy dz rx ry rz")
    m.add_cable_element(3, 4, L0, EA_C, w)
    for loads in cases:
        case = m.load_case()
        for node, fz in loads.items():
            case.nodal_force(node, fz=fz)
    return m


def frame_only():
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(LB, 0.0, 0.0)
    m.add_section(sx=AB, ix=2 * IB, iy=IB, iz=IB)
    m.add_material(EB)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(2, fz=-1e3)
    return m


def test_cable_ids_count_from_one():
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    assert [m.add_cable_element(1, 2, 1.0, 1.0) for _ in range(3)] == [1, 2, 3]


def test_a_weightless_tie_meets_its_closed_form():
    r = tied_cantilever(cases=({},)).solve_cable_static()
    # T = EA_c (Lc0 - u - L0) / L0 with the tip pulled out by u = T Lb / (Eb Ab).
    t = EA_C * (LC0 - L0) / L0 / (1 + EA_C * LB / (L0 * EB * AB))
    [(cid, f1, f2, h, t1, t2, regime, series)] = r.cable_forces()
    assert cid == 1 and regime == "exact" and isinstance(series, bool)
    assert t1 == pytest.approx(t, rel=1e-9) and t2 == pytest.approx(t, rel=1e-9)
    assert f1 == pytest.approx((t, 0.0, 0.0), rel=1e-9, abs=1e-9 * t)
    assert f2 == pytest.approx((-t, 0.0, 0.0), rel=1e-9, abs=1e-9 * t)
    u = r.u_full()
    assert len(u) == 24 and u[12] == pytest.approx(t * LB / (EB * AB), rel=1e-9)
    res = r.results()
    assert res.node_disp(3, "dx", 0) == u[12] and r.results() is not res
    with pytest.raises(ValueError):
        res.combine([(0, 1.0)])


@pytest.mark.parametrize("w", [0.0, 50.0])
def test_force_rows_are_the_catenary_at_the_converged_anchors(w):
    m = tied_cantilever(w=w, anchor_z=1.0)
    r = m.solve_cable_static()
    u = r.u_full()
    p3 = (LB + u[12], u[13], u[14])
    dxh = math.hypot(LB + LC0 - p3[0], p3[1])
    c = kestrane.cable_catenary(dxh, 1.0 - p3[2], L0, EA_C, w)
    [(_, f1, f2, h, t1, t2, _, _)] = r.cable_forces()
    assert h == pytest.approx(c.h, rel=1e-9) and t1 == pytest.approx(c.t1, rel=1e-9)
    assert t2 == pytest.approx(c.t2, rel=1e-9)
    assert f1[2] == pytest.approx(c.v1, rel=1e-9, abs=1e-9 * c.h)
    assert f2[2] == pytest.approx(-c.v2, rel=1e-9, abs=1e-9 * c.h)
    warm = m.solve_cable_static_about(u)
    assert warm.iterations < r.iterations
    for a, b in zip(warm.u_full(), u):
        assert a == pytest.approx(b, rel=1e-8, abs=1e-14)


CS = "cable-static analysis failed: "
CSA = "cable-static (about state) failed: "


def test_cable_static_refusals_in_order():
    m = tied_cantilever(cases=(BASE, LIVE))
    for call, text in [
        (lambda: m.solve_cable_static(max_iterations=0, tol_rel=0.0),
         CS + "bad cable-static options: max_iterations must be >= 1"),
        (lambda: m.solve_cable_static(substeps=0), CS + "bad cable-static options: substeps must be >= 1"),
        (lambda: m.solve_cable_static(tol_rel=math.nan), CS + "bad cable-static options: tol_rel must be finite, > 0 and < 1"),
        (lambda: frame_only().solve_cable_static(),
         CS + "model has no cable elements: use solve_static (the linear path) — the geometric-NL driver is not a "
              "silent linear fallback"),
        (lambda: m.solve_cable_static(),
         CS + "cable statics is nonlinear: exactly one combined load case is required (got 2; no superposition)"),
    ]:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    one = tied_cantilever()
    with pytest.raises(ValueError) as e:
        one.solve_cable_static_about([0.0] * 23)
    assert str(e.value) == CSA + ("warm-start displacement vector has length 23 but the model has 24 full DOFs "
                                  "(6 per node) — the state does not belong to this model")
    with pytest.raises(ValueError) as e:
        one.solve_cable_static_about([math.nan] * 24)
    assert str(e.value) == CSA + "bad cable-static options: warm-start displacement vector must be finite"
    with pytest.raises(TypeError):
        one.solve_cable_static_about("0" * 24)
    with pytest.raises(OverflowError):
        one.solve_cable_static(max_iterations=-1)


def test_tangents_of_a_static_case_and_of_a_cable_state():
    f = frame_only()
    f.load_case().nodal_force(2, fy=1.0)
    t = f.tangent_of_case(f.solve(), 1)
    assert t.source == "static_case:2" and t.converged is True and t.regularized is False
    assert t.active_bars is None and t.active_supports is None and t.section_overrides == []
    assert t.n_free == 6
    with pytest.raises(ValueError) as e:
        f.tangent_of_case(f.solve(), 3)
    assert str(e.value) == ("tangent snapshot failed: assembly error: unsupported: tangent: case index 3 out of "
                            "range (2 cases)")
    m = tied_cantilever(w=10.0)
    r = m.solve_cable_static()
    c = m.tangent_of_cable_state(r)
    assert c.source == "cable_state:1" and c.n_free == 12 and c.active_bars is None
    with pytest.raises(ValueError) as e:
        f.tangent_of_cable_state(r)
    assert str(e.value).startswith("cable tangent failed: ")
    for call in (lambda: m.tangent_of_case(r, 0), lambda: m.tangent_of_cable_state(f.solve())):
        with pytest.raises(TypeError) as e:
            call()
        assert e.value.__notes__ == ["while processing 'results'"]


def test_influence_about_a_cable_state_is_reciprocal():
    m = tied_cantilever(w=50.0, anchor_z=1.0)
    t = m.tangent_of_cable_state(m.solve_cable_static())
    for (na, ca), (nb, cb) in [((2, 2), (3, 0)), ((3, 1), (2, 2)), ((3, 2), (2, 0))]:
        ab = m.cable_influence_about(t, na, ca, [nb], load_comp=cb).values
        ba = m.cable_influence_about(t, nb, cb, [na], load_comp=ca).values
        assert ab[0] == pytest.approx(ba[0], rel=1e-10)
    il = m.cable_influence_about(t, 3, 2, [2, 3, 3])
    # A unit upward force lifts the tip.
    assert il.x == [LB / 2, LB, LB] and il.values[1] == il.values[2] > 0.0
    # Listed back along the cantilever, the line runs the other way from the tip's X; load nodes
    # that fold back would give traffic extremes read out of order.
    assert m.cable_influence_about(t, 3, 2, [3, 2]).x == [LB, LB + LB / 2]
    with pytest.raises(ValueError) as e:
        m.cable_influence_about(t, 3, 2, [2, 3, 2])
    assert str(e.value) == ("cable influence failed: tangent consumer failed: influence line load nodes fold back in "
                            "plan: node 2 lies behind the step from node 2 to node 3 (a traffic line runs one way "
                            "through its load nodes)")


def test_linearized_increment_matches_a_small_nonlinear_step():
    eps = 1e-3
    m = tied_cantilever(w=50.0, anchor_z=1.0, cases=(BASE, LIVE, LIVE))
    base = tied_cantilever(w=50.0, anchor_z=1.0).solve_cable_static(tol_rel=1e-14)
    t = m.tangent_of_cable_state(base)
    du = m.linearized_increment_about(t, 1)
    assert len(du) == 24
    stepped = tied_cantilever(w=50.0, anchor_z=1.0, cases=({2: eps * LIVE[2], 3: BASE[3]},))
    u_eps = stepped.solve_cable_static_about(base.u_full(), tol_rel=1e-14).u_full()
    big = max(abs(v) for v in du)
    for a, b, d in zip(u_eps, base.u_full(), du):
        assert (a - b) / eps == pytest.approx(d, rel=1e-3, abs=1e-3 * big)
    with pytest.raises(ValueError) as e:
        m.linearized_increment_about(t, 3)
    assert str(e.value) == "case index 3 out of range (3 cases)"


def test_operations_about_a_state_refuse_what_is_not_theirs():
    f = frame_only()
    static = f.tangent_of_case(f.solve(), 0)
    text = ("the tangent is not a cable-aware CableState snapshot — build it with TangentState::of_cable_state "
            "(a frame tangent would silently drop the cable coupling)")
    for call, prefix in [
        (lambda: f.cable_influence_about(static, 2, 2, [2]), "cable influence failed: "),
        (lambda: f.linearized_increment_about(static, 0), "linearized increment failed: "),
    ]:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == prefix + text
    for args, reason in [
        ((2, 2, []), "cable_influence_about: empty load-node sweep"),
        ((2, 3, [2]), "cable_influence_about: components must be translations 0..2"),
    ]:
        with pytest.raises(ValueError) as e:
            f.cable_influence_about(static, *args)
        assert str(e.value) == "cable influence failed: bad suspension options: " + reason
    m = tied_cantilever(w=50.0)
    t = m.tangent_of_cable_state(m.solve_cable_static())
    saved = m.model_fingerprint()
    m.add_node(1.0, 1.0, 1.0)
    for call, prefix in [
        (lambda: m.cable_influence_about(t, 2, 2, [2]), "cable influence failed: "),
        (lambda: m.linearized_increment_about(t, 0), "linearized increment failed: "),
    ]:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == prefix + (
            f"tangent consumer failed: phasing snapshot / tangent belongs to a model with structural fingerprint "
            f"{saved:#018x}, but the presented model fingerprints to {m.model_fingerprint():#018x} — resuming or "
            f"linearizing against a different structure is rejected")


Q, SPAN, N_BARS = 1e3, 10.0, 4
EI_BEAM = 210e9 * 1e-3


def simple_beam():
    """A simply supported beam of four bars along x under a uniform downward load q."""
    m = kestrane.Model()
    for i in range(N_BARS + 1):
        m.add_node(SPAN * i / N_BARS, 0.0, 0.0)
    m.add_section(sx=1e-1, ix=2e-3, iy=1e-3, iz=1e-3)
    m.add_material(210e9)
    for i in range(1, N_BARS + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(N_BARS + 1, "dy dz")
    case = m.load_case("dead")
    for bar in range(1, N_BARS + 1):
        case.bar_uniform(bar, wz=-Q)
    return m


def test_camber_of_a_simply_supported_beam():
    c = simple_beam().solve_deck_camber([(3, 0.0)])
    assert c.state_kind == "linear"
    assert c.camber[0] == pytest.approx(5 * Q * SPAN**4 / (384 * EI_BEAM), rel=1e-6)
    assert len(c.deviation_trace) == c.iterations + 1 and c.iterations >= 1
    assert c.span_scale == pytest.approx(SPAN) and c.max_deviation <= 1e-9 * SPAN
    assert abs(c.deviations[0]) == c.max_deviation
    assert c.results().node_disp(3, "dz", 0) == pytest.approx(-c.camber[0], rel=1e-6)


def test_camber_refusals_in_order():
    two = simple_beam()
    two.load_case().nodal_force(3, fz=-1.0)
    for model, args, kwargs, text in [
        (simple_beam(), ([],), {}, "camber needs at least one (node, target) pair"),
        (simple_beam(), ([(3, 0.0), (2, 0.0), (3, 1.0)],), {}, "duplicate camber node at target index 2"),
        (simple_beam(), ([(1, 0.0)],), {},
         "camber target on node 1: its vertical translation is blocked by a support, so the profile there cannot "
         "respond to fabrication camber (zero sensitivity row — the target is out of reach)"),
        (simple_beam(), ([(9, 0.0)],), {}, "camber target references missing node 9"),
        (two, ([(3, 0.0)],), {}, "camber is defined for exactly one combined dead-load case (got 2)"),
        (two, ([],), {"max_iterations": 0}, "bad suspension options: max_iterations must be >= 1"),
        (tied_cantilever(w=50.0), ([(3, 0.0)],), {"inner_max_iterations": 0},
         "dead-load equilibrium failed at camber pass 0 (camber on an unconverged initial state is rejected): "
         "bad cable-static options: max_iterations must be >= 1"),
    ]:
        with pytest.raises(ValueError) as e:
            model.solve_deck_camber(*args, **kwargs)
        assert str(e.value) == "camber failed: " + text
    with pytest.raises(TypeError):
        simple_beam().solve_deck_camber([[3, 0.0]])
    assert simple_beam().solve_deck_camber([(3, 0.0)], inner_max_iterations=0).state_kind == "linear"


def test_camber_of_a_cable_model_reports_its_cable_state():
    c = tied_cantilever(w=50.0, anchor_z=1.0).solve_deck_camber([(3, 0.0)])
    assert c.state_kind == "cable"
    assert c.results().node_disp(3, "dz", 0) == pytest.approx(-c.camber[0], rel=1e-6, abs=1e-12)


def test_a_camber_out_of_passes_carries_its_trace():
    with pytest.raises(ValueError) as e:
        simple_beam().solve_deck_camber([(3, 0.0)], max_iterations=1, tol_dev_rel=1e-300)
    text = str(e.value)
    assert text.startswith("camber failed: camber fixed point: no convergence after 1 passes (max deviation ")
    trace = e.value.deviation_trace
    assert len(trace) == 2 and trace[0] == pytest.approx(5 * Q * SPAN**4 / (384 * EI_BEAM), rel=1e-6)
