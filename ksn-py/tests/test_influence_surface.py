"""Model.influence_surface and Model.scattered_influence_surface on a small grillage deck:
rows of the surface against influence lines of the same nodes, bilinear and barycentric
readings, wheel-pattern scans in one and both senses, and the refusals."""

import math

import numpy as np
import pytest

import kestrane

XS = [0.0, 4.0, 8.0, 12.0, 16.0]
YS = [0.0, 3.0, 6.0]

# A truck heavier at the rear: wheel pairs 2 m apart, axles at 0, -1.5 and -6 m.
TRUCK = [(0.0, 0.0, 30.0), (0.0, 2.0, 30.0), (-1.5, 0.0, 60.0), (-1.5, 2.0, 60.0),
         (-6.0, 0.0, 60.0), (-6.0, 2.0, 60.0)]


def grid_id(r, c):
    return r * len(XS) + c + 1


def grillage():
    """Three longitudinal beams along X tied by cross-beams, on vertical supports at both ends."""
    m = kestrane.Model("grill")
    for y in YS:
        for x in XS:
            m.add_node(x, y, 0.0)
    m.add_section(sx=0.5, ix=0.02, iy=0.05, iz=0.05)
    m.add_material(3.0e10)
    for r in range(len(YS)):
        for c in range(len(XS) - 1):
            m.add_bar(grid_id(r, c), grid_id(r, c + 1), 1, 1)
    for r in range(len(YS) - 1):
        for c in range(len(XS)):
            m.add_bar(grid_id(r, c), grid_id(r + 1, c), 1, 1)
    for r in range(len(YS)):
        m.support(grid_id(r, 0), "dz")
        m.support(grid_id(r, len(XS) - 1), "dz")
    return m


def node_grid():
    return [[grid_id(r, c) for c in range(len(XS))] for r in range(len(YS))]


EFFECTS = [
    dict(kind="reaction", node=grid_id(1, 0), comp=2),
    dict(kind="displacement", node=grid_id(1, 2), comp=2),
    dict(kind="bar_force", bar=6, xi=1.0, force_comp="my"),
]


@pytest.mark.parametrize("effect", EFFECTS)
def test_rows_of_the_surface_are_influence_lines_of_their_nodes(effect):
    m = grillage()
    surface = m.influence_surface(node_grid=node_grid(), **effect)
    flat = [n for row in node_grid() for n in row]
    scattered = m.scattered_influence_surface(node_ids=flat, **effect)
    # Both surfaces hold the ordinates of one sweep over the flattened grid, unchanged (the
    # flattened grid runs back along x at each new row, so no influence line takes it).
    swept = scattered.values
    for r, row in enumerate(node_grid()):
        ordinates = swept[r * len(XS):(r + 1) * len(XS)]
        assert [surface.at(x, YS[r]) for x in XS] == ordinates
        assert [scattered.at(x, YS[r]) for x in XS] == ordinates
        # A sweep over the row alone solves other column blocks: equal to rounding.
        line = m.influence_line(load_nodes=row, **effect)
        assert ordinates == pytest.approx(line.values, rel=1e-12, abs=1e-15)
        for x in (1.0, 6.5, 15.0):
            assert surface.at(x, YS[r]) == pytest.approx(line.il_at(x), rel=1e-12, abs=1e-15)
            assert scattered.at(x, YS[r]) == pytest.approx(line.il_at(x), rel=1e-12, abs=1e-15)
    # Along the grid's transverse edges the triangles' edges lie on the grid lines too.
    for x in (0.0, 8.0, 16.0):
        for y in (1.0, 4.5):
            assert scattered.at(x, y) == pytest.approx(surface.at(x, y), rel=1e-12, abs=1e-15)


