"""The simply supported beam of the influence-line and traffic tests: L = 10 m in ten bars
along X, EI = 2.1e7 about the local y axis (no shear areas), pinned at node 1 and on a roller
at node 11; its midspan moment line is a triangle of peak 2.5 at x = 5 (area 12.5)."""

import kestrane

L, EI, E = 10.0, 2.1e7, 2.1e11


def beam(bars=10, cables=False):
    m = kestrane.Model("spatiale")
    for i in range(bars + 1):
        m.add_node(L * i / bars, 0.0, 0.0)
    m.add_section(sx=0.01, ix=1e-4, iy=EI / E, iz=1e-4)
    m.add_material(E)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(bars + 1, "dy dz")
    return m


def nodes(bars=10):
    return list(range(1, bars + 2))


def midspan_moment(m=None):
    m = m or beam()
    return m.influence_line("bar_force", nodes(), bar=5, xi=1.0, force_comp="my")
