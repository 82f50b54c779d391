"""The raft strip of the soil tests: a concrete strip 1 m wide and 0.5 m thick along x in equal
bars, held at its middle node against all but settling and turning in the x-z plane."""

import kestrane

E_CONCRETE = 3e10
WIDTH, THICKNESS = 1.0, 0.5
IY = WIDTH * THICKNESS**3 / 12


def strip_model(length, spacing):
    """The strip of `length` m in bars of `spacing` m (bar i + 1 from node i + 1 to node i + 2),
    and its number of bars."""
    n = round(length / spacing)
    m = kestrane.Model("spatiale")
    for i in range(n + 1):
        m.add_node(i * spacing, 0.0, 0.0)
    m.add_section(sx=WIDTH * THICKNESS, ix=0.01, iy=IY, iz=IY)
    m.add_material(E_CONCRETE)
    for i in range(n):
        m.add_bar(i + 1, i + 2, 1, 1)
    m.support(n // 2 + 1, "dx dy rx rz")
    return m, n
