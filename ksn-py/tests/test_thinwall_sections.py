"""Thin-wall and polygon sections from Python: builders, properties against closed forms,
to_props into Model.add_section, the Resal correction, the principal-axis angle and the
refusal texts."""

import math

import pytest

import kestrane


def box(b, h, t, closed=True):
    s = kestrane.ThinWallSection()
    for y, z in ((-b / 2, -h / 2), (b / 2, -h / 2), (b / 2, h / 2), (-b / 2, h / 2)):
        s.add_node(y, z)
    for k in range(4):
        s.add_branch(k, (k + 1) % 4, t)
    if closed:
        s.add_cell([(k, 1) for k in range(4)])
    return s


def channel(b=0.2, tf=0.02, h=0.4, tw=0.01):
    s = kestrane.ThinWallSection()
    s.add_node(0, -h / 2)
    s.add_node(0, h / 2)
    s.add_node(b, -h / 2)
    s.add_node(b, h / 2)
    s.add_branch(0, 1, tw)
    s.add_branch(0, 2, tf)
    s.add_branch(1, 3, tf)
    return s


def test_adding_methods_return_indices_and_accept_dangling_references():
    s = kestrane.ThinWallSection()
    assert [s.add_node(0, 0), s.add_node(1, 0), s.add_node(2, 0)] == [0, 1, 2]
    assert [s.add_branch(0, 5, 0.01), s.add_branch(0, 1, 0.01)] == [0, 1]
    assert [s.add_cell([(0, 1), (1, -1)]), s.add_cell([])] == [0, 1]
    with pytest.raises(ValueError, match=r"^branch 0 references missing node 5$"):
        s.compute()


def test_box_properties_and_to_props():
    p = box(0.4, 0.6, 0.01).compute()
    assert p.area == pytest.approx(0.02, rel=1e-12)
    assert p.centroid == pytest.approx((0.0, 0.0), abs=1e-15)
    assert p.iy == pytest.approx(0.00108, rel=1e-12)
    assert p.j == pytest.approx(0.001152, rel=1e-12)
    assert p.shear_centre == pytest.approx((0.0, 0.0), abs=0.4e-12)
    assert p.warping_constant == pytest.approx(9.6e-7, rel=1e-9)
    assert p.extreme_fibres == pytest.approx((0.2, 0.2, 0.3, 0.3), rel=1e-12)
    assert p.principal[1] >= p.principal[2]
    props = p.to_props()
    assert len(props) == 11
    assert props[0] == p.area and props[1] == p.a_sy and props[2] == p.a_sz and props[3] == p.j
    assert props[4:7] == (p.iy, p.iz, p.iy + p.iz)
    assert props[7:] == p.extreme_fibres


def test_channel_shear_centre_and_extreme_fibres_of_one_side():
    b, tf, h, tw = 0.2, 0.02, 0.4, 0.01
    s = channel(b, tf, h, tw)
    p = s.compute()
    e = 3 * b * b * tf / (6 * b * tf + h * tw)
    assert p.centroid[0] + p.shear_centre[0] == pytest.approx(-e, rel=1e-9)
    assert p.warping_constant == pytest.approx(1.5238e-6, rel=1e-4)
    vy, wy, vz, wz = p.extreme_fibres
    assert wy == pytest.approx(p.centroid[0]) and vy == pytest.approx(b - p.centroid[0])


def test_flat_plate_has_no_shear_area_across_it_and_nothing_negative():
    s = kestrane.ThinWallSection()
    s.add_node(0.0, 0.0)
    s.add_node(1.0, 0.0)
    s.add_branch(0, 1, 0.01)
    p = s.compute()
    assert p.a_sz is None and p.a_sy is not None
    assert p.shear_centre == (0.0, 0.0)
    assert min(p.extreme_fibres) == 0.0
    props = p.to_props()
    assert props[2] is None
    m = kestrane.Model()
    assert m.add_section(*props) == 1


def test_to_props_drives_a_static_solve():
    p = box(0.4, 0.6, 0.01).compute()
    e, nu, length, force = 210e9, 0.3, 3.0, 1e4
    m = kestrane.Model()
    m.add_node(0, 0, 0)
    m.add_node(length, 0, 0)
    m.add_section(*p.to_props())
    m.add_material(e, nu=nu)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case("tip").nodal_force(2, fz=-force)
    r = m.solve()
    g = e / (2 * (1 + nu))
    expected = force * length**3 / (3 * e * p.iy) + force * length / (g * p.a_sz)
    assert r.node_disp(2, "dz") == pytest.approx(-expected, rel=1e-10)


def graph(nodes, branches, cells=()):
    s = kestrane.ThinWallSection()
    for y, z in nodes:
        s.add_node(y, z)
    for a, b, t in branches:
        s.add_branch(a, b, t)
    for c in cells:
        s.add_cell(c)
    return s


def boxed(cell):
    s = box(0.4, 0.6, 0.01, closed=False)
    s.add_cell(cell)
    return s


