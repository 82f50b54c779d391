"""An own least-distance solver, independent of the engine's working-set method: the weighted
distance min ||W (x - c)|| over A x = b, G x <= h, taken to Lawson and Hanson's least-distance
programme (the equalities eliminated through a null-space basis) and solved through its dual,
a non-negative least-squares problem, by their active-set NNLS."""

import numpy as np


def nnls(e, f, tol=1e-10):
    """min ||e u - f|| over u >= 0 (Lawson and Hanson's algorithm); a column that the gradient
    asks in but that the least squares on the passive set would not keep positive ends it, the
    gradient being then within its rounding."""
    n = e.shape[1]
    u = np.zeros(n)
    passive = np.zeros(n, dtype=bool)
    scale = np.max(np.abs(e)) * max(1.0, np.max(np.abs(f)))
    for _ in range(30 * (n + 1)):
        grad = e.T @ (f - e @ u)
        free = ~passive & (grad > tol * scale)
        if not free.any():
            return u
        j = np.argmax(np.where(free, grad, -np.inf))
        passive[j] = True
        z = np.zeros(n)
        z[passive] = np.linalg.lstsq(e[:, passive], f, rcond=None)[0]
        if z[j] <= 0.0:
            return u
        while np.any(z[passive] <= 0.0):
            shrinking = passive & (z <= 0.0)
            alpha = np.min(u[shrinking] / (u[shrinking] - z[shrinking]))
            u = u + alpha * (z - u)
            passive &= u > 0.0
            passive &= ~(shrinking & (u <= tol * np.max(u)))
            u[~passive] = 0.0
            z = np.zeros(n)
            z[passive] = np.linalg.lstsq(e[:, passive], f, rcond=None)[0]
        u = z
    raise RuntimeError("own NNLS did not converge")


def nearest(w, a, b, g, h, centre=None):
    """The point of {A x = b, G x <= h} nearest `centre` (the origin) in ||W (x - c)||, or None
    when the set is empty."""
    w = np.asarray(w, dtype=float)
    n = len(w)
    c = np.zeros(n) if centre is None else np.asarray(centre, dtype=float)
    a = np.zeros((0, n)) if a is None or len(a) == 0 else np.asarray(a, dtype=float)
    b = np.zeros(0) if b is None or len(b) == 0 else np.asarray(b, dtype=float)
    # Each row to a largest coefficient of 1: the rows' units then weigh alike.
    g, h = np.asarray(g, dtype=float), np.asarray(h, dtype=float)
    g_scale = np.max(np.abs(g), axis=1)
    g, h = g / g_scale[:, None], h / g_scale
    if len(a):
        a_scale = np.max(np.abs(a), axis=1)
        a, b = a / a_scale[:, None], b / a_scale
    # x = x0 + N y; with z = W (x0 + N y - c) = R y + d (W N = Q R) the distance is ||z||.
    if len(a):
        x0 = np.linalg.lstsq(a, b, rcond=None)[0]
        if np.max(np.abs(a @ x0 - b)) > 1e-10 * (1.0 + np.max(np.abs(b))):
            return None
        _, s, vt = np.linalg.svd(a)
        rank = int(np.sum(s > 1e-12 * s[0]))
        basis = vt[rank:].T
    else:
        x0, basis = np.zeros(n), np.eye(n)
    q, r = np.linalg.qr(w[:, None] * basis)
    d = q.T @ (w * (x0 - c))
    # G x <= h  <=>  -G N R^-1 z >= -(h - G x0) - G N R^-1 d, the LDP's rows z' E >= f.
    gn = g @ basis @ np.linalg.inv(r)
    rows = -gn
    rhs = -(h - g @ x0) - gn @ d
    k = rows.shape[1]
    e = np.vstack([rows.T, rhs[None, :]])
    f = np.zeros(k + 1)
    f[-1] = 1.0
    u = nnls(e, f)
    res = e @ u - f
    # An empty set leaves NNLS no residual, or one of its rounding only, read as a point off the
    # rows.
    if np.linalg.norm(res) <= 1e-10 or not res[k] < -1e-12:
        return None
    z = -res[:k] / res[k]
    y = np.linalg.solve(r, z - d)
    x = x0 + basis @ y
    if np.max(g @ x - h) > 1e-9 * (1.0 + np.max(np.abs(h))):
        return None
    return x


def linf_face(w, a, b, g, h, t):
    """The rows G x <= h with every |w_j x_j| <= t added."""
    n = len(w)
    bound = np.vstack([np.diag(w), -np.diag(w)])
    return np.vstack([np.asarray(g, dtype=float).reshape(-1, n), bound]), np.concatenate([np.asarray(h, dtype=float), np.full(2 * n, t)])
