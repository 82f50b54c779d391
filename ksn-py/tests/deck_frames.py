"""Small YAML model decks, each paired with a function that builds the same model through the
Python building methods (ids 1, 2, 3 ... in creation order, as the deck numbers them).
Shared by the deck, schema, results-store and mesh-export tests."""

import pathlib

import kestrane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
GIRDER = EXAMPLES / "girder.yaml"

DOFS = ["dx", "dy", "dz", "rx", "ry", "rz"]
COMPS = ["N", "Ty", "Tz", "Mx", "My", "Mz"]

# A three-dimensional frame: a column, a tapered beam rolled by beta, a beam with a moment
# release and an offset column on a rotated elastic support; every load kind of the
# linear solve appears in one of its cases.
SPACE_FRAME_DECK = """\
option: spatiale
units: {length: m, force: N}
materials:
  - {id: 1, name: S355, E: 2.1e11, nu: 0.3, rho: 7850.0, alpha_temp: 1.2e-5}
sections:
  - id: 1
    kind: constant
    props: {sx: 0.012, sy: 0.005, sz: 0.006, ix: 3.0e-6, iy: 2.5e-4, iz: 8.0e-5, vz: 0.2, wz: 0.2}
  - id: 2
    kind: var_lin
    axis: z
    props_or: {sx: 0.015, ix: 4.0e-6, iy: 4.0e-4, iz: 9.0e-5}
    props_ex: {sx: 0.010, ix: 2.0e-6, iy: 1.5e-4, iz: 7.0e-5}
nodes:
  - {id: 1, x: 0.0, y: 0.0, z: 0.0}
  - {id: 2, x: 0.0, y: 0.0, z: 5.0}
  - {id: 3, x: 6.0, y: 0.0, z: 5.0}
  - {id: 4, x: 6.0, y: 3.0, z: 5.0}
  - {id: 5, x: 6.0, y: 3.0, z: 0.0}
bars:
  - {id: 1, n1: 1, n2: 2, section: 1, material: 1}
  - {id: 2, n1: 2, n2: 3, section: 2, material: 1, beta: 0.3}
  - {id: 3, n1: 3, n2: 4, section: 1, material: 1, releases: [ry_ex]}
  - {id: 4, n1: 4, n2: 5, section: 1, material: 1, ecc_or: [0.0, 0.0, 0.1]}
supports:
  - {node: 1, fixed: [dx, dy, dz, rx, ry, rz]}
  - {node: 5, elastic_diag: [1.0e8, 2.0e8, 1.0e9, 1.0e7, 2.0e7, 3.0e7], rot_alpha: 0.4}
load_cases:
  - id: 1
    name: dead
    loads:
      - {type: self_weight, gz: -9.81}
      - {type: bar_uniform, bar: 2, fz: -5000.0}
  - id: 2
    name: wind
    loads:
      - {type: nodal_force, node: 3, fy: 2000.0, mx: 100.0}
      - {type: bar_uniform, bar: 1, fy: 800.0, frame: local}
      - {type: bar_concentrated, bar: 3, at: 0.3, fz: -1500.0, frame: projected}
  - id: 3
    name: thermal and settlement
    loads:
      - {type: thermal, bar: 2, dt: 20.0, gz: 5.0}
      - {type: support_disp, node: 1, dz: -0.01}
      - {type: imposed_strain, bar: 4, eps_x: 1.0e-4, kappa_y: 1.0e-5}
  - id: 4
    name: partial linear
    loads:
      - {type: bar_linear, bar: 2, w1: [0.0, 0.0, -1000.0], w2: [0.0, 0.0, -3000.0], x1: 0.2, x2: 0.9}
"""


