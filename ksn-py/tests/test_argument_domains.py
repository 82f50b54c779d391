"""A number's domain is declared as its parameter's kind: extraction refuses a value outside it
as ValueError naming the callable, the parameter (and the element inside it) and the value,
before the body runs; a plain number refuses NaN alone, and an unchecked one takes every value."""

import math

import pytest

import ksn_py_probe as probe

NAN, INF = math.nan, math.inf
GOOD = dict(finite=-2.5, positive=1e-300, non_negative=0.0, ratio=1.0, percent=100.0)
DOMAINS = {
    "finite": "a finite number",
    "positive": "a finite number > 0",
    "non_negative": "a finite number >= 0",
    "ratio": "a finite number in [0, 1]",
    "percent": "a finite number in [0, 100]",
}
# (parameter, value) pairs each domain refuses, with the value as the refusal prints it.
REFUSED = [
    ("finite", NAN, "NaN"), ("finite", INF, "inf"), ("finite", -INF, "-inf"),
    ("positive", 0.0, "0"), ("positive", -1e-300, "-1e-300"), ("positive", INF, "inf"), ("positive", NAN, "NaN"),
    ("non_negative", -1e-300, "-1e-300"), ("non_negative", INF, "inf"), ("non_negative", NAN, "NaN"),
    ("ratio", -1e-300, "-1e-300"), ("ratio", 1.0000000000000002, "1.0000000000000002"), ("ratio", NAN, "NaN"),
    ("percent", -0.5, "-0.5"), ("percent", 100.5, "100.5"), ("percent", INF, "inf"),
    ("ratio", 1e300, "1e300"), ("percent", 1e16, "1e16"), ("positive", -1e-5, "-1e-5"), ("positive", -1e-4, "-0.0001"),
]


def test_values_on_the_edges_of_each_domain_are_taken():
    assert probe.f_domains(**GOOD) == (-2.5, 1e-300, 0.0, 1.0, 100.0)
    assert probe.f_domains(1e300, 1e300, 1e300, 0.0, 0.0) == (1e300, 1e300, 1e300, 0.0, 0.0)


@pytest.mark.parametrize("name, value, shown", REFUSED)
def test_a_value_outside_its_domain_is_refused_naming_the_parameter(name, value, shown):
    with pytest.raises(ValueError) as e:
        probe.f_domains(**{**GOOD, name: value})
    assert str(e.value) == f"f_domains: {name} must be {DOMAINS[name]}, got {shown}"


def test_the_first_argument_outside_its_domain_is_named():
    with pytest.raises(ValueError, match=r"^f_domains: positive must be"):
        probe.f_domains(0.0, -1.0, -1.0, 2.0, 200.0)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: probe.f_table([[1.0], [2.0, -INF]], {}), "f_table: rows[1][1] must be a finite number, got -inf"),
        (lambda: probe.f_table([], {"a": 1.0, "b": NAN}), "f_table: named['b'] must be a number, got NaN"),
        (lambda: probe.f_domain_default(0.5, -2.0), "f_domain_default: scale must be a finite number > 0, got -2"),
        (lambda: probe.f_domain_default(ratio=INF), "f_domain_default: ratio must be a finite number in [0, 1], got inf"),
        (lambda: probe.f_positives([1.0, 2.0, 0.0]), "f_positives: xs[2] must be a finite number > 0, got 0"),
        (lambda: probe.f_positives([1.0], [0.5, 1.5]), "f_positives: weights[1] must be a finite number in [0, 1], got 1.5"),
        (lambda: probe.f_pairs([(-1.0, 0.0), (NAN, 1.0)]), "f_pairs: pairs[1][0] must be a number, got NaN"),
        (lambda: probe.f_pairs([(-1.0, 0.0), (1.0, -1.0)]), "f_pairs: pairs[1][1] must be a finite number >= 0, got -1"),
        (lambda: probe.f_maybe_positive(0.0), "f_maybe_positive: x must be a finite number > 0, got 0"),
        (lambda: probe.f_alpha(-0.34), "f_alpha: alpha must be a finite number in [-1/3, 0], got -0.34"),
        (lambda: probe.f_alpha(1e-300), "f_alpha: alpha must be a finite number in [-1/3, 0], got 1e-300"),
        (lambda: probe.f_axles([(0.0, 1.0), (1.0, INF)]), "f_axles: axles[1] load must be a finite number, got inf"),
        (lambda: probe.f_axles([(NAN, 1.0)]), "f_axles: axles[0] offset must be a number, got NaN"),
    ],
)
def test_refusals_name_the_element_inside_the_argument(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def holds_nan(value):
    if isinstance(value, float):
        return math.isnan(value)
    if isinstance(value, dict):
        return any(holds_nan(v) for v in value.values())
    if isinstance(value, (list, tuple)):
        return any(holds_nan(v) for v in value)
    return False


# A plain number takes NaN, in any container: what it may hold is the engine's to say.
@pytest.mark.parametrize(
    "call",
    [
        lambda: probe.f_float(NAN),
        lambda: probe.f_optional(NAN),
        lambda: probe.f_seq([1.0, NAN]),
        lambda: probe.f_tuple((NAN, 1, "a")),
        lambda: probe.f_array([0.0, 0.0, NAN]),
        lambda: probe.f_dict({"a": NAN}),
        lambda: probe.f_triples([(0.0, 0.0, 0.0), (0.0, NAN, 0.0)]),
        lambda: probe.f_defaults(1.0, b=NAN),
    ],
)
def test_a_plain_number_takes_nan(call):
    assert holds_nan(call())


def test_plain_numbers_take_infinities_and_unchecked_ones_take_nan():
    assert probe.f_float(-INF) == -INF
    assert probe.f_seq([INF, -1e300]) == [INF, -1e300]
    x, xs = probe.f_unchecked(NAN, [1.0, NAN, -INF])
    assert math.isnan(x) and xs[0] == 1.0 and math.isnan(xs[1]) and xs[2] == -INF


def test_kinds_read_as_numbers():
    assert probe.f_table([[0.0, -1e300]], {"c": INF}) == [[0.0, -1e300], [INF]]
    assert probe.f_pairs([(INF, 0.0), (-1.0, 1e300)]) == [(INF, 0.0), (-1.0, 1e300)]
    assert probe.f_domain_default(0.25) == 0.5
    assert probe.f_domain_default(0.25, 4.0) == 1.0
    assert probe.f_positives([3.0, 1e300], [0.0, 1.0]) == [3.0, 1e300, 0.0, 1.0]
    assert probe.f_maybe_positive(None) is None
    assert probe.f_alpha(-1.0 / 3.0) == -1.0 / 3.0
    assert probe.f_alpha(0.0) == 0.0
    assert probe.f_axles([(-INF, 0.0), (2.0, -1.0)]) == [(-INF, 0.0), (2.0, -1.0)]


def test_a_type_error_comes_before_the_domain():
    with pytest.raises(TypeError):
        probe.f_domains("1", 1.0, 1.0, 0.5, 50.0)