def four_node_frame(corners):
    """Four nodes at `corners` joined in a ring 1-2-4-3, on vertical supports at nodes 1 to 3.
    Unit moments about X move node 4 wherever they act."""
    m = kestrane.Model("grill")
    for x, y in corners:
        m.add_node(x, y, 0)
    m.add_section(sx=0.5, ix=0.02, iy=0.05, iz=0.05)
    m.add_material(3.0e10)
    for a, b in [(1, 2), (2, 4), (4, 3), (3, 1)]:
        m.add_bar(a, b, 1, 1)
    for n in (1, 2, 3):
        m.support(n, "dz")
    return m


def test_four_node_grid_reads_the_mean_at_its_centre():
    m = four_node_frame([(0, 0), (10, 0), (0, 5), (10, 5)])
    s = m.influence_surface("displacement", [[1, 2], [3, 4]], load_comp=3, node=4, comp=2)
    corners = [s.at(x, y) for x, y in [(0, 0), (10, 0), (0, 5), (10, 5)]]
    assert all(c != 0.0 for c in corners)
    assert s.at(5.0, 2.5) == pytest.approx(sum(corners) / 4.0, rel=1e-14)
    assert s.at(10.5, 2.5) == 0.0


@pytest.mark.parametrize("grid", [[[2, 1], [4, 3]], [[3, 4], [1, 2]], [[4, 3], [2, 1]]])
def test_a_grid_listed_in_descending_order_gives_the_same_surface(grid):
    m = four_node_frame([(0, 0), (10, 0), (0, 5), (10, 5)])
    ascending = m.influence_surface("displacement", [[1, 2], [3, 4]], load_comp=3, node=4, comp=2)
    listed = m.influence_surface("displacement", grid, load_comp=3, node=4, comp=2)
    for x, y in [(0, 0), (5, 2.5), (10, 5), (10, 0), (2.0, 4.0)]:
        assert ascending.at(x, y) != 0.0
        assert listed.at(x, y) == pytest.approx(ascending.at(x, y), rel=1e-12)
    assert ascending.convoy(TRUCK) != (0.0, 0.0)
    assert listed.convoy(TRUCK) == pytest.approx(ascending.convoy(TRUCK), rel=1e-12)


def test_scans_of_the_rectangular_surface():
    m = grillage()
    s = m.influence_surface("bar_force", node_grid(), bar=6, xi=1.0, force_comp="my")
    ordinates = [s.at(x, y) for y in YS for x in XS]
    p = 25.0
    steps = dict(steps_x=len(XS) - 1, steps_y=len(YS) - 1)
    hi, lo = s.place_pattern([(0.0, 0.0, p)], **steps)
    assert hi == p * max(ordinates) and lo == p * min(ordinates)
    assert s.place_pattern(TRUCK, steps_x=0) == s.place_pattern(TRUCK, steps_x=1)
    assert s.place_pattern([]) == (0.0, 0.0) and s.convoy([]) == (0.0, 0.0)
    assert s.convoy(TRUCK, both_sens=False) == s.place_pattern(TRUCK)
    one, both = s.convoy(TRUCK, both_sens=False), s.convoy(TRUCK)
    assert both[0] >= one[0] and both[1] <= one[1]
    symmetric = [(-2.0, 0.0, 50.0), (2.0, 0.0, 50.0), (0.0, 1.0, 20.0)]
    assert s.convoy(symmetric) == s.convoy(symmetric, both_sens=False)


# The LM1 tandem: four wheels of 150 kN, axles 1.2 m apart, wheels 2 m apart across.
TANDEM = [(0.0, 0.0, 150.0), (0.0, 2.0, 150.0), (1.2, 0.0, 150.0), (1.2, 2.0, 150.0)]


