"""Model.influence_surface on the grillages engineers draw: a skewed deck read on its true
parallelogram cells (every node's ordinate at its own plan position, the tandem's extremes
against an exact search), a deck drawn along Y, and the grids the surface cannot place, refused
naming the node."""

import math

import numpy as np
import pytest

import kestrane
from test_influence_surface import TANDEM, exact_wheel_extremes

GIRDERS = [2.5 * r for r in range(4)]   # Y of the four girders
STATIONS = [2.0 * c for c in range(11)]  # 20 m span, a cross-beam every 2 m


def grillage(skew_degrees=0.0, along_y=False):
    """Four girders spanning 20 m tied by cross-beams every 2 m, each girder on vertical supports
    at both ends; girder r at y_r, station c at x = 2c + y_r tanθ. Returns the model and the plan
    position of node (r, c), its id r * 11 + c + 1. Drawn along Y, X and Y trade places."""
    t = math.tan(math.radians(skew_degrees))
    m = kestrane.Model("grill")
    plan = {}
    for r, y in enumerate(GIRDERS):
        for c, x in enumerate(STATIONS):
            px, py = x + y * t, y
            if along_y:
                px, py = py, px
            plan[(r, c)] = (px, py)
            m.add_node(px, py, 0.0)
    m.add_section(sx=0.6, ix=0.02, iy=0.35, iz=0.35)
    m.add_section(sx=0.3, ix=0.01, iy=0.04, iz=0.04)
    m.add_material(3.5e10)
    for r in range(4):
        for c in range(10):
            m.add_bar(node(r, c), node(r, c + 1), 1, 1)
    for r in range(3):
        for c in range(11):
            m.add_bar(node(r, c), node(r + 1, c), 2, 1)
    for r in range(4):
        m.support(node(r, 0), "dz")
        m.support(node(r, 10), "dz")
    return m, plan


def node(r, c):
    return r * 11 + c + 1


GIRDER_ROWS = [[node(r, c) for c in range(11)] for r in range(4)]
OBTUSE, ACUTE = node(0, 10), node(0, 0)


def parallelogram_reading(plan, values, px, py):
    """The bilinear ordinate at (px, py) of the cell that holds it, read along the cell's own
    sides from the nodes' plan positions: 0 off the deck."""
    for j in range(3):
        y0, y1 = plan[(j, 0)][1], plan[(j + 1, 0)][1]
        if not y0 <= py <= y1:
            continue
        s = (py - y0) / (y1 - y0)
        side = [plan[(j, i)][0] + s * (plan[(j + 1, i)][0] - plan[(j, i)][0]) for i in range(11)]
        for i in range(10):
            if side[i] <= px <= side[i + 1]:
                t = (px - side[i]) / (side[i + 1] - side[i])
                v = lambda a, b: values[(j + a) * 11 + i + b]
                return (1 - s) * ((1 - t) * v(0, 0) + t * v(0, 1)) + s * ((1 - t) * v(1, 0) + t * v(1, 1))
    return 0.0


def along_columns_search(skew_degrees, values, wheels):
    """The exact extremes on the parallelogram cells: measured along the rows from the column
    lines (u = x - y tanθ) the cells are rectangles and each wheel's dx becomes dx - dy tanθ,
    and the reference positions map one to one."""
    t = math.tan(math.radians(skew_degrees))
    rows = [values[r * 11:(r + 1) * 11] for r in range(4)]
    return exact_wheel_extremes(STATIONS, GIRDERS, rows, [(dx - dy * t, dy, p) for dx, dy, p in wheels])


