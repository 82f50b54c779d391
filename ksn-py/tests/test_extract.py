"""Argument conversion by kind: accepted values, refusals with their exception types and
texts, and the note naming the parameter."""

import sys
from collections.abc import Sequence

import pytest

import ksn_py_probe as probe


class Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class Floaty:
    def __float__(self):
        return 2.5


@pytest.mark.parametrize(
    "fn, arg, expected",
    [
        (probe.f_float, 2, 2.0),
        (probe.f_float, True, 1.0),
        (probe.f_float, Floaty(), 2.5),
        (probe.f_float, Index(4), 4.0),
        (probe.f_int, True, 1),
        (probe.f_int, Index(-5), -5),
        (probe.f_int, -(2**63), -(2**63)),
        (probe.f_uint, 2**64 - 1, 2**64 - 1),
        (probe.f_u8, 255, 255),
        (probe.f_i8, -128, -128),
        (probe.f_bool, False, False),
        (probe.f_str, "é\u2603", "é\u2603"),
        (probe.f_char, "\u2603", 0x2603),
        (probe.f_optional, None, None),
        (probe.f_optional, 3, 3.0),
        (probe.f_seq, (1, 2.5), [1.0, 2.5]),
        (probe.f_seq, range(3), [0.0, 1.0, 2.0]),
        (probe.f_seq, [], []),
        (probe.f_tuple, (1, 2, "a"), (1.0, 2, "a")),
        (probe.f_array, [1, 2, 3], [1.0, 2.0, 3.0]),
        (probe.f_array, (1, 2, 3), [1.0, 2.0, 3.0]),
        (probe.f_dict, {"b": 1, "a": 2.5}, [("a", 2.5), ("b", 1.0)]),
        (probe.f_triples, [(1, 2, 3)], [(1.0, 2.0, 3.0)]),
        (probe.f_nested, [[1], (2, 3), []], [[1], [2, 3], []]),
    ],
)
def test_accepted(fn, arg, expected):
    got = fn(arg)
    assert got == expected
    assert type(got) is type(expected)


@pytest.mark.parametrize(
    "fn, arg, exc, text",
    [
        (probe.f_float, "1.0", TypeError, None),
        (probe.f_float, None, TypeError, None),
        (probe.f_int, 2.0, TypeError, None),
        (probe.f_int, 2**63, OverflowError, None),
        (probe.f_uint, -1, OverflowError, None),
        (probe.f_u8, 256, OverflowError, "out of range integral type conversion attempted"),
        (probe.f_u8, -1, OverflowError, "out of range integral type conversion attempted"),
        (probe.f_i8, 128, OverflowError, "out of range integral type conversion attempted"),
        (probe.f_u8, 2**70, OverflowError, None),
        (probe.f_bool, 1, TypeError, "'int' object is not an instance of 'bool'"),
        (probe.f_bool, None, TypeError, "'None' is not an instance of 'bool'"),
        (probe.f_str, b"x", TypeError, "'bytes' object is not an instance of 'str'"),
        (probe.f_str, "\ud800", UnicodeEncodeError, None),
        (probe.f_char, "ab", ValueError, "expected a string of length 1"),
        (probe.f_char, "", ValueError, "expected a string of length 1"),
        (probe.f_char, 1, TypeError, "'int' object is not an instance of 'str'"),
        # A lone surrogate is no Unicode scalar value: refused as a text, before its length.
        (probe.f_char, "\ud800", UnicodeEncodeError, None),
        (probe.f_char, "a\ud800", UnicodeEncodeError, None),
        (probe.f_optional, "x", TypeError, None),
        (probe.f_seq, "123", TypeError, "Can't extract `str` to `Vec`"),
        (probe.f_seq, None, TypeError, "'None' is not an instance of 'Sequence'"),
        (probe.f_seq, {1: 2}, TypeError, "'dict' object is not an instance of 'Sequence'"),
        (probe.f_seq, {1.0}, TypeError, "'set' object is not an instance of 'Sequence'"),
        (probe.f_seq, [1.0, "x"], TypeError, None),
        (probe.f_tuple, [1, 2, "a"], TypeError, "'list' object is not an instance of 'tuple'"),
        (probe.f_tuple, (1, 2), ValueError, "expected tuple of length 3, but got tuple of length 2"),
        (probe.f_tuple, (1, 2.5, "a"), TypeError, None),
        (probe.f_triples, [(1, 2, 3), (1, 2)], ValueError, "expected tuple of length 3, but got tuple of length 2"),
        (probe.f_triples, [[1.0, 2.0, 3.0]], TypeError, "'list' object is not an instance of 'tuple'"),
        (probe.f_array, [1, 2], ValueError, "expected a sequence of length 3 (got 2)"),
        (probe.f_array, "abc", TypeError, None),
        (probe.f_array, 3, TypeError, "'int' object is not an instance of 'Sequence'"),
        (probe.f_dict, [("a", 1.0)], TypeError, "'list' object is not an instance of 'dict'"),
        (probe.f_dict, {"a": 1.0, "b": "x"}, TypeError, None),
        (probe.f_dict, {1: 1.0}, TypeError, "'int' object is not an instance of 'str'"),
        (probe.f_nested, [[1], "23"], TypeError, "Can't extract `str` to `Vec`"),
    ],
)
def test_refused_with_note(fn, arg, exc, text):
    with pytest.raises(exc) as e:
        fn(arg)
    assert type(e.value) is exc
    if text is not None:
        assert str(e.value) == text
    name = fn.__text_signature__.strip("()")
    assert e.value.__notes__ == [f"while processing '{name}'"]