def five_girder_deck():
    """Five girders 2.5 m apart spanning 30 m in 12 bars, a cross-beam at every node, each girder
    on vertical supports at both ends; the node grid rows are the girders."""
    xs = [2.5 * c for c in range(13)]
    ys = [2.5 * r for r in range(5)]
    m = kestrane.Model("grill")
    for y in ys:
        for x in xs:
            m.add_node(x, y, 0.0)
    m.add_section(sx=0.6, ix=0.02, iy=0.35, iz=0.05)
    m.add_section(sx=0.3, ix=0.01, iy=0.04, iz=0.02)
    m.add_material(3.5e10)
    grid = [[r * 13 + c + 1 for c in range(13)] for r in range(5)]
    for row in grid:
        for a, b in zip(row, row[1:]):
            m.add_bar(a, b, 1, 1)
    for upper, lower in zip(grid, grid[1:]):
        for a, b in zip(upper, lower):
            m.add_bar(a, b, 2, 1)
    for row in grid:
        m.support(row[0], "dz")
        m.support(row[-1], "dz")
    return m, grid, xs, ys


def exact_wheel_extremes(xs, ys, ordinates, wheels):
    """(max, min) of the wheels' summed effect over every reference position from the first
    scanned corner to the last: between consecutive breakpoints (a wheel on a grid line, or a
    corner of the scan) each wheel stays in one cell of the surface or off it, so the sum is one
    bilinear polynomial there and its extremes are that polynomial's values at the four corners
    (the limits from inside when a wheel leaves the deck at a corner)."""
    xs, ys, v = np.asarray(xs), np.asarray(ys), np.asarray(ordinates)
    d = np.asarray(wheels)

    def breakpoints(lines, offsets):
        ends = [lines[0] - max(0.0, offsets.max()), lines[-1] - min(0.0, offsets.min())]
        return np.unique(np.concatenate([ends, np.subtract.outer(lines, offsets).ravel()]))

    bx, by = breakpoints(xs, d[:, 0]), breakpoints(ys, d[:, 1])
    hi, lo = -math.inf, math.inf
    for x0, x1 in zip(bx, bx[1:]):
        for y0, y1 in zip(by, by[1:]):
            corners = np.array([[x0, y0], [x1, y0], [x0, y1], [x1, y1]])
            total = np.zeros(4)
            for dx, dy, load in d:
                px, py = 0.5 * (x0 + x1) + dx, 0.5 * (y0 + y1) + dy
                if not (xs[0] < px < xs[-1] and ys[0] < py < ys[-1]):
                    continue
                i, j = np.searchsorted(xs, px) - 1, np.searchsorted(ys, py) - 1
                tx = (corners[:, 0] + dx - xs[i]) / (xs[i + 1] - xs[i])
                ty = (corners[:, 1] + dy - ys[j]) / (ys[j + 1] - ys[j])
                total += load * ((1 - tx) * (1 - ty) * v[j, i] + tx * (1 - ty) * v[j, i + 1]
                                 + (1 - tx) * ty * v[j + 1, i] + tx * ty * v[j + 1, i + 1])
            hi, lo = max(hi, total.max()), min(lo, total.min())
    return hi, lo


@pytest.mark.parametrize("effect", [
    dict(kind="bar_force", bar=6, xi=1.0, force_comp="my"),  # the edge girder at mid-span
    dict(kind="reaction", node=1, comp=2),                    # its support at x = 0
])
def test_wheel_extremes_are_exact_on_a_five_girder_deck(effect):
    m, grid, xs, ys = five_girder_deck()
    s = m.influence_surface(node_grid=grid, **effect)
    ordinates = [[s.at(x, y) for x in xs] for y in ys]
    hi, lo = exact_wheel_extremes(xs, ys, ordinates, TANDEM)
    assert hi > 0.0 > lo
    assert s.place_pattern(TANDEM) == pytest.approx((hi, lo), rel=1e-12)
    # The tandem is symmetric in dx, so its reversed image finds the same extremes.
    assert s.convoy(TANDEM) == pytest.approx((hi, lo), rel=1e-12)
    # A raster adds positions only: coarse or fine, the extremes stay the exact ones.
    for steps in [dict(steps_x=1, steps_y=1), dict(steps_x=997, steps_y=61)]:
        assert s.place_pattern(TANDEM, **steps) == pytest.approx((hi, lo), rel=1e-12)


