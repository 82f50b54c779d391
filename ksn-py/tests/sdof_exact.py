"""The exact step of a damped single-degree-of-freedom oscillator under a load linear over the
step, for the modal reference solutions of the dynamics tests."""

import numpy as np


def sdof_steps(omega, xi, h):
    """State transition of q'' + 2 xi omega q' + omega^2 q = p over one step h, exact for a
    load linear over the step: x1 = phi x0 + g0 p0 + g1 (p1 - p0)."""
    a = np.array([[0.0, 1.0], [-omega**2, -2 * xi * omega]])
    lam, v = np.linalg.eig(a)
    phi = (v @ np.diag(np.exp(lam * h)) @ np.linalg.inv(v)).real
    ainv = np.linalg.inv(a)
    b = np.array([0.0, 1.0])
    g0 = ainv @ (phi - np.eye(2)) @ b
    g1 = (ainv @ ainv @ (phi - np.eye(2)) @ b - h * (ainv @ b)) / h
    return phi, g0, g1
