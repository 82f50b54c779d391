"""An exact-stiffness second-order solver for plane frames in the global X-Z plane, written out in
numpy for checking the engine independently: each bar's bending stiffness from the stability
functions of its axial force (the exact beam-column, not a cubic interpolation), iterated on the
axial forces to a fixed point. Nodal loads only; DOFs (dx, dz, ry) per node."""

import math

import numpy as np


def _series(x, terms=30):
    """(s, s c) from their power series in x = P L^2 / EI (compression positive): the
    numerators and denominator of the closed forms divided by their leading powers of phi."""
    a = b = d = 0.0
    for n in range(1, terms):
        sign = (-1.0) ** (n + 1)
        a += sign * 2 * n * x ** (n - 1) / math.factorial(2 * n + 1)
        b += sign * x ** (n - 1) / math.factorial(2 * n + 1)
        m = n + 1
        d += (-1.0) ** (m + 1) * (2 - 2 * m) * x ** (m - 2) / math.factorial(2 * m)
    return a / d, b / d


def stability(x):
    """The stability functions (s, s c) of a bar with x = P L^2 / EI, P compression-positive:
    end moments (EI / L) (s theta_1 + s c theta_2) of a bar with fixed ends."""
    if abs(x) < 25.0:
        return _series(x)
    if x > 0:
        f = math.sqrt(x)
        den = 2 - 2 * math.cos(f) - f * math.sin(f)
        return f * (math.sin(f) - f * math.cos(f)) / den, f * (f - math.sin(f)) / den
    f = math.sqrt(-x)
    den = 2 - 2 * math.cosh(f) + f * math.sinh(f)
    return f * (f * math.cosh(f) - math.sinh(f)) / den, f * (math.sinh(f) - f) / den


def bar_stiffness(xa, xb, ea, ei, n):
    """The 6 x 6 global stiffness (dx, dz, ry at each end) of a bar from xa to xb ((x, z) pairs)
    under the tension-positive axial force n."""
    dx, dz = xb[0] - xa[0], xb[1] - xa[1]
    length = math.hypot(dx, dz)
    c, s = dx / length, dz / length
    x = -n * length**2 / ei
    sf, scf = stability(x)
    b = (sf + scf) / length
    a = (2 * (sf + scf) - x) / length**2
    k = np.zeros((6, 6))
    k[0, 0] = k[3, 3] = ea / length
    k[0, 3] = k[3, 0] = -ea / length
    # Bending in (w, phi) with phi = dw/dx along the bar; a rotation ry turns z towards x, so
    # phi = -ry, which flips the signs of the rows and columns of the rotations.
    bend = ei / length * np.array([[a, b, -a, b], [b, sf, -b, scf], [-a, -b, a, -b], [b, scf, -b, sf]])
    flip = np.diag([1.0, -1.0, 1.0, -1.0])
    bend = flip @ bend @ flip
    idx = [1, 2, 4, 5]
    for i in range(4):
        for j in range(4):
            k[idx[i], idx[j]] += bend[i, j]
    # Local (u, w, theta) from global (dx, dz, ry): u along the bar, w normal to it.
    r = np.array([[c, s, 0.0], [-s, c, 0.0], [0.0, 0.0, 1.0]])
    t = np.zeros((6, 6))
    t[:3, :3] = r
    t[3:, 3:] = r
    return t.T @ k @ t, t, length


def banded_cholesky_solve(band, b):
    """Solves K x = b for a symmetric positive definite K held by its lower band,
    band[i, d] = K[i, i - d], through the Cholesky factor of the band (in place)."""
    n, width = band.shape
    w = width - 1
    low = band.copy()  # low[i, d] = L[i, i - d]
    for j in range(n):
        for i in range(j, min(n, j + w + 1)):
            acc = band[i, i - j]
            for c in range(max(0, i - w), j):
                acc -= low[i, i - c] * low[j, j - c]
            low[i, i - j] = math.sqrt(acc) if i == j else acc / low[j, 0]
    y = np.zeros(n)
    for i in range(n):
        y[i] = (b[i] - sum(low[i, i - c] * y[c] for c in range(max(0, i - w), i))) / low[i, 0]
    x = np.zeros(n)
    for i in reversed(range(n)):
        x[i] = (y[i] - sum(low[c, c - i] * x[c] for c in range(i + 1, min(n, i + w + 1)))) / low[i, 0]
    return x


def solve(nodes, bars, ea, ei, fixed, loads, tol=1e-14, iterations=100):
    """Second-order equilibrium of the frame: `nodes` (x, z) pairs, `bars` (i, j) index pairs,
    `fixed` the blocked global DOF indices (3 per node), `loads` the global load vector. Returns
    the displacements (3 per node) and the bars' tension-positive axial forces."""
    ndof = 3 * len(nodes)
    blocked = set(fixed)
    w = max(3 * abs(i - j) + 2 for i, j in bars)
    axial = np.zeros(len(bars))
    u = np.zeros(ndof)
    rhs = np.array([0.0 if d in blocked else loads[d] for d in range(ndof)])
    for _ in range(iterations):
        band = np.zeros((ndof, w + 1))
        trans = []
        for e, (i, j) in enumerate(bars):
            ke, t, length = bar_stiffness(nodes[i], nodes[j], ea, ei, axial[e])
            dofs = [3 * i, 3 * i + 1, 3 * i + 2, 3 * j, 3 * j + 1, 3 * j + 2]
            for a in range(6):
                for c in range(6):
                    ra, rc = dofs[a], dofs[c]
                    if ra >= rc and ra not in blocked and rc not in blocked:
                        band[ra, ra - rc] += ke[a, c]
            trans.append((dofs, t, length))
        for d in blocked:
            band[d, 0] = 1.0
        u_new = banded_cholesky_solve(band, rhs)
        axial = np.array([ea / length * ((t @ u_new[dofs])[3] - (t @ u_new[dofs])[0])
                          for dofs, t, length in trans])
        change = np.max(np.abs(u_new - u)) / np.max(np.abs(u_new))
        u = u_new
        if change < tol:
            return u, axial
    raise RuntimeError("the exact-stiffness fixed point did not converge")