@pytest.mark.parametrize("skew", [0.0, 20.0, 30.0, 45.0, -30.0])
@pytest.mark.parametrize("corner", [OBTUSE, ACUTE])
def test_a_skewed_deck_is_read_on_its_parallelograms(skew, corner):
    m, plan = grillage(skew)
    s = m.influence_surface("reaction", GIRDER_ROWS, node=corner, comp=2)
    values = m.scattered_influence_surface("reaction", [n for row in GIRDER_ROWS for n in row], node=corner,
                                           comp=2).values
    for (r, c), (px, py) in plan.items():
        assert s.at(px, py) == pytest.approx(values[r * 11 + c], rel=1e-12, abs=1e-15)
    rng = np.random.default_rng(7)
    for px, py in zip(rng.uniform(-1.0, 28.0, 60), rng.uniform(-0.5, 8.0, 60)):
        assert s.at(px, py) == pytest.approx(parallelogram_reading(plan, values, px, py), rel=1e-9, abs=1e-15)
    hi, lo = along_columns_search(skew, values, TANDEM)
    assert lo < 0.0
    assert s.place_pattern(TANDEM) == pytest.approx((hi, lo), rel=1e-12, abs=1e-12)
    assert s.convoy(TANDEM) == pytest.approx((hi, lo), rel=1e-12, abs=1e-12)
    # No tandem position read wheel by wheel on the parallelograms beats the search.
    effects = [sum(p * parallelogram_reading(plan, values, rx + dx, ry + dy) for dx, dy, p in TANDEM)
               for rx in np.linspace(-1.2, 27.5, 58) for ry in np.linspace(-2.0, 7.5, 20)]
    slack = 1e-9 * abs(lo)
    assert min(effects) >= lo - slack and max(effects) <= hi + slack


def test_the_skew_and_the_listing_order_do_not_change_the_reading():
    m, plan = grillage(30.0)
    listed = [list(reversed(row)) for row in reversed(GIRDER_ROWS)]
    a = m.influence_surface("reaction", GIRDER_ROWS, node=OBTUSE, comp=2)
    b = m.influence_surface("reaction", listed, node=OBTUSE, comp=2)
    for px, py in [(20.0, 0.0), (5.3, 1.1), (24.0, 7.0), (1.0, 6.0), (25.0, 2.0)]:
        assert b.at(px, py) == pytest.approx(a.at(px, py), rel=1e-12, abs=1e-15)
    assert b.convoy(TANDEM) == pytest.approx(a.convoy(TANDEM), rel=1e-12)


def test_a_deck_drawn_along_y_reads_as_the_deck_along_x():
    along_x, _ = grillage()
    along_y, plan = grillage(along_y=True)
    kw = dict(kind="reaction", node=OBTUSE, comp=2)
    x_surface = along_x.influence_surface(node_grid=GIRDER_ROWS, **kw)
    # Its rows are lines along X: one per station, across the girders.
    stations = [[node(r, c) for r in range(4)] for c in range(11)]
    y_surface = along_y.influence_surface(node_grid=stations, **kw)
    for (r, c), (px, py) in plan.items():
        assert y_surface.at(px, py) == pytest.approx(x_surface.at(py, px), rel=1e-9, abs=1e-15)
    turned = [(dy, dx, p) for dx, dy, p in TANDEM]
    hi, lo = x_surface.place_pattern(TANDEM)
    assert lo < 0.0
    assert y_surface.place_pattern(turned) == pytest.approx((hi, lo), rel=1e-9, abs=1e-9)


PREFIX = "influence surface failed: assembly error: unsupported: influence_surface: "
LAYOUT = ("the nodes of a row share one Y and each column runs straight, parallel to the others (upright or at "
          "the grid's one skew); a deck drawn along Y lists its rows along X, and any other layout is read by "
          "scattered_influence_surface")


def bent(plan_edit):
    """The 30° deck with its nodes moved in plan as `plan_edit` says, and their plan positions."""
    m = kestrane.Model("grill")
    t = math.tan(math.radians(30.0))
    plan = {}
    for r, y in enumerate(GIRDERS):
        for c, x in enumerate(STATIONS):
            plan[(r, c)] = plan_edit(r, c, x + y * t, y)
            m.add_node(*plan[(r, c)], 0.0)
    m.add_section(sx=0.6, ix=0.02, iy=0.35, iz=0.35)
    m.add_material(3.5e10)
    for r in range(4):
        for c in range(10):
            m.add_bar(node(r, c), node(r, c + 1), 1, 1)
        m.support(node(r, 0), "dz")
        m.support(node(r, 10), "dz")
    for r in range(3):
        for c in range(11):
            m.add_bar(node(r, c), node(r + 1, c), 1, 1)
    return m, plan


