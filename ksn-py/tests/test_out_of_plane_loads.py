"""Span loads, gravity, imposed deformations and settlements with a component along a DOF the
model's option leaves out: refused, naming the load and the component, in a load case, a stage,
a phase and a deck, while the same loads in the option's plane solve as statics says."""

import math

import pytest

import kestrane
from deck_frames import write_deck

E, I, A, L, RHO, ALPHA = 210e9, 1e-4, 1e-2, 4.0, 7850.0, 1.2e-5
FIXED = "dx dy dz rx ry rz"


def clamped(option, beta=0.0, far=FIXED):
    """A beam along X clamped at node 1 and held at node 3 by `far` (clamped too by default),
    two bars rolled by `beta`, with a density and a thermal expansion."""
    m = kestrane.Model(option)
    for x in (0.0, L / 2, L):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E, rho=RHO, alpha_temp=ALPHA)
    m.add_bar(1, 2, 1, 1, beta=beta)
    m.add_bar(2, 3, 1, 1, beta=beta)
    m.support(1, FIXED)
    m.support(3, far)
    return m


PREFIX = "analysis failed: model error: unsupported feature: "
# (option, how to add the load, the refusal after the prefix)
REFUSED = [
    ("plane", lambda c: c.self_weight(),
     "self weight in case 1 has gravity along dz (gz=-9.81), which is inactive under Plane (give a plane "
     "model's gravity as gy with gz=0)"),
    ("plane", lambda c: c.self_weight(gy=-9.81),
     "self weight in case 1 has gravity along dz (gz=-9.81), which is inactive under Plane (give a plane "
     "model's gravity as gy with gz=0)"),
    ("plane", lambda c: c.bar_uniform(1, wz=-1000.0),
     "bar_uniform on bar 1 (case 1) has a non-zero dz component (-1000), which is inactive under Plane"),
    ("plane", lambda c: c.bar_concentrated(2, 0.5, fz=-1000.0),
     "bar_concentrated on bar 2 (case 1) has a non-zero dz component (-1000), which is inactive under Plane"),
    ("plane", lambda c: c.bar_linear(1, wy1=-1.0, wz2=-5.0),
     "bar_linear on bar 1 (case 1) has a non-zero dz component (-5), which is inactive under Plane"),
    ("plane", lambda c: c.bar_parabolic(2, wzm=3.0),
     "bar_parabolic on bar 2 (case 1) has a non-zero dz component (3), which is inactive under Plane"),
    # Local z of a bar in the XY plane is global Z.
    ("plane", lambda c: c.bar_uniform(1, wz=-2.0, local=True),
     "bar_uniform on bar 1 (case 1) has a non-zero dz component (-2), which is inactive under Plane"),
    ("grill", lambda c: c.self_weight(gy=-9.81, gz=0.0),
     "self weight in case 1 has gravity along dy (gy=-9.81), which is inactive under Grill"),
    ("grill", lambda c: c.bar_uniform(1, wy=-1000.0),
     "bar_uniform on bar 1 (case 1) has a non-zero dy component (-1000), which is inactive under Grill"),
    ("grill", lambda c: c.bar_concentrated(1, 0.25, fx=7.0),
     "bar_concentrated on bar 1 (case 1) has a non-zero dx component (7), which is inactive under Grill"),
    ("grill", lambda c: c.bar_uniform(2, wx=5.0, local=True),
     "bar_uniform on bar 2 (case 1) has a non-zero dx component (5), which is inactive under Grill"),
]


@pytest.mark.parametrize("option, add, text", REFUSED)
def test_a_load_out_of_the_plane_is_refused_by_name(option, add, text):
    m = clamped(option)
    add(m.load_case())
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == PREFIX + text


# The same loads in the option's plane: the clamped beam under w carries w L / 2 at each end.
def on_both_bars(**w):
    return lambda c: [c.bar_uniform(b, **w) for b in (1, 2)]


