"""The classical flutter speed of a typical section that heaves and pitches about its mid-chord,
its centre of mass x_theta half-chords behind it (downstream): Theodorsen's unsteady lift and
moment, the flutter determinant solved by the k-method in physical coordinates (h down, pitch
nose-up), no structural damping."""

import math

import numpy as np

import flat_plate_flutter


def theodorsen_forces(k, b, rho):
    """(-lift, nose-up moment) per unit (h, pitch) of harmonic motion at unit circular frequency and
    reduced frequency k = w b / U, elastic axis at mid-chord: w^2 times this at any other w."""
    u, c = b / k, flat_plate_flutter.theodorsen(k)
    apparent, circulatory = math.pi * rho * b * b, 2 * math.pi * rho * u * b * c
    # The downwash at three quarters of the chord per unit h and per unit pitch.
    q_h, q_pitch = 1j, u + 0.5j * b
    lift_h = -apparent + circulatory * q_h
    lift_pitch = apparent * u * 1j + circulatory * q_pitch
    moment_h = 0.5 * b * circulatory * q_h
    moment_pitch = apparent * (-0.5j * u * b + b * b / 8) + 0.5 * b * circulatory * q_pitch
    return np.array([[-lift_h, -lift_pitch], [moment_h, moment_pitch]])


def flutter_speed(mu, r2, sigma, x_theta, omega_theta, b, rho=1.225, k_max=3.0, k_min=0.05, n_k=600):
    """(U, w) of the first flutter as the speed rises, for mass ratio mu = m / (pi rho b^2),
    r2 = I / (m b^2) about the elastic axis and sigma = w_h / w_theta: det(K - w^2 (M + F(k))) = 0,
    the eigenvalues X = (1 + i g) / w^2 of K^-1 (M + F(k)), where the structural damping g a root
    needs rises through zero as k falls."""
    m = mu * math.pi * rho * b * b
    mass = np.array([[m, m * x_theta * b], [m * x_theta * b, m * r2 * b * b]])
    stiffness = np.diag([m * (sigma * omega_theta) ** 2, m * r2 * b * b * omega_theta ** 2])

    def roots(k):
        x = np.linalg.eigvals(np.linalg.solve(stiffness, mass + theodorsen_forces(k, b, rho)))
        return x[np.argmax(x.imag / x.real)]

    def needed(k):
        x = roots(k)
        return x.imag / x.real

    ks = np.geomspace(k_max, k_min, n_k)
    assert needed(ks[0]) < 0
    for hi, lo in zip(ks, ks[1:]):
        if needed(lo) >= 0:
            for _ in range(100):
                mid = 0.5 * (hi + lo)
                if needed(mid) < 0:
                    hi = mid
                else:
                    lo = mid
            w = 1 / math.sqrt(roots(lo).real)
            return b * w / lo, w
    raise AssertionError("no flutter above k_min")
