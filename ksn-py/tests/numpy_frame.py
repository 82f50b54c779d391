"""A small 3-D frame model in numpy, independent of the engine, for the tests: shear-flexible
bars between offset ends (rigid end links), moment releases by static condensation, nodal
and uniform loads, consistent masses, supports by elimination and grounded springs.

Conventions are the engine's documented ones: local x from the origin end to the extremity
end, z the part of global +Z normal to x (y = global +Y for a vertical bar), both rolled by
beta about x; local DOFs ux, uy, uz, rx, ry, rz at the origin, then at the extremity."""

import numpy as np


def bar_frame(p1, p2, beta=0.0):
    """Length and rotation R (rows: local x, y, z in global components) of the segment p1→p2."""
    d = np.asarray(p2, float) - np.asarray(p1, float)
    length = np.linalg.norm(d)
    x = d / length
    zp = np.array([0.0, 0.0, 1.0]) - x[2] * x
    if np.linalg.norm(zp) < 1e-9:
        y0 = np.array([0.0, 1.0, 0.0])
        z0 = np.cross(x, y0)
    else:
        z0 = zp / np.linalg.norm(zp)
        y0 = np.cross(z0, x)
    c, s = np.cos(beta), np.sin(beta)
    return length, np.array([x, c * y0 + s * z0, c * z0 - s * y0])


def local_stiffness(sec, E, G, L):
    """Timoshenko bar of constant section: sec has A, J, Iy, Iz and optional Ay, Az."""
    k = np.zeros((12, 12))
    for i, j, v in [(0, 0, E * sec["A"] / L), (3, 3, G * sec["J"] / L)]:
        k[i, i] += v
        k[i + 6, i + 6] += v
        k[i, i + 6] -= v
        k[i + 6, i] -= v
    for dofs, inertia, area, s in [((1, 5, 7, 11), sec["Iz"], sec.get("Ay"), 1.0),
                                   ((2, 4, 8, 10), sec["Iy"], sec.get("Az"), -1.0)]:
        phi = 12 * E * inertia / (G * area * L * L) if area else 0.0
        c = E * inertia / (L**3 * (1 + phi))
        block = c * np.array([[12, 6 * L, -12, 6 * L],
                              [6 * L, (4 + phi) * L * L, -6 * L, (2 - phi) * L * L],
                              [-12, -6 * L, 12, -6 * L],
                              [6 * L, (2 - phi) * L * L, -6 * L, (4 + phi) * L * L]])
        flip = np.diag([1.0, s, 1.0, s])  # rotations about y turn against w'
        k[np.ix_(dofs, dofs)] += flip @ block @ flip
    return k


def local_mass(sec, rho, L):
    """Consistent mass: linear axial and torsion (polar moment Iy + Iz), cubic Hermite
    bending, linear rotary inertia."""
    m = np.zeros((12, 12))
    mu = rho * sec["A"]
    pairs = [(0, 6, mu), (3, 9, rho * (sec["Iy"] + sec["Iz"])), (5, 11, rho * sec["Iz"]), (4, 10, rho * sec["Iy"])]
    for a, b, c in pairs:
        m[np.ix_((a, b), (a, b))] += c * L / 6 * np.array([[2.0, 1.0], [1.0, 2.0]])
    herm = mu * L / 420 * np.array([[156, 22 * L, 54, -13 * L],
                                    [22 * L, 4 * L * L, 13 * L, -3 * L * L],
                                    [54, 13 * L, 156, -22 * L],
                                    [-13 * L, -3 * L * L, -22 * L, 4 * L * L]])
    for dofs, s in [((1, 5, 7, 11), 1.0), ((2, 4, 8, 10), -1.0)]:
        flip = np.diag([1.0, s, 1.0, s])
        m[np.ix_(dofs, dofs)] += flip @ herm @ flip
    return m


def link(e1, e2):
    """Rigid end links: u_end = u_node + θ × e, global, for the two ends."""
    t = np.eye(12)
    for base, e in ((0, e1), (6, e2)):
        ex, ey, ez = e
        t[base:base + 3, base + 3:base + 6] = [[0, ez, -ey], [-ez, 0, ex], [ey, -ex, 0]]
    return t


def condense(k, f, released):
    """Static condensation of the released local DOFs out of k and the end loads f."""
    keep = [i for i in range(12) if i not in released]
    if not released:
        return k, f
    kk = k[np.ix_(keep, keep)] - k[np.ix_(keep, released)] @ np.linalg.solve(
        k[np.ix_(released, released)], k[np.ix_(released, keep)])
    ff = f[keep] - k[np.ix_(keep, released)] @ np.linalg.solve(k[np.ix_(released, released)], f[released])
    out_k = np.zeros((12, 12))
    out_f = np.zeros(12)
    out_k[np.ix_(keep, keep)] = kk
    out_f[keep] = ff
    return out_k, out_f


