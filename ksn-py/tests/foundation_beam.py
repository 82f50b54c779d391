"""An own plane Euler-Bernoulli beam on point supports for the foundation tests: stiffness on
(w, dw/dx) per node, w upward, and the two references of its contact problems, enumeration of
the contact sets and Lemke's complementary pivoting."""

import itertools

import numpy as np


def beam_stiffness(xs, ei):
    """Stiffness of a straight beam through the abscissae `xs`, DOFs (w_i, w'_i)."""
    n = len(xs)
    k = np.zeros((2 * n, 2 * n))
    for i in range(n - 1):
        h = xs[i + 1] - xs[i]
        ke = ei / h**3 * np.array([
            [12, 6 * h, -12, 6 * h],
            [6 * h, 4 * h * h, -6 * h, 2 * h * h],
            [-12, -6 * h, 12, -6 * h],
            [6 * h, 2 * h * h, -6 * h, 4 * h * h],
        ])
        dofs = [2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3]
        k[np.ix_(dofs, dofs)] += ke
    return k


def solve_held(k, f, held):
    """Displacements with the DOFs `held` at zero, and the reactions there (k u - f)."""
    free = [i for i in range(len(f)) if i not in set(held)]
    u = np.zeros(len(f))
    u[free] = np.linalg.solve(k[np.ix_(free, free)], f[free])
    return u, k @ u - f


def contact_by_enumeration(k, f, bearings, tol=1e-9):
    """Every contact set of compression-only supports on the w DOFs `bearings` that is
    admissible (reactions >= 0 where in contact, w >= 0 where lifted), with its state."""
    found = []
    scale = np.abs(f).max()
    for r in range(len(bearings) + 1):
        for held in itertools.combinations(bearings, r):
            free = [i for i in range(len(f)) if i not in set(held)]
            kff = k[np.ix_(free, free)]
            if np.linalg.matrix_rank(kff) < len(free):
                continue
            u, reactions = solve_held(k, f, list(held))
            w_scale = np.abs(u).max() or 1.0
            if all(reactions[i] >= -tol * scale for i in held) and all(
                    u[i] >= -tol * w_scale for i in bearings if i not in held):
                found.append((set(held), u, reactions))
    return found


def lemke(m, q, max_pivots=10000):
    """A solution z of the LCP w = M z + q >= 0, z >= 0, z.w = 0 by Lemke's method with the
    covering vector of ones, or None on a secondary ray (no solution found)."""
    n = len(q)
    if (q >= 0).all():
        return np.zeros(n)
    # Tableau columns: w (n), z (n), z0, rhs; rows: w - M z - e z0 = q.
    t = np.hstack([np.eye(n), -m, -np.ones((n, 1)), q.reshape(-1, 1)]).astype(float)
    basis = list(range(n))
    row = int(np.argmin(q))
    entering = 2 * n  # z0
    for _ in range(max_pivots):
        t[row] /= t[row, entering]
        for r in range(n):
            if r != row:
                t[r] -= t[r, entering] * t[row]
        leaving = basis[row]
        basis[row] = entering
        if leaving == 2 * n:
            break
        entering = leaving + n if leaving < n else leaving - n
        col = t[:, entering]
        ratios = [(t[r, -1] / col[r], r) for r in range(n) if col[r] > 1e-12]
        if not ratios:
            return None
        row = min(ratios)[1]
    z = np.zeros(2 * n + 1)
    for r, b in enumerate(basis):
        z[b] = t[r, -1]
    return z[n:2 * n]


def condensed(k, f, bearings):
    """S and r0 of the contact problem on the w DOFs `bearings`: with g their (upward)
    displacements the reactions are S g + r0."""
    _, r0 = solve_held(k, f, bearings)
    s = np.zeros((len(bearings), len(bearings)))
    for j, b in enumerate(bearings):
        free = [i for i in range(len(f)) if i not in set(bearings)]
        u = np.zeros(len(f))
        u[b] = 1.0
        u[free] = np.linalg.solve(k[np.ix_(free, free)], -k[np.ix_(free, [b])].ravel())
        s[:, j] = (k @ u)[bearings]
    return s, r0[bearings]