def test_no_position_beats_the_scattered_wheel_search():
    m, grid, xs, ys = five_girder_deck()
    s = m.scattered_influence_surface("bar_force", [n for row in grid for n in row], bar=6, xi=1.0,
                                      force_comp="my")
    hi, lo = s.place_pattern(TANDEM)
    # The tandem read wheel by wheel on a dense raster of its reference point.
    effects = [sum(p * s.at(rx + dx, ry + dy) for dx, dy, p in TANDEM)
               for rx in np.linspace(-1.2, 30.0, 261) for ry in np.linspace(-2.0, 10.0, 49)]
    slack = 1e-12 * max(abs(hi), abs(lo))
    assert max(effects) <= hi + slack and min(effects) >= lo - slack
    assert max(effects) == pytest.approx(hi, rel=0.02) and min(effects) == pytest.approx(lo, rel=0.05)
    assert s.convoy(TANDEM) == (hi, lo)


def test_influence_surface_refusals():
    m = grillage()
    prefix = "influence surface failed: assembly error: unsupported: "
    with pytest.raises(ValueError) as e:
        m.influence_surface("reaction", [], node=1)
    assert str(e.value) == prefix + "influence_surface: empty node grid"
    with pytest.raises(ValueError) as e:
        m.influence_surface("reaction", [[], [1]], node=1)
    assert str(e.value) == prefix + "influence_surface: empty node grid"
    with pytest.raises(ValueError) as e:
        m.influence_surface("reaction", [[1, 2, 3], [6, 7, 8], [11, 12]], node=1)
    assert str(e.value) == prefix + "influence_surface: node grid must be rectangular"
    with pytest.raises(ValueError) as e:
        kestrane.Model().influence_surface("bar_force", [[1]])
    assert str(e.value) == "influence_surface(bar_force) needs 'bar'"
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        m.influence_surface("reaction", "abc", node=1)
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        m.influence_surface("reaction", ["abc"], node=1)
    with pytest.raises(ValueError) as e:
        m.influence_surface("reaction", [[1, 99]], node=1)
    line_text = str(pytest.raises(ValueError, m.influence_line, "reaction", [1, 99], node=1).value)
    assert str(e.value) == "influence surface failed: " + line_text.removeprefix("influence line failed: ")


@pytest.mark.parametrize("build", ["influence_surface", "scattered_influence_surface"])
def test_wheel_and_step_arguments(build):
    m = grillage()
    nodes = node_grid() if build == "influence_surface" else [n for row in node_grid() for n in row]
    s = getattr(m, build)("reaction", nodes, node=1)
    with pytest.raises(ValueError):
        s.place_pattern([(0, 0)])
    with pytest.raises(TypeError):
        s.place_pattern([[0, 0, 1]])
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        s.place_pattern("abc")
    with pytest.raises(OverflowError):
        s.place_pattern(TRUCK, steps_x=-1)
    with pytest.raises(ValueError) as e:
        s.convoy(TRUCK, steps_x=100_000, steps_y=100_000)
    assert str(e.value) == "steps_x = 100000, steps_y = 100000 give more than 1000000001 positions per surface scan"
    with pytest.raises(ValueError) as e:
        s.place_pattern(TRUCK, steps_y=2_000_000_000)
    assert str(e.value) == "steps = 2000000000 exceeds the limit of 1000000000 increments per moving-load scan"


def square(with_nodes=(1, 2, 3, 4)):
    """The scattered surface of the node-4 deflection of a 10 m square frame (node 4 at (10, 10))."""
    m = four_node_frame([(0, 0), (10, 0), (0, 10), (10, 10)])
    return m.scattered_influence_surface("displacement", list(with_nodes), load_comp=3, node=4, comp=2)


