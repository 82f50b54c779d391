"""Lateral-torsional buckling of members of a model against an own cubic-Hermite stability
model and closed forms: end conditions and interior supports read from the supports, answers
that do not depend on units or reference loads, the sign of the Wagner coefficient and the
refusal of mono-symmetric members in compression."""

import math

import numpy as np
import pytest

import kestrane
from fork_members import fork_member

E, NU = 210e9, 0.3
G = E / (2 * (1 + NU))
# IPE 300, strong axis y: a 6 m span under a downward UDL.
IPE = {"sx": 5.38e-3, "iy": 8.356e-5, "iz": 6.04e-6, "ix": 2.01e-7}
IPE_IW = 1.26e-7
SPAN = 6.0
UNSUPPORTED = "LTB analysis failed: assembly error: unsupported: "


def hermite(xi, le):
    """Cubic Hermite functions on an element of length le and their first and second derivatives."""
    h = np.array([1 - 3 * xi**2 + 2 * xi**3, le * (xi - 2 * xi**2 + xi**3), 3 * xi**2 - 2 * xi**3,
                  le * (xi**3 - xi**2)])
    d1 = np.array([(-6 * xi + 6 * xi**2) / le, 1 - 4 * xi + 3 * xi**2, (6 * xi - 6 * xi**2) / le, 3 * xi**2 - 2 * xi])
    d2 = np.array([(-6 + 12 * xi) / le**2, (-4 + 6 * xi) / le, (6 - 12 * xi) / le**2, (6 * xi - 2) / le])
    return h, d1, d2


def own_critical_multiplier(length, moment, held, n=120, ei=E * IPE["iz"], gj=G * IPE["ix"], eiw=E * IPE_IW):
    """Smallest positive multiplier of the major-axis moment `moment(x)` for lateral
    displacement w and twist phi, both cubic Hermite: U = 1/2 ∫ EI w''² + GJ phi'² + EIw phi''²
    against the moment's work ∫ M w'' phi. `held` maps an abscissa to the held DOFs among
    "w", "w'" and "phi"; warping is free everywhere."""
    xs = np.linspace(0.0, length, n + 1)
    size = 4 * (n + 1)
    k = np.zeros((size, size))
    kg = np.zeros((size, size))
    points, weights = np.polynomial.legendre.leggauss(6)
    for e in range(n):
        le = xs[e + 1] - xs[e]
        bend = [4 * e + i for i in (0, 1, 4, 5)]
        twist = [4 * e + i for i in (2, 3, 6, 7)]
        for p, wgt in zip((points + 1) / 2, weights / 2):
            h, d1, d2 = hermite(p, le)
            m = moment(xs[e] + p * le)
            k[np.ix_(bend, bend)] += wgt * le * ei * np.outer(d2, d2)
            k[np.ix_(twist, twist)] += wgt * le * (gj * np.outer(d1, d1) + eiw * np.outer(d2, d2))
            coupling = wgt * le * m * np.outer(d2, h)
            kg[np.ix_(bend, twist)] -= coupling
            kg[np.ix_(twist, bend)] -= coupling.T
    offsets = {"w": 0, "w'": 1, "phi": 2}
    fixed = {4 * int(round(x / length * n)) + offsets[d] for x, dofs in held.items() for d in dofs}
    keep = [i for i in range(size) if i not in fixed]
    lower = np.linalg.cholesky(k[np.ix_(keep, keep)])
    inv = np.linalg.inv(lower)
    mu = np.linalg.eigvalsh(inv @ kg[np.ix_(keep, keep)] @ inv.T)
    return 1.0 / mu.max()


def ipe_member(supports, spans=1, q=1e3, section=IPE, iw=IPE_IW, beta_x=0.0):
    """An IPE 300 continuous over `spans` spans of SPAN along x, two bars per span, under a
    downward UDL q; `supports` lists (node, dofs, rot_alpha) with nodes numbered from 1 at x = 0."""
    m = kestrane.Model()
    for i in range(2 * spans + 1):
        m.add_node(SPAN * i / 2, 0.0, 0.0)
    s = m.add_section(**section)
    m.add_warping_section(s, iw, beta_x)
    m.add_material(E, nu=NU)
    case = m.load_case()
    for i in range(1, 2 * spans + 1):
        m.add_bar(i, i + 1, 1, 1)
        case.bar_uniform(i, wz=-q)
    for node, dofs, alpha in supports:
        m.support(node, dofs, alpha)
    return m


def simply_supported_udl(x):
    return x * (SPAN - x) / 2