class Frame:
    """Nodes, bars and supports; `solve` returns the global displacements, 6 per node."""

    def __init__(self, E, nu):
        self.E, self.G = E, E / (2 * (1 + nu))
        self.nodes, self.bars, self.fixed, self.springs = [], [], set(), []

    def node(self, *p):
        self.nodes.append(np.array(p, float))
        return len(self.nodes) - 1

    def bar(self, n1, n2, sec, beta=0.0, e1=(0, 0, 0), e2=(0, 0, 0), released=(), q=(0, 0, 0), rho=0.0):
        """`q`: a uniform load per unit length of the bar, global; `released`: local DOFs."""
        self.bars.append(dict(n=(n1, n2), sec=sec, beta=beta, e=(np.array(e1, float), np.array(e2, float)),
                              released=list(released), q=np.array(q, float), rho=rho))

    def support(self, n, dofs):
        self.fixed |= {6 * n + d for d in dofs}

    def spring(self, n, dof, k):
        """A grounded spring of stiffness k on global DOF `dof` (0..5) of node n."""
        self.springs.append((6 * n + dof, k))

    @staticmethod
    def _fixed_end(ql, L):
        """End loads of a uniform local load ql on the clamped bar, exact for any shear area."""
        f = np.zeros(12)
        f[[0, 6]] = ql[0] * L / 2
        f[[1, 7]] = ql[1] * L / 2
        f[[2, 8]] = ql[2] * L / 2
        f[5], f[11] = ql[1] * L * L / 12, -ql[1] * L * L / 12
        f[4], f[10] = -ql[2] * L * L / 12, ql[2] * L * L / 12
        return f

    def _bar(self, b):
        n1, n2 = b["n"]
        e1, e2 = b["e"]
        L, R = bar_frame(self.nodes[n1] + e1, self.nodes[n2] + e2, b["beta"])
        T = np.kron(np.eye(4), R)
        f = self._fixed_end(R @ b["q"], L)
        k, f = condense(local_stiffness(b["sec"], self.E, self.G, L), f, b["released"])
        Te = T @ link(e1, e2)
        dofs = [6 * n1 + i for i in range(6)] + [6 * n2 + i for i in range(6)]
        return dofs, Te, k, f, local_mass(b["sec"], b["rho"], L)

    def matrices(self):
        n = 6 * len(self.nodes)
        K, M, F = np.zeros((n, n)), np.zeros((n, n)), np.zeros(n)
        for b in self.bars:
            dofs, Te, k, f, m = self._bar(b)
            K[np.ix_(dofs, dofs)] += Te.T @ k @ Te
            M[np.ix_(dofs, dofs)] += Te.T @ m @ Te
            F[dofs] += Te.T @ f
        for i, k in self.springs:
            K[i, i] += k
        free = [i for i in range(n) if i not in self.fixed]
        return K, M, F, free

    def solve(self, nodal=None):
        """Displacements under the bars' uniform loads and `nodal` {node: 6 values}."""
        K, _, F, free = self.matrices()
        for n, v in (nodal or {}).items():
            F[6 * n:6 * n + 6] += v
        u = np.zeros(len(F))
        u[free] = np.linalg.solve(K[np.ix_(free, free)], F[free])
        return u

    def end_forces(self, i, u):
        """Local end forces of bar i (as the nodes exert them on the bar)."""
        dofs, Te, k, f, _ = self._bar(self.bars[i])
        return k @ (Te @ u[dofs]) - f

    def end_displacements(self, i, u):
        """Local end displacements of bar i, its released DOFs those at which it carries no
        moment there (the bar's own end rotations)."""
        b = self.bars[i]
        dofs, Te, _, _, _ = self._bar(b)
        d = Te @ u[dofs]
        rel = b["released"]
        if rel:
            n1, n2 = b["n"]
            e1, e2 = b["e"]
            L, R = bar_frame(self.nodes[n1] + e1, self.nodes[n2] + e2, b["beta"])
            k = local_stiffness(b["sec"], self.E, self.G, L)
            f = self._fixed_end(R @ b["q"], L)
            keep = [j for j in range(12) if j not in rel]
            d[rel] = np.linalg.solve(k[np.ix_(rel, rel)], f[rel] - k[np.ix_(rel, keep)] @ d[keep])
        return d

    def omegas(self):
        """Circular frequencies of K φ = ω² M φ on the free DOFs, ascending."""
        K, M, _, free = self.matrices()
        Lk = np.linalg.cholesky(K[np.ix_(free, free)])
        Li = np.linalg.inv(Lk)
        lam = np.linalg.eigvalsh(Li @ M[np.ix_(free, free)] @ Li.T)  # 1/ω²
        lam = lam[lam > 1e-14 * lam.max()]
        return np.sort(1.0 / np.sqrt(lam))
