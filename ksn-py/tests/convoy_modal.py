"""An own modal integration of a convoy crossing a deck, each mode stepped exactly under the
module's moving nodal forces: the reference of the HSLM sweep tests."""

import math

import numpy as np

from sdof_exact import sdof_steps


def free_dof(m, node):
    """The free DOF of `node` along Z, or None where a support holds it."""
    row = m.moving_convoy_force([(node, 0.0)], [(0.0, 1.0)], [], 1.0, 2, 0.0, 1.0, 0)[0]
    return row.index(1.0) if 1.0 in row else None


def modal_peak(m, path, mid, axles, v, r0, length, n_cross, tail, damping=lambda omega: 0.0):
    """Largest |w| at node `mid` while the convoy, its lead at `r0` along `path`, runs `length`
    in `n_cross` steps, and `tail` s after it; `damping(omega)` is each mode's damping ratio."""
    modal = m.modal_analysis()
    shapes = [modal.mode_shape(k) for k in range(modal.n_modes())]
    stations = [(node, free_dof(m, node)) for node, _ in path]
    stations = [(node, dof) for node, dof in stations if dof is not None]
    phi = np.array([[shape[6 * (node - 1) + 2] for shape in shapes] for node, _ in stations])
    moving = np.abs(phi).max(axis=0) > 1e-9 * np.abs(phi).max()
    phi = phi[:, moving]
    phi_mid = np.array([shape[6 * (mid - 1) + 2] for shape in shapes])[moving]
    omegas = np.array(modal.omegas())[moving]
    h = length / v / n_cross
    steps = [sdof_steps(w, damping(w), h) for w in omegas]
    transition, g0, g1 = (np.array([s[j] for s in steps]) for j in range(3))
    total = n_cross + math.ceil(tail / h)
    x = np.zeros((len(omegas), 2))
    peak, before, k0 = 0.0, None, 0
    while k0 <= total:
        count = min(2000, total - k0 + 1)
        rows = m.moving_convoy_force(path, axles, [], v, 2, r0 + k0 * v * h, h, count - 1)
        for p in np.array(rows)[:, [dof for _, dof in stations]] @ phi:
            if before is not None:
                x = np.einsum("mij,mj->mi", transition, x) + g0 * before[:, None] + g1 * (p - before)[:, None]
                peak = max(peak, abs(x[:, 0] @ phi_mid))
            before = p
        k0 += count
    return peak