class Lying(Sequence):
    """Three items behind a length that claims the largest index."""

    def __len__(self):
        return sys.maxsize

    def __getitem__(self, i):
        if i >= 3:
            raise IndexError(i)
        return float(i)


class BadLength(Sequence):
    def __len__(self):
        raise RuntimeError("no length")

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError(i)
        return 1.0


def test_a_reported_length_is_only_a_hint():
    assert probe.f_seq(Lying()) == [0.0, 1.0, 2.0]
    assert probe.f_seq(BadLength()) == [1.0, 1.0]
    with pytest.raises(ValueError) as e:
        probe.f_array(Lying())
    assert str(e.value) == f"expected a sequence of length 3 (got {sys.maxsize})"
    with pytest.raises(RuntimeError) as e:
        probe.f_array(BadLength())
    assert str(e.value) == "no length"
    assert e.value.__notes__ == ["while processing 'a'"]


class Grower:
    """Appends to (or clears) the list it sits in when it is converted."""

    def __init__(self, host, action):
        self.host = host
        self.action = action

    def __float__(self):
        self.action(self.host)
        return 1.0


@pytest.mark.parametrize("action", [lambda h: h.append(0.0), lambda h: h.clear()])
def test_a_sequence_changed_during_conversion_is_refused(action):
    host = [0.0]
    host.append(Grower(host, action))
    host.append(2.0)
    with pytest.raises(RuntimeError) as e:
        probe.f_seq(host)
    assert str(e.value) == "sequence changed size during conversion"
    assert e.value.__notes__ == ["while processing 'xs'"]


def test_iteration_error_is_the_result():
    class Broken(Sequence):
        def __len__(self):
            return 2

        def __getitem__(self, i):
            if i == 1:
                raise KeyError("item 1")
            return 0.0

    with pytest.raises(KeyError) as e:
        probe.f_seq(Broken())
    assert e.value.__notes__ == ["while processing 'xs'"]


def test_numpy_booleans_convert_through_their_truth_value():
    np = pytest.importorskip("numpy")
    assert probe.f_bool(np.bool_(True)) is True
    assert probe.f_bool(np.bool_(False)) is False