FORK = ("w", "phi")
# End supports of one span: the model's answer against the own model's restraints.
END_CONDITIONS = [
    ("forks", [(1, "dx dy dz rx", None), (3, "dy dz rx", None)], {0: FORK, SPAN: FORK}),
    # Twist free at one end: 11.9 kN/m, where the fork answer (22.7 kN/m) came out.
    ("twist free at one end", [(1, "dx dy dz rx", None), (3, "dy dz", None)], {0: FORK, SPAN: ("w",)}),
    ("lateral slope held at one end", [(1, "dx dy dz rx rz", None), (3, "dy dz rx", None)],
     {0: FORK + ("w'",), SPAN: FORK}),
    # A support frame turned a quarter about Z: its x axis is global Y (lateral), its y axis
    # global -X (the member axis).
    ("fork in a turned frame", [(1, "dx dy dz rx", None), (3, "dx dz ry", math.pi / 2)], {0: FORK, SPAN: FORK}),
]


@pytest.mark.parametrize("name, supports, held", END_CONDITIONS, ids=[c[0] for c in END_CONDITIONS])
def test_end_conditions_come_from_the_supports(name, supports, held):
    q = 1e3
    expected = own_critical_multiplier(SPAN, lambda x: q * simply_supported_udl(x), held)
    r = ipe_member(supports, q=q).lateral_torsional_buckling([1, 2])
    assert r.critical_multiplier == pytest.approx(expected, rel=2e-4)


@pytest.mark.parametrize("end, text", [
    ("dz", "LTB: member end node 3 blocks neither the lateral translation (local y) nor the twist (rotation about "
           "local x) — the member is unstable; block either at that end"),
    ("dz rx", "LTB: the member's supports leave it free to sway sideways (local y) — block the lateral translation "
              "at two of its nodes, or the translation and the rotation about local z at one"),
])
def test_supports_that_leave_a_mechanism_are_refused(end, text):
    m = ipe_member([(1, "dx dy dz rx", None), (3, end, None)])
    with pytest.raises(ValueError) as e:
        m.lateral_torsional_buckling([1, 2])
    assert str(e.value) == UNSUPPORTED + text


def test_a_member_free_to_twist_is_refused():
    # A torsion spring keeps the static solve stable; springs hold nothing against buckling.
    m = ipe_member([(1, "dx dy dz", None), (3, "dy dz", None)])
    m.elastic_support(1, krx=1e6)
    with pytest.raises(ValueError) as e:
        m.lateral_torsional_buckling([1, 2])
    assert str(e.value) == UNSUPPORTED + ("LTB: no support of the member blocks its twist (rotation about local x) — "
                                          "the member is unstable; block it at one support at least")


def two_span_moment(q):
    """Sagging-positive moment of two equal spans under q, hogging q SPAN² / 8 over the middle."""
    def moment(x):
        y = x if x <= SPAN else 2 * SPAN - x
        return q * y * (SPAN - y) / 2 - q * SPAN**2 / 8 * y / SPAN
    return moment


def test_an_interior_support_holds_the_member_as_its_ends_do():
    q = 1e3
    supports = [(1, "dx dy dz rx", None), (3, "dy dz rx", None), (5, "dy dz rx", None)]
    whole = ipe_member(supports, spans=2, q=q).lateral_torsional_buckling([1, 2, 3, 4])
    expected = own_critical_multiplier(2 * SPAN, two_span_moment(q), {0: FORK, SPAN: FORK, 2 * SPAN: FORK}, n=160)
    assert whole.critical_multiplier * q == pytest.approx(45.2e3, rel=1e-3)  # 18.4 kN/m with the middle ignored
    assert whole.critical_multiplier == pytest.approx(expected, rel=5e-4)
    # Cut at the interior support, a span gives the same answer.
    span = ipe_member(supports, spans=2, q=q).lateral_torsional_buckling([1, 2])
    assert span.critical_multiplier == pytest.approx(whole.critical_multiplier, rel=1e-6)
    node = 4 * 80
    assert whole.mode[node] == 0.0 and whole.mode[node + 2] == 0.0


def fork_mcr(ei, gj, eiw, length):
    return math.pi / length * math.sqrt(ei * gj) * math.sqrt(1 + math.pi**2 * eiw / (length**2 * gj))


# A stiff plate girder whose Mcr is above 1e9 in N m, and the same one in N and mm.
GIRDER = (E * 2.5e-3, G * 5e-4, E * 0.08, 3.0)


