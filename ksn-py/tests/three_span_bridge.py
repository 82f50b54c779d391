"""A 30-40-30 m continuous box girder, four bars per span, with its load cases and the
combinations of an ultimate limit state, and an own numpy solver of the same beam
(Euler-Bernoulli, exact fixed-end loads) for the bending moment, shear and deflection at
any station of any combination."""

import itertools

import numpy as np

import kestrane

SPANS = (30.0, 40.0, 30.0)
PER_SPAN = 4
E = 3.5e10
IY = 4.0  # m⁴, vertical bending
EI = E * IY
G_LOAD = -150e3  # N/m, every bar
Q_LOAD = -50e3  # N/m, one span per case
P_LOADS = ((2, 0.5, -600e3), (6, 0.4, -900e3))  # (bar, xi, fz) of the point-load case

# Node abscissae and bar ends (bar k joins nodes k and k + 1).
X = np.concatenate([[0.0]] + [sum(SPANS[:s]) + np.arange(1, PER_SPAN + 1) * SPANS[s] / PER_SPAN
                              for s in range(len(SPANS))])
BARS = list(range(1, len(X)))
SUPPORTS = [1 + PER_SPAN * s for s in range(len(SPANS) + 1)]


def span_bars(s):
    return list(range(1 + PER_SPAN * s, 1 + PER_SPAN * (s + 1)))


# Per load case: uniform load per bar (N/m, upward positive) and point loads (bar, xi, P).
CASES = [
    ("G", {b: G_LOAD for b in BARS}, ()),
    ("Q1", {b: Q_LOAD for b in span_bars(0)}, ()),
    ("Q2", {b: Q_LOAD for b in span_bars(1)}, ()),
    ("Q3", {b: Q_LOAD for b in span_bars(2)}, ()),
    ("P", {}, P_LOADS),
]

# 1.0 or 1.35 G with every subset of the variable cases at 1.5: 32 combinations.
COMBOS = [[(0, g)] + [(k, 1.5) for k in subset]
          for g in (1.0, 1.35)
          for n in range(5)
          for subset in itertools.combinations(range(1, 5), n)]


def build(unit=1.0):
    """The bridge in metres (unit 1) or millimetres (unit 1000): lengths × unit, forces in N."""
    m = kestrane.Model("spatiale")
    for x in X:
        m.add_node(x * unit, 0.0, 0.0)
    m.add_section(sx=6.0 * unit**2, ix=8.0 * unit**4, iy=IY * unit**4, iz=40.0 * unit**4)
    m.add_material(E / unit**2)
    for b in BARS:
        m.add_bar(b, b + 1, 1, 1)
    m.support(SUPPORTS[0], "dx dy dz rx")
    for n in SUPPORTS[1:]:
        m.support(n, "dy dz")
    for name, uniform, points in CASES:
        case = m.load_case(name)
        for b, w in uniform.items():
            case.bar_uniform(b, wz=w / unit)
        for b, xi, f in points:
            case.bar_concentrated(b, xi, fz=f)
    return m


def _fixed_end(length, w, points):
    """Nodal loads (V1, M1, V2, M2) equivalent to the bar's loads, upward and counter-clockwise."""
    f = w * length * np.array([0.5, length / 12, 0.5, -length / 12])
    for xi, p in points:
        a, b = xi * length, (1 - xi) * length
        f += p * np.array([b * b * (3 * a + b) / length**3, a * b * b / length**2,
                           a * a * (a + 3 * b) / length**3, -a * a * b / length**2])
    return f


def _stiffness(length):
    l = length
    return EI / l**3 * np.array([[12, 6 * l, -12, 6 * l], [6 * l, 4 * l * l, -6 * l, 2 * l * l],
                                 [-12, -6 * l, 12, -6 * l], [6 * l, 2 * l * l, -6 * l, 4 * l * l]])


class BeamState:
    """One load state of the beam: nodal (w, θ) and per bar the end forces and loads."""

    def __init__(self, factors):
        n = len(X)
        k = np.zeros((2 * n, 2 * n))
        f = np.zeros(2 * n)
        self.loads = {}
        for b in BARS:
            w = sum(c * CASES[i][1].get(b, 0.0) for i, c in factors)
            pts = [(xi, c * p) for i, c in factors for bb, xi, p in CASES[i][2] if bb == b]
            self.loads[b] = (w, pts)
            dofs = slice(2 * (b - 1), 2 * (b + 1))
            k[dofs, dofs] += _stiffness(self.length(b))
            f[dofs] += _fixed_end(self.length(b), w, pts)
        free = [d for d in range(2 * n) if d % 2 == 1 or d // 2 + 1 not in SUPPORTS]
        self.u = np.zeros(2 * n)
        self.u[free] = np.linalg.solve(k[np.ix_(free, free)], f[free])

    @staticmethod
    def length(b):
        return X[b] - X[b - 1]

    def _end_forces(self, b):
        w, pts = self.loads[b]
        ue = self.u[2 * (b - 1): 2 * (b + 1)]
        return _stiffness(self.length(b)) @ ue - _fixed_end(self.length(b), w, pts)

    def sagging_moment(self, b, xi):
        w, pts = self.loads[b]
        x = xi * self.length(b)
        v1, m1 = self._end_forces(b)[:2]
        return -m1 + v1 * x + w * x * x / 2 + sum(p * (x - a * self.length(b)) for a, p in pts if x > a * self.length(b))

    def deflection(self, b, xi):
        w, pts = self.loads[b]
        l = self.length(b)
        x = xi * l
        w1, t1, w2, t2 = self.u[2 * (b - 1): 2 * (b + 1)]
        h = [1 - 3 * xi**2 + 2 * xi**3, l * (xi - 2 * xi**2 + xi**3), 3 * xi**2 - 2 * xi**3, l * (xi**3 - xi**2)]
        out = h[0] * w1 + h[1] * t1 + h[2] * w2 + h[3] * t2 + w * x * x * (l - x) ** 2 / (24 * EI)
        for a_xi, p in pts:
            a, bb = a_xi * l, (1 - a_xi) * l
            if x <= a:
                out += p * bb * bb * x * x * (3 * a * l - (3 * a + bb) * x) / (6 * l**3 * EI)
            else:
                xr = l - x
                out += p * a * a * xr * xr * (3 * bb * l - (3 * bb + a) * xr) / (6 * l**3 * EI)
        return out