def test_scattered_readings_on_a_square():
    s = square()
    assert len(s.triangles) == 2
    centre = s.at(5.0, 5.0)
    assert centre != 0.0
    assert s.at_within_deck(5.0, 5.0, 15.0) == centre
    assert s.at_within_deck(5.0, 5.0, 14.0) is None
    assert s.median_edge() == math.sqrt(200.0)
    assert s.at_within_deck(5.0, 5.0, s.median_edge()) == centre
    assert s.at_within_deck(20.0, 5.0, 100.0) is None and s.at(20.0, 5.0) == 0.0
    for (x, y), v in zip(s.points, s.values):
        assert s.at_idw(x, y, 2.0) == v
    assert s.at_idw(3.0, 7.0, 0.0) == pytest.approx(sum(s.values) / 4.0, rel=1e-15)
    assert s.bbox() == (0.0, 10.0, 0.0, 10.0)
    hi, lo = s.place_pattern([(0.0, 0.0, 2.0)], steps_x=1, steps_y=1)
    assert hi == 2.0 * max(s.values) and lo == 2.0 * min(s.values)


def square_grid():
    m = four_node_frame([(0, 0), (10, 0), (0, 10), (10, 10)])
    return m.influence_surface("displacement", [[1, 2], [3, 4]], load_comp=3, node=4, comp=2)


NAN, INF = math.nan, math.inf


# A NaN point read on the scattered surface would give 0 or None, each looking like an answer, so it
# is refused; the grid and the inverse-distance reading hand NaN back, and an infinite point is off
# the deck.
@pytest.mark.parametrize("read, text", [
    (lambda g, s: s.at(NAN, 0.0), "at: x must be a number, got NaN"),
    (lambda g, s: s.at_within_deck(NAN, 5.0, 15.0), "at_within_deck: x must be a number, got NaN"),
    (lambda g, s: s.at_within_deck(5.0, 5.0, NAN), "at_within_deck: max_edge must be a number, got NaN"),
])
def test_a_nan_point_of_the_scattered_surface_is_refused(read, text):
    with pytest.raises(ValueError) as e:
        read(square_grid(), square())
    assert str(e.value) == text


@pytest.mark.parametrize("read, expected", [
    (lambda g, s: g.at(NAN, 5.0), NAN),
    (lambda g, s: g.at(5.0, -INF), 0.0),
    (lambda g, s: s.at(0.0, INF), 0.0),
    (lambda g, s: s.at_within_deck(INF, 5.0, 15.0), None),
    (lambda g, s: s.at_idw(5.0, 5.0, NAN), NAN),
])
def test_a_point_that_is_not_finite_reads_as_the_rules_say(read, expected):
    got = read(square_grid(), square())
    if expected is None or not math.isnan(expected):
        assert got == expected
    else:
        assert math.isnan(got)


def test_finite_points_off_the_deck_keep_their_meaning():
    g, s = square_grid(), square()
    assert g.at(1e300, 5.0) == 0.0 and s.at(-1e300, 5.0) == 0.0
    assert s.at_within_deck(1e300, 5.0, INF) is None
    # An unbounded max_edge admits every triangle.
    assert s.at_within_deck(5.0, 5.0, INF) == s.at(5.0, 5.0) != 0.0


def test_scattered_surface_without_triangles():
    s = square(with_nodes=(3, 2))
    assert s.triangles == [] and s.median_edge() == 0.0
    assert s.points == [(0.0, 10.0), (10.0, 0.0)]
    assert s.at(0.0, 10.0) == 0.0 and s.at_within_deck(0.0, 10.0, 1e9) is None
    assert s.bbox() == (0.0, 10.0, 0.0, 10.0)
    assert s.at_idw(0.0, 10.0, 1.0) == s.values[0] != 0.0
    assert s.at_idw(5.0, 5.0, 0.0) == pytest.approx(sum(s.values) / 2.0)
    assert s.place_pattern(TRUCK) == (0.0, 0.0)
    empty = square(with_nodes=())
    assert empty.points == [] and empty.values == [] and empty.triangles == []
    assert empty.bbox() == (math.inf, -math.inf, math.inf, -math.inf)
    assert empty.at_idw(1.0, 1.0, 2.0) == 0.0
    assert empty.place_pattern(TRUCK) == (0.0, 0.0) and empty.convoy([]) == (0.0, 0.0)


