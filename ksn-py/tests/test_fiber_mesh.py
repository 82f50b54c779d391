"""Fibre meshes from Python: the unit-square and L-shape fixtures, germ grids, the refusal
texts and argument shapes, and the `FiberMesh` accessors."""

import math

import pytest

import kestrane

SQUARE = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
L_SHAPE = [(0, 0), (2, 0), (2, 1), (1, 1), (1, 2), (0, 2)]


def test_unit_square_meshes():
    one = kestrane.fiber_mesh(SQUARE, [(0.5, 0.5)])
    assert len(one) == 1 and one.areas() == [1.0] and one.area() == 1.0 and one.num_edges() == 4
    two = kestrane.fiber_mesh(SQUARE, [(0.25, 0.5), (0.75, 0.5)])
    assert len(two) == 2
    assert two.germs() == [(0.25, 0.5), (0.75, 0.5)]
    assert two.areas() == [0.5, 0.5]


def test_grid_germs():
    assert kestrane.grid_germs(SQUARE, 0.5) == [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)]
    nine = kestrane.grid_germs(SQUARE, 0.4)
    at = [1 / 6, 0.5, 5 / 6]
    assert [pytest.approx(p) for p in nine] == [(y, z) for z in at for y in at]
    assert kestrane.grid_germs(SQUARE, 2) == [(0.5, 0.5)]
    assert kestrane.grid_germs(SQUARE[::-1], 0.5) == []


@pytest.mark.parametrize("spacing, shown", [(0.0, "0"), (-1.0, "-1"), (math.nan, "NaN"), (math.inf, "inf")])
def test_grid_germs_refuses_a_bad_spacing(spacing, shown):
    with pytest.raises(ValueError, match=f"^germ spacing must be finite and > 0, got {shown}$"):
        kestrane.grid_germs(SQUARE, spacing)


def test_tiny_spacing_is_refused_at_once():
    text = "germ grid of 1000000000 x 1000000000 candidate points at spacing 0.000000001 exceeds the limit of 10000000"
    with pytest.raises(ValueError) as grid:
        kestrane.grid_germs(SQUARE, 1e-9)
    assert str(grid.value) == text
    with pytest.raises(ValueError) as mesh:
        kestrane.fire_section_mesh(SQUARE, 1e-9)
    assert str(mesh.value) == text


def test_fire_section_mesh():
    triangle = kestrane.fire_section_mesh([(0, 0), (1, 0), (0, 1)], 2.0)
    assert len(triangle) == 1 and triangle.germs() == [(1 / 3, 1 / 3)] and triangle.areas() == [0.5]
    l_shape = kestrane.fire_section_mesh(L_SHAPE, 0.1)
    assert l_shape.num_edges() == 6
    assert l_shape.area() == pytest.approx(3.0, rel=1e-12)
    hexagon = [(1, 0), (0.5, 0.866), (-0.5, 0.866), (-1, 0), (-0.5, -0.866), (0.5, -0.866)]
    direct = kestrane.fiber_mesh(hexagon, kestrane.grid_germs(hexagon, 0.2))
    meshed = kestrane.fire_section_mesh(hexagon, 0.2)
    assert meshed.germs() == direct.germs() and meshed.areas() == direct.areas()


def test_area_sums_from_negative_zero():
    m = kestrane.fiber_mesh(SQUARE, kestrane.grid_germs(SQUARE, 0.25), min_facet=-1.0)
    total = -0.0
    for a in m.areas():
        total += a
    assert m.area() == total and len(m.germs()) == len(m) == 16


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: kestrane.fiber_mesh(SQUARE, []), "fiber mesh needs at least one germ"),
        (lambda: kestrane.fiber_mesh([(0, math.nan)] + SQUARE[::-1][1:], []), "non-finite coordinate or parameter"),
        (lambda: kestrane.fiber_mesh(SQUARE[::-1], [(0.5, 0.5)]), "section polygon must be counter-clockwise"),
        (lambda: kestrane.fiber_mesh(L_SHAPE, [(0.5, 0.5)]),
         "section polygon must be convex (decompose non-convex sections)"),
        (lambda: kestrane.fiber_mesh(SQUARE, [(0.5, 0.0), (0.5, 0.5)]),
         "germ 0 is outside or on the boundary of the section polygon"),
        (lambda: kestrane.fiber_mesh(SQUARE, [(0.5, 0.5), (0.5, 0.5)]), "germs 0 and 1 (nearly) coincide"),
        (lambda: kestrane.fire_section_mesh(SQUARE, 0), "non-finite coordinate or parameter"),
        (lambda: kestrane.fire_section_mesh([(0, 0), (1, 0)], 0.5),
         "section polygon is degenerate (fewer than 3 vertices, zero area, or a zero-length edge)"),
    ],
)
def test_mesh_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_argument_shapes():
    with pytest.raises(TypeError) as e:
        kestrane.fiber_mesh([[0, 0], [1, 0], [1, 1]], [(0.5, 0.2)])
    assert e.value.__notes__ == ["while processing 'polygon'"]
    with pytest.raises(ValueError, match="^expected tuple of length 2, but got tuple of length 3$") as e:
        kestrane.fire_section_mesh([(0, 0, 0), (1, 0), (1, 1)], 0.5)
    assert e.value.__notes__ == ["while processing 'polygon'"]
    with pytest.raises(TypeError):
        kestrane.grid_germs("square", 0.5)
    with pytest.raises(TypeError):
        kestrane.FiberMesh()
