"""Cost of driving the cable statics from Python, beside the solve.

Builds a generated cable-stayed frame of about 1e4 nodes through the `kestrane` Python API: a
deck grillage of 500 x 20 nodes carried at its ends and by two pylons, each pylon top holding 100
stays fanned out to the two deck edges (200 cables, shortened by 0.1 % so they are taut), under
one load case of vertical nodal forces. Then it runs `Model.solve_cable_static`. The time of that
call is the engine's (its argument conversion and the wrapping of the result are microseconds);
beside it, the time of every Python read of the result: `cable_forces()`, `u_full()`,
`results()` and the `node_disp` of every node and component. Target: the Python reads cost under
10 % of the engine's solve time.

Usage: PYTHONPATH=build/python python3 bench/python_cable_bench.py
"""

import math
import time

import kestrane

DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
NX, NY, DX, DY = 500, 20, 2.0, 1.0
PYLON_H, STAYS_PER_SIDE = 60.0, 50


def build():
    m = kestrane.Model("spatiale")
    m.add_material(210e9, nu=0.3)
    deck = m.add_section(sx=0.05, ix=1e-3, iy=2e-3, iz=5e-3)
    pylon = m.add_section(sx=2.0, ix=2.0, iy=1.5, iz=1.5)
    ids = {}
    for i in range(NX):
        for j in range(NY):
            ids[i, j] = m.add_node(DX * i, DY * j, 0.0)
    for i in range(NX):
        for j in range(NY):
            if i + 1 < NX:
                m.add_bar(ids[i, j], ids[i + 1, j], deck, 1)
            if j + 1 < NY:
                m.add_bar(ids[i, j], ids[i, j + 1], deck, 1)
    for j in range(NY):
        m.support(ids[0, j], "dx dy dz rx")
        m.support(ids[NX - 1, j], "dy dz")
    case = m.load_case("deck load")
    for node in ids.values():
        case.nodal_force(node, fz=-5e3)
    cables = 0
    for i_pylon in (NX // 3, 2 * NX // 3):
        x = DX * i_pylon
        base = m.add_node(x, -2.0, 0.0)
        top = m.add_node(x, -2.0, PYLON_H)
        m.support(base, "dx dy dz rx ry rz")
        m.add_bar(base, top, pylon, 1)
        m.support(ids[i_pylon, 0], "dz")
        for k in range(1, STAYS_PER_SIDE + 1):
            for side in (-1, 1):
                i = i_pylon + side * 3 * k
                for j in (0, NY - 1):
                    if cables >= 200:
                        continue
                    p = (DX * i, DY * j, 0.0)
                    chord = math.dist(p, (x, -2.0, PYLON_H))
                    m.add_cable_element(ids[i, j], top, 0.999 * chord, 1e9, 100.0)
                    cables += 1
    return m, list(ids.values()), cables


def timed(fn):
    t0 = time.perf_counter()
    value = fn()
    return value, time.perf_counter() - t0


def read(r, nodes):
    total = 0.0
    for row in r.cable_forces():
        total += row[3] + row[4] + row[5] + row[1][2] + row[2][2]
    total += sum(r.u_full())
    node_disp = r.results().node_disp
    for node in nodes:
        for dof in DOFS:
            total += node_disp(node, dof, 0)
    return total


def main():
    model, nodes, cables = build()
    print(f"{len(nodes) + 4} nodes, {cables} cables")
    result, t_engine = timed(lambda: model.solve_cable_static(substeps=2))
    _, t_python = timed(lambda: read(result, nodes))
    ratio = t_python / t_engine
    print(f"  cable statics  engine solve {t_engine:8.3f} s ({result.iterations} iterations)   Python reads "
          f"{t_python:7.3f} s   ratio {100 * ratio:5.2f} %  ({'met' if ratio < 0.10 else 'MISSED'}: < 10 %)")


if __name__ == "__main__":
    main()
