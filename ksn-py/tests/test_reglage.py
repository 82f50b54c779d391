"""Reglage from Python on the linear path: template-case factors against the superposed
static solves, the reported norm of each objective, and the words, conversions and engine
refusals of the call."""

import math

import pytest

import kestrane

E, I, A, L, P = 210e9, 1e-4, 1e-2, 8.0, 1e4
INF = math.inf


def simply_supported(span, bars):
    """A simply supported beam along X cut into `bars` equal bars; the model and its nodes."""
    m = kestrane.Model()
    nodes = [m.add_node(span * k / bars, 0.0, 0.0) for k in range(bars + 1)]
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, 1, 1)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz")
    return m, nodes


def beam(templates):
    """A simply supported beam along X with nodes at quarter points, a dead-load case of P at
    midspan, then one template case per node in `templates` (a downward unit kN there)."""
    m, nodes = simply_supported(L, 4)
    m.load_case("G").nodal_force(3, fz=-P)
    ids = []
    for node in templates:
        case = m.load_case(f"T{node}")
        case.nodal_force(node, fz=-1e3)
        ids.append(case.id)
    return m, ids


def midspan_uz(results, case):
    return results.node_disp(3, "dz", case)


def test_one_case_factor_meets_an_equality_at_midspan():
    m, (t,) = beam([3])
    r = m.solve()
    u_g, u_unit = midspan_uz(r, 0), midspan_uz(r, 1)
    target = 0.25 * u_g
    out = m.solve_reglage([("case", t, 1.0, -INF, INF)], [("disp", 3, 2, 99, target, target)])
    assert out.factors == pytest.approx([(target - u_g) / u_unit], rel=1e-9)
    assert out.observables == pytest.approx([target], rel=1e-9)
    assert out.max_violation <= 1e-9
    assert out.violation_trace[-1] == out.max_violation
    assert len(out.violation_trace) == out.iterations >= 1
    assert len(out.target_multipliers) == 1 and len(out.bound_multipliers) == 1
    kkt = out.kkt
    assert isinstance(kkt, tuple) and len(kkt) == 4
    assert all(abs(v) <= 1e-9 for v in kkt)
    factors = out.factors
    factors[0] = 0.0
    assert out.factors != factors
    assert out.state() is None


def test_cable_path_hands_out_a_new_cable_state_each_call():
    # An axial cantilever tied to a fixed anchor by a weightless cable: the cable's length
    # change is adjusted until the tip moves by u.
    lb, lc, u = 4.0, 10.0, 2e-3
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(lb, 0.0, 0.0)
    m.add_node(lb + lc, 0.0, 0.0)
    m.add_section(sx=1e-2, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(210e9)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    m.add_cable_element(2, 3, 0.999 * lc, 1e8)
    m.load_case("none")
    out = m.solve_reglage([("cable_l0", 1, 1.0, -INF, INF)], [("disp", 2, 0, 0, u, u)])
    assert out.observables == pytest.approx([u], rel=1e-6)
    first, second = out.state(), out.state()
    assert isinstance(first, kestrane.CableStaticResults) and first is not second
    assert first.u_full() == second.u_full()
    assert first.u_full()[6] == pytest.approx(u, rel=1e-6)


def scaled_beam(length, force, fraction):
    """`beam([2, 3])` in units of `length` m and `force` N with its dead load times `fraction`:
    the templates keep their kN, so the factors that adjust the dead load scale with it."""
    m = kestrane.Model()
    nodes = [m.add_node(length * L * k / 4, 0.0, 0.0) for k in range(5)]
    m.add_section(sx=A * length ** 2, ix=2e-4 * length ** 4, iy=I * length ** 4, iz=I * length ** 4)
    m.add_material(E * force / length ** 2)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, 1, 1)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz")
    m.load_case("G").nodal_force(3, fz=-P * force * fraction)
    ids = []
    for node in (2, 3):
        case = m.load_case(f"T{node}")
        case.nodal_force(node, fz=-1e3 * force)
        ids.append(case.id)
    return m, ids


def levelled(objective, length, force, fraction):
    """Midspan lifted to half its dead-load deflection, node 2 at most 0.3 of it, by the two
    templates (weights 1 and 3); the factors over `fraction` and the observables in metres over
    `fraction`."""
    m, ids = scaled_beam(length, force, fraction)
    g = m.solve().node_disp(3, "dz", 0)
    out = m.solve_reglage([("case", ids[0], 1.0, -INF, INF), ("case", ids[1], 3.0, -INF, INF)],
                          [("disp", 3, 2, 0, 0.5 * g, 0.5 * g), ("disp", 2, 2, 0, -INF, 0.3 * g)], objective)
    assert out.max_violation <= 1e-9
    return [f / fraction for f in out.factors], [y / length / fraction for y in out.observables]