IN_PLANE = [
    ("plane", 0.0, lambda c: c.self_weight(gy=-9.81, gz=0.0), "dy", -RHO * A * 9.81),
    ("plane", 0.0, on_both_bars(wy=-1000.0), "dy", -1000.0),
    # A roll of a right angle turns local z into the plane, -Y: rounding leaves 1e-16 out of it.
    ("plane", math.pi / 2, on_both_bars(wz=1000.0, local=True), "dy", -1000.0),
    ("grill", 0.0, lambda c: c.self_weight(), "dz", -RHO * A * 9.81),
    ("grill", math.pi / 2, on_both_bars(wy=-1000.0, local=True), "dz", -1000.0),
    ("spatiale", 0.0, lambda c: c.self_weight(), "dz", -RHO * A * 9.81),
]


@pytest.mark.parametrize("option, beta, add, dof, w", IN_PLANE)
def test_the_same_loads_in_the_plane_solve(option, beta, add, dof, w):
    m = clamped(option, beta)
    add(m.load_case())
    r = m.solve()
    assert r.reaction(1, dof) == pytest.approx(-w * L / 2, rel=1e-12)
    assert r.reaction(3, dof) == pytest.approx(-w * L / 2, rel=1e-12)
    assert r.node_disp(2, dof) == pytest.approx(w * L**4 / (384 * E * I), rel=1e-9)


def staged(m, add):
    stage = kestrane.Stage()
    stage.activate_bars([1, 2])
    stage.activate_supports([1, 3])
    add(stage)
    return m.solve_staged_construction([stage])


def phased(m, add):
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 3])
    loads = kestrane.PhaseLoads()
    add(loads)
    tl.charg(loads)
    return m.solve_phasage(kestrane.Concrete("ec2", 30.0), 28.0, tl)


@pytest.mark.parametrize("run", [staged, phased])
@pytest.mark.parametrize("option, add, text", [
    ("plane", lambda s: s.self_weight(), "has gravity along dz (gz=-9.81), which is inactive under Plane"),
    ("plane", lambda s: s.bar_concentrated(2, 0.5, fz=-1000.0),
     "bar_concentrated on bar 2 (case {}) has a non-zero dz component (-1000), which is inactive under Plane"),
    ("grill", lambda s: s.self_weight(gx=9.81, gz=0.0), "has gravity along dx (gx=9.81), which is inactive under Grill"),
])
def test_stages_and_phases_refuse_it_too(run, option, add, text):
    with pytest.raises(ValueError) as e:
        run(clamped(option), add)
    assert text.split("{}")[0] in str(e.value) and text.split("{}")[-1] in str(e.value)


DECK = """\
option: {option}
materials:
  - {{id: 1, E: 2.1e11, rho: 7850.0}}
sections:
  - {{id: 1, kind: constant, props: {{sx: 0.01, ix: 2.0e-4, iy: 1.0e-4, iz: 1.0e-4}}}}
nodes:
  - {{id: 1, x: 0.0, y: 0.0, z: 0.0}}
  - {{id: 2, x: 4.0, y: 0.0, z: 0.0}}
bars:
  - {{id: 1, n1: 1, n2: 2, section: 1, material: 1}}
supports:
  - {{node: 1, fixed: [{fixed}]}}
load_cases:
  - {{id: 1, name: weight, loads: [{load}]}}
"""


def deck(option, load):
    fixed = {"plane": "dx, dy, rz", "grill": "dz, rx, ry"}[option]
    return DECK.format(option=option, load=load, fixed=fixed)


@pytest.mark.parametrize("option, load, text", [
    ("plane", "{type: self_weight}", "self weight in case 1 has gravity along dz (gz=-9.81), which is inactive under Plane"),
    ("plane", "{type: bar_uniform, bar: 1, fz: -10.0}",
     "bar_uniform on bar 1 (case 1) has a non-zero dz component (-10), which is inactive under Plane"),
    ("grill", "{type: self_weight, gy: -9.81, gz: 0.0}",
     "self weight in case 1 has gravity along dy (gy=-9.81), which is inactive under Grill"),
    ("plane", "{type: imposed_strain, bar: 1, kappa_y: 0.001}",
     "imposed_strain on bar 1 (case 1) has a non-zero kappa_y (0.001), which acts on ry, inactive under Plane"),
    ("grill", "{type: shear_dislocation, bar: 1, at: 0.5, vy: 0.001}",
     "shear_dislocation on bar 1 (case 1) has a non-zero vy (0.001), which acts on dy, inactive under Grill"),
])
def test_a_deck_refuses_it_by_name(tmp_path, option, load, text):
    with pytest.raises(ValueError) as e:
        kestrane.solve_yaml(write_deck(tmp_path, deck(option, load)))
    assert text in str(e.value)


