"""Solving a model again: the same model gives the same bits, a changed model its own new
system (a new sparsity pattern), never the previous solve's."""

import kestrane


def frame(extra_brace=False):
    """Two storeys of a 3 x 2 bay frame, clamped at the base, one load case; optionally a
    diagonal brace that joins two nodes no bar joined before."""
    m = kestrane.Model("spatiale")
    m.add_material(30e9, nu=0.2, rho=2500.0)
    sec = m.add_section(sx=0.16, ix=3.6e-3, iy=2.1e-3, iz=2.1e-3)
    ids = {}
    for k in range(3):
        for j in range(3):
            for i in range(4):
                ids[i, j, k] = m.add_node(6.0 * i, 5.0 * j, 3.5 * k)
    for k in range(1, 3):
        for j in range(3):
            for i in range(4):
                m.add_bar(ids[i, j, k - 1], ids[i, j, k], sec, 1)
                if i < 3:
                    m.add_bar(ids[i, j, k], ids[i + 1, j, k], sec, 1)
                if j < 2:
                    m.add_bar(ids[i, j, k], ids[i, j + 1, k], sec, 1)
    for j in range(3):
        for i in range(4):
            m.support(ids[i, j, 0], "dx dy dz rx ry rz")
    return m, ids


def load(m, ids):
    case = m.load_case("wind and floor")
    case.self_weight()
    for (i, j, k), node in ids.items():
        if k > 0:
            case.nodal_force(node, fx=8e3 if i == 0 else 0.0, fz=-60e3)


def test_a_model_solved_twice_gives_the_same_bits():
    m, ids = frame()
    load(m, ids)
    first = m.solve()
    second = m.solve()
    assert m.results_to_json(second) == m.results_to_json(first)
    for node in ids.values():
        for dof in ("dx", "dy", "dz", "rx", "ry", "rz"):
            assert second.node_disp(node, dof).hex() == first.node_disp(node, dof).hex()


def test_a_model_changed_between_solves_is_solved_on_its_new_pattern():
    m, ids = frame()
    load(m, ids)
    before = m.solve()
    # A brace from a base corner to the far top corner couples two nodes that shared no bar.
    brace = (ids[0, 0, 1], ids[3, 2, 2])
    m.add_bar(*brace, 1, 1)
    after = m.solve()

    fresh, fresh_ids = frame()
    fresh.add_bar(fresh_ids[0, 0, 1], fresh_ids[3, 2, 2], 1, 1)
    load(fresh, fresh_ids)
    assert m.results_to_json(after) == fresh.results_to_json(fresh.solve())
    top = ids[3, 2, 2]
    assert after.node_disp(top, "dx") != before.node_disp(top, "dx")