@pytest.mark.parametrize("objective", ["l1", "l2", "linf"])
@pytest.mark.parametrize("length, force, fraction", [(1.0, 1.0, 1e-9), (1.0, 1.0, 1e-12), (1e3, 1e-3, 1e-9),
                                                     (1e3, 1e-3, 1e-12), (1.0, 1e-6, 1e-9), (1.0, 1e-6, 1e-12)])
def test_a_tiny_load_is_adjusted_alike_in_every_unit(objective, length, force, fraction):
    # Factors of 5e-12 were judged against the optimiser's absolute thresholds: under l2 the
    # passes stalled at a scaled violation of 6e-3.
    factors, observables = levelled(objective, length, force, fraction)
    si_factors, si_observables = levelled(objective, 1.0, 1.0, 1.0)
    assert factors == pytest.approx(si_factors, rel=1e-9)
    assert observables == pytest.approx(si_observables, rel=1e-9)


def two_case_solve(objective, w1, w2):
    m, ids = beam([2, 3])
    r = m.solve()
    a = [midspan_uz(r, 1), midspan_uz(r, 2)]
    c = 0.5 * midspan_uz(r, 0) - midspan_uz(r, 0)
    out = m.solve_reglage([("case", ids[0], w1, -INF, INF), ("case", ids[1], w2, -INF, INF)],
                          [("disp", 3, 2, 0, c + midspan_uz(r, 0), c + midspan_uz(r, 0))], objective)
    return out, a, c


W1, W2 = 1.0, 3.0


def test_l2_reports_the_norm_of_the_minimum_norm_factors():
    out, a, c = two_case_solve("l2", W1, W2)
    w = [W1, W2]
    scale = sum(ai * ai / (wi * wi) for ai, wi in zip(a, w))
    expected = [c * ai / (wi * wi) / scale for ai, wi in zip(a, w)]
    assert out.factors == pytest.approx(expected, rel=1e-8)
    f1, f2 = out.factors
    assert out.objective == pytest.approx(math.hypot(W1 * f1, W2 * f2), rel=1e-12)
    assert out.objective == pytest.approx(abs(c) / math.sqrt(scale), rel=1e-8)


def test_l1_puts_everything_on_the_cheapest_case_and_reports_the_sum():
    out, a, c = two_case_solve("L1", W1, W2)
    best = max(range(2), key=lambda i: abs(a[i]) / [W1, W2][i])
    expected = [0.0, 0.0]
    expected[best] = c / a[best]
    assert out.factors == pytest.approx(expected, rel=1e-8, abs=1e-12)
    f1, f2 = out.factors
    assert out.objective == pytest.approx(abs(W1 * f1) + abs(W2 * f2), rel=1e-12)


def test_linf_balances_the_weighted_factors_and_reports_the_largest():
    out, a, c = two_case_solve("LINF", W1, W2)
    level = abs(c) / (abs(a[0]) / W1 + abs(a[1]) / W2)
    f1, f2 = out.factors
    assert abs(W1 * f1) == pytest.approx(level, rel=1e-8)
    assert abs(W2 * f2) == pytest.approx(level, rel=1e-8)
    assert out.objective == pytest.approx(max(abs(W1 * f1), abs(W2 * f2)), rel=1e-12)


def refusal(unknowns=None, targets=None, **options):
    m, (t,) = beam([3])
    if unknowns is None:
        unknowns = [("case", t, 1.0, -INF, INF)]
    if targets is None:
        targets = [("disp", 3, 2, 0, -1e-3, -1e-3)]
    with pytest.raises(ValueError) as e:
        m.solve_reglage(unknowns, targets, **options)
    return str(e.value)


