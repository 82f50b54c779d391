"""An elastic catenary written out from its closed form, for checking the cable solvers
independently: segments in the global X-Z plane, weight w per unstrained length along -Z,
tension (h, v) at a segment's start, v upward along the cable's run."""

import math


def segment_chord(h, v, l0, ea, w):
    """The chord (dx, dz) of a segment of unstrained length l0 that starts with tension (h, v),
    and the vertical tension at its end."""
    v_end = v + w * l0
    if w == 0.0:
        t = math.hypot(h, v)
        return h * l0 / ea + h * l0 / t, v * l0 / ea + v * l0 / t, v_end
    dx = h * l0 / ea + h / w * (math.asinh(v_end / h) - math.asinh(v / h))
    dz = (v * l0 + w * l0 * l0 / 2) / ea + (math.hypot(h, v_end) - math.hypot(h, v)) / w
    return dx, dz, v_end


def newton(residual, x, tol=1e-12, iterations=60):
    """Newton with a central-difference Jacobian on a residual of two unknowns."""
    for _ in range(iterations):
        r = residual(x)
        if max(abs(c) for c in r) <= tol:
            return x
        jac = []
        for k in range(2):
            step = 1e-7 * max(abs(x[k]), 1e-3)
            up, down = list(x), list(x)
            up[k] += step
            down[k] -= step
            ru, rd = residual(up), residual(down)
            jac.append([(ru[i] - rd[i]) / (2 * step) for i in range(2)])
        (a, c), (b, d) = jac  # columns: d r / d x0, d r / d x1
        det = a * d - b * c
        x = [x[0] - (d * r[0] - b * r[1]) / det, x[1] - (-c * r[0] + a * r[1]) / det]
    raise RuntimeError("independent catenary solve did not converge")


def segment_for_chord(dx, dz, h, ea, w, guess):
    """(v at the start, l0) of the segment that spans the chord (dx, dz) under horizontal tension h."""
    def residual(x):
        cx, cz, _ = segment_chord(h, x[0], x[1], ea, w)
        return [cx - dx, cz - dz]
    return newton(residual, list(guess))


def chain_points(start, l0s, loads, ea, w, h, v):
    """The points of a chain of segments from `start`, a downward load at each inner point."""
    x, z = start
    points = [(x, z)]
    for j, l0 in enumerate(l0s):
        dx, dz, v = segment_chord(h, v, l0, ea, w)
        x, z = x + dx, z + dz
        points.append((x, z))
        if j < len(loads):
            v += loads[j]
    return points


def hang_chain(start, end, l0s, loads, ea, w, guess):
    """The equilibrium points of a chain of segments between two anchors: (h, v) at the start
    found so that the last point lands on `end`."""
    def residual(x):
        last = chain_points(start, l0s, loads, ea, w, x[0], x[1])[-1]
        return [last[0] - end[0], last[1] - end[1]]
    h, v = newton(residual, list(guess))
    return chain_points(start, l0s, loads, ea, w, h, v), h
