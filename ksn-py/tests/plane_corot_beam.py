"""An own plane co-rotational beam (Crisfield's: linear in its co-rotated frame, as the module's
bars are) for reference solutions of plane frames: its internal forces and tangent, and the
first critical load factor of a perfect structure whose path loses stability at a bifurcation,
found by following the path in load and bisecting on the tangent's least eigenvalue."""

import math

import numpy as np


def internal(x, bars, u, ea, ei):
    """Internal forces and tangent on every DOF (u, w, theta per node) of the plane frame with
    nodes `x` [(x, z)], `bars` [(i, j)] (0-based) and rigidities `ea`, `ei`."""
    n = len(x)
    f, k = np.zeros(3 * n), np.zeros((3 * n, 3 * n))
    for i, j in bars:
        d = [3 * i, 3 * i + 1, 3 * i + 2, 3 * j, 3 * j + 1, 3 * j + 2]
        (x1, z1), (x2, z2) = x[i], x[j]
        l0, b0 = math.hypot(x2 - x1, z2 - z1), math.atan2(z2 - z1, x2 - x1)
        ue = u[d]
        dx, dz = x2 + ue[3] - x1 - ue[0], z2 + ue[4] - z1 - ue[1]
        ln = math.hypot(dx, dz)
        c, s = dx / ln, dz / ln
        turn = math.atan2(dz, dx) - b0
        turn -= 2 * math.pi * round(turn / (2 * math.pi))
        t1, t2 = ue[2] - turn, ue[5] - turn
        q = np.array([ea / l0 * (ln * ln - l0 * l0) / (ln + l0), ei / l0 * (4 * t1 + 2 * t2), ei / l0 * (2 * t1 + 4 * t2)])
        r, z = np.array([-c, -s, 0, c, s, 0]), np.array([s, -c, 0, -s, c, 0])
        b = np.vstack([r, -z / ln + [0, 0, 1, 0, 0, 0], -z / ln + [0, 0, 0, 0, 0, 1]])
        dm = np.array([[ea / l0, 0, 0], [0, 4 * ei / l0, 2 * ei / l0], [0, 2 * ei / l0, 4 * ei / l0]])
        f[d] += b.T @ q
        k[np.ix_(d, d)] += (b.T @ dm @ b + q[0] / ln * np.outer(z, z)
                            + (q[1] + q[2]) / ln**2 * (np.outer(r, z) + np.outer(z, r)))
    return f, k


def equilibrium(x, bars, ea, ei, free, load, lam, u):
    """The state at the load factor `lam` reached by Newton from `u`, and its tangent's least
    eigenvalue on the free DOFs."""
    u = u.copy()
    for _ in range(40):
        f, k = internal(x, bars, u, ea, ei)
        r = lam * load[free] - f[free]
        if np.abs(r).max() <= 1e-10 * max(np.abs(lam * load).max(), np.abs(f).max()):
            break
        u[free] += np.linalg.solve(k[np.ix_(free, free)], r)
    k = internal(x, bars, u, ea, ei)[1]
    return u, np.linalg.eigvalsh(k[np.ix_(free, free)])[0]


def on_path(x, bars, ea, ei, free, load, lam, u, lam_to):
    """The state at `lam_to` on the path through the stable state `u` at `lam`, and its least
    eigenvalue; None when Newton lands off the tangent's prediction (a jump across a critical
    point to another branch)."""
    k = internal(x, bars, u, ea, ei)[1]
    v = np.zeros_like(u)
    v[free] = np.linalg.solve(k[np.ix_(free, free)], load[free])
    to, least = equilibrium(x, bars, ea, ei, free, load, lam_to, u)
    predicted = (lam_to - lam) * v
    if not np.linalg.norm(to - u - predicted) <= 0.5 * np.linalg.norm(predicted):
        return None, None
    return to, least


def first_critical(x, bars, ea, ei, free, load, step, rel=1e-8):
    """The load factor at which the path of the perfect structure from the unloaded state first
    loses positive definiteness (a bifurcation, or a limit point where it turns back), to `rel`:
    load steps of `step` from one state on the path to the next, then bisection."""
    u, lo = np.zeros(3 * len(x)), 0.0
    hi = None
    while hi is None:
        trial, least = on_path(x, bars, ea, ei, free, load, lo, u, lo + step)
        if trial is None or least <= 0.0:
            hi = lo + step
        else:
            u, lo = trial, lo + step
    while hi - lo > rel * hi:
        mid = (lo + hi) / 2
        trial, least = on_path(x, bars, ea, ei, free, load, lo, u, mid)
        if trial is not None and least > 0.0:
            u, lo = trial, mid
        else:
            hi = mid
    return (lo + hi) / 2