@pytest.mark.parametrize(
    "unknowns, targets, options, text",
    [
        (None, None, {"objective": "l3"}, 'unknown objective "l3": use "l1", "l2" or "linf"'),
        (None, None, {"objective": "L3"}, 'unknown objective "l3": use "l1", "l2" or "linf"'),
        ([("Case", 2, 1.0, -INF, INF)], None, {}, 'unknown kind "Case": use "case" or "cable_l0"'),
        ([("Case", 2, 1.0, -INF, INF)], [("Disp", 3, 2, 0, 0.0, 0.0)], {"objective": "l3"},
         'unknown kind "Case": use "case" or "cable_l0"'),
        (None, [("Disp", 3, 2, 0, 0.0, 0.0)], {"objective": "l3"},
         'unknown target kind "Disp": use "disp", "reaction", "bar_force" or "cable_tension"'),
        (None, [("disp", 3, 2, 0, INF, INF)], {}, "reglage failed: target 0: equality value must be finite"),
        (None, [("disp", 3, 2, 0, math.nan, 1.0)], {},
         "reglage failed: target 0: range needs lower <= upper (NaN rejected)"),
        (None, [("disp", 3, 2, 0, -1.0, math.nan)], {},
         "reglage failed: target 0: range needs lower <= upper (NaN rejected)"),
        (None, None, {"max_outer": 0}, "reglage failed: bad reglage options: max_outer must be >= 1"),
        ([], None, {}, "reglage failed: reglage needs at least one unknown"),
        ([("case", 9, 1.0, -INF, INF)], None, {}, "reglage failed: unknown references missing load case 9"),
        # A bound that is no bound is named, where it once read as crossed bounds.
        ([("case", 2, 1.0, INF, INF)], None, {},
         "reglage failed: unknown 0: lower bound inf admits no factor (an open lower bound is -inf)"),
        ([("case", 2, 1.0, -INF, -INF)], None, {},
         "reglage failed: unknown 0: upper bound -inf admits no factor (an open upper bound is inf)"),
        ([("case", 2, 1.0, 1.0, 0.0)], None, {}, "reglage failed: unknown 0: lower bound exceeds upper bound"),
    ],
)
def test_refusals(unknowns, targets, options, text):
    assert refusal(unknowns, targets, **options) == text


@pytest.mark.parametrize(
    "arg, value, error, text",
    [
        ("unknowns", [["case", 2, 1.0, -INF, INF]], TypeError, None),
        ("unknowns", [("case", 2, 1.0, 0.0)], ValueError, "expected tuple of length 5, but got tuple of length 4"),
        ("targets", [("disp", 3, 2, 0, 0.0)], ValueError, "expected tuple of length 6, but got tuple of length 5"),
        ("targets", "disp", TypeError, "Can't extract `str` to `Vec`"),
        ("max_outer", -1, OverflowError, None),
        ("objective", 2, TypeError, None),
    ],
)
def test_conversion_failures_name_the_argument(arg, value, error, text):
    m, (t,) = beam([3])
    args = dict(unknowns=[("case", t, 1.0, -INF, INF)], targets=[("disp", 3, 2, 0, 0.0, 0.0)])
    args[arg] = value
    with pytest.raises(error) as e:
        m.solve_reglage(**args)
    if text is not None:
        assert str(e.value) == text
    assert e.value.__notes__ == [f"while processing '{arg}'"]