def barycentric(s, t, x, y):
    """The triangle reading, written out with the same operations."""
    i0, i1, i2 = s.triangles[t]
    (x0, y0), (x1, y1), (x2, y2) = s.points[i0], s.points[i1], s.points[i2]
    ax, ay, cx, cy = x1 - x0, y1 - y0, x2 - x0, y2 - y0
    det = ax * cy - cx * ay
    px, py = x - x0, y - y0
    l1 = (cy * px - cx * py) / det
    l2 = (ax * py - ay * px) / det
    l0 = 1.0 - l1 - l2
    return (l0 * s.values[i0] + l1 * s.values[i1]) + l2 * s.values[i2]


def test_scattered_shared_edges_read_the_lowest_indexed_triangle():
    m = grillage()
    s = m.scattered_influence_surface("displacement", [n for row in node_grid() for n in row],
                                      node=grid_id(1, 2), comp=2)
    edges = {}
    for t, tri in enumerate(s.triangles):
        for a, b in [(tri[0], tri[1]), (tri[1], tri[2]), (tri[2], tri[0])]:
            edges.setdefault(frozenset((a, b)), []).append(t)
    shared = [(e, ts) for e, ts in edges.items() if len(ts) == 2]
    assert shared
    for e, ts in shared:
        a, b = sorted(e)
        x = 0.5 * (s.points[a][0] + s.points[b][0])
        y = 0.5 * (s.points[a][1] + s.points[b][1])
        assert s.at(x, y) == barycentric(s, min(ts), x, y)


@pytest.mark.parametrize(
    "kind, effect, text",
    [
        ("bar_force", dict(bar=150), "bar 150 is not a bar of the model"),
        ("reaction", dict(node=7), "node 7 is not a supported node of the model (a reaction needs a support)"),
        ("displacement", dict(node=99), "node 99 is not a node of the model"),
    ],
)
def test_surfaces_refuse_an_effect_without_its_target(kind, effect, text):
    m = grillage()
    grid = [[grid_id(r, c) for c in range(len(XS))] for r in range(len(YS))]
    with pytest.raises(ValueError) as e:
        m.influence_surface(kind, grid, **effect)
    assert str(e.value) == "influence surface failed: influence effect: " + text
    with pytest.raises(ValueError) as e:
        m.scattered_influence_surface(kind, [i for row in grid for i in row], **effect)
    assert str(e.value) == "influence effect: " + text


def test_scattered_refusals_carry_the_sweep_text_alone():
    m = grillage()
    with pytest.raises(ValueError) as e:
        m.scattered_influence_surface("reaction", [1, 99], node=1)
    line_text = str(pytest.raises(ValueError, m.influence_line, "reaction", [1, 99], node=1).value)
    assert str(e.value) == line_text.removeprefix("influence line failed: ")
    assert not str(e.value).startswith("influence")
    with pytest.raises(ValueError) as e:
        m.scattered_influence_surface("bar_force", [1, 2, 3])
    assert str(e.value) == "scattered_influence_surface(bar_force) needs 'bar'"
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        m.scattered_influence_surface("reaction", "123", node=1)


