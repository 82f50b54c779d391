"""The traffic loads work in kN, kN/m and kN/m² while a model works in N and m: every public
traffic callable says in its docstring the units of what it takes and returns."""

import pytest

import kestrane

# (callable, words its docstring must hold)
UNITS = [
    ("en_lm1_loads", ["kN/m", "kN/m²", "multiply by 1000"]),
    ("lm1_lane_loads", ["kN/m", "kN/m²", "kN per axle"]),
    ("lm1_lane_loads_from_alphas", ["kN/m", "kN per axle"]),
    ("EnLm1Loads.lanes", ["kN/m", "kN per axle"]),
    ("EnLm1Loads.residual", ["kN/m"]),
    ("EnLm1Placement.max", ["kN"]),
    ("EnLm1Placement.min", ["kN"]),
    ("Carriageway.lm1_lane_loads", ["kN/m", "kN"]),
    ("Carriageway.lm3", ["9.81 kN/t", "kN times"]),
    ("Carriageway.lm3_custom", ["9.81 kN/t", "kN times"]),
    ("InfluenceLine.lm1", ["per metre", "kN/m²", "kN/m", "multiply by 1000"]),
    ("InfluenceLine.lm1_en_worst_placement", ["kN/m²", "kN/m", "multiply by 1000"]),
    ("InfluenceLine.lm1_worst_placement", ["kN/m", "kN times"]),
    ("InfluenceLine.lm2", ["kN"]),
    ("InfluenceLine.lm2_class", ["kN times"]),
    ("InfluenceLine.lm3", ["caller's unit", "9.81 kN/t"]),
    ("InfluenceLine.lm3_with_lm1", ["kN/m", "kN times"]),
    ("InfluenceLine.lm3_vehicle_lane_extreme", ["kN/m", "kN times"]),
    ("InfluenceLine.lm4", ["kN/m²", "kN/m"]),
    ("InfluenceLine.lm4_worst_placement", ["kN/m²", "kN/m"]),
    ("InfluenceLine.lm71", ["kN/m", "multiply by 1000"]),
    ("InfluenceLine.lm71_dynamic", ["kN times"]),
    ("InfluenceLine.unloaded_train", ["kN times"]),
    ("InfluenceLine.pattern_extreme", ["tonnes", "kN"]),
    ("InfluenceLine.pattern_extreme_dynamic", ["kN times"]),
    ("InfluenceLine.udl_extreme", ["per metre", "caller's force unit"]),
    ("InfluenceLine.moving_load_extreme", ["caller's force unit"]),
    ("lm71_pattern", ["in kN"]),
    ("sw0", ["in kN"]),
    ("sw2", ["in kN"]),
    ("unloaded_train", ["in kN"]),
    ("hslm_a", ["in kN", "multiply the loads by 1000"]),
    ("hslm_b", ["in kN", "multiply by 1000"]),
    ("Model.influence_line", ["+1 N", "upward", "min"]),
]


def doc_of(path):
    obj = kestrane
    for part in path.split("."):
        obj = getattr(obj, part)
    return obj.__doc__


@pytest.mark.parametrize("path, words", UNITS, ids=[p for p, _ in UNITS])
def test_traffic_docstrings_name_their_units(path, words):
    doc = doc_of(path)
    for word in words:
        assert word in doc, f"{path}: {word!r}"


def test_the_class_3_refusal_names_a_python_remedy_that_exists():
    with pytest.raises(ValueError) as raised:
        kestrane.en_lm1_loads(10.5, 3)
    assert "lm1_lane_loads_from_alphas" in str(raised.value)
    # The remedy it names gives the lane loads from explicit factors.
    assert kestrane.lm1_lane_loads_from_alphas((1.0, 1.0, 1.0, 1.0, 1.0, 1.0), [3.0], 1.0) == [
        (27.0, [(0.0, 300.0), (1.2, 300.0)])]