def space_frame():
    m = kestrane.Model("spatiale")
    m.add_material(2.1e11, nu=0.3, rho=7850.0, alpha_temp=1.2e-5, name="S355")
    m.add_section(sx=0.012, sy=0.005, sz=0.006, ix=3.0e-6, iy=2.5e-4, iz=8.0e-5, vz=0.2, wz=0.2)
    m.add_section_var_lin(
        {"sx": 0.015, "ix": 4.0e-6, "iy": 4.0e-4, "iz": 9.0e-5},
        {"sx": 0.010, "ix": 2.0e-6, "iy": 1.5e-4, "iz": 7.0e-5},
        "z",
    )
    for xyz in [(0.0, 0.0, 0.0), (0.0, 0.0, 5.0), (6.0, 0.0, 5.0), (6.0, 3.0, 5.0), (6.0, 3.0, 0.0)]:
        m.add_node(*xyz)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 2, 1, beta=0.3)
    m.add_bar(3, 4, 1, 1, ry_ex=True)
    m.add_bar(4, 5, 1, 1, ecc_or=[0.0, 0.0, 0.1])
    m.support(1, "dx dy dz rx ry rz")
    m.elastic_support(5, kx=1.0e8, ky=2.0e8, kz=1.0e9, krx=1.0e7, kry=2.0e7, krz=3.0e7, rot_alpha=0.4)
    dead = m.load_case("dead")
    dead.self_weight(gz=-9.81)
    dead.bar_uniform(2, wz=-5000.0)
    wind = m.load_case("wind")
    wind.nodal_force(3, fy=2000.0, mx=100.0)
    wind.bar_uniform(1, wy=800.0, local=True)
    wind.bar_concentrated(3, 0.3, fz=-1500.0, projected=True)
    imposed = m.load_case("thermal and settlement")
    imposed.thermal(2, dt=20.0, gz=5.0)
    imposed.support_disp(1, dz=-0.01)
    imposed.imposed_strain(4, eps_x=1.0e-4, kappa_y=1.0e-5)
    m.load_case("partial linear").bar_linear(2, wz1=-1000.0, wz2=-3000.0, x1=0.2, x2=0.9)
    return m


# A two-span beam in the plane option (ux, uy, rz active) with a parabolic span load, a
# dislocation and a nodal moment.
PLANE_BEAM_DECK = """\
option: PLANE
materials:
  - {id: 1, E: 3.4e10}
sections:
  - {id: 1, kind: constant, props: {sx: 0.5, iz: 0.04, sy: 0.4}}
nodes:
  - {id: 1, x: 0.0, y: 0.0, z: 0.0}
  - {id: 2, x: 5.0, y: 0.0, z: 0.0}
  - {id: 3, x: 12.0, y: 0.0, z: 0.0}
bars:
  - {id: 1, n1: 1, n2: 2, section: 1, material: 1}
  - {id: 2, n1: 2, n2: 3, section: 1, material: 1}
supports:
  - {node: 1, fixed: [dx, dy]}
  - {node: 2, fixed: [DY]}
  - {node: 3, fixed: [dy]}
load_cases:
  - id: 1
    loads:
      - {type: bar_parabolic, bar: 2, w1: [0.0, -1000.0, 0.0], wmid: [0.0, -4000.0, 0.0], w2: [0.0, -2000.0, 0.0]}
      - {type: nodal_force, node: 2, mz: 5000.0}
  - id: 2
    loads:
      - {type: dislocation, bar: 1, at: 0.5, jump: [0.0, 0.0, 0.0, 0.001]}
"""


def plane_beam():
    m = kestrane.Model("plane")
    m.add_material(3.4e10)
    m.add_section(sx=0.5, iz=0.04, sy=0.4)
    for x in (0.0, 5.0, 12.0):
        m.add_node(x, 0.0, 0.0)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy")
    m.support(2, "dy")
    m.support(3, "dy")
    first = m.load_case()
    first.bar_parabolic(2, wy0=-1000.0, wym=-4000.0, wy1=-2000.0)
    first.nodal_force(2, mz=5000.0)
    m.load_case().dislocation(1, 0.5, [0.0, 0.0, 0.0, 0.001])
    return m


# (name, deck text, builder, node ids, bar ids, case count)
FRAMES = [
    ("space frame", SPACE_FRAME_DECK, space_frame, [1, 2, 3, 4, 5], [1, 2, 3, 4], 4),
    ("plane beam", PLANE_BEAM_DECK, plane_beam, [1, 2, 3], [1, 2], 2),
]


def write_deck(directory, text, name="deck.yaml"):
    path = directory / name
    path.write_text(text, encoding="utf-8")
    return str(path)
