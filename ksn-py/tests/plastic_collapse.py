"""Plastic collapse loads of plane frames by the static theorem: the largest load factor for
which an equilibrium exists whose section forces all lie within the sections' N-M capacity,
a linear programme solved here by a small dense simplex (numpy only)."""

import numpy as np


def simplex_max(c, a, b):
    """max c·x subject to a·x <= b with x free and b > 0 (x = 0 feasible), through the dual
    min b·w, aᵀ·w = c, w >= 0: the revised simplex in two phases on k + 1 rows (k unknowns),
    Dantzig's rule with Bland's once a run of steps stalls, the basis solved afresh at each
    step. Checks the answer by strong duality and primal feasibility."""
    m, k = a.shape
    scaled = a / b[:, None]  # each row as a·x <= 1
    sign = np.where(c < 0, -1.0, 1.0)
    cols = np.hstack([scaled.T * sign[:, None], np.eye(k)])  # the slacks' columns, then artificials
    rhs = c * sign
    basis = list(range(m, m + k))

    def run(cost, phase_one):
        allowed = m + k if phase_one else m
        stalled = 0
        while True:
            bm = cols[:, basis]
            xb = np.linalg.solve(bm, rhs)
            pi = np.linalg.solve(bm.T, cost[basis])
            if phase_one and cost[basis] @ xb <= 1e-12:
                return pi, xb
            reduced = cost[:allowed] - pi @ cols[:, :allowed]
            candidates = np.nonzero(reduced < -1e-10)[0]
            if len(candidates) == 0:
                return pi, xb
            j = candidates[0] if stalled > 20 else candidates[np.argmin(reduced[candidates])]
            d = np.linalg.solve(bm, cols[:, j])
            # Artificials left in the basis after the first phase stay at zero: any move of
            # theirs leaves at once.
            artificial = np.array([i >= m for i in basis]) & (not phase_one)
            rows = np.nonzero((d > 1e-10) | (artificial & (np.abs(d) > 1e-10)))[0]
            assert len(rows), "unbounded"
            ratios = np.where(artificial[rows], 0.0, np.maximum(xb[rows], 0.0) / d[rows])
            ties = rows[ratios <= ratios.min() + 1e-12]
            leaving = min(ties, key=lambda i: basis[i])
            stalled = stalled + 1 if ratios.min() <= 1e-12 else 0
            basis[leaving] = j

    cost = np.zeros(m + k)
    cost[m:] = 1.0
    run(cost, True)
    cost = np.zeros(m + k)
    cost[:m] = 1.0
    pi, xb = run(cost, False)
    x = pi * sign
    w = np.zeros(m + k)
    w[basis] = xb
    assert w[m:].max(initial=0.0) <= 1e-9 * max(1.0, np.abs(c).max())
    assert (scaled @ x).max() <= 1.0 + 1e-9
    assert abs(c @ x - w[:m].sum()) <= 1e-9 * abs(c @ x)
    return x


def rectangle_facets(depth, rows, plastic_force):
    """The N-M capacity of a section of `rows` equal fibre rows across `depth`, each carrying
    ±`plastic_force`: the facets |M - z_i·N| <= sum_j F_j·|z_j - z_i| over the row levels z_i
    (exact for the fibre section, whatever N)."""
    z = np.array([(j + 0.5) * depth / rows - depth / 2 for j in range(rows)])
    f = np.full(rows, plastic_force)
    return z, np.array([np.sum(f * np.abs(z - zi)) for zi in z])


def plastic_moment(facets, axial):
    """Mp(N): the largest |M| the section carries with the axial force N (symmetric rows)."""
    z, cap = facets
    return np.min(cap - np.abs(z * axial))


def collapse_factor(nodes, bars, supports, loads, facets):
    """The plane frame's collapse load factor. `nodes` are (x, z) positions, `bars` node index
    pairs, `supports` maps a node to the blocked subset of ("dx", "dz", "ry"), `loads` a node to
    (fx, fz) per unit factor, `facets` the sections' capacity (one section for every bar).
    Unknowns: per bar N and the end moments (Ma, Mb) about the chord; equilibrium at the free
    DOFs holds the factor's loads, so the forces are a particular solution times the factor
    plus self-stress states (the null space of the equilibrium matrix). The moment varies
    linearly along a bar under nodal loads and N is constant, so its ends bound it."""
    nodes = np.array(nodes, float)
    free = [3 * i + c for i in range(len(nodes)) for c, name in enumerate(("dx", "dz", "ry"))
            if name not in supports.get(i, ())]
    row = {dof: r for r, dof in enumerate(free)}
    eq = np.zeros((len(free), 3 * len(bars)))
    for e, (a, b) in enumerate(bars):
        d = nodes[b] - nodes[a]
        length = np.hypot(*d)
        t = d / length
        n = np.array([t[1], -t[0]])  # a small rotation ry turns t by ry·n
        # Compatibility (elongation, end rotations less the chord's) over (ux, uz, ry) at a, b;
        # its transpose is the bar's equilibrium.
        g = np.zeros((3, 6))
        g[0, 0:2], g[0, 3:5] = -t, t
        for r, rot in ((1, 2), (2, 5)):
            g[r, 0:2], g[r, 3:5], g[r, rot] = n / length, -n / length, 1.0
        for j, dof in enumerate((3 * a, 3 * a + 1, 3 * a + 2, 3 * b, 3 * b + 1, 3 * b + 2)):
            if dof in row:
                eq[row[dof], 3 * e:3 * e + 3] += g[:, j]
    f = np.zeros(len(free))
    for node, (fx, fz) in loads.items():
        for c, value in ((0, fx), (1, fz)):
            if 3 * node + c in row:
                f[row[3 * node + c]] += value
    particular = np.linalg.lstsq(eq, f, rcond=None)[0]
    assert np.allclose(eq @ particular, f, atol=1e-9 * np.abs(f).max())
    _, s, vt = np.linalg.svd(eq)
    rank = int(np.sum(s > 1e-10 * s[0]))
    forces = np.hstack([particular[:, None], vt[rank:].T])  # per unit (factor, self-stresses)
    z, cap = facets
    a, b = [], []
    for e in range(len(bars)):
        axial = forces[3 * e]
        for moment in (forces[3 * e + 1], forces[3 * e + 2]):
            for zi, ci in zip(z, cap):
                a += [moment - zi * axial, zi * axial - moment]
                b += [ci, ci]
    c = np.zeros(forces.shape[1])
    c[0] = 1.0
    return simplex_max(c, np.array(a), np.array(b))[0]