def test_the_inverse_distance_reading_takes_its_limits():
    s = square()
    mean = sum(s.values) / 4.0
    nearest = s.values[s.points.index((10.0, 10.0))]
    farthest = s.values[s.points.index((0.0, 0.0))]
    # From a point at infinity every node is as far: the plain mean, which 1e12 m away reads too
    # (an infinite point read 0.0).
    assert s.at_idw(INF, 5.0, 2.0) == pytest.approx(mean, rel=1e-15)
    assert s.at_idw(3.0, -INF, -1.0) == pytest.approx(mean, rel=1e-15)
    assert s.at_idw(1e12, 5.0, 2.0) == pytest.approx(mean, rel=1e-10)
    # A high power weighs the nearest node alone: 30 m off the deck 1 / d^400 underflowed and the
    # reading was 0.0; an infinite power is that limit, and a negative one weighs the farthest node.
    assert s.at_idw(30.0, 40.0, 400.0) == nearest
    assert s.at_idw(30.0, 40.0, INF) == nearest
    assert s.at_idw(30.0, 40.0, -INF) == farthest
    assert s.at_idw(30.0, 40.0, 2.0) == pytest.approx(
        sum(v / ((x - 30.0) ** 2 + (y - 40.0) ** 2) for (x, y), v in zip(s.points, s.values))
        / sum(1.0 / ((x - 30.0) ** 2 + (y - 40.0) ** 2) for x, y in s.points), rel=1e-14)
    # Nodes at one distance share the limit.
    assert s.at_idw(5.0, 5.0, INF) == pytest.approx(mean, rel=1e-15)
    # At a point at infinity an infinite power has no limit: the nearest node before the point goes,
    # the mean after.
    with pytest.raises(ValueError) as e:
        s.at_idw(INF, 5.0, INF)
    assert str(e.value) == "at_idw: power must be a finite number at a point at infinity, got inf"


@pytest.mark.parametrize("build", ["influence_surface", "scattered_influence_surface"])
@pytest.mark.parametrize("method", ["place_pattern", "convoy"])
@pytest.mark.parametrize("wheel", [(0.0, 0.0, math.nan), (0.0, 0.0, -math.inf)])
def test_a_wheel_load_that_is_not_finite_shows_in_the_extremes(build, method, wheel):
    m = grillage()
    nodes = node_grid() if build == "influence_surface" else [n for row in node_grid() for n in row]
    s = getattr(m, build)("reaction", nodes, node=1)
    assert not all(math.isfinite(v) for v in getattr(s, method)([(0.0, 0.0, 30.0), wheel]))
    # The same pattern with a finite wheel there is scanned as before.
    hi, lo = getattr(s, method)([(0.0, 0.0, 30.0), (0.0, 0.0, 30.0)])
    assert math.isfinite(hi) and lo < 0.0


@pytest.mark.parametrize("build", ["influence_surface", "scattered_influence_surface"])
@pytest.mark.parametrize("method", ["place_pattern", "convoy"])
@pytest.mark.parametrize("wheel, field, shown", [((NAN, 0.0, 30.0), "dx", "NaN"), ((0.0, INF, 30.0), "dy", "inf"),
                                                 ((-INF, 2.0, 30.0), "dx", "-inf")])
def test_a_wheel_standing_nowhere_is_refused(build, method, wheel, field, shown):
    # The truck's first wheel at NaN stood on the deck at no position: the scan read the truck without
    # it (on the deflection surface of the middle of the deck, 4.31e-6 for 4.79e-6 m).
    m = grillage()
    nodes = node_grid() if build == "influence_surface" else [n for row in node_grid() for n in row]
    s = getattr(m, build)("displacement", nodes, node=8, comp=2)
    whole = getattr(s, method)(TRUCK)[0]
    assert whole == pytest.approx(4.79e-6, rel=2e-3)
    assert getattr(s, method)(TRUCK[1:])[0] < 0.91 * whole
    with pytest.raises(ValueError) as e:
        getattr(s, method)([wheel] + TRUCK[1:])
    assert str(e.value) == f"{method}: wheels[0] {field} must be a finite number, got {shown}"