@pytest.mark.parametrize("section, text", [
    (graph([(math.nan, 0.0)], []), "wall graph has no branches"),
    (graph([(0, 0), (1, 0)], [(0, 1, 0.0)]), "branch 0 has non-positive thickness 0"),
    (boxed([(3, -1), (2, -1), (1, -1), (0, -1)]), r"cell 0 has non-positive enclosed area -0\.24"),
    (boxed([(0, 1)]), "cell 0 does not close"),
    (graph([(0, 0), (1, 0), (0, 1), (1, 1)], [(0, 1, 0.01), (2, 3, 0.01)]),
     r"non-finite input: sectorial omega \(disconnected graph\)"),
    # A node that no branch touches would move the extreme fibres handed to add_section.
    (graph([(0, 0), (1, 0), (5, 5)], [(0, 1, 0.01)]), r"non-finite input: sectorial omega \(disconnected graph\)"),
])
def test_compute_refusals(section, text):
    with pytest.raises(ValueError, match="^" + text + "$"):
        section.compute()


def test_cell_signs_other_than_minus_one_run_forwards():
    assert boxed([(0, 2), (1, 0), (2, 5), (3, 1)]).compute().j == pytest.approx(0.001152, rel=1e-12)


def test_argument_conversions():
    s = kestrane.ThinWallSection()
    with pytest.raises(TypeError):
        s.add_cell("ab")
    with pytest.raises(TypeError):
        s.add_cell([[0, 1]])
    with pytest.raises(OverflowError):
        s.add_cell([(0, 128)])
    with pytest.raises(OverflowError):
        s.add_branch(-1, 0, 0.1)
    assert s.add_cell([(0, -128)]) == 0


def test_thinwall_resal():
    dv, vw, factor = kestrane.thinwall_resal(100, [(0.01, 0.1, 2e8)])
    assert dv == pytest.approx(2e5) and vw == pytest.approx(-199900) and factor == pytest.approx(2000)
    assert kestrane.thinwall_resal(0, []) == (0.0, 0.0, None)
    assert kestrane.thinwall_resal(50, []) == (0.0, 50.0, 0.0)
    with pytest.raises(TypeError):
        kestrane.thinwall_resal(1, [[0.01, 0.1, 2e8]])
    with pytest.raises(ValueError, match="^non-finite Resal quantity: flange sigma$"):
        kestrane.thinwall_resal(1, [(0.01, 0.1, math.nan)])
    with pytest.raises(ValueError, match="^non-finite Resal quantity: v_applied$"):
        kestrane.thinwall_resal(math.inf, [(0.01, 0.1, math.nan)])


@pytest.mark.parametrize(
    "args, angle",
    [((1, 0, 3), 0.0), ((1, 1, 3), math.pi / 8), ((2, 1, 2), math.pi / 4), ((2, -1, 2), -math.pi / 4),
     ((3, 1, 1), -math.pi / 8), ((math.nan, 0, 1), 0.0)],
)
def test_principal_axis_angle(args, angle):
    assert kestrane.principal_axis_angle(*args) == pytest.approx(angle, abs=1e-15)


def test_polygon_sections():
    s = kestrane.PolygonSection()
    for k, (y, z) in enumerate([(0, 0), (0, 0.5), (0.3, 0.5), (0.3, 0)]):
        assert s.add_vertex(y, z) == k
    p = s.compute()
    assert p.area == pytest.approx(0.15)
    assert p.centroid == pytest.approx((0.15, 0.25))
    assert (p.iy, p.iz) == pytest.approx((0.003125, 0.001125))
    assert p.iyz == pytest.approx(0.0, abs=1e-17)
    assert p.principal[1:] == pytest.approx((0.003125, 0.001125))

    s = kestrane.PolygonSection()
    for y, z in [(-1, -0.5), (1, -0.5), (1, 0.5), (-1, 0.5)]:
        s.add_vertex(y, z)
    assert s.add_void([(-0.5, -0.25), (-0.5, 0.25), (0.5, 0.25), (0.5, -0.25)]) == 0
    q = s.compute()
    assert q.area == 1.5 and q.centroid == pytest.approx((0.0, 0.0), abs=1e-16)
    with pytest.raises(TypeError):
        s.add_void([[0, 0], [0.1, 0], [0, 0.1]])
    assert s.add_void([(-0.5, -0.5), (0, 0), (0, -0.25)]) == 1
    with pytest.raises(ValueError, match="^polygon void 1 is not strictly inside the exterior$"):
        s.compute()
    # The earlier result does not change.
    assert q.area == 1.5


def test_polygon_refusals():
    s = kestrane.PolygonSection()
    with pytest.raises(ValueError, match="^polygon exterior has fewer than three vertices$"):
        s.compute()
    for y in (0, 1, 2):
        s.add_vertex(y, y)
    with pytest.raises(ValueError, match="^polygon encloses non-positive net area 0$"):
        s.compute()
    s.add_vertex(math.nan, 0)
    with pytest.raises(ValueError, match="^non-finite input: polygon vertex$"):
        s.compute()