def test_a_plane_deck_with_gravity_along_y_carries_its_weight(tmp_path):
    r = kestrane.solve_yaml(write_deck(tmp_path, deck("plane", "{type: self_weight, gy: -9.81, gz: 0.0}")))
    assert r.reaction(1, "dy") == pytest.approx(RHO * 0.01 * 9.81 * 4.0, rel=1e-12)


# Imposed deformations: a curvature, a thermal gradient, a rotation jump or a slip out of the
# option's plane would meet clamped ends and report the forces of the clamped bar; in the plane
# they give them, as statics says.
ANGLE = math.radians(37.0)


def clamped_at(option, angle):
    """The clamped two-bar beam of length L drawn at `angle` to X in the XY plane, with alpha."""
    m = kestrane.Model(option)
    for s in (0.0, L / 2, L):
        m.add_node(s * math.cos(angle), s * math.sin(angle), 0.0)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E, alpha_temp=ALPHA)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, FIXED)
    m.support(3, FIXED)
    return m


# (option, how to add the deformation, the refused field and value, the DOFs at 0° and at 37°)
OUT_OF_PLANE = [
    ("plane", lambda c: c.thermal(1, gz=20.0), "gz (20)", "ry", "rx and ry", "thermal"),
    ("plane", lambda c: c.imposed_strain(1, kappa_y=1e-3), "kappa_y (0.001)", "ry", "rx and ry", "imposed_strain"),
    ("plane", lambda c: c.imposed_strain(2, kappa_x=1e-3), "kappa_x (0.001)", "rx", "rx and ry", "imposed_strain"),
    ("plane", lambda c: c.imposed_strain_linear(1, 0.0, 1.0, [0, 0, 0, 1e-3], [0, 0, 2e-3, 0]),
     "kappa_y of e2 (0.002)", "ry", "rx and ry", "imposed_strain_linear"),
    ("plane", lambda c: c.imposed_strain_parabolic(1, [0, 0, 0, 0], [0, 0, 1e-3, 0], [0, 0, 0, 0]),
     "kappa_y of emid (0.001)", "ry", "rx and ry", "imposed_strain_parabolic"),
    ("plane", lambda c: c.dislocation(1, 1.0, [0, 0, 1e-3, 0]), "rotation about y (0.001)", "ry", "rx and ry",
     "dislocation"),
    ("plane", lambda c: c.shear_dislocation(1, 1.0, vz=1e-3), "vz (0.001)", "dz", "dz", "shear_dislocation"),
    ("grill", lambda c: c.imposed_strain(1, kappa_z=1e-3), "kappa_z (0.001)", "rz", "rz", "imposed_strain"),
    ("grill", lambda c: c.imposed_strain(1, eps_x=1e-4), "eps_x (0.0001)", "dx", "dx and dy", "imposed_strain"),
    ("grill", lambda c: c.thermal(2, gy=20.0), "gy (20)", "rz", "rz", "thermal"),
    ("grill", lambda c: c.thermal(2, dt=30.0, gz=20.0), "dt (30)", "dx", "dx and dy", "thermal"),
    ("grill", lambda c: c.dislocation(1, 1.0, [0, 0, 0, 1e-3]), "rotation about z (0.001)", "rz", "rz",
     "dislocation"),
    ("grill", lambda c: c.shear_dislocation(1, 1.0, vy=1e-3), "vy (0.001)", "dy", "dx and dy", "shear_dislocation"),
]


@pytest.mark.parametrize("angle", [0.0, ANGLE])
@pytest.mark.parametrize("option, add, field, dofs, skew_dofs, kind", OUT_OF_PLANE)
def test_an_imposed_deformation_out_of_the_plane_is_refused_by_name(option, add, field, dofs, skew_dofs, kind,
                                                                   angle):
    m = clamped_at(option, angle)
    add(m.load_case())
    with pytest.raises(ValueError) as e:
        m.solve()
    bar = str(e.value).split(" on bar ")[1].split(" ")[0]
    assert str(e.value) == PREFIX + (
        f"{kind} on bar {bar} (case 1) has a non-zero {field}, which acts on {skew_dofs if angle else dofs}, "
        f"inactive under {option.capitalize()}")