@pytest.mark.parametrize("scale", [1.0, 1e3])
def test_uniform_moment_does_not_depend_on_the_units(scale):
    ei, gj, eiw, length = GIRDER
    expected = fork_mcr(ei, gj, eiw, length)
    assert expected > 2.5e9
    # N and mm: rigidities N mm² (EIw N mm⁴), length mm, moment N mm.
    r = kestrane.ltb_critical_uniform_moment(ei * scale**2, gj * scale**2, eiw * scale**4, 0.0, length * scale, 40)
    assert r.mcr == pytest.approx(expected * scale, rel=1e-4)


@pytest.mark.parametrize("size", [1e-100, 1e25, 1e100, 1e250])
def test_uniform_moment_does_not_depend_on_the_size_of_the_rigidities(size):
    # The multiplier is proportional to the three rigidities taken together, whatever their size:
    # 1e25 times the girder's used to read as a member that does not buckle.
    ei, gj, eiw, length = GIRDER
    r = kestrane.ltb_critical_uniform_moment(ei * size, gj * size, eiw * size, 0.0, length, 40)
    assert r.mcr / size == pytest.approx(fork_mcr(ei, gj, eiw, length), rel=1e-4)


def test_rigidities_too_far_apart_are_refused_naming_them_not_as_a_member_that_does_not_buckle():
    # A Wagner term 1e100 times the torsion's leaves the positive multiplier below the rounding of the
    # negative one; a member on forks under uniform moment always buckles.
    with pytest.raises(ValueError) as e:
        kestrane.ltb_critical_uniform_moment(1e7, 1e6, 1e5, 1e100, 10.0, 4)
    assert str(e.value).startswith("LTB analysis failed: assembly error: unsupported: LTB: ei_weak = 10000000, "
                                   "gj = 1000000, ei_w = 100000, beta_x = 1" + "0" * 100 + " and l = 10 are too far "
                                   "apart in size for the critical multiplier to stand above the rounding")


@pytest.mark.parametrize("q", [1e3, 1e-6])
def test_member_multiplier_does_not_depend_on_the_reference_load(q):
    forks = [(1, "dx dy dz rx", None), (3, "dy dz rx", None)]
    r = ipe_member(forks, q=q).lateral_torsional_buckling([1, 2])
    assert r.critical_multiplier * q == pytest.approx(22.71e3, rel=1e-3)


