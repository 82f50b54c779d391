"""Sections drawn in site coordinates, far from the origin, in metres or millimetres and in either
direction, give the properties they have drawn about the origin: a hollow rectangle against its
closed form, a ribbed deck and a thin-walled box against their drawings near the origin."""

import pytest

import kestrane

# The origin, a site grid point a kilometre out, then 10, 100 and 1,000 km away (m).
OFFSETS = [(0.0, 0.0), (1000.0, -1000.0), (1e4, 1e4), (-1e5, 1e5), (1e6, -1e6)]
DRAWINGS = [(offset, metre, reverse) for offset in OFFSETS for metre in (1.0, 1000.0) for reverse in (False, True)]


def rectangle(y0, z0, y1, z1):
    return [(y0, z0), (y1, z0), (y1, z1), (y0, z1)]


def polygon(exterior, voids, offset, metre, reverse):
    s = kestrane.PolygonSection()
    step = -1 if reverse else 1
    for y, z in exterior[::step]:
        s.add_vertex((y + offset[0]) * metre, (z + offset[1]) * metre)
    for void in voids:
        s.add_void([((y + offset[0]) * metre, (z + offset[1]) * metre) for y, z in void[::step]])
    return s.compute()


def drawing_rounding(offset, wall):
    """The relative error of a wall of thickness `wall` whose faces are drawn at `offset`: each
    coordinate rounds to the offset's last digit."""
    return 2.3e-16 * max(abs(offset[0]), abs(offset[1])) / wall


def site_digit(offset):
    """A few units of the last digit of a coordinate drawn at `offset` (m)."""
    return 1e-12 + 1e-15 * max(abs(offset[0]), abs(offset[1]))


@pytest.mark.parametrize("offset, metre, reverse", DRAWINGS)
def test_a_hollow_rectangle_drawn_anywhere_has_its_closed_form(offset, metre, reverse):
    # 0.6 x 0.4 m, walls of 20 mm. About the origin, 1 km out it read iy 1.3 % low and a product of
    # inertia of -1.3e-5 m⁴; 100 km out iy was some 900 times too large.
    p = polygon(rectangle(-0.3, -0.2, 0.3, 0.2), [rectangle(-0.28, -0.18, 0.28, 0.18)], offset, metre, reverse)
    iy = (0.6 * 0.4**3 - 0.56 * 0.36**3) / 12
    iz = (0.4 * 0.6**3 - 0.36 * 0.56**3) / 12
    assert iy == pytest.approx(1.02272e-3, abs=5e-9)
    tol = 1e-12 + 3 * drawing_rounding(offset, 0.02)
    assert p.area / metre**2 == pytest.approx(0.6 * 0.4 - 0.56 * 0.36, rel=tol)
    assert p.iy / metre**4 == pytest.approx(iy, rel=tol)
    assert p.iz / metre**4 == pytest.approx(iz, rel=tol)
    assert abs(p.iyz) / metre**4 <= tol * iy
    assert [c / metre - o for c, o in zip(p.centroid, offset)] == pytest.approx((0.0, 0.0), abs=site_digit(offset))
    if max(abs(offset[0]), abs(offset[1])) <= 1e5:
        assert p.iy / metre**4 == pytest.approx(iy, rel=1e-9)


# A 6 m deck slab 0.25 m thick on two ribs 0.4 m wide and 1 m deep, drawn from the left rib's foot.
DECK = [(0.8, 0.0), (1.2, 0.0), (1.2, 0.75), (4.8, 0.75), (4.8, 0.0), (5.2, 0.0), (5.2, 0.75), (6.0, 0.75),
        (6.0, 1.0), (0.0, 1.0), (0.0, 0.75), (0.8, 0.75)]


@pytest.mark.parametrize("offset, metre, reverse", DRAWINGS)
def test_a_ribbed_deck_drawn_in_site_coordinates_is_the_deck_drawn_near_the_origin(offset, metre, reverse):
    # 10 km out its second moments were 5.9 % off.
    here = polygon(DECK, [], (0.0, 0.0), 1.0, False)
    there = polygon(DECK, [], offset, metre, reverse)
    tol = 1e-12 + 3 * drawing_rounding(offset, 0.25)
    assert there.area / metre**2 == pytest.approx(here.area, rel=tol)
    for name in ("iy", "iz"):
        assert getattr(there, name) / metre**4 == pytest.approx(getattr(here, name), rel=tol), name
    assert abs(there.iyz - here.iyz * metre**4) <= tol * here.iy * metre**4
    assert there.principal[1] / metre**4 == pytest.approx(here.principal[1], rel=tol)
    assert there.principal[2] / metre**4 == pytest.approx(here.principal[2], rel=tol)


def heavy_web_box(offset, metre, reverse):
    """The 1 m square box of 10 mm walls with a 20 mm web, its walls drawn clockwise and run
    backwards by its cell when `reverse`; every coordinate is exact in binary at every offset."""
    s = kestrane.ThinWallSection()
    for y, z in rectangle(-0.5, -0.5, 0.5, 0.5):
        s.add_node((y + offset[0]) * metre, (z + offset[1]) * metre)
    for k, t in enumerate((0.01, 0.02, 0.01, 0.01)):
        a, b = k, (k + 1) % 4
        s.add_branch(*((b, a) if reverse else (a, b)), t * metre)
    s.add_cell([(k, -1 if reverse else 1) for k in range(4)])
    return s.compute()


@pytest.mark.parametrize("offset, metre, reverse", DRAWINGS)
def test_a_thin_walled_box_drawn_anywhere_keeps_every_property(offset, metre, reverse):
    # About the origin, 1,000 km out its iz read 0.08 % low, its shear centre 45 µm off its axis of
    # symmetry and its shear area along y 0.17 % low.
    here = heavy_web_box((0.0, 0.0), 1.0, False)
    there = heavy_web_box(offset, metre, reverse)
    powers = {"area": 2, "iy": 4, "iz": 4, "j": 4, "warping_constant": 6, "a_sy": 2, "a_sz": 2}
    for name, power in powers.items():
        assert getattr(there, name) / metre**power == pytest.approx(getattr(here, name), rel=1e-12), name
    assert abs(there.iyz) / metre**4 <= 1e-12 * here.iy
    assert [c / metre for c in there.shear_centre] == pytest.approx(here.shear_centre, abs=1e-12)
    assert [c / metre - o for c, o in zip(there.centroid, offset)] == pytest.approx(here.centroid, abs=site_digit(offset))
    assert here.a_sz == pytest.approx(0.0235075, abs=5e-8)
    assert here.j == pytest.approx(4 / 350, rel=1e-12)
