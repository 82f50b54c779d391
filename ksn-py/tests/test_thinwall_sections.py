"""Thin-wall and polygon sections from Python: builders, properties against closed forms,
to_props into Model.add_section, the Resal correction, the principal-axis angle and the
refusal texts."""

import math

import numpy as np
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
    # The outer faces lie half the wall thickness beyond the mid-line.
    assert p.extreme_fibres == pytest.approx((0.205, 0.205, 0.305, 0.305), rel=1e-12)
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
    assert wy == pytest.approx(p.centroid[0] + tw / 2) and vy == pytest.approx(b - p.centroid[0])


def test_flat_plate_has_no_shear_area_across_it_and_nothing_negative():
    s = kestrane.ThinWallSection()
    s.add_node(0.0, 0.0)
    s.add_node(1.0, 0.0)
    s.add_branch(0, 1, 0.01)
    p = s.compute()
    assert p.a_sz is None and p.a_sy is not None
    assert p.shear_centre == (0.0, 0.0)
    assert p.extreme_fibres == pytest.approx((0.5, 0.5, 0.005, 0.005), rel=1e-12)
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
    (graph([(0.0, 0.0)], []), "wall graph has no branches"),
    (graph([(0, 0), (1, 0)], [(0, 1, 0.0)]), "branch 0 has non-positive thickness 0"),
    (boxed([(3, -1), (2, -1), (1, -1), (0, -1)]), r"cell 0 has non-positive enclosed area -0\.24"),
    (boxed([(0, 1)]), "cell 0 does not close"),
    (graph([(0, 0), (1, 0), (0, 1), (1, 1)], [(0, 1, 0.01), (2, 3, 0.01)]),
     r"non-finite input: sectorial omega \(disconnected graph\)"),
    # A node that no branch touches would move the extreme fibres handed to add_section.
    (graph([(0, 0), (1, 0), (5, 5)], [(0, 1, 0.01)]), r"non-finite input: sectorial omega \(disconnected graph\)"),
    # A loop of walls without its cell would be a slit tube, its J hundreds of times too small.
    (box(0.4, 0.6, 0.01, closed=False), "branches 0, 1, 2, 3 close a loop that is not declared as a cell"),
    (graph([(0, -0.2), (0, 0.2), (-0.1, -0.2), (0.1, -0.2), (-0.1, 0.2), (0.1, 0.2)],
           [(0, 1, 0.01), (2, 3, 0.02), (4, 5, 0.02)] * 2), "branches 0 and 3 overlap: a wall is given twice"),
])
def test_compute_refusals(section, text):
    with pytest.raises(ValueError, match="^" + text + "$"):
        section.compute()


def heavy_web_box(web_sign):
    """The 1 m square box of 10 mm walls with a 20 mm right web, its cell running the web with
    `web_sign` (the web drawn downwards for a negative sign)."""
    nodes = [(-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)]
    web = (2, 1, 0.02) if web_sign < 0 else (1, 2, 0.02)
    return graph(nodes, [(0, 1, 0.01), web, (2, 3, 0.01), (3, 0, 0.01)], [[(0, 1), (1, web_sign), (2, 1), (3, 1)]])


@pytest.mark.parametrize("sign", [1, -1, 0, 2, -2])
def test_a_cell_edge_runs_its_branch_with_sign_plus_or_minus_one_only(sign):
    s = heavy_web_box(sign)
    if sign in (1, -1):
        p = s.compute()
        assert p.j == pytest.approx(4 / 350, rel=1e-12)  # Bredt: 4·A²/Σ L/t
        assert p.a_sz == pytest.approx(0.0235075, abs=5e-8)
        return
    # A sign of 0 or 2 kept J and the shear centre but took 7.7 % or 4.5 % off the shear area.
    with pytest.raises(ValueError, match=f"^cell 0 edge 1 has sign {sign}, not \\+1 or -1$"):
        s.compute()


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
    [((1, 0, 3), 0.0), ((1, 1, 3), -math.pi / 8), ((2, 1, 2), math.pi / 4), ((2, -1, 2), -math.pi / 4),
     ((3, 1, 1), math.pi / 8)],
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


# A 0.4 x 0.6 m box of 12.5 mm walls, drawn in several numberings and directions.
BOX_B, BOX_H, BOX_T = 0.4, 0.6, 0.0125
BOX_CORNERS = [(-BOX_B / 2, -BOX_H / 2), (BOX_B / 2, -BOX_H / 2), (BOX_B / 2, BOX_H / 2), (-BOX_B / 2, BOX_H / 2)]


def box_drawn(order, reverse):
    """The box with its corners added in `order`, its walls running counter-clockwise (or
    clockwise when `reverse`), and the cell that declares the loop."""
    s = kestrane.ThinWallSection()
    index = {corner: s.add_node(*BOX_CORNERS[corner]) for corner in order}
    edges = []
    for k in range(4):
        a, b = index[k], index[(k + 1) % 4]
        edges.append((s.add_branch(b, a, BOX_T) if reverse else s.add_branch(a, b, BOX_T), -1 if reverse else 1))
    return s, edges


