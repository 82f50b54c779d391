"""Span loads and gravity with a component along a DOF the model's option leaves out: refused,
naming the load and the component, in a load case, a stage, a phase and a deck, while the
same loads in the option's plane solve as statics says."""

import math

import pytest

import kestrane
from deck_frames import write_deck

E, I, A, L, RHO = 210e9, 1e-4, 1e-2, 4.0, 7850.0
FIXED = "dx dy dz rx ry rz"


def clamped(option, beta=0.0):
    """A beam along X clamped at both ends, two bars rolled by `beta`, with a density."""
    m = kestrane.Model(option)
    for x in (0.0, L / 2, L):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E, rho=RHO)
    m.add_bar(1, 2, 1, 1, beta=beta)
    m.add_bar(2, 3, 1, 1, beta=beta)
    m.support(1, FIXED)
    m.support(3, FIXED)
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
])
def test_a_deck_refuses_it_by_name(tmp_path, option, load, text):
    with pytest.raises(ValueError) as e:
        kestrane.solve_yaml(write_deck(tmp_path, deck(option, load)))
    assert text in str(e.value)


def test_a_plane_deck_with_gravity_along_y_carries_its_weight(tmp_path):
    r = kestrane.solve_yaml(write_deck(tmp_path, deck("plane", "{type: self_weight, gy: -9.81, gz: 0.0}")))
    assert r.reaction(1, "dy") == pytest.approx(RHO * 0.01 * 9.81 * 4.0, rel=1e-12)
