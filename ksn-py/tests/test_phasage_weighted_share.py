"""The weighted state of a balanced cantilever whose temporary pier fixity is released: the
tendons of a symmetric cantilever leave no prestress in the released moment but the rounding
of their own moments, which does not make the split by origin un-decomposable, while a tendon
on one arm only genuinely puts prestress there and is refused."""

import math

import kestrane
import pytest

SEG, PAIRS, TABLE = 5.0, 3, 5.0
E, RHO, G = 35.0e9, 2500.0, 9.81
DECK = dict(sx=6.0, ix=8.0, iy=40.0, iz=4.0)
ECC, P0 = 0.9, 4.0e6
W = RHO * G * DECK["sx"]
GAMMA_G, GAMMA_PO, GAMMA_DP = 1.0, 1.02, 0.8

# (axis, bars drawn outwards, length unit in m, force unit in N, bars per segment)
DRAWINGS = [
    ("x", True, 1.0, 1.0, 1),
    ("x", False, 1.0, 1.0, 1),
    ("y", True, 1.0, 1.0, 1),
    ("x", True, 1e-3, 1e3, 1),
    ("x", True, 1.0, 1.0, 3),
    ("y", False, 1e-3, 1e3, 2),
]


def ids(drawing):
    axis, outwards, metre, newton, cut = drawing
    return f"{axis}-{'out' if outwards else 'in'}-{'kNmm' if metre < 1 else 'Nm'}-{cut}"


class Cantilever:
    """A deck built by balanced cantilever from a pier table clamped at its centre: the table,
    then symmetric pairs of segments, each pair hung by its weight and stressed by a tendon
    0.9 m above the centroid from one new tip to the other. The deck bars are rolled a quarter
    turn, so their local y points up whichever way they run."""

    def __init__(self, drawing):
        axis, outwards, metre, newton, cut = drawing
        self.metre, self.newton = metre, newton
        m = kestrane.Model()
        m.add_material(E * metre**2 / newton, nu=0.2, rho=RHO)
        deck = m.add_section(**{k: v / metre ** (2 if k == "sx" else 4) for k, v in DECK.items()})
        self.w = W * metre / newton

        def point(s):
            at = s / metre
            return (at, 0.0, 0.0) if axis == "x" else (0.0, at, 0.0)

        self.centre = m.add_node(*point(0.0))
        m.support(self.centre, "dx dy dz rx ry rz")

        def arm(sign):
            stations = [TABLE] + [TABLE + SEG * (i + (j + 1) / cut) for i in range(PAIRS) for j in range(cut)]
            nodes = [self.centre] + [m.add_node(*point(sign * s)) for s in stations]
            bars = []
            for a, b in zip(nodes, nodes[1:]):
                ends = (a, b) if outwards else (b, a)
                bars.append(m.add_bar(*ends, deck, 1, beta=math.pi / 2))
            return nodes, bars

        self.left_nodes, left = arm(-1.0)
        self.right_nodes, right = arm(1.0)
        self.table = [left[0], right[0]]
        self.pairs = [(left[1 + cut * i:1 + cut * (i + 1)], right[1 + cut * i:1 + cut * (i + 1)]) for i in range(PAIRS)]
        # The end piers the deck reaches: they hold it up and sideways.
        for tip in (self.left_nodes[-1], self.right_nodes[-1]):
            m.support(tip, "dy dz" if axis == "x" else "dx dz")
        self.bearing = "dx dy dz rx" if axis == "x" else "dx dy dz ry"
        self.model = m

    def weight(self, bars):
        loads = kestrane.PhaseLoads()
        for bar in bars:
            loads.bar_uniform(bar, wz=-self.w)
        return loads

    def tendons(self, t, bars):
        e = ECC / self.metre
        for bar in bars:
            t.prestress(kestrane.Tendon(bar, e, e, e, P0 / self.newton))

    def timeline(self, prestressed, one_arm=False):
        t = kestrane.Timeline()
        t.activate(bars=self.table, supports=[self.centre])
        t.charg(self.weight(self.table))
        crossed = list(self.table)
        for i, (left, right) in enumerate(self.pairs):
            t.date(28.0 + 7.0 * i)
            t.activate_placed(bars=[*left, *right])
            t.charg(self.weight([*left, *right]))
            crossed += [*left, *right]
            if prestressed:
                self.tendons(t, crossed)
        # The deck reaches its end piers, where tendons in the last segments are stressed
        # against them: on both arms, or on one only. Then the temporary fixity of the pier
        # table is released to a bearing that still holds the deck's twist.
        t.activate(supports=[self.left_nodes[-1], self.right_nodes[-1]])
        if prestressed:
            left, right = self.pairs[-1]
            self.tendons(t, right if one_arm else [*left, *right])
        t.replace_support(self.centre, self.bearing)
        t.etat("released")
        return t

    def run(self, **kw):
        concrete = kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)
        return self.model.solve_phasage(concrete, 28.0, self.timeline(**kw))


@pytest.fixture(params=DRAWINGS, ids=ids)
def cantilever(request):
    return Cantilever(request.param)


def test_a_symmetric_cantilever_is_weighted_by_origin(cantilever):
    c = cantilever
    built = c.run(prestressed=True)
    bare = c.run(prestressed=False)
    weighted = built.weighted(GAMMA_G, GAMMA_PO, GAMMA_DP)
    # Without deferred losses the weighted state is the self weight plus 1.02 times what the
    # tendons add to it, at the pier and out along the arm.
    for bar in (c.table[1], c.pairs[0][1][0], c.pairs[-1][0][-1]):
        for x in (0.0, 0.5, 1.0):
            g = bare.results().bar_force_at(bar, "Mz", x, 0)
            total = built.results().bar_force_at(bar, "Mz", x, 0)
            expected = g + GAMMA_PO * (total - g)
            scale = P0 * ECC / (c.newton * c.metre)
            assert weighted.bar_force_at(bar, "Mz", x) == pytest.approx(expected, abs=1e-9 * scale)


def test_a_tendon_on_one_arm_leaves_a_share_that_is_refused(cantilever):
    c = cantilever
    built = c.run(prestressed=True, one_arm=True)
    with pytest.raises(ValueError, match=r"origin ledgers were invalidated by: ReplaceSupport on node "
                                         rf"{c.centre} .*non-zero prestress share"):
        built.weighted(GAMMA_G, GAMMA_PO, GAMMA_DP)
