"""Initial-state form finding from Python: the tuple lists and their conversions, the kind
words, and the engine's count and component refusals behind the operation's prefix."""

import math

import pytest

import kestrane


def frame():
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(4.0, 0.0, 0.0)
    return m


def solve(m, unknowns=(("cable", 1),), targets=((2, 0, 4.0),), init=(10.0,), **options):
    return m.solve_initial_state(list(unknowns), list(targets), list(init), **options)


@pytest.mark.parametrize(
    "unknowns, targets, init, options, text",
    [
        ([("cable", 1)], [(2, 3, 0.0)], [10.0], {}, "target on node 2 component 3: only translations 0..2 are targetable"),
        ([("cable", 1), ("cable", 2)], [(2, 0, 4.0), (2, 2, 0.0)], [10.0],
         {}, "init has 1 values for 2 unknowns (must match)"),
        ([("cable", 1), ("cable", 2)], [(2, 0, 4.0), (2, 1, 0.0), (2, 2, 0.0)], [10.0, 10.0], {},
         "3 targets for 2 unknowns: over-determined — set least_squares = true to opt in"),
        ([("cable", 1), ("cable", 2)], [(2, 0, 4.0)], [10.0, 10.0], {"least_squares": True},
         "2 unknowns but only 1 targets: the unstrained-length set is indeterminate (no minimum-norm default; "
         "add targets or drop unknowns)"),
        ([("cable", 1)], [(2, 0, 4.0)], [10.0], {"max_iterations": 0},
         "bad form-finding options: max_iterations must be >= 1"),
    ],
)
def test_engine_refusals_behind_the_prefix(unknowns, targets, init, options, text):
    with pytest.raises(ValueError) as e:
        solve(frame(), unknowns, targets, init, **options)
    assert str(e.value) == "form finding failed: " + text


def test_kinds_are_case_sensitive():
    for kind in ("Cable", "BAR", "cable_l0"):
        with pytest.raises(ValueError) as e:
            solve(frame(), unknowns=[(kind, 1)])
        assert str(e.value) == f'unknown kind "{kind}": use "cable" or "bar"'


@pytest.mark.parametrize(
    "arg, value, error, text",
    [
        ("targets", [[2, 0, 4.0]], TypeError, None),
        ("targets", [(2, 0)], ValueError, "expected tuple of length 3, but got tuple of length 2"),
        ("targets", [(2, -1, 4.0)], OverflowError, None),
        ("unknowns", [("cable", 1, 2.0)], ValueError, "expected tuple of length 2, but got tuple of length 3"),
        ("unknowns", "cable", TypeError, "Can't extract `str` to `Vec`"),
        ("init", "1", TypeError, "Can't extract `str` to `Vec`"),
        ("least_squares", 1, TypeError, None),
    ],
)
def test_conversion_failures_name_the_argument(arg, value, error, text):
    args = dict(unknowns=[("cable", 1)], targets=[(2, 0, 4.0)], init=[10.0])
    args[arg] = value
    with pytest.raises(error) as e:
        frame().solve_initial_state(**args)
    if text is not None:
        assert str(e.value) == text
    assert e.value.__notes__ == [f"while processing '{arg}'"]


def test_a_conversion_failure_comes_before_a_bad_kind():
    with pytest.raises(TypeError) as e:
        frame().solve_initial_state([("Cable", 1)], [(2, 0, 4.0)], "x")
    assert e.value.__notes__ == ["while processing 'init'"]


