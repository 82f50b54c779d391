"""The cable-stayed bridge of `stayed_bridge` (a 200 m steel deck on end bearings, a 90 m pylon
clamped at x = 75 m, stays fanning from its top, the outer back stay on the end pier) with any
number of stays, the deck cut into bars of any length, the main stays stopping short of the end
bearing by any unstayed bay, in any units; with its own references: the plane frame with
Irvine's elastic catenaries solved by Newton (its bars with their geometric stiffness if asked),
the frame's consistent mass, the deck as a continuous beam on rigid anchors, and the deck and
pylon with the stays replaced by pulls. Three more layouts of twelve stays from 20 to
180 m leave unstayed end bays: balanced about a pylon at mid-span, whose foot is on the deck or
clamped below it clear of the deck, and on the pylon at 75 m. Each stay is sized to its share of
the deck: its rigidity and weight follow its
spacing, as the twelve stays of `stayed_bridge` do at 12.5 m."""

import math

import numpy as np

import kestrane
import stayed_bridge as sb

L_DECK = 200.0
Q = sb.P / sb.DX  # deck load per metre
RHO_STEEL, RHO_CONCRETE = 7850.0, 2500.0


def grid(a, b, count):
    return [a + (b - a) * i / count for i in range(count)]


class Fan:
    """`back` stays from x = 0 towards the pylon at a spacing of 75 / back, `main` stays from two
    spacings past the pylon at a spacing that leaves `gap` (default three spacings) to the end
    bearing; the deck cut into `cut` bars per spacing."""

    def __init__(self, back, main, cut=1, gap=None):
        self.s_back = sb.PX / back
        self.s_main = (L_DECK - sb.PX) / (main + 4) if gap is None else (L_DECK - sb.PX - gap) / (main + 1)
        self.gap = L_DECK - sb.PX - self.s_main * (main + 1)
        back_x = [self.s_back * k for k in range(back)]
        main_x = [sb.PX + self.s_main * (j + 2) for j in range(main)]
        bays = max(1, round(self.gap / self.s_main))
        xs = grid(0.0, sb.PX, back * cut) + grid(sb.PX, main_x[-1], (main + 1) * cut) + grid(main_x[-1], L_DECK, bays * cut)
        self.xs = xs + [L_DECK]
        self.anchors = back_x + main_x
        self.spacing = [self.s_back] * back + [self.s_main] * main
        self.px = sb.PX
        self.build()

    # The pylon's head above the deck, and its foot's depth below it (None: on the deck, where
    # the deck node at the pylon is its foot).
    head = sb.PH
    foot_depth = None

    def build(self):
        """The nodes, bars and own stiffness of the layout `xs`, `anchors`, `spacing`."""
        self.anchor_nodes = [self.node_at(x) for x in self.anchors]
        self.end = len(self.xs)
        self.foot = self.node_at(self.px) if self.foot_depth is None else self.end + 1
        self.top = max(self.end, self.foot) + 1
        self.pylon_bar = len(self.xs)
        self.deck_free = [n for n in range(2, len(self.xs)) if n != self.foot]
        self.ea = [sb.EA * s / sb.DX for s in self.spacing]
        self.w = [sb.W * s / sb.DX for s in self.spacing]
        self.nodes = [(x, 0.0) for x in self.xs] + [(self.px, -d) for d in [self.foot_depth] if d is not None]
        self.nodes.append((self.px, self.head))
        self.ndof = 3 * len(self.nodes)
        self.bars = [(i, i + 1, sb.E_STEEL, sb.A_DECK, sb.I_DECK) for i in range(len(self.xs) - 1)]
        self.bars.append((self.foot - 1, self.top - 1, sb.E_CONCRETE, sb.A_PYLON, sb.I_PYLON))
        blocked = {(0, 0), (0, 1), (self.end - 1, 1), (self.foot - 1, 0), (self.foot - 1, 1), (self.foot - 1, 2)}
        self.free = [d for d in range(self.ndof) if (d // 3, d % 3) not in blocked]
        self.k_frame = self.stiffness(self.bars)

    def node_at(self, x):
        return min(range(len(self.xs)), key=lambda i: abs(self.xs[i] - x)) + 1

    def tributary(self, n):
        i = n - 1
        left = self.xs[i] - self.xs[i - 1] if i > 0 else 0.0
        right = self.xs[i + 1] - self.xs[i] if i + 1 < len(self.xs) else 0.0
        return 0.5 * (left + right)

    def stay_lengths(self):
        """Each stay's chord shortened by the stretch of its share of the deck's weight."""
        out = []
        for x, s, ea in zip(self.anchors, self.spacing, self.ea):
            chord = math.hypot(x - self.px, self.head)
            out.append(chord * (1.0 - Q * s * chord / self.head / ea))
        return out

    def model(self, length=1.0, force=1.0, lengths=None, along="x", reverse=False, weigh=False):
        """The kestrane model in units of `length` m and `force` N, the deck along X or Y (`along`),
        or mirrored onto -X with every bar drawn from its far end (`reverse`), its bars with the
        densities of steel and concrete when `weigh` (SI only: their mass is not the deck's load);
        returns (model, cable ids)."""
        lengths = self.stay_lengths() if lengths is None else lengths
        stress = force / length ** 2
        m = kestrane.Model()
        sign = -1.0 if reverse else 1.0
        for x, z in self.nodes:
            along_deck = sign * x * length
            m.add_node(along_deck if along == "x" else 0.0, along_deck if along == "y" else 0.0, z * length)
        deck = m.add_section(sx=sb.A_DECK * length ** 2, ix=2 * sb.I_DECK * length ** 4, iy=sb.I_DECK * length ** 4,
                             iz=10 * sb.I_DECK * length ** 4)
        pylon = m.add_section(sx=sb.A_PYLON * length ** 2, ix=2 * sb.I_PYLON * length ** 4,
                              iy=sb.I_PYLON * length ** 4, iz=sb.I_PYLON * length ** 4)
        steel = m.add_material(sb.E_STEEL * stress, rho=RHO_STEEL if weigh else None)
        concrete = m.add_material(sb.E_CONCRETE * stress, rho=RHO_CONCRETE if weigh else None)
        for i in range(len(self.xs) - 1):
            m.add_bar(*((i + 2, i + 1) if reverse else (i + 1, i + 2)), deck, steel)
        m.add_bar(*((self.top, self.foot) if reverse else (self.foot, self.top)), pylon, concrete)
        # Out of the bridge's plane: the other translation and the rotations about the deck and the vertical.
        plane = "dy rx rz" if along == "x" else "dx ry rz"
        m.support(1, "dx dy dz " + ("rx rz" if along == "x" else "ry rz"))
        m.support(self.end, "dz " + plane)
        m.support(self.foot, "dx dy dz rx ry rz")
        for n in self.deck_free + [self.top]:
            m.support(n, plane)
        cables = [m.add_cable_element(self.top, n, l0 * length, ea * force, w * force / length)
                  for n, l0, ea, w in zip(self.anchor_nodes, lengths, self.ea, self.w)]
        case = m.load_case("dead")
        for n in self.deck_free:
            case.nodal_force(n, fz=-Q * self.tributary(n) * force)
        return m, cables

    # ---- the own plane frame: DOFs (ux, uz, theta) per node ----

    def stiffness(self, bars):
        k = np.zeros((self.ndof, self.ndof))
        for a, b, e, area, inertia in bars:
            dofs = [3 * a, 3 * a + 1, 3 * a + 2, 3 * b, 3 * b + 1, 3 * b + 2]
            k[np.ix_(dofs, dofs)] += self.bar_stiffness(a, b, e, area, inertia)
        return k

    def bar_frame(self, a, b):
        """A bar's length and the rotation of its end DOFs (ux, uz, theta) into its own axes."""
        (xa, za), (xb, zb) = self.nodes[a], self.nodes[b]
        length = math.hypot(xb - xa, zb - za)
        c, s = (xb - xa) / length, (zb - za) / length
        t = np.zeros((6, 6))
        for o in (0, 3):
            t[o:o + 2, o:o + 2] = [[c, s], [-s, c]]
            t[o + 2, o + 2] = 1.0
        return length, t

    def bar_stiffness(self, a, b, e, area, inertia):
        length, t = self.bar_frame(a, b)
        ea, ei = e * area / length, e * inertia
        k = np.zeros((6, 6))
        k[np.ix_([0, 3], [0, 3])] = ea * np.array([[1, -1], [-1, 1]])
        l2, l3 = length ** 2, length ** 3
        k[np.ix_([1, 2, 4, 5], [1, 2, 4, 5])] = ei * np.array(
            [[12 / l3, 6 / l2, -12 / l3, 6 / l2], [6 / l2, 4 / length, -6 / l2, 2 / length],
             [-12 / l3, -6 / l2, 12 / l3, -6 / l2], [6 / l2, 2 / length, -6 / l2, 4 / length]])
        return t.T @ k @ t

    def frame_matrix(self, block):
        """The frame's matrix from `block(length, bar)`, each bar's local (axial 2 x 2, bending
        4 x 4) blocks, turned into global axes."""
        out = np.zeros((self.ndof, self.ndof))
        for bar in self.bars:
            a, b = bar[0], bar[1]
            length, t = self.bar_frame(a, b)
            axial, bending = block(length, bar)
            k = np.zeros((6, 6))
            k[np.ix_([0, 3], [0, 3])] = axial
            k[np.ix_([1, 2, 4, 5], [1, 2, 4, 5])] = bending
            dofs = [3 * a, 3 * a + 1, 3 * a + 2, 3 * b, 3 * b + 1, 3 * b + 2]
            out[np.ix_(dofs, dofs)] += t.T @ k @ t
        return out

    def geometric(self, u):
        """The bars' consistent geometric stiffness under the axial forces of the displacements
        `u` (tension positive, so it adds to the elastic stiffness)."""
        def block(length, bar):
            a, b, e, area, _ = bar
            _, t = self.bar_frame(a, b)
            local = t @ u[[3 * a, 3 * a + 1, 3 * a + 2, 3 * b, 3 * b + 1, 3 * b + 2]]
            n, l = e * area / length * (local[3] - local[0]), length
            return np.zeros((2, 2)), n / (30 * l) * np.array(
                [[36, 3 * l, -36, 3 * l], [3 * l, 4 * l * l, -3 * l, -l * l],
                 [-36, -3 * l, 36, -3 * l], [3 * l, -l * l, -3 * l, 4 * l * l]])
        return self.frame_matrix(block)

    def mass(self, lumped):
        """The bars' consistent mass (steel deck, concrete pylon) plus `lumped` {node: mass} on
        both translations."""
        def block(l, bar):
            mu = (RHO_STEEL if bar[2] == sb.E_STEEL else RHO_CONCRETE) * bar[3] * l
            return mu / 6 * np.array([[2, 1], [1, 2]]), mu / 420 * np.array(
                [[156, 22 * l, 54, -13 * l], [22 * l, 4 * l * l, 13 * l, -3 * l * l],
                 [54, 13 * l, 156, -22 * l], [-13 * l, -3 * l * l, -22 * l, 4 * l * l]])
        out = self.frame_matrix(block)
        for n, value in lumped.items():
            out[3 * (n - 1), 3 * (n - 1)] += value
            out[3 * (n - 1) + 1, 3 * (n - 1) + 1] += value
        return out

    def loads(self):
        p = np.zeros(self.ndof)
        for n in self.deck_free:
            p[3 * (n - 1) + 1] = -Q * self.tributary(n)
        return p

    def cable_forces(self, u, lengths):
        """The stays' forces on their anchors, their tangent, and each stay's (h, v at the deck)."""
        f = np.zeros(self.ndof)
        kt = np.zeros((self.ndof, self.ndof))
        ends = []
        top = self.top - 1
        for node, l0, ea, w in zip(self.anchor_nodes, lengths, self.ea, self.w):
            b = node - 1
            pa = np.array(self.nodes[top]) + u[[3 * top, 3 * top + 1]]
            pb = np.array(self.nodes[b]) + u[[3 * b, 3 * b + 1]]
            dx, dz = pb - pa
            sign = 1.0 if dx > 0 else -1.0
            h, v, flex = sb.catenary(abs(dx), dz, l0, ea, w)
            fa = np.array([sign * h, v])
            g = np.linalg.inv(flex)
            ka = np.array([[g[0, 0], sign * g[0, 1]], [sign * g[1, 0], g[1, 1]]])
            ia, ib = [3 * top, 3 * top + 1], [3 * b, 3 * b + 1]
            f[ia] += fa
            f[ib] += -fa - np.array([0.0, w * l0])
            ends.append((h, -v - w * l0))
            kt[np.ix_(ia, ia)] -= ka
            kt[np.ix_(ia, ib)] += ka
            kt[np.ix_(ib, ia)] += ka
            kt[np.ix_(ib, ib)] -= ka
        return f, kt, ends

    def solve(self, lengths, k_frame=None):
        """The own equilibrium by Newton: full-layout displacements; the frame's stiffness is
        `k_frame` when given (its bars' geometric stiffness added), else the first-order one."""
        k_frame = self.k_frame if k_frame is None else k_frame
        u = np.zeros(self.ndof)
        p = self.loads()
        for _ in range(60):
            fc, kc, _ = self.cable_forces(u, lengths)
            r = (p + fc - k_frame @ u)[self.free]
            if np.max(np.abs(r)) <= 1e-9 * sb.P:
                return u
            u[self.free] += np.linalg.solve((k_frame - kc)[np.ix_(self.free, self.free)], r)
        raise RuntimeError("own bridge Newton did not converge")

    def foot_moment(self, u):
        a, b = self.foot - 1, self.top - 1
        dofs = [3 * a, 3 * a + 1, 3 * a + 2, 3 * b, 3 * b + 1, 3 * b + 2]
        return (self.bar_stiffness(a, b, sb.E_CONCRETE, sb.A_PYLON, sb.I_PYLON) @ u[dofs])[2]

    def pulling_residual(self, goal_dofs):
        """The deck and pylon with each stay replaced by a pull H >= 0 along its chord (its weight
        shared by its two anchors): the least relative miss of the goals (full-layout DOFs held
        at zero) over every such set of pulls, by Lawson and Hanson's non-negative least squares.
        Zero when pulling stays can meet the goals; a miss means some stay would have to push."""
        kff = self.k_frame[np.ix_(self.free, self.free)]
        row = {d: k for k, d in enumerate(self.free)}

        def goals(force):
            u = np.linalg.solve(kff, force[self.free])
            return np.array([u[row[d]] for d in goal_dofs])

        top = self.top - 1
        weight = np.zeros(self.ndof)
        columns = []
        for node, x, w, l0 in zip(self.anchor_nodes, self.anchors, self.w, self.stay_lengths()):
            b = node - 1
            run, drop = x - self.px, -self.head
            pull = np.zeros(self.ndof)
            pull[[3 * top, 3 * top + 1]] = [math.copysign(1.0, run), drop / abs(run)]
            pull[[3 * b, 3 * b + 1]] = [-math.copysign(1.0, run), -drop / abs(run)]
            columns.append(goals(pull))
            weight[[3 * top + 1, 3 * b + 1]] -= 0.5 * w * l0
        g = np.array(columns).T
        target = -goals(self.loads() + weight)
        h = np.zeros(g.shape[1])
        passive = np.zeros(g.shape[1], dtype=bool)
        for _ in range(10 * g.shape[1]):
            grad = g.T @ (target - g @ h)
            if passive.all() or np.max(np.where(passive, -np.inf, grad)) <= 1e-12 * np.max(np.abs(grad)):
                break
            passive[np.argmax(np.where(passive, -np.inf, grad))] = True
            while True:
                z = np.zeros_like(h)
                z[passive] = np.linalg.lstsq(g[:, passive], target, rcond=None)[0]
                if np.all(z[passive] > 0):
                    h = z
                    break
                neg = passive & (z <= 0)
                alpha = np.min(h[neg] / (h[neg] - z[neg]))
                h = h + alpha * (z - h)
                passive &= h > 1e-12 * np.max(np.abs(h))
        return np.linalg.norm(g @ h - target) / np.linalg.norm(target)

    def anchor_reactions(self):
        """The deck as a continuous beam on rigid anchors (z held at every stay anchor, the
        pylon's foot and the bearings): the upward force each stay anchor must take."""
        deck = self.bars[:-1]
        k = self.stiffness(deck)
        held = {3 * (n - 1) + 1 for n in self.anchor_nodes} | {1, 3 * (self.end - 1) + 1, 0}
        held |= {3 * (self.foot - 1), 3 * (self.foot - 1) + 1, 3 * (self.foot - 1) + 2}
        ndeck = 3 * len(self.xs)
        free = [d for d in range(ndeck) if d not in held]
        p = self.loads()[:ndeck]
        u = np.zeros(ndeck)
        u[free] = np.linalg.solve(k[np.ix_(free, free)], p[free])
        r = k[:ndeck, :ndeck] @ u - p
        return [r[3 * (n - 1) + 1] for n in self.anchor_nodes]


class EndBays(Fan):
    """Twelve stays from x = 20 m to 180 m at a spacing of 10 m, six on each side of a pylon at
    mid-span, and unstayed end bays of 20 m at both bearings; the deck cut into bars of 10 / `cut` m."""

    def __init__(self, cut=1):
        self.px = L_DECK / 2
        self.anchors = [20.0 + 10.0 * k for k in range(6)] + [130.0 + 10.0 * k for k in range(6)]
        self.spacing = [10.0] * 12
        self.xs = grid(0.0, L_DECK, 20 * cut) + [L_DECK]
        self.build()


class Floating(EndBays):
    """The twelve stays of `EndBays` on a pylon that stands clear of the deck: its foot clamped
    30 m below the deck, its head 60 m above, the deck carried by its end bearings and the stays
    alone; the deck cut into bars of 10 / `cut` m."""

    head = 60.0
    foot_depth = 30.0


class Unbalanced(Fan):
    """Twelve stays from x = 20 m to 180 m, unstayed end bays of 20 m at both bearings: six back
    stays at a spacing of 10 m up to 70 m, six main stays at 15 m from 105 m, on the pylon at
    75 m; the deck cut into bars of 10 / `cut` m, and at every anchor and the pylon's foot."""

    def __init__(self, cut=1):
        self.px = sb.PX
        self.anchors = [20.0 + 10.0 * k for k in range(6)] + [105.0 + 15.0 * k for k in range(6)]
        self.spacing = [10.0] * 6 + [15.0] * 6
        step = 10.0 / cut
        ticks = {round(step * k, 9) for k in range(round(L_DECK / step) + 1)}
        self.xs = sorted(ticks | set(self.anchors) | {sb.PX})
        self.build()


def hanging_stay(text, cable):
    """From a refusal that names cable `cable` as hanging by its own weight: its l0, its chord and
    the rest of its label (model units)."""
    label = text.split(f"cable {cable} taut (at l0 = ")[1]
    return float(label.split(" ")[0]), float(label.split("over a chord of ")[1].split(" ")[0]), label