def test_frame_buckling_does_not_depend_on_the_reference_load():
    # A pinned Euler column under 1 µN: its multiplier is some 1e11, which an absolute
    # eigenvalue floor dropped as "does not buckle".
    length, i = 5.0, 1e-5
    m = kestrane.Model()
    for k in range(11):
        m.add_node(length * k / 10, 0.0, 0.0)
    m.add_section(sx=1e-2, ix=1e-3, iy=i, iz=50 * i)
    m.add_material(E, nu=NU)
    for k in range(1, 11):
        m.add_bar(k, k + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(11, "dy dz")
    m.load_case().nodal_force(11, fx=-1e-6)
    assert m.buckling_loads()[0] * 1e-6 == pytest.approx(math.pi**2 * E * i / length**2, rel=1e-3)
    assert m.buckling_modes()[0].factor * 1e-6 == pytest.approx(math.pi**2 * E * i / length**2, rel=1e-3)


# A mono-symmetric I on its mid-line: 300 x 20 and 150 x 12 flanges, 600 x 10 web, drawn with
# its larger flange at +z, or turned a quarter so that it lies at +y.
B1, T1, B2, T2, HW, TW = 0.3, 0.02, 0.15, 0.012, 0.6, 0.01
H = HW + T1 / 2 + T2 / 2


def mono_walls(turned):
    """The walls (start, end, thickness) in local axes, with the small flange's mid-line at z = 0."""
    walls = [((-B2 / 2, 0), (0, 0), T2), ((0, 0), (B2 / 2, 0), T2), ((-B1 / 2, H), (0, H), T1),
             ((0, H), (B1 / 2, H), T1), ((0, 0), (0, H), TW)]
    if turned:
        walls = [((a[1], -a[0]), (b[1], -b[0]), t) for a, b, t in walls]
    return walls


def mono_section(turned):
    s = kestrane.ThinWallSection()
    nodes = {}
    for a, b, t in mono_walls(turned):
        for p in (a, b):
            if p not in nodes:
                nodes[p] = s.add_node(*p)
        s.add_branch(nodes[a], nodes[b], t)
    return s.compute()


def wall_integral(walls, f, centroid):
    """∫ f(y, z) dA over the walls about the centroid (3-point Gauss: exact for cubics)."""
    total = 0.0
    for a, b, t in walls:
        length = math.dist(a, b)
        for x, w in ((0.5 - math.sqrt(0.15), 5 / 18), (0.5, 8 / 18), (0.5 + math.sqrt(0.15), 5 / 18)):
            y = a[0] + (b[0] - a[0]) * x - centroid[0]
            z = a[1] + (b[1] - a[1]) * x - centroid[1]
            total += w * t * length * f(y, z)
    return total


def wagner(turned):
    """βx by the documented rule, from the section's own walls and shear centre."""
    p = mono_section(turned)
    walls = mono_walls(turned)
    y_s, z_s = p.shear_centre
    if p.iy > p.iz:
        return p, wall_integral(walls, lambda y, z: z * (y * y + z * z), p.centroid) / p.iy - 2 * z_s
    return p, 2 * y_s - wall_integral(walls, lambda y, z: y * (y * y + z * z), p.centroid) / p.iz


def mono_member(p, beta_x, moment, compression=0.0):
    """The section over 6 m between forks under a uniform internal major-axis moment `moment`
    and an end compression."""
    section = {"sx": p.area, "ix": p.j, "iy": p.iy, "iz": p.iz}
    return fork_member(section, p.warping_constant, beta_x, E, NU, 6.0, moment, compression,
                       "my" if p.iy > p.iz else "mz")


def vlasov_roots(p, beta_x, length=6.0):
    """Uniform-moment Mcr between forks with the larger, then the smaller flange compressed:
    M² - βx Pz M - Pz (GJ + π² EIw / L²) = 0 with Pz = π² E Iweak / L²."""
    pz = math.pi**2 * E * min(p.iy, p.iz) / length**2
    root = math.sqrt((beta_x * pz / 2) ** 2 + pz * (G * p.j + math.pi**2 * E * p.warping_constant / length**2))
    return abs(beta_x) * pz / 2 + root, root - abs(beta_x) * pz / 2


# (turned, sign of the internal moment, whether it compresses the larger flange): My > 0
# compresses -z, Mz > 0 compresses +y.
WAGNER_CASES = [(False, -1, True), (False, 1, False), (True, 1, True), (True, -1, False)]


@pytest.mark.parametrize("turned, sign, larger_compressed", WAGNER_CASES)
def test_wagner_sign_rule_gives_the_flange_that_is_compressed(turned, sign, larger_compressed):
    p, beta_x = wagner(turned)
    assert beta_x == pytest.approx(0.4755 if turned else -0.4755, abs=1e-4)
    larger, smaller = vlasov_roots(p, beta_x)
    assert (larger, smaller) == pytest.approx((1597.6e3, 273.28e3), rel=1e-4)
    m = mono_member(p, beta_x, sign * 1e3)
    internal = "My" if p.iy > p.iz else "Mz"
    assert m.solve().bar_force_at(1, internal, 0.5) == pytest.approx(sign * 1e3, rel=1e-12)
    mcr = m.lateral_torsional_buckling([1, 2]).critical_multiplier * 1e3
    assert mcr == pytest.approx(larger if larger_compressed else smaller, rel=1e-4)
    # The uniform-moment function's unit moment compresses the flange the sign rule names.
    r = kestrane.ltb_critical_uniform_moment(E * min(p.iy, p.iz), G * p.j, E * p.warping_constant,
                                             abs(beta_x) if larger_compressed else -abs(beta_x), 6.0, 40)
    assert r.mcr == pytest.approx(larger if larger_compressed else smaller, rel=1e-4)


MONO_COMPRESSION = ("LTB: section 1 is mono-symmetric (βx = {}) and the member is in axial compression — its "
                    "flexural-torsional buckling couples through the shear centre's offset from the centroid, which "
                    "the section records do not carry, so the doubly symmetric answer would overstate the buckling "
                    "load; analyse the member without axial compression")


@pytest.mark.parametrize("moment, compression", [(0.0, 1e3), (1e3, 1e3), (1e5, 1e-2)])
def test_mono_symmetric_member_in_compression_is_refused(moment, compression):
    # Its flexural-torsional load over 6 m is 1,324 kN; the doubly symmetric answer was 2,535 kN.
    p, beta_x = wagner(False)
    m = mono_member(p, beta_x, moment, compression)
    with pytest.raises(ValueError) as e:
        m.lateral_torsional_buckling([1, 2])
    assert str(e.value) == UNSUPPORTED + MONO_COMPRESSION.format(repr(beta_x))


def test_mono_symmetric_member_in_tension_still_buckles():
    p, beta_x = wagner(False)
    larger, smaller = vlasov_roots(p, beta_x)
    for moment, expected in ((1e3, smaller), (-1e3, larger)):
        pulled = mono_member(p, beta_x, moment, compression=-1e-3).lateral_torsional_buckling([1, 2])
        assert pulled.critical_multiplier * 1e3 == pytest.approx(expected, rel=1e-4)


def drawn_member(directions, listed=None, load="udl"):
    """An IPE 300 over SPAN between forks as four bars, bar i drawn from node i to i + 1 ("f") or
    the other way ("r"), under a UDL or an off-centre point load with end compression, listed in
    member order or as `listed`."""
    m = kestrane.Model()
    for i in range(5):
        m.add_node(SPAN * i / 4, 0.0, 0.0)
    s = m.add_section(**IPE)
    m.add_warping_section(s, IPE_IW)
    m.add_material(E, nu=NU)
    case = m.load_case()
    for i, d in enumerate(directions, start=1):
        m.add_bar(*((i, i + 1) if d == "f" else (i + 1, i)), 1, 1)
        if load == "udl":
            case.bar_uniform(i, wz=-1e3)
    if load == "point":
        case.nodal_force(2, fz=-1e3)
        case.nodal_force(5, fx=-2e5)
    m.support(1, "dx dy dz rx")
    m.support(5, "dy dz rx")
    return m.lateral_torsional_buckling(listed or [1, 2, 3, 4]).critical_multiplier


@pytest.mark.parametrize("load", ["udl", "point"])
@pytest.mark.parametrize("directions, listed", [
    ("frfr", None), ("rfrf", None), ("rrrr", None), ("ffrr", None), ("ffff", [4, 3, 2, 1]), ("rrff", [4, 3, 2, 1]),
])
def test_a_member_is_the_same_whatever_way_its_bars_are_drawn(load, directions, listed):
    # A frame beam drawn from both columns towards the middle, or listed from its far end: the
    # moments of each bar are read along the member.
    assert drawn_member(directions, listed, load) == pytest.approx(drawn_member("ffff", None, load), rel=1e-11)


def sine_series_multiplier(length, q, ei, gj, eiw, terms=40):
    """The fork member under a UDL q at its shear centre by the energy method on sine series,
    w = sum a_n sin(n pi x / L) and phi = sum b_n sin(n pi x / L), exact for forks with free
    warping; 40 terms hold the multiplier to 1e-9."""
    xg, wg = np.polynomial.legendre.leggauss(400)
    x = (xg + 1) * length / 2
    moment_weights = wg * length / 2 * q * x * (length - x) / 2
    k = np.arange(1, terms + 1) * math.pi / length
    s = np.sin(np.outer(k, x))
    work = (k[:, None] ** 2) * (s * moment_weights) @ s.T
    stiffness = np.diag(np.concatenate([ei * k**4, gj * k**2 + eiw * k**4]) * length / 2)
    geometric = np.block([[np.zeros((terms, terms)), work], [work.T, np.zeros((terms, terms))]])
    return 1.0 / np.linalg.eigvals(np.linalg.solve(stiffness, geometric)).real.max()


# (name, length, UDL, section, Iw): a welded plate girder (flanges 500 x 40, web 1720 x 16) over
# 40 m under 50 kN/m, and an IPE 450 over 8 m under 10 kN/m.
FLANGE_T, FLANGE_B, WEB_H, WEB_T = 0.04, 0.5, 1.72, 0.016
FINE_MEMBERS = [
    ("girder", 40.0, 50e3,
     {"sx": 2 * FLANGE_B * FLANGE_T + WEB_H * WEB_T,
      "iy": WEB_T * WEB_H**3 / 12 + 2 * (FLANGE_B * FLANGE_T**3 / 12 + FLANGE_B * FLANGE_T * ((WEB_H + FLANGE_T) / 2) ** 2),
      "iz": 2 * FLANGE_T * FLANGE_B**3 / 12 + WEB_H * WEB_T**3 / 12,
      "ix": 2 * FLANGE_B * FLANGE_T**3 / 3 + WEB_H * WEB_T**3 / 3},
     FLANGE_T * FLANGE_B**3 / 12 * (WEB_H + FLANGE_T) ** 2 / 2),
    ("ipe450", 8.0, 10e3, {"sx": 9.882e-3, "iy": 3.374e-4, "iz": 1.676e-5, "ix": 6.687e-7}, 7.91e-7),
]


def fine_member(bars, length, q, section, iw, unit):
    """The member between forks drawn as `bars` equal bars, in N and m (`unit` 1) or in kN and mm
    (`unit` 1e3: lengths times 1e3, forces divided by 1e3)."""
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(length * unit * i / bars, 0.0, 0.0)
    area = unit**2
    s = m.add_section(sx=section["sx"] * area, iy=section["iy"] * area**2, iz=section["iz"] * area**2,
                      ix=section["ix"] * area**2)
    m.add_warping_section(s, iw * area**3)
    m.add_material(E / unit**3, nu=NU)
    case = m.load_case()
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
        case.bar_uniform(i, wz=-q / unit**2)
    m.support(1, "dx dy dz rx")
    m.support(bars + 1, "dy dz rx")
    return m.lateral_torsional_buckling(list(range(1, bars + 1))).critical_multiplier


@pytest.mark.parametrize("unit", [1.0, 1e3], ids=["N m", "kN mm"])
@pytest.mark.parametrize("bars", [8, 64, 160, 256, 384, 512])
@pytest.mark.parametrize("name, length, q, section, iw", FINE_MEMBERS, ids=[c[0] for c in FINE_MEMBERS])
def test_a_member_cut_finely_keeps_its_multiplier(name, length, q, section, iw, bars, unit):
    # The member's sub-elements are shared among its bars, so a fine cut does not feed the
    # rounding of the band factor (the girder was 40 % off at 512 bars, the IPE 5 % at 256).
    expected = sine_series_multiplier(length, q, E * section["iz"], G * section["ix"], E * iw)
    assert fine_member(bars, length, q, section, iw, unit) == pytest.approx(expected, rel=1e-4)


# In kN and mm the girder's first static solve was refused as a near-mechanism from 700 bars.
@pytest.mark.parametrize("unit", [1.0, 1e3], ids=["N m", "kN mm"])
def test_a_member_of_a_thousand_bars_keeps_its_multiplier(unit):
    name, length, q, section, iw = FINE_MEMBERS[0]
    expected = sine_series_multiplier(length, q, E * section["iz"], G * section["ix"], E * iw)
    assert fine_member(1000, length, q, section, iw, unit) == pytest.approx(expected, rel=1e-4)


@pytest.mark.parametrize("n_elem", [40, 1000])
def test_a_uniform_moment_member_cut_within_its_rounding_solves(n_elem):
    ei, gj, eiw, length = GIRDER
    r = kestrane.ltb_critical_uniform_moment(ei, gj, eiw, 0.0, length, n_elem)
    assert r.critical_multiplier == pytest.approx(fork_mcr(ei, gj, eiw, length), rel=1e-4)


def test_a_uniform_moment_member_cut_past_its_rounding_is_refused():
    ei, gj, eiw, length = GIRDER
    with pytest.raises(ValueError, match=r"LTB: the member's 5000 sub-elements leave its eigenproblem too "
                                         r"ill-conditioned — the rounding of the band factor could move the "
                                         r"multiplier by [0-9.]+ %; cut the member coarser \(fewer bars or elements\)"):
        kestrane.ltb_critical_uniform_moment(ei, gj, eiw, 0.0, length, 5000)


@pytest.mark.parametrize("size", [1e100, 1e200, 1e290, 1e300])
def test_a_huge_wagner_coefficient_scales_the_multiplier_or_is_named(size):
    # The 6 m IPE between forks with a Wagner coefficient of 1e200 ran for ever: its pencil's
    # products left the doubles. The multiplier that the coefficient drives down goes as
    # 1 / βx; the other, lost below the rounding of the Wagner term's, names βx rather than a
    # member that does not buckle.
    forks = [(1, "dx dy dz rx", None), (3, "dy dz rx", None)]
    r = ipe_member(forks, q=1e3, beta_x=size).lateral_torsional_buckling([1, 2])
    assert r.critical_multiplier * size == pytest.approx(10.046793026997827, rel=1e-9)
    with pytest.raises(ValueError) as e:
        ipe_member(forks, q=-1e3, beta_x=size).lateral_torsional_buckling([1, 2])
    digits = "1" + "0" * round(math.log10(size))  # the shortest digits that read back as size
    assert str(e.value).startswith(UNSUPPORTED + f"LTB: the Wagner coefficient βx = {digits} of section 1 is too "
                                   "large beside the member's length of 6 for the critical multiplier to stand above")