def test_cable_length_that_pulls_a_cantilever_tip_to_its_target():
    # A weightless cable from the tip of an axial cantilever to a fixed anchor: the tip moves
    # by u = T L_b / (E_b A_b) and the cable's chord is Lc0 - u = L0 (1 + T / EA_c).
    lb, lc0, eb_ab, ea_c, u = 4.0, 10.0, 210e9 * 1e-2, 1e8, 2e-3
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(lb, 0.0, 0.0)
    m.add_node(lb + lc0, 0.0, 0.0)
    m.add_section(sx=1e-2, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(210e9)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    m.add_cable_element(2, 3, 0.999 * lc0, ea_c)
    m.load_case("none")
    before = m.model_fingerprint()
    out = m.solve_initial_state([("cable", 1)], [(2, 0, lb + u)], [0.999 * lc0])
    expected = ea_c * (lc0 - u) / (ea_c + eb_ab * u / lb)
    assert out.values == pytest.approx([expected], rel=1e-9)
    assert abs(out.deviations[0]) <= 1e-9 * out.span_scale
    assert out.max_deviation == max(abs(d) for d in out.deviations)
    assert len(out.deviation_trace) == out.iterations + 1
    assert out.iterations >= 1
    assert m.model_fingerprint() == before
    # Each call hands out its own copy of the converged equilibrium, whose tip moved by u.
    first, second = out.state(), out.state()
    assert isinstance(first, kestrane.CableStaticResults) and first is not second
    assert first.u_full() == second.u_full()
    assert first.u_full()[6] == pytest.approx(u, rel=1e-6)


def test_two_cable_joint_with_the_default_tolerances():
    # Two weighted cables meet at a loaded joint. An independent catenary solve gives, for the
    # joint's place and a horizontal tension, both unstrained lengths and the joint load that
    # holds it there; the inner solves with their default tolerances (1e-12 and 1e-13) stop at
    # the residual's rounding floor, which counts as converged.
    from elastic_catenary import segment_chord, segment_for_chord

    ea, w, h = 1e8, 50.0, 2e5
    a, j, b = (0.0, 0.0), (8.0, -3.0), (20.0, 1.0)
    v1, l1 = segment_for_chord(j[0] - a[0], j[1] - a[1], h, ea, w, (-h * 3 / 8, math.hypot(8, 3)))
    v2, l2 = segment_for_chord(b[0] - j[0], b[1] - j[1], h, ea, w, (h * 4 / 12, math.hypot(12, 4)))
    load = v2 - segment_chord(h, v1, l1, ea, w)[2]
    assert load > 0.0
    m = kestrane.Model()
    for x, z in (a, j, b):
        m.add_node(x, 0.0, z)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    m.support(2, "dy rx ry rz")
    m.add_cable_element(1, 2, l1, ea, w)
    m.add_cable_element(2, 3, l2, ea, w)
    m.load_case("joint").nodal_force(2, fz=-load)
    targets = [(2, 0, j[0]), (2, 2, j[1])]
    # At its own lengths the first equilibrium is already the answer.
    exact = m.solve_initial_state([("cable", 1), ("cable", 2)], targets, [l1, l2])
    assert exact.iterations == 0
    assert exact.values == [l1, l2]
    out = m.solve_initial_state([("cable", 1), ("cable", 2)], targets, [0.999 * l1, 1.001 * l2])
    assert out.values == pytest.approx([l1, l2], rel=1e-9)
    for state in (exact.state(), out.state()):
        u = state.u_full()
        assert abs(u[6]) <= 1e-9 * out.span_scale and abs(u[8]) <= 1e-9 * out.span_scale


def test_a_form_finding_out_of_iterations_carries_its_trace():
    m = frame()
    m.add_node(14.0, 0.0, 0.0)
    m.add_section(sx=1e-2, ix=2e-4, iy=1e-4, iz=1e-4)
    m.add_material(210e9)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    m.add_cable_element(2, 3, 9.99, 1e8)
    m.load_case("none")
    with pytest.raises(ValueError) as e:
        m.solve_initial_state([("cable", 1)], [(2, 0, 4.002)], [9.99], max_iterations=1, tol_dev_rel=1e-300)
    assert str(e.value).startswith("form finding failed: form finding: no convergence after 1 iterations")
    trace = e.value.deviation_trace
    assert len(trace) == 2 and trace[0] > trace[1] > 0.0
