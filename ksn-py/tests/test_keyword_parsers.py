"""The shared keyword parsers of the solver and traffic entry points: the bridge class
number and the (kind, ...) tuple lists of form finding and reglage, reached through the
probe module with arguments converted as the entry points convert theirs."""

import math

import pytest

import ksn_py_probe as probe

INF = math.inf
NAN = math.nan


@pytest.mark.parametrize(
    "number, expected",
    [(1, (0, "Premiere")), (2, (1, "Deuxieme")), (3, (2, "Troisieme"))],
)
def test_bridge_class_numbers_give_the_three_classes(number, expected):
    assert probe.k_bridge_class(number) == expected


@pytest.mark.parametrize(
    "number, error, text",
    [
        (0, ValueError, "bridge class must be 1, 2 or 3 (got 0)"),
        (4, ValueError, "bridge class must be 1, 2 or 3 (got 4)"),
        (255, ValueError, "bridge class must be 1, 2 or 3 (got 255)"),
        (256, OverflowError, "out of range integral type conversion attempted"),
        (-1, OverflowError, "out of range integral type conversion attempted"),
    ],
)
def test_bridge_class_refusals(number, error, text):
    with pytest.raises(error) as info:
        probe.k_bridge_class(number)
    assert type(info.value) is error
    assert info.value.args == (text,)


def test_form_finding_unknowns_keep_order_and_ids():
    got = probe.k_form_finding_unknowns([("bar", 5), ("cable", -3), ("cable", 2**63 - 1), ("bar", 0)])
    assert got == [("Bar", 5), ("Cable", -3), ("Cable", 2**63 - 1), ("Bar", 0)]
    assert probe.k_form_finding_unknowns([]) == []


def test_reglage_unknowns_pass_weight_and_bounds_unchanged():
    got = probe.k_reglage_unknowns([("cable_l0", 7, 0.5, -INF, 0.25), ("case", 3, 2.0, -1.0, INF)])
    assert got == [("CableL0 { cable: 7 }", 0.5, -INF, 0.25), ("CaseFactor { case: 3 }", 2.0, -1.0, INF)]
    (kind, weight, lower, upper), = probe.k_reglage_unknowns([("case", 1, NAN, NAN, -0.0)])
    assert math.isnan(weight) and math.isnan(lower)
    assert math.copysign(1.0, upper) == -1.0


@pytest.mark.parametrize(
    "entry, selector, goal, values",
    [
        (("disp", 7, 2, 99, 0.0, 0.0), "Displacement { node: 7, dof: 2 }", "Equality", [0.0]),
        (("reaction", -4, 5, 1, -2.5, -2.5), "Reaction { node: -4, dof: 5 }", "Equality", [-2.5]),
        (("bar_force", 11, 1, 4, -INF, 3.0), "BarForce { bar: 11, end: 1, comp: 4 }", "Range", [-INF, 3.0]),
        (("cable_tension", 4, 5, 6, 1e6, 2e6), "CableTension { cable: 4 }", "Range", [1e6, 2e6]),
        # The order of the two sides is the solver's to judge.
        (("disp", 1, 0, 0, 2.0, 1.0), "Displacement { node: 1, dof: 0 }", "Range", [2.0, 1.0]),
        # Equal infinities compare equal: an equality the solver then refuses as not finite.
        (("disp", 1, 0, 0, INF, INF), "Displacement { node: 1, dof: 0 }", "Equality", [INF]),
        # -0.0 == 0.0: an equality at the lower side as given.
        (("disp", 1, 0, 0, -0.0, 0.0), "Displacement { node: 1, dof: 0 }", "Equality", [-0.0]),
        # Negative indices are kept as huge ones, for the solver to report out of range.
        (("bar_force", 2, -1, 7, 0.0, 1.0), "BarForce { bar: 2, end: 18446744073709551615, comp: 7 }", "Range",
         [0.0, 1.0]),
    ],
)
def test_reglage_target_selector_and_goal(entry, selector, goal, values):
    [(got_selector, got_goal, got_values)] = probe.k_reglage_targets([entry])
    assert (got_selector, got_goal, got_values) == (selector, goal, values)
    assert [math.copysign(1.0, v) for v in got_values] == [math.copysign(1.0, v) for v in values]


@pytest.mark.parametrize("lower, upper", [(NAN, NAN), (NAN, 1.0), (0.0, NAN)])
def test_reglage_target_with_a_nan_side_is_a_range(lower, upper):
    [(_, goal, values)] = probe.k_reglage_targets([("cable_tension", 1, 0, 0, lower, upper)])
    assert goal == "Range"
    assert [math.isnan(v) for v in values] == [math.isnan(lower), math.isnan(upper)]


def test_reglage_targets_keep_order():
    got = probe.k_reglage_targets(
        [("cable_tension", 3, 0, 0, 1.0, 2.0), ("disp", 8, 1, 0, 0.0, 0.0), ("reaction", 2, 2, 0, 5.0, 5.0)]
    )
    assert [selector for selector, _, _ in got] == [
        "CableTension { cable: 3 }",
        "Displacement { node: 8, dof: 1 }",
        "Reaction { node: 2, dof: 2 }",
    ]


FF_TAIL = ': use "cable" or "bar"'
RU_TAIL = ': use "case" or "cable_l0"'
RT_TAIL = ': use "disp", "reaction", "bar_force" or "cable_tension"'


def ff(kind):
    return lambda: probe.k_form_finding_unknowns([("cable", 1), (kind, 2)])


