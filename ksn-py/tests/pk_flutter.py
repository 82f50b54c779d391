"""An independent p-k flutter analysis of a deck over its modes: Theodorsen's unsteady lift and
moment on a flat plate (elastic axis at mid-chord) on every strip, the roots of each speed from
numpy's eigenvalues of the state matrix, every mode iterated at its own frequency."""

import math

import numpy as np

import flat_plate_flutter


def theodorsen(k):
    """C(k): from the Bessel series below k = 15, from Hankel's asymptotic expansions above."""
    if k < 15.0:
        return flat_plate_flutter.theodorsen(k)

    def hankel2(nu):
        mu, x8 = 4.0 * nu * nu, 8.0 * k
        a = [1.0]
        for j in range(1, 10):
            a.append(a[-1] * (mu - (2 * j - 1) ** 2) / (j * x8))
        p = sum((-1) ** (j // 2) * a[j] for j in range(0, 10, 2))
        q = sum((-1) ** (j // 2) * a[j] for j in range(1, 10, 2))
        chi = k - (nu / 2 + 0.25) * math.pi
        scale = math.sqrt(2 / (math.pi * k))
        return complex(scale * (p * math.cos(chi) - q * math.sin(chi)), -scale * (p * math.sin(chi) + q * math.cos(chi)))

    h0, h1 = hankel2(0), hankel2(1)
    return h1 / (h1 + 1j * h0)


def strips(modes, n_modes, node_pairs, lengths):
    """(heave H, twist A, lengths) of a deck along X under wind along +Y, for the first n_modes
    modes (mass-normalised): two strips per bar at 1/2 -+ 1/sqrt(6) of its length, each over half
    of it, the heave uz by the cubic Hermite shapes of the end heaves and slopes (-ry), the twist
    linear, nose-up: -rx, which turns the upwind edge (-Y) up."""
    shapes = np.array([modes.mode_shape(k) for k in range(n_modes)])
    h, alpha, out_lengths = [], [], []
    for (a, b), length in zip(node_pairs, lengths):
        for xi in (0.5 - 1 / math.sqrt(6), 0.5 + 1 / math.sqrt(6)):
            shape = (1 - 3 * xi ** 2 + 2 * xi ** 3, length * (xi - 2 * xi ** 2 + xi ** 3),
                     3 * xi ** 2 - 2 * xi ** 3, length * (xi ** 3 - xi ** 2))
            h.append(shape[0] * shapes[:, 6 * a + 2] - shape[1] * shapes[:, 6 * a + 4]
                     + shape[2] * shapes[:, 6 * b + 2] - shape[3] * shapes[:, 6 * b + 4])
            alpha.append(-((1 - xi) * shapes[:, 6 * a + 3] + xi * shapes[:, 6 * b + 3]))
            out_lengths.append(length / 2)
    return np.array(h), np.array(alpha), np.array(out_lengths)


def matrices(omegas, zeta, strip_set, width, rho, u, w):
    """Modal stiffness and damping at speed u and circular frequency w: structure minus the
    aerodynamic forces of harmonic motion at w (C(k) s read as F s + G ds/dt / w)."""
    h, alpha, lengths = strip_set
    b = width / 2
    c_k = theodorsen(w * b / u)
    f, g = c_k.real, c_k.imag
    k_mat = np.diag(omegas ** 2)
    c_mat = np.diag(2 * zeta * omegas)
    for hs, a_s, length in zip(h, alpha, lengths):
        # s = -dh/dt + U alpha + (b/2) dalpha/dt, with ds/dt read at frequency w.
        s_q = u * a_s
        s_v = -hs + b / 2 * a_s
        cs_q = f * s_q + g / w * (w * w * hs - b / 2 * w * w * a_s)
        cs_v = f * s_v + g / w * u * a_s
        lift_q = math.pi * rho * b * b * w * w * hs + 2 * math.pi * rho * u * b * cs_q
        lift_v = math.pi * rho * b * b * u * a_s + 2 * math.pi * rho * u * b * cs_v
        moment_q = math.pi * rho * b ** 4 * w * w / 8 * a_s + math.pi * rho * u * b * b * cs_q
        moment_v = -math.pi * rho * b ** 3 * u / 2 * a_s + math.pi * rho * u * b * b * cs_v
        k_mat = k_mat - length * (np.outer(hs, lift_q) + np.outer(a_s, moment_q))
        c_mat = c_mat - length * (np.outer(hs, lift_v) + np.outer(a_s, moment_v))
    return k_mat, c_mat


def roots(k_mat, c_mat):
    n = len(k_mat)
    state = np.block([[np.zeros((n, n)), np.eye(n)], [-k_mat, -c_mat]])
    return np.linalg.eigvals(state)


def stable(omegas, zeta, strip_set, width, rho, u):
    """Whether every mode's converged root, iterated from its own frequency, is damped."""
    for w0 in omegas:
        w, re = w0, 0.0
        for _ in range(100):
            lam = roots(*matrices(omegas, zeta, strip_set, width, rho, u, w))
            upper = lam[lam.imag > 0]
            pick = upper[np.argmin(np.abs(upper.imag - w))]
            converged = abs(pick.imag - w) <= 1e-11 * w
            w, re = pick.imag, pick.real
            if converged:
                break
        if re >= 0:
            return False
    return True


def flutter_speed(omegas, zeta, strip_set, width, rho, u_min, u_max, n_intervals, rel_tol=1e-5):
    """The first speed where a mode turns undamped: the sweep, then bisection to rel_tol."""
    assert stable(omegas, zeta, strip_set, width, rho, u_min)
    lo = u_min
    for j in range(1, n_intervals + 1):
        hi = u_min + (u_max - u_min) * j / n_intervals
        if not stable(omegas, zeta, strip_set, width, rho, hi):
            break
        lo = hi
    else:
        raise AssertionError("no flutter in the sweep")
    while hi - lo > rel_tol * hi:
        mid = (lo + hi) / 2
        if stable(omegas, zeta, strip_set, width, rho, mid):
            lo = mid
        else:
            hi = mid
    return hi


def vg_flutter_speed(omegas, zeta, strip_set, width, rho, k_max=4.0, k_min=0.05, n_k=4000):
    """The k-method (V-g) over every mode: at each full-width reduced frequency K = B w / U the
    forces are w^2 times a matrix of K alone, so (1 + i g) Omega^2 x = w^2 (I + A(K)) x is a linear
    eigenproblem for the damping g each root needs; the speed is the lowest at which a root's g
    rises through 2 zeta as K falls. No root is followed from speed to speed.
    Returns (U, w)."""
    omegas = np.asarray(omegas, dtype=float)
    stiffness = np.diag(omegas ** 2)

    def needed(big_k):
        u = width / big_k  # w = 1
        k_mat, c_mat = matrices(omegas, 0.0, strip_set, width, rho, u, 1.0)
        aero = (stiffness - k_mat) - 1j * c_mat
        z = np.linalg.eigvals(np.linalg.solve(np.eye(len(omegas)) + aero, stiffness))
        inv = 1.0 / z
        w = 1.0 / np.sqrt(inv.real)
        return inv.imag / inv.real, w, width * w / big_k

    ks = np.geomspace(k_max, k_min, n_k)
    previous, crossings = None, []
    for big_k in ks:
        g, w, u = needed(big_k)
        order = np.argsort(w)
        g, w, u = g[order], w[order], u[order]
        if previous is not None:
            pg, pw, pu = previous
            for j in range(len(g)):
                if pg[j] < 2 * zeta <= g[j]:
                    t = (2 * zeta - pg[j]) / (g[j] - pg[j])
                    crossings.append((pu[j] + t * (u[j] - pu[j]), pw[j] + t * (w[j] - pw[j])))
        previous = (g, w, u)
    assert crossings, "no flutter crossing"
    # Each root has its own speed at a given K: the lowest crossing speed is the critical one.
    return min(crossings)


def settle(omegas, zeta, strip_set, width, rho, u, root, passes=200):
    """The p-k root at speed u reached from `root`: the state matrix built at the last root's
    frequency, its root nearest the last one taken, until that reproduces itself to 1e-12.
    Returns (root, its shape over the modes)."""
    n = len(omegas)
    for _ in range(passes):
        k_mat, c_mat = matrices(omegas, zeta, strip_set, width, rho, u, root.imag)
        lam, vec = np.linalg.eig(np.block([[np.zeros((n, n)), np.eye(n)], [-k_mat, -c_mat]]))
        pick = np.argmin(np.abs(lam - root))
        settled = abs(lam[pick] - root) <= 1e-12 * abs(root)
        root = lam[pick]
        if settled:
            break
    return root, vec[:n, pick]


def strain_energy_shares(omegas, shape):
    """Each mode's share of a root's strain energy: frequency times modal amplitude, summed to 1."""
    energy = np.asarray(omegas) * np.abs(shape)
    return energy / energy.sum()


def settled_roots(omegas, zeta, strip_set, width, rho, u, f_near, band=0.3):
    """Every root of the state matrix within `band` of f_near Hz, settled at speed u:
    [(Hz, damping ratio)]."""
    w0 = 2 * math.pi * f_near
    start = roots(*matrices(omegas, zeta, strip_set, width, rho, u, w0))
    out = []
    for root in start[(start.imag > (1 - band) * w0) & (start.imag < (1 + band) * w0)]:
        root, _ = settle(omegas, zeta, strip_set, width, rho, u, root)
        out.append((root.imag / (2 * math.pi), -root.real / abs(root)))
    return out