def dense_family(n, m):
    """A simply supported span of m + 2 nodes, a dead load spread on its inner nodes, n template
    cases of 1 kN on nodes spread along it, and m ranged targets (the deflection of every inner
    node, ±2 % around the deflections of a feasible set of factors). Returns the model, the
    unknowns and targets, and the dead deflections and sensitivities read from a plain solve."""
    span = 5.0
    md, nodes = simply_supported(span, m + 1)
    dead = md.load_case("G")
    for k in range(1, m + 1):
        dead.nodal_force(nodes[k], fz=-2e3 / m)
    ids = []
    for k in range(n):
        case = md.load_case(f"T{k}")
        case.nodal_force(nodes[1 + (k * m) // n], fz=-1e3)
        ids.append(case.id)
    r = md.solve()
    u_dead = [r.node_disp(nodes[1 + i], "dz", 0) for i in range(m)]
    sens = [[r.node_disp(nodes[1 + i], "dz", 1 + k) for k in range(n)] for i in range(m)]
    feasible = [0.5 + 0.4 * math.sin(1.7 * k) for k in range(n)]
    goals = []
    for i in range(m):
        centre = u_dead[i] + sum(s * f for s, f in zip(sens[i], feasible))
        goals.append(tuple(sorted((0.98 * centre, 1.02 * centre))))
    weights = [1.0 + 0.5 * math.cos(k) for k in range(n)]
    unknowns = [("case", ids[k], weights[k], -INF, INF) for k in range(n)]
    targets = [("disp", nodes[1 + i], 2, 0, lo, hi) for i, (lo, hi) in enumerate(goals)]
    return md, unknowns, targets, weights, goals, u_dead, sens


def check_kkt(objective, out, weights, goals, u_dead, sens):
    """The optimality conditions of min ||w f|| over lo <= u_dead + S f <= hi, evaluated here:
    feasibility, the multipliers' signs and complementarity on the range sides, and the
    (sub)gradient of the norm equal to -S^T nu."""
    f, nu = out.factors, out.target_multipliers
    n, m = len(f), len(goals)
    assert out.bound_multipliers == [0.0] * n
    nu_max = max(abs(v) for v in nu)
    for i, (lo, hi) in enumerate(goals):
        u = u_dead[i] + sum(s * x for s, x in zip(sens[i], f))
        width = hi - lo
        assert lo - 1e-9 * width <= u <= hi + 1e-9 * width, i
        if abs(nu[i]) > 1e-9 * nu_max:
            assert abs(u - (hi if nu[i] > 0 else lo)) <= 1e-7 * width, i
    g = [-sum(nu[i] * sens[i][k] for i in range(m)) for k in range(n)]
    g_scale = [sum(abs(nu[i] * sens[i][k]) for i in range(m)) for k in range(n)]
    tol = [1e-8 * (s + w) for s, w in zip(g_scale, weights)]
    if objective == "l2":
        for k in range(n):
            assert abs(g[k] - 2 * weights[k] ** 2 * f[k]) <= tol[k], k
        assert out.objective == pytest.approx(math.sqrt(sum((w * x) ** 2 for w, x in zip(weights, f))), rel=1e-12)
    elif objective == "l1":
        f_max = max(abs(x) for x in f)
        for k in range(n):
            if abs(f[k]) > 1e-9 * f_max:
                assert abs(g[k] - math.copysign(weights[k], f[k])) <= tol[k], k
            else:
                assert abs(g[k]) <= weights[k] + tol[k], k
        assert out.objective == pytest.approx(sum(w * abs(x) for w, x in zip(weights, f)), rel=1e-12)
    else:
        top = max(w * abs(x) for w, x in zip(weights, f))
        mass = 0.0
        for k in range(n):
            assert g[k] * f[k] >= -tol[k] * abs(f[k]), k
            if weights[k] * abs(f[k]) < top * (1 - 1e-9):
                assert abs(g[k]) <= tol[k], k
            mass += abs(g[k]) / weights[k]
        assert mass == pytest.approx(1.0, rel=1e-7)
        assert out.objective == pytest.approx(top, rel=1e-12)


@pytest.mark.parametrize("n, m", [(16, 64), (32, 128), (64, 256)])
@pytest.mark.parametrize("objective", ["l1", "l2", "linf"])
def test_dense_ranged_targets_meet_their_optimality_conditions(objective, n, m):
    md, unknowns, targets, weights, goals, u_dead, sens = dense_family(n, m)
    out = md.solve_reglage(unknowns, targets, objective=objective)
    assert all(abs(v) <= 1e-9 for v in out.kkt)
    check_kkt(objective, out, weights, goals, u_dead, sens)


@pytest.mark.parametrize("order", [[0, 1, 2], [2, 1, 0], [1, 2, 0]], ids=["A B1 B2", "B2 B1 A", "B1 B2 A"])
def test_linf_takes_the_least_l2_answer_of_a_face_of_equal_norms(order):
    # Two beams side by side. Beam A's midspan deflection fixes its one factor at 3, the norm; on
    # beam B two loads at the quarter points share a midspan deflection (x1 + x2 = 1), which any
    # pair within the norm meets. Of that face the answer is the least (2 x1)² + x2²: 0.2 and 0.8,
    # in any order of the unknowns, where a vertex of the programme was (3, -2) or (-2, 3).
    m = kestrane.Model()
    a = [m.add_node(L * k / 4, 0.0, 0.0) for k in range(5)]
    b = [m.add_node(L * k / 4, 5.0, 0.0) for k in range(5)]
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E)
    for beam in (a, b):
        for p, q in zip(beam, beam[1:]):
            m.add_bar(p, q, 1, 1)
        m.support(beam[0], "dx dy dz rx")
        m.support(beam[-1], "dy dz")
    cases = []
    for node in (a[2], b[1], b[3]):
        case = m.load_case(f"T{node}")
        case.nodal_force(node, fz=-1e3)
        cases.append(case.id)
    r = m.solve()
    da, db = r.node_disp(a[2], "dz", 0), r.node_disp(b[2], "dz", 1)
    assert r.node_disp(b[2], "dz", 2) == pytest.approx(db, rel=1e-12)
    weights = [1.0, 2.0, 1.0]
    unknowns = [("case", cases[k], weights[k], -INF, INF) for k in order]
    targets = [("disp", a[2], 2, 0, 3.0 * da, 3.0 * da), ("disp", b[2], 2, 0, db, db)]
    expected = [3.0, 0.2, 0.8]
    for _ in range(2):
        out = m.solve_reglage(unknowns, targets, objective="linf")
        assert out.factors == pytest.approx([expected[k] for k in order], rel=1e-9)
        assert out.objective == pytest.approx(3.0, rel=1e-12)
        assert all(abs(v) <= 1e-9 for v in out.kkt)
