"""An independent flutter speed of a two-degree-of-freedom flat-plate section: Theodorsen's
unsteady lift and moment (elastic axis at mid-chord, no static unbalance, no structural
damping) by the k-method, with the Theodorsen function from series of the Bessel functions."""

import cmath
import math

EULER_GAMMA = 0.5772156649015329


def bessel_01(x):
    """(J0, J1, Y0, Y1) at 0 < x < 5 from their power series."""
    def j(nu):
        term, total, k = (x / 2) ** nu / math.factorial(nu), 0.0, 0
        while abs(term) > 1e-18:
            total += term
            k += 1
            term *= -(x / 2) ** 2 / (k * (k + nu))
        return total

    j0, j1 = j(0), j(1)
    y0_sum, y1_sum, harmonic, term0 = 0.0, 0.0, 0.0, 1.0
    for k in range(1, 60):
        harmonic += 1.0 / k
        term0 *= (x * x / 4) / (k * k)
        y0_sum += (-1) ** (k + 1) * harmonic * term0
    harmonic = 0.0
    for k in range(0, 60):
        next_harmonic = harmonic + 1.0 / (k + 1)
        y1_sum += ((-1) ** k * (harmonic + next_harmonic) * (x / 2) ** (2 * k + 1)
                   / (math.factorial(k) * math.factorial(k + 1)))
        harmonic = next_harmonic
    log_term = math.log(x / 2) + EULER_GAMMA
    y0 = 2 / math.pi * log_term * j0 + 2 / math.pi * y0_sum
    y1 = 2 / math.pi * log_term * j1 - 2 / (math.pi * x) - y1_sum / math.pi
    return j0, j1, y0, y1


def theodorsen(k):
    """C(k) = H1(2)(k) / (H1(2)(k) + i H0(2)(k))."""
    j0, j1, y0, y1 = bessel_01(k)
    h0, h1 = complex(j0, -y0), complex(j1, -y1)
    return h1 / (h1 + 1j * h0)


def required_damping(k, mu, r2, sigma):
    """The two k-method eigenvalues X = (w_alpha / w)^2 (1 + i g) at reduced frequency k = w b / U,
    for heave h/b and pitch, mass ratio mu = m / (pi rho b^2), r2 = I / (m b^2), sigma = w_h / w_alpha."""
    c = theodorsen(k)
    a = [[mu + 1 - 2j * c / k, -(1j / k + 2 * c / k ** 2 + 1j * c / k)],
         [1j * c / k, mu * r2 + 1 / 8 - 1j / (2 * k) + c / k ** 2 + 1j * c / (2 * k)]]
    m = [[a[0][0] / (mu * sigma ** 2), a[0][1] / (mu * sigma ** 2)], [a[1][0] / (mu * r2), a[1][1] / (mu * r2)]]
    trace, det = m[0][0] + m[1][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]
    root = cmath.sqrt(trace * trace - 4 * det)
    return sorted(((trace + root) / 2, (trace - root) / 2), key=lambda x: x.imag / x.real)


def flutter_speed(mu, r2, sigma, omega_alpha, b):
    """(U, w) where the least damped branch needs no damping: g = Im X / Re X crosses 0."""
    def g(k):
        return required_damping(k, mu, r2, sigma)[1]

    ks = [2.0 * 0.999 ** i for i in range(4600)]
    for hi, lo in zip(ks, ks[1:]):
        if (g(hi).imag / g(hi).real) * (g(lo).imag / g(lo).real) <= 0:
            for _ in range(100):
                mid = 0.5 * (hi + lo)
                if (g(hi).imag / g(hi).real) * (g(mid).imag / g(mid).real) <= 0:
                    lo = mid
                else:
                    hi = mid
            omega = omega_alpha / math.sqrt(g(lo).real)
            return omega * b / lo, omega
    raise AssertionError("no flutter crossing")