def real(v):
    """A real as the messages print it: shortest round-trip digits, no fraction when integral."""
    text = repr(v)
    return text[:-2] if text.endswith(".0") else text


def off_grid(plan, r, c):
    """The refusal of node (r, c): where it is, and where the first row, the first column and the
    skew read along that column from the first row to the last set it."""
    skew = (plan[(3, 0)][0] - plan[(0, 0)][0]) / (plan[(3, 0)][1] - plan[(0, 0)][1])
    ex, ey = plan[(0, c)][0] + skew * (plan[(r, 0)][1] - plan[(0, 0)][1]), plan[(r, 0)][1]
    x, y = plan[(r, c)]
    return (f"node {node(r, c)} (row {r}, column {c}) at ({real(x)}, {real(y)}) lies off the grid, which sets it "
            f"at ({real(ex)}, {real(ey)}): ")


def moved(dx, dy):
    return lambda r, c, x, y: (x + dx, y + dy) if (r, c) == (2, 5) else (x, y)


def fan(r, c, x, y):
    """The stations spread across the deck: the columns neither straight-parallel nor one skew."""
    return (x * (1.0 + 0.02 * y), y)


# The grid's plan extent is 20 + 7.5 tan 30° = 24.33 m: a node more than 2.43e-5 m off is refused.
@pytest.mark.parametrize("edit, r, c", [(moved(0.3, 0.0), 2, 5), (moved(0.0, 0.05), 2, 5), (moved(-0.3, 0.0), 2, 5),
                                        (moved(3e-5, 0.0), 2, 5), (moved(0.0, -3e-5), 2, 5), (fan, 1, 0)])
def test_a_node_off_the_grid_is_refused_naming_the_first(edit, r, c):
    m, plan = bent(edit)
    with pytest.raises(ValueError) as e:
        m.influence_surface("reaction", GIRDER_ROWS, node=1, comp=2)
    assert str(e.value) == PREFIX + off_grid(plan, r, c) + LAYOUT
    # The scattered surface reads the same nodes wherever they are.
    s = m.scattered_influence_surface("reaction", [n for row in GIRDER_ROWS for n in row], node=1, comp=2)
    assert s.at(*plan[(r, c)]) == pytest.approx(s.values[r * 11 + c], rel=1e-12)


@pytest.mark.parametrize("model, grid, text", [
    (lambda: grillage(along_y=True)[0], GIRDER_ROWS,
     "the 11 columns of the node grid all lie at x = 0, so the surface has no length along X: its columns "
     "are positions along X, its rows lines along X; "),
    (lambda: grillage()[0], [[node(r, 0)] * 3 for r in range(4)],
     "the 3 columns of the node grid all lie at x = 0, so the surface has no length along X: its columns "
     "are positions along X, its rows lines along X; "),
    (lambda: grillage()[0], [GIRDER_ROWS[1], GIRDER_ROWS[1]],
     "the 2 rows of the node grid all lie at y = 2.5, so the surface has no width along Y: its rows are lines "
     "along X at their own Y; "),
])
def test_a_grid_without_length_or_width_is_refused_naming_it(model, grid, text):
    with pytest.raises(ValueError) as e:
        model().influence_surface("reaction", grid, node=1, comp=2)
    assert str(e.value) == PREFIX + text + LAYOUT


@pytest.mark.parametrize("offset", [1e-9, 2e-5, -2e-5])
def test_a_node_within_the_tolerance_is_read_on_the_grid(offset):
    m, _ = bent(moved(offset, offset))
    exact, _ = bent(moved(0.0, 0.0))
    kw = dict(kind="reaction", node=OBTUSE, comp=2)
    near = m.influence_surface(node_grid=GIRDER_ROWS, **kw).convoy(TANDEM)
    assert near == pytest.approx(exact.influence_surface(node_grid=GIRDER_ROWS, **kw).convoy(TANDEM), rel=1e-4)