def test_a_prescribed_settlement_out_of_the_plane_is_refused_by_name():
    m = clamped_at("plane", 0.0)
    m.load_case().support_disp(3, dy=0.0, dz=-0.01)
    with pytest.raises(ValueError) as e:
        m.solve()
    assert str(e.value) == PREFIX + (
        "support_disp on node 3 (case 1) has a non-zero dz component (-0.01), which is inactive under Plane")


def bending_reaction(r, option, node):
    """The end moment that bends the bar in the option's plane: about Z in a plane model, about
    the horizontal axis across the bar in a grill."""
    if option == "plane":
        return r.reaction(node, "rz")
    return math.hypot(r.reaction(node, "rx"), r.reaction(node, "ry"))


# The same kinds in the plane, on the clamped beam: (option, deformation, the end moment's
# magnitude, the end shear's), from the clamped beam's compatibility.
EI = E * I
IN_PLANE_DEFORMATIONS = [
    ("plane", lambda c: [c.imposed_strain(b, kappa_z=1e-3) for b in (1, 2)], EI * 1e-3, 0.0),
    ("plane", lambda c: [c.thermal(b, gy=20.0) for b in (1, 2)], EI * ALPHA * 20.0, 0.0),
    ("plane", lambda c: c.dislocation(1, 1.0, [0, 0, 0, 1e-3]), EI * 1e-3 / L, 0.0),
    ("plane", lambda c: c.shear_dislocation(1, 1.0, vy=1e-3), 6 * EI * 1e-3 / L**2, 12 * EI * 1e-3 / L**3),
    ("grill", lambda c: [c.imposed_strain(b, kappa_y=1e-3) for b in (1, 2)], EI * 1e-3, 0.0),
    ("grill", lambda c: [c.thermal(b, gz=20.0) for b in (1, 2)], EI * ALPHA * 20.0, 0.0),
    ("grill", lambda c: c.dislocation(1, 1.0, [0, 0, 1e-3, 0]), EI * 1e-3 / L, 0.0),
    ("grill", lambda c: c.shear_dislocation(1, 1.0, vz=1e-3), 6 * EI * 1e-3 / L**2, 12 * EI * 1e-3 / L**3),
]


@pytest.mark.parametrize("angle", [0.0, ANGLE])
@pytest.mark.parametrize("option, add, moment, shear", IN_PLANE_DEFORMATIONS)
def test_the_same_deformations_in_the_plane_give_the_clamped_beam(option, add, moment, shear, angle):
    m = clamped_at(option, angle)
    add(m.load_case())
    r = m.solve()
    transverse = "dy" if option == "plane" else "dz"
    for node in (1, 3):
        assert abs(bending_reaction(r, option, node)) == pytest.approx(moment, rel=1e-9)
        if option == "plane":
            assert math.hypot(r.reaction(node, "dx"), r.reaction(node, "dy")) == pytest.approx(shear, abs=1e-9 * moment)
        else:
            assert abs(r.reaction(node, transverse)) == pytest.approx(shear, abs=1e-9 * moment)
    # Nothing loads the beam: its reactions balance.
    for dof in ("dx", "dy") if option == "plane" else ("dz",):
        assert r.reaction(1, dof) + r.reaction(3, dof) == pytest.approx(0.0, abs=1e-9 * moment)


THERMAL_ST1 = (
    "OPTION PLANE\nNOEUD 1 0 0\nNOEUD 2 4 0\nNOEUD 3 8 0\nBARRE 1 1 2\nBARRE 2 2 3\n"
    "CONS TOUT E 3E10 NU 0.2 TEMP 1E-5\nCARA TOUT SX 0.3 IY 2.25E-3 IZ 2.25E-3\nAPPUI 1 DX DY RZ\n"
    "APPUI 3 DX DY RZ\nCHARG 1 'Gradient'\n"
    "TEMP TOUT {}\nFIN\n"
)