def ru(kind):
    return lambda: probe.k_reglage_unknowns([("case", 1, 1.0, 0.0, 1.0), (kind, 2, 1.0, 0.0, 1.0)])


def rt(kind):
    return lambda: probe.k_reglage_targets([("disp", 1, 0, 0, 0.0, 0.0), (kind, 2, 0, 0, 0.0, 0.0)])


@pytest.mark.parametrize(
    "call, text",
    [
        # Kind words match exactly: no letter-case folding, no trimming.
        (ff("Cable"), 'unknown kind "Cable"' + FF_TAIL),
        (ff("bar "), 'unknown kind "bar "' + FF_TAIL),
        (ff(""), 'unknown kind ""' + FF_TAIL),
        (ru("CASE"), 'unknown kind "CASE"' + RU_TAIL),
        (ru("cable"), 'unknown kind "cable"' + RU_TAIL),
        (rt("Disp"), 'unknown target kind "Disp"' + RT_TAIL),
        (rt("bar force"), 'unknown target kind "bar force"' + RT_TAIL),
        (rt(" cable_tension"), 'unknown target kind " cable_tension"' + RT_TAIL),
    ],
)
def test_unknown_kinds_are_refused_with_the_kind_quoted(call, text):
    with pytest.raises(ValueError) as info:
        call()
    assert type(info.value) is ValueError
    assert info.value.args == (text,)
    assert not getattr(info.value, "__notes__", None)


@pytest.mark.parametrize(
    "kind, shown",
    [
        ('say "hi"', r'"say \"hi\""'),
        ("back\\slash", r'"back\\slash"'),
        ("it's", '"it\'s"'),
        ("a\tb\rc\nd\0e", r'"a\tb\rc\nd\0e"'),
        ("\x01\x1f\x7f\x85", r'"\u{1}\u{1f}\u{7f}\u{85}"'),
        ("x\u200by\u2028z\ufeff", r'"x\u{200b}y\u{2028}z\u{feff}"'),
        ("\U0010ffff\ue000", r'"\u{10ffff}\u{e000}"'),
        # Printable characters, combining marks included, stay as typed.
        ("c\u00e2ble \u2603 e\u0301", '"c\u00e2ble \u2603 e\u0301"'),
    ],
)
def test_quoted_kind_escapes(kind, shown):
    for call, head, tail in (
        (ff(kind), "unknown kind ", FF_TAIL),
        (ru(kind), "unknown kind ", RU_TAIL),
        (rt(kind), "unknown target kind ", RT_TAIL),
    ):
        with pytest.raises(ValueError) as info:
            call()
        assert info.value.args == (head + shown + tail,)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: probe.k_form_finding_unknowns([("cable", 1), ("beam", 2), ("girder", 3)]),
         'unknown kind "beam"' + FF_TAIL),
        (lambda: probe.k_reglage_unknowns([("x", 1, 1.0, 0.0, 1.0), ("y", 2, 1.0, 0.0, 1.0)]),
         'unknown kind "x"' + RU_TAIL),
        (lambda: probe.k_reglage_targets([("disp", 1, 0, 0, 0.0, 0.0), ("rot", 1, 0, 0, 0.0, 0.0),
                                          ("moment", 1, 0, 0, 0.0, 0.0)]),
         'unknown target kind "rot"' + RT_TAIL),
    ],
)
def test_each_list_reports_its_first_bad_entry(call, text):
    with pytest.raises(ValueError) as info:
        call()
    assert info.value.args == (text,)


U_OK = [("case", 1, 1.0, 0.0, 1.0)]
T_OK = [("disp", 1, 2, 0, 0.0, 0.0)]


@pytest.mark.parametrize(
    "objective, name",
    [("l1", "L1"), ("L2", "L2"), ("l2", "L2"), ("LINF", "Linf"), ("LinF", "Linf")],
)
def test_objective_words_in_any_letter_case(objective, name):
    assert probe.k_reglage_request(U_OK, T_OK, objective) == (1, 1, name)


def test_objective_defaults_to_l2():
    assert probe.k_reglage_request(U_OK, T_OK) == (1, 1, "L2")


OBJ_TAIL = ': use "l1", "l2" or "linf"'


@pytest.mark.parametrize(
    "unknowns, targets, objective, text",
    [
        (U_OK, T_OK, "l3", 'unknown objective "l3"' + OBJ_TAIL),
        # The objective is lowered before it is quoted.
        (U_OK, T_OK, "L3", 'unknown objective "l3"' + OBJ_TAIL),
        (U_OK, T_OK, " l2", 'unknown objective " l2"' + OBJ_TAIL),
        (U_OK, T_OK, 'L"\t', r'unknown objective "l\"\t"' + OBJ_TAIL),
        # Unknowns first, then targets, then the objective.
        ([("Case", 1, 1.0, 0.0, 1.0)], [("rot", 1, 0, 0, 0.0, 0.0)], "l3", 'unknown kind "Case"' + RU_TAIL),
        ([("Case", 1, 1.0, 0.0, 1.0)], T_OK, "l3", 'unknown kind "Case"' + RU_TAIL),
        (U_OK, [("rot", 1, 0, 0, 0.0, 0.0)], "l3", 'unknown target kind "rot"' + RT_TAIL),
    ],
)
def test_reglage_request_refusals_in_order(unknowns, targets, objective, text):
    with pytest.raises(ValueError) as info:
        probe.k_reglage_request(unknowns, targets, objective)
    assert info.value.args == (text,)