def box_shear_area_z(b, h, t):
    """Shear area for shear along z of a thin box, from the energy of its shear flow per unit
    V / Iy: zero at mid-flange, t (h/2) s along the half flanges, then down the webs."""
    P = np.polynomial.Polynomial
    iy = 2 * b * t * (h / 2) ** 2 + 2 * t * h**3 / 12
    flange = P([0, t * h / 2])  # along s from mid-flange
    corner = flange(b / 2)
    web = corner + t * (h**2 / 4 - P([0, 0, 1])) / 2  # along z
    energy = 4 * (flange**2).integ()(b / 2) / t + 2 * ((web**2).integ()(h / 2) - (web**2).integ()(-h / 2)) / t
    return iy**2 / energy


@pytest.mark.parametrize("order, reverse", [((0, 1, 2, 3), False), ((2, 0, 3, 1), False), ((3, 2, 1, 0), True)])
def test_a_loop_of_walls_is_a_cell_to_declare_and_then_gives_bredt_whatever_the_drawing(order, reverse):
    s, edges = box_drawn(order, reverse)
    # Four walls closing a loop without a cell were an open section: J 570 times too small.
    with pytest.raises(ValueError, match=r"^branches 0, 1, 2, 3 close a loop that is not declared as a cell$"):
        s.compute()
    s.add_cell(edges)
    p = s.compute()
    perimeter = 2 * (BOX_B + BOX_H)
    assert p.j == pytest.approx(4 * (BOX_B * BOX_H) ** 2 * BOX_T / perimeter, rel=1e-12)  # Bredt, 1.44e-3
    assert p.shear_centre == pytest.approx((0.0, 0.0), abs=1e-12)
    assert p.a_sz == pytest.approx(box_shear_area_z(BOX_B, BOX_H, BOX_T), rel=1e-10)
    assert p.a_sy == pytest.approx(box_shear_area_z(BOX_H, BOX_B, BOX_T), rel=1e-10)


def i_section(bt, tt, bb, tb, hw, tw):
    """A mid-line I with its bottom face at z = 0: flanges bb x tb and bt x tt, web hw x tw."""
    zb, zt = tb / 2, tb + hw + tt / 2
    return graph([(-bb / 2, zb), (0, zb), (bb / 2, zb), (-bt / 2, zt), (0, zt), (bt / 2, zt)],
                 [(0, 1, tb), (1, 2, tb), (3, 4, tt), (4, 5, tt), (1, 4, tw)])


def rectangle_sums(rects):
    """Exact area, centroid height and Iy of rectangles (width, height, centre height)."""
    area = sum(b * h for b, h, _ in rects)
    zc = sum(b * h * z for b, h, z in rects) / area
    return area, zc, sum(b * h**3 / 12 + b * h * (z - zc) ** 2 for b, h, z in rects)


@pytest.mark.parametrize("bt, tt, bb, tb, hw, tw, gap", [
    (0.15, 0.0107, 0.15, 0.0107, 0.2786, 0.0071, 0.019),  # IPE 300 without its root radii: W was 5.6 % high
    (0.5, 0.04, 0.7, 0.06, 1.9, 0.016, 0.012),  # a 2 m plate girder: fibre stresses were 2.8 and 5.1 % low
])
def test_extreme_fibres_reach_the_outer_faces_of_the_walls(bt, tt, bb, tb, hw, tw, gap):
    p = i_section(bt, tt, bb, tb, hw, tw).compute()
    height = tb + hw + tt
    zc = p.centroid[1]
    assert p.extreme_fibres == pytest.approx((max(bt, bb) / 2, max(bt, bb) / 2, height - zc, zc), rel=1e-12)
    assert p.to_props()[7:] == p.extreme_fibres
    # The elastic moduli then differ from the exact rectangle sums only by the mid-line model's
    # inertia (its web runs on to the flanges' mid-lines).
    _, zc_exact, iy_exact = rectangle_sums([(bb, tb, tb / 2), (tw, hw, tb + hw / 2), (bt, tt, height - tt / 2)])
    assert p.iy / p.extreme_fibres[2] == pytest.approx(iy_exact / (height - zc_exact), rel=gap)
    assert p.iy / p.extreme_fibres[3] == pytest.approx(iy_exact / zc_exact, rel=gap)


def polygon(exterior, voids=()):
    s = kestrane.PolygonSection()
    for y, z in exterior:
        s.add_vertex(y, z)
    for v in voids:
        s.add_void(v)
    return s


def rect(y0, z0, y1, z1):
    return [(y0, z0), (y1, z0), (y1, z1), (y0, z1)]


