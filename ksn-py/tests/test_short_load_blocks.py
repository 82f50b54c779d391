"""Load blocks far shorter than the span on every call that takes blocks: a block too short for
the rounding of its position is its point load, and a short one is its point load to within its
own length, never a multiple of it, a zero or a NaN; a block of no length is refused, naming it.
The mid-span moment line of a 30 m simple span in ten bars peaks at L/4, so one 100 kN block there
gives 750 kN·m."""

import math

import pytest

import kestrane

SPAN, BARS, TOTAL = 30.0, 10, 100.0
LENGTHS = [1e-6, 1e-13, 1e-14, 1e-15, 1e-300, 5e-324]


def beam(scale):
    """The span in metres (scale 1) or millimetres (scale 1000), drawn from either end."""
    m = kestrane.Model("spatiale")
    for i in range(BARS + 1):
        m.add_node(scale * SPAN * i / BARS, 0.0, 0.0)
    m.add_section(sx=0.01, ix=1e-4, iy=1e-4, iz=1e-4)
    m.add_material(2.1e11)
    for i in range(1, BARS + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(BARS + 1, "dy dz")
    return m


def midspan_moment(scale):
    return beam(scale).influence_line("bar_force", list(range(1, BARS + 2)), bar=5, xi=1.0, force_comp="my")


# Each call gives the block's largest effect; its length moves the mean ordinate under it by at
# most slope (1/2) times its length, 2e-8 of the peak at 1e-6 m.
CALLS = {
    "pattern_extreme": lambda il, block, mid: il.pattern_extreme([], [block], 1000)[0],
    "pattern_effect_at": lambda il, block, mid: il.pattern_effect_at([], [block], mid),
    "pattern_extreme_dynamic": lambda il, block, mid: il.pattern_extreme_dynamic([], [block], 30.0)[0]
    / il.pattern_extreme_dynamic([(0.0, TOTAL)], [], 30.0)[0] * TOTAL * mid / 2,
    "lm3_vehicle_lane_extreme": lambda il, block, mid: il.lm3_vehicle_lane_extreme([], [block], 0.0, 0.0)[0],
}


@pytest.mark.parametrize("scale", [1.0, 1000.0])
@pytest.mark.parametrize("length", LENGTHS)
@pytest.mark.parametrize("call", CALLS)
def test_a_vanishing_block_is_its_point_load(call, length, scale):
    il = midspan_moment(scale)
    mid = scale * SPAN / 2
    effect = CALLS[call](il, (0.0, length * scale, TOTAL), mid)
    assert effect == pytest.approx(TOTAL * mid / 2, rel=1e-7)


# The block's name in each call.
BLOCKS = {"pattern_extreme": "segments", "pattern_effect_at": "segments", "pattern_extreme_dynamic": "segments",
          "lm3_vehicle_lane_extreme": "segments_kn"}


@pytest.mark.parametrize("length, shown", [(0.0, "0"), (-5.0, "-5"), (math.nan, "NaN")])
@pytest.mark.parametrize("call", CALLS)
def test_a_block_of_no_length_is_refused(call, length, shown):
    # 100 kN over 0 m or -5 m read 0 where over 1e-6 m it gives 750 kN·m.
    il = midspan_moment(1.0)
    assert CALLS[call](il, (0.0, 1e-6, TOTAL), SPAN / 2) == pytest.approx(750.0, rel=1e-7)
    with pytest.raises(ValueError) as e:
        CALLS[call](il, (0.0, length, TOTAL), SPAN / 2)
    assert str(e.value) == f"{call}: {BLOCKS[call]}[0] length must be a number > 0, got {shown}"


@pytest.mark.parametrize("length", LENGTHS)
def test_a_vanishing_block_loads_the_station_that_holds_it(length):
    m = beam(1.0)
    path = [(i + 1, SPAN * i / BARS) for i in range(BARS + 1)]
    # The reference at 14.2 m lies in the tributary [13.5, 16.5] of the mid-span station.
    [row] = m.moving_convoy_force(path, [], [(0.0, length, TOTAL)], 1.0, 2, 14.2, 1.0, 0)
    [station] = m.moving_convoy_force(path, [(0.0, TOTAL)], [], 1.0, 2, 15.0, 1.0, 0)
    assert row == station


def test_a_block_reversed_reads_the_same_as_drawn():
    il = midspan_moment(1.0)
    for length in LENGTHS:
        ahead = il.pattern_effect_at([], [(0.0, length, TOTAL)], 15.0)
        behind = il.pattern_effect_at([], [(-length, length, TOTAL)], 15.0)
        assert ahead == pytest.approx(behind, rel=1e-7)
        assert ahead == pytest.approx(750.0, rel=1e-7)
