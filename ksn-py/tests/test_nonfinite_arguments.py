"""Every float a public callable takes, alone or inside a list, tuple or dict, put in turn at NaN, +inf
and -inf: the call refuses naming the argument, or the NaN or infinity shows in every output it moved,
or the ordinary-looking answer is a meaning the row lists with its reason (a limit, an edge meaning
every finite value beyond shares, a number the answer does not read). Builders that only store a
number are judged by the analysis run after them. The rows are the nonfinite_rows_*.py tables; a
public callable taking a number without a row fails here by name."""

import importlib.util
import pathlib

import pytest

import kestrane
import ksn_py_probe
from nonfinite_sweep import slots, sweep

HERE = pathlib.Path(__file__).resolve().parent


def load_rows():
    rows = []
    for path in sorted(HERE.glob("nonfinite_rows_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        rows += module.ROWS
    return rows


ROWS = load_rows()
# A callable whose arguments exclude each other (a target given one way or another) has one row per way.
BY_NAME = {}
for _row in ROWS:
    BY_NAME.setdefault(_row.name, []).append(_row)

def number_parameters():
    listed = {}
    for callable_, parameter in ksn_py_probe.kestrane_number_parameters():
        listed.setdefault(callable_, []).append(parameter)
    return listed


def public_callables():
    """Every public function, constructor, method and static method, named as the rows name them."""
    names = set()
    for name in kestrane.__all__:
        value = getattr(kestrane, name)
        if isinstance(value, type):
            names.add(name)
            for member, attribute in vars(value).items():
                if not member.startswith("_") and callable(attribute):
                    names.add(f"{name}.{member}")
        elif callable(value):
            names.add(name)
    return names


def test_every_public_callable_taking_a_number_has_a_row():
    listed = number_parameters()
    assert set(listed) <= public_callables(), sorted(set(listed) - public_callables())
    # Plain numbers, numbers inside tuples and a kind of its own are all listed.
    assert listed["InfluenceLine.il_at"] == ["xq"] and "axles" in listed["InfluenceLine.pattern_extreme"]
    assert listed["Results.contrg_table"] == ["fibres", "props_by_bar"]
    missing = sorted(name for name in public_callables() if name in listed and name not in BY_NAME)
    assert not missing, f"public callables taking numbers without a row: {missing}"


def test_every_number_parameter_is_swept():
    unswept = []
    for name, parameters in number_parameters().items():
        for parameter in parameters:
            if not any(parameter in row.kwargs and list(slots(row.kwargs[parameter], parameter))
                       for row in BY_NAME.get(name, [])):
                unswept.append(f"{name}({parameter})")
    assert not unswept, f"number parameters without a float in their row's call: {unswept}"


def test_rows_name_real_callables_and_parameters():
    listed = number_parameters()
    for row in ROWS:
        assert row.name in listed, f"{row.name} takes no number"
        for key in row.expect:
            assert key.split("[")[0] in listed[row.name], f"{row.name}: expectation for {key}, not a number parameter"


LISTED = number_parameters()
CASES = [(row, parameter) for row in ROWS for parameter in row.params if parameter in LISTED.get(row.name, [])]


def test_the_sweep_names_the_call_the_argument_and_the_value():
    # A row that wrongly expects refusals: the limit il_at(inf) = 0 and a visible NaN are reported by name.
    import nonfinite_rows_traffic as traffic
    from nonfinite_sweep import Row
    lines = sweep(Row("InfluenceLine.il_at", dict(xq=3.5), setup=traffic.line), "xq")
    assert lines[0].startswith("InfluenceLine.il_at(xq=nan): expected refused naming 'xq', got visible")
    assert lines[1].startswith("InfluenceLine.il_at(xq=inf): expected refused naming 'xq', got ordinary: outputs "
                               "moved to finite values [0.0]")
    assert len(lines) == 3


@pytest.mark.parametrize("row, parameter", CASES, ids=[f"{row.name}-{parameter}" for row, parameter in CASES])
def test_a_non_finite_argument_is_refused_or_shows(row, parameter):
    mismatches = sweep(row, parameter)
    assert not mismatches, "\n".join(mismatches)