def test_an_st1_deck_refuses_it_by_name_and_keeps_the_plane_gradient():
    from st1_scripts import run_script

    with pytest.raises(ValueError) as e:
        run_script(kestrane.import_st1(THERMAL_ST1.format("GZ 10")))
    assert str(e.value).endswith(
        "thermal on bar 1 (case 1) has a non-zero gz (10), which acts on ry, inactive under Plane")
    # The gradient in the plane bends the clamped bar by E I alpha g.
    _, scope = run_script(kestrane.import_st1(THERMAL_ST1.format("GY 10")))
    result = scope["__ksn_solves__"][0][1]
    assert abs(result.reaction(1, "rz")) == pytest.approx(3e10 * 2.25e-3 * 1e-5 * 10, rel=1e-9)


# A bar rolled by beta about its axis X: its local y is (0, cos beta, sin beta), local z
# (0, -sin beta, cos beta). A section turn t (global) has the local parts t·y and t·z; each kind
# imposes it with its own signs: kappa_y = w'' turns the section by -w' about y, a gradient
# dT/dy bows the bar towards +y (a turn of -alpha dT/dy about z), dT/dz a turn of +alpha dT/dz
# about y, and a dislocation's rotation jumps are slope jumps as the curvatures.
def turning(kind, turn, beta):
    ty = turn[1] * math.cos(beta) + turn[2] * math.sin(beta)
    tz = -turn[1] * math.sin(beta) + turn[2] * math.cos(beta)
    if kind == "imposed_strain":
        return lambda c: [c.imposed_strain(b, kappa_y=-1e-3 * ty, kappa_z=1e-3 * tz) for b in (1, 2)]
    if kind == "thermal":
        return lambda c: [c.thermal(b, gy=-20.0 * tz, gz=20.0 * ty) for b in (1, 2)]
    return lambda c: c.dislocation(1, 0.5, [0, 0, -1e-3 * ty, 1e-3 * tz])


ROLLS = [0.0, 30.0, 45.0, 90.0, 135.0]
PINNED = "dx dy dz rx"
# The turn that bends the bar in the option's plane, and the one that bends it out of it.
PLANES = {"plane": ((0.0, 0.0, 1.0), (0.0, 1.0, 0.0)), "grill": ((0.0, 1.0, 0.0), (0.0, 0.0, 1.0))}


@pytest.mark.parametrize("kind", ["imposed_strain", "thermal", "dislocation"])
@pytest.mark.parametrize("option", ["plane", "grill"])
@pytest.mark.parametrize("roll", ROLLS)
def test_a_rolled_bar_is_judged_by_the_plane_its_curvature_bends_it_in(option, roll, kind):
    beta = math.radians(roll)
    in_plane, out_of_plane = PLANES[option]
    # In the plane: the option gives the 3-D option's state, which itself stays in the plane.
    m, space = clamped(option, beta, PINNED), clamped("spatiale", beta, PINNED)
    turning(kind, in_plane, beta)(m.load_case())
    turning(kind, in_plane, beta)(space.load_case())
    r, s = m.solve(), space.solve()
    active = ("dx", "dy", "rz") if option == "plane" else ("dz", "rx", "ry")
    inactive = ("dz", "rx", "ry") if option == "plane" else ("dx", "dy", "rz")
    scale = max(abs(s.reaction(1, d)) for d in ("rx", "ry", "rz"))
    assert scale > 1.0
    for d in inactive:
        assert s.reaction(1, d) == pytest.approx(0.0, abs=1e-9 * scale)
    for d in active:
        assert r.reaction(1, d) == pytest.approx(s.reaction(1, d), rel=1e-9, abs=1e-9 * scale)
        assert r.node_disp(2, d) == pytest.approx(s.node_disp(2, d), rel=1e-9, abs=1e-15)
    # Out of it: refused, naming the first non-zero part.
    m = clamped(option, beta, PINNED)
    turning(kind, out_of_plane, beta)(m.load_case())
    with pytest.raises(ValueError, match=f"inactive under {option.capitalize()}$"):
        m.solve()
