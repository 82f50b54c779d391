"""A small solved frame shared by the results, envelope and study-section tests.

Portal in the X-Z plane: a two-bar beam 1-2-3 along X on a column 3-4, fixed at nodes 1
and 4. In-plane loads (fx, fz) and out-of-plane loads (fy) do not couple, so a case that
adds an fy load to another leaves the in-plane values of that other case unchanged."""

import kestrane

E, I, A, L = 210e9, 1e-4, 1e-2, 4.0
P, Q = 1000.0, 500.0
FIXED = "dx dy dz rx ry rz"

# name -> list of (method, args, kwargs); the cases are solved in this order.
CASES = {
    "A": [("nodal_force", (2,), dict(fz=-P))],
    "B": [("nodal_force", (2,), dict(fz=P / 2, fx=2 * P))],
    "Y": [("nodal_force", (2,), dict(fy=P))],
    "D": [("nodal_force", (2,), dict(fz=-P, fy=P))],
    "Q": [("bar_uniform", (2,), dict(wz=-Q))],
}


def portal():
    m = kestrane.Model("spatiale")
    for x, z in [(0.0, 0.0), (L, 0.0), (2 * L, 0.0), (2 * L, -L)]:
        m.add_node(x, 0.0, z)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=2 * I)
    m.add_material(E)
    for a, b in [(1, 2), (2, 3), (3, 4)]:
        m.add_bar(a, b, 1, 1)
    m.support(1, FIXED)
    m.support(4, FIXED)
    for name, loads in CASES.items():
        case = m.load_case(name)
        for method, args, kwargs in loads:
            getattr(case, method)(*args, **kwargs)
    return m


def solved_portal():
    return portal().solve()


DOFS = ["dx", "dy", "dz", "rx", "ry", "rz"]
COMPS = ["N", "Ty", "Tz", "Mx", "My", "Mz"]
NODES = [1, 2, 3, 4]
BARS = [1, 2, 3]


def disp(r, node, case):
    return [r.node_disp(node, d, case) for d in DOFS]


def reac(r, node, case):
    return [r.reaction(node, d, case) for d in DOFS]


def forces(r, bar, xi, case):
    return [r.bar_force_at(bar, c, xi, case) for c in COMPS]
