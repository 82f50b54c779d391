"""Arc-length trace and ruin-load bracket from Python: the buckling load of a perfect column
found by both studies (Euler's closed form), the shape of the traced path, the option and model
refusals behind their prefixes, and the read-only result objects."""

import math

import pytest

import kestrane

E, A, J = 210e9, 1e-2, 2e-5
IY, IZ = 1e-6, 1e-5
L = 2.0
P = 5e4
# Euler load of a cantilever about its weak axis, as a multiplier of P.
LAMBDA_CR = math.pi**2 * E * IY / (4 * L**2 * P)


def column(n=20, p=P):
    """A cantilever column of n bars up z, clamped at node 1, under an axial load p at its top."""
    m = kestrane.Model()
    for i in range(n + 1):
        m.add_node(0.0, 0.0, L * i / n)
    m.add_section(sx=A, ix=J, iy=IY, iz=IZ)
    m.add_material(E)
    for i in range(1, n + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    if p is not None:
        m.load_case().nodal_force(n + 1, fz=-p)
    return m


def exp12(x):
    """The engine's twelve-decimal exponent form: no '+' and no leading zeros in the exponent."""
    mantissa, exponent = f"{x:.12e}".split("e")
    return f"{mantissa}e{int(exponent)}"


def test_ruin_load_brackets_the_euler_load():
    r = column().ruin_load()
    assert r.lambda_lower < r.lambda_upper
    assert r.lambda_lower == pytest.approx(LAMBDA_CR, rel=1e-3)
    assert r.lambda_upper == pytest.approx(LAMBDA_CR, rel=1e-3)
    assert r.oracle == f"tangent_indefinite(lambda={exp12(r.lambda_upper)}, n_neg=1)"
    assert r.probes >= 3
    # The certified state is the axially shortened column: the top moved down by lambda P L / EA.
    assert r.node_disp(21, "DZ") == pytest.approx(-r.lambda_lower * P * L / (E * A), rel=1e-6)
    assert r.node_disp(21, "dx") == 0.0
    for call, text in [
        (lambda: r.node_disp(99, "dz"), "unknown node 99"),
        (lambda: r.node_disp(21, "uz"), "unknown DOF 'uz'"),
    ]:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    with pytest.raises(AttributeError):
        r.lambda_lower = 1.0


def test_arc_length_trace_passes_the_euler_load():
    # About 0.3 of the load factor per step along the straight (pre-buckling) path.
    step = 0.3 * P / (E * A) * math.sqrt(sum((L * i / 20) ** 2 for i in range(1, 21)))
    t = column().arc_length_trace(step, max_steps=12)
    lambdas, n_neg, crossings = t.lambdas(), t.n_neg(), t.crossings()
    assert len(t) == 13 and len(lambdas) == len(n_neg) == len(t)
    assert lambdas[0] == 0.0 and n_neg[0] == 0
    assert crossings and all(1 <= i < len(t) and n_neg[i] != n_neg[i - 1] for i in crossings)
    first = crossings[0]
    assert lambdas[first - 1] < LAMBDA_CR < lambdas[first]
    assert n_neg[first - 1] == 0 and n_neg[first] == 1
    assert isinstance(t.total_iterations, int) and t.total_cuts == 0
    assert t.end_reason == "max_steps"
    assert t.node_disp(5, 21, "dz") == pytest.approx(-lambdas[5] * P * L / (E * A), rel=1e-6)
    with pytest.raises(ValueError) as e:
        t.node_disp(len(t), 21, "dx")
    assert str(e.value) == "unknown node 21 or point 13"
    with pytest.raises(ValueError) as e:
        t.node_disp(0, 99, "dx")
    assert str(e.value) == "unknown node 99 or point 0"
    # Every query builds a new list.
    lambdas.append(1.0)
    assert len(t.lambdas()) == 13


def test_a_stop_threshold_ends_the_trace_at_its_point():
    step = 0.3 * P / (E * A) * math.sqrt(sum((L * i / 20) ** 2 for i in range(1, 21)))
    t = column().arc_length_trace(step, max_steps=50, stop_lambda=1.0)
    assert t.lambdas()[-1] >= 1.0 > t.lambdas()[-2]
    assert t.crossings() == []
    assert t.end_reason == "stop_lambda"
    by_disp = column().arc_length_trace(step, max_steps=50, stop_disp_inf=1e-4)
    assert by_disp.end_reason == "stop_disp_inf" and len(by_disp) < 51


ARC = "arc-length trace failed: "
RUIN = "ruin-load failed: "


@pytest.mark.parametrize(
    "args, kwargs, text",
    [
        ((0.0,), {}, "bad arc-length options: arc_length must be finite and > 0"),
        ((math.nan,), {}, "bad arc-length options: arc_length must be finite and > 0"),
        ((0.1,), {"max_steps": 0}, "bad arc-length options: max_steps must be >= 1"),
        ((0.1,), {"max_iterations": 0}, "bad arc-length options: max_iterations must be >= 1"),
        ((0.1,), {"tol_abs": -1e-9}, "bad arc-length options: tol_abs must be finite and >= 0"),
        ((0.1,), {"stop_lambda": 0.0}, "bad arc-length options: stop_lambda must be > 0 (or +inf)"),
        ((0.1,), {"stop_lambda": math.nan, "stop_disp_inf": 0.0},
         "bad arc-length options: stop_lambda must be > 0 (or +inf)"),
        ((0.1,), {"stop_disp_inf": -math.inf}, "bad arc-length options: stop_disp_inf must be > 0 (or +inf)"),
    ],
)
def test_arc_length_option_refusals(args, kwargs, text):
    with pytest.raises(ValueError) as e:
        column().arc_length_trace(*args, **kwargs)
    assert str(e.value) == ARC + text


@pytest.mark.parametrize(
    "kwargs, text",
    [
        ({"substeps": 0, "lambda_init": -1.0}, "bad ruin-load options: substeps must be >= 1"),
        ({"max_iterations": 0}, "bad ruin-load options: max_iterations must be >= 1"),
        ({"tol_rel": 0.0}, "bad ruin-load options: tol_rel must be finite, > 0 and < 1"),
        ({"lambda_init": math.inf}, "bad ruin-load options: lambda_init must be finite and > 0"),
        ({"growth": 1.0}, "bad ruin-load options: growth must be finite and > 1"),
        ({"lambda_init": 10.0, "lambda_max": 5.0}, "bad ruin-load options: lambda_max must be finite and >= lambda_init"),
        ({"lambda_tol_rel": 1.0}, "bad ruin-load options: lambda_tol_rel must be finite, > 0 and < 1"),
    ],
)
def test_ruin_load_option_refusals(kwargs, text):
    with pytest.raises(ValueError) as e:
        column().ruin_load(**kwargs)
    assert str(e.value) == RUIN + text


def with_change(m, change):
    change(m)
    return m


CORO_REFUSALS = [
    (lambda: column(p=None), "co-rotational analysis is nonlinear: exactly one load case is required "
                             "(got 0; no superposition)"),
    (lambda: with_change(column(), lambda m: m.load_case().nodal_force(21, fz=-1.0)),
     "co-rotational analysis is nonlinear: exactly one load case is required (got 2; no superposition)"),
    (lambda: with_change(column(p=None), lambda m: m.load_case().self_weight()),
     "load class SelfWeight is not supported by corot v1 (nodal forces only: linear fixed-end load vectors "
     "rotate with the element and need a corotated consistent treatment — a later NL-2.x lift)"),
    (lambda: with_change(column(), lambda m: m.support(11, "dx", rot_alpha=0.5)),
     "support at node 11: ROT support frame (rot_alpha) — corot v1 supports are RIGID only"),
]


@pytest.mark.parametrize("build, text", CORO_REFUSALS)
def test_co_rotational_refusals_behind_each_prefix(build, text):
    with pytest.raises(ValueError) as e:
        build().arc_length_trace(0.1)
    assert str(e.value) == ARC + "arc-length trace (corot surface): " + text
    with pytest.raises(ValueError) as e:
        build().ruin_load()
    assert str(e.value) == RUIN + "ruin-load (corot surface): " + text
    # The options are checked before the model.
    with pytest.raises(ValueError) as e:
        build().ruin_load(growth=0.5)
    assert str(e.value) == RUIN + "bad ruin-load options: growth must be finite and > 1"


def test_a_zero_load_and_a_direction_that_never_fails():
    m = column(p=0.0)
    with pytest.raises(ValueError) as e:
        m.arc_length_trace(0.1)
    assert str(e.value) == ARC + ("arc-length trace: the load case assembles to a zero free-DOF vector — "
                                  "there is no load direction to scale")
    with pytest.raises(ValueError) as e:
        m.ruin_load()
    assert str(e.value) == RUIN + ("ruin-load: the load case assembles to a zero free-DOF vector — there is "
                                   "no load direction to scale")
    with pytest.raises(ValueError) as e:
        column(p=-P).ruin_load(lambda_max=1000.0)
    assert str(e.value) == RUIN + ("ruin-load: stable at every certified multiplier up to lambda_max = 1.000e3 — "
                                   "this load direction does not fail below the cap")


def test_conversion_errors_come_before_the_engine():
    m = column()
    with pytest.raises(TypeError):
        m.arc_length_trace()
    with pytest.raises(TypeError):
        m.arc_length_trace(0.1, stop_lambda=None)
    with pytest.raises(OverflowError):
        m.arc_length_trace(0.0, max_steps=-1)
    with pytest.raises(OverflowError):
        m.ruin_load(substeps=-1)
    with pytest.raises(TypeError):
        m.ruin_load(growth="fast")


@pytest.mark.parametrize("tol, scale", [(1e-15, 1.0), (1e-16, 1.0), (1e-17, 1.0), (1e-300, 1.0), (1e-300, 1e25)])
def test_a_tolerance_below_rounding_closes_the_bracket_where_it_can_no_longer_shrink(tol, scale):
    # A 5 m cantilever column in 8 bars pushed sideways: a tolerance of 1e-16, what a user types
    # for "to rounding", bisected the tangents' bracket for ever once its midpoint was one of its
    # ends. Under a load 1e25 times larger the bracket's first width, 1e-300 of a factor of 2e-26,
    # underflowed to zero and never doubled.
    m = kestrane.Model()
    for i in range(9):
        m.add_node(0.0, 0.0, 5.0 * i / 8)
    m.add_section(sx=A, ix=J, iy=1e-5, iz=1e-6)
    m.add_material(E)
    for i in range(1, 9):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(9, fx=1e3 * scale, fz=-1e5 * scale)
    r = m.ruin_load(lambda_init=1 / scale, growth=2, lambda_max=1e3 / scale, lambda_tol_rel=tol, substeps=2)
    # The weak-axis Euler load of the column is 20.7 kN, a fifth of the load's.
    assert r.lambda_lower < r.lambda_upper
    assert r.lambda_upper - r.lambda_lower <= max(tol, 4 * 2.0**-52) * r.lambda_upper
    assert r.lambda_upper * scale == pytest.approx(math.pi**2 * E * 1e-6 / (4 * 25.0) / 1e5, rel=5e-3)