UNIT = rect(0, 0, 1, 1)
PLATE = rect(0, 0, 5, 3)
C_SHAPE = [(0, 0), (3, 0), (3, 1), (1, 1), (1, 2), (3, 2), (3, 3), (0, 3)]  # 7 m², open towards +y


# Slips whose shoelace sums gave a plausible wrong area (the area drawn, the area that came out).
@pytest.mark.parametrize("section, text", [
    (polygon(UNIT * 2), "polygon exterior is not a simple loop: its edges 0 and 3 cross or touch"),  # 1.0, 2.0
    (polygon([(0, 0), (2, 0), (0, 1.5), (1, 1.5)]),  # a lopsided bow-tie: 1.25, 0.75
     "polygon exterior is not a simple loop: its edges 1 and 3 cross or touch"),
    (polygon(PLATE, [rect(1, 1, 2.5, 2), rect(2, 1, 4, 2)]), "polygon voids 0 and 1 overlap"),  # 12.0, 11.5
    (polygon(PLATE, [rect(1, 1, 2, 2), rect(1, 1, 2, 2)]), "polygon voids 0 and 1 overlap"),  # 14, 13
    (polygon(C_SHAPE, [rect(0.5, 0.5, 2.5, 2.5)]), "polygon void 0 is not strictly inside the exterior"),  # 4.5, 3
])
def test_polygon_slips_are_refused_naming_the_polygon(section, text):
    with pytest.raises(ValueError, match="^" + text + "$"):
        section.compute()


def test_polygon_with_apart_voids_is_the_rectangle_sums():
    p = polygon(PLATE + [PLATE[0]], [rect(1, 1, 2, 2), rect(3, 0.5, 4, 2.5)]).compute()
    area, zc, iy = rectangle_sums([(5, 3, 1.5), (-1, 1, 1.5), (-1, 2, 1.5)])
    assert (p.area, p.centroid[1], p.iy) == pytest.approx((area, zc, iy), rel=1e-12)


def thin_line(theta, length=1.0, width=1e-3):
    """A thin strip of `length` through the origin along the direction theta (from +y towards +z)."""
    c, s = math.cos(theta), math.sin(theta)
    half = [(length / 2 * c, length / 2 * s), (width / 2 * -s, width / 2 * c)]
    return [(sa * half[0][0] + sb * half[1][0], sa * half[0][1] + sb * half[1][1])
            for sa, sb in ((-1, -1), (1, -1), (1, 1), (-1, 1))]


@pytest.mark.parametrize("theta", [math.radians(30), math.radians(-20), math.radians(40)])
def test_every_principal_angle_turns_from_y_towards_z(theta):
    # A strip along theta spreads along theta: its least second moment is about that axis.
    p = polygon(thin_line(theta)).compute()
    assert p.principal[0] == pytest.approx(theta, abs=1e-9)
    assert kestrane.principal_axis_angle(p.iz, p.iyz, p.iy) == pytest.approx(theta, abs=1e-9)
    fibres = [(x * math.cos(theta), x * math.sin(theta), 1.0, 1.0, 0.0) for x in np.linspace(-0.5, 0.5, 11)]
    assert kestrane.composite_section(fibres).beta == pytest.approx(theta, abs=1e-12)
    walls = graph([(-0.5 * math.cos(theta), -0.5 * math.sin(theta)), (0.5 * math.cos(theta), 0.5 * math.sin(theta))],
                  [(0, 1, 1e-3)]).compute()
    assert walls.principal[0] == pytest.approx(theta, abs=1e-12)


# L 150 x 90 x 10 from its heel at the origin: long leg along y, or up z.
ANGLES = [
    [(0, 0), (0.15, 0), (0.15, 0.01), (0.01, 0.01), (0.01, 0.09), (0, 0.09)],
    [(0, 0), (0.09, 0), (0.09, 0.01), (0.01, 0.01), (0.01, 0.15), (0, 0.15)],
]


@pytest.mark.parametrize("outline", ANGLES)
def test_principal_angles_of_an_unequal_angle_agree(outline):
    p = polygon(outline).compute()
    beta = p.principal[0]

    def about(a):
        """The second moment about the axis at angle a from +y towards +z."""
        return p.iy * math.cos(a) ** 2 + p.iz * math.sin(a) ** 2 - p.iyz * math.sin(2 * a)

    assert about(beta) == pytest.approx(p.principal[2], rel=1e-12)
    assert about(beta + math.pi / 2) == pytest.approx(p.principal[1], rel=1e-12)
    # principal_axis_angle names the principal axis nearest +y (20.1 degrees from y, on the
    # side it turned the wrong way before), in the same sense as `principal`.
    angle = kestrane.principal_axis_angle(p.iz, p.iyz, p.iy)
    assert abs(math.degrees(angle)) == pytest.approx(20.13, abs=0.01)
    assert about(angle) == pytest.approx(p.principal[1] if abs(math.sin(angle - beta)) > 0.5 else p.principal[2],
                                         rel=1e-12)
