"""The generated 3-D frame the Python benchmarks build through the `kestrane` API: column lines
on a 6 x 5 m grid, 3.5 m storeys, beams both ways at every level, columns clamped at their
bases, and one load case of nodal forces (a floor load on every upper node, wind along X on
the west facade). Also the timer they share."""

import time

import kestrane

DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
SPACING_X, SPACING_Y, STOREY = 6.0, 5.0, 3.5


def build(nx, ny, levels, hang=None):
    """The frame and its node ids; `hang(model, ids)` may add elements before the load case."""
    m = kestrane.Model("spatiale")
    m.add_material(30e9, nu=0.2)
    column = m.add_section(sx=0.16, ix=3.6e-3, iy=2.1e-3, iz=2.1e-3)
    beam = m.add_section(sx=0.15, ix=2.0e-3, iy=3.1e-3, iz=1.1e-3)
    ids = {}
    for k in range(levels):
        for j in range(ny):
            for i in range(nx):
                ids[i, j, k] = m.add_node(SPACING_X * i, SPACING_Y * j, STOREY * k)
    for k in range(1, levels):
        for j in range(ny):
            for i in range(nx):
                m.add_bar(ids[i, j, k - 1], ids[i, j, k], column, 1)
                if i + 1 < nx:
                    m.add_bar(ids[i, j, k], ids[i + 1, j, k], beam, 1)
                if j + 1 < ny:
                    m.add_bar(ids[i, j, k], ids[i, j + 1, k], beam, 1)
    for j in range(ny):
        for i in range(nx):
            m.support(ids[i, j, 0], "dx dy dz rx ry rz")
    if hang is not None:
        hang(m, ids)
    case = m.load_case("gravity and wind")
    for (i, j, k), node in ids.items():
        if k > 0:
            case.nodal_force(node, fx=8e3 if i == 0 else 0.0, fz=-60e3)
    return m, list(ids.values())


def timed(fn):
    t0 = time.perf_counter()
    value = fn()
    return value, time.perf_counter() - t0
