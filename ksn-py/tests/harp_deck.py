"""A 200 m cable-stayed deck in the X-Z plane on a pylon at mid-span whose foot stands 30 m below
the deck and whose twelve stays reach six anchors spread down its head (z = 45 to 60 m), with
unstayed end bays of 20 m: the deck cut every 5 m, or every 10 m and at the end bays' flat points
(25 and 175 m). Stays as elastic catenaries (`model`), or as pinned steel bars each with an
imposed-strain case and a ballast case on the main span (`linear_model`)."""

import math

import kestrane

SPAN, PX = 200.0, 100.0
E_DECK, A_DECK, I_DECK = 210e9, 0.6, 1.2
E_PYLON, A_PYLON, I_PYLON = 35e9, 12.0, 30.0
PYLON_Z = [-30.0, -15.0, 0.0, 15.0, 30.0, 45.0, 48.0, 51.0, 54.0, 57.0, 60.0]
EA, W, PRESTRESS = 1.8e9, 700.0, 3e6
ANCHOR_X = [20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 180.0, 170.0, 160.0, 150.0, 140.0, 130.0]
ANCHOR_Z = [60.0, 57.0, 54.0, 51.0, 48.0, 45.0] * 2
LOAD = 1.5e6
FLAT = [30.0, 50.0, 70.0, 130.0, 150.0, 170.0, 25.0, 175.0]


class HarpDeck:
    """The deck cut every `step` m (5 or 10; at 10 the flat points at 25 and 175 m are nodes too)."""

    def __init__(self, step=5.0):
        ticks = {round(step * k, 9) for k in range(round(SPAN / step) + 1)}
        self.xs = sorted(ticks | {25.0, 175.0})
        self.deck_node = {x: i + 1 for i, x in enumerate(self.xs)}
        below = [z for z in PYLON_Z if z < 0.0]
        above = [z for z in PYLON_Z if z > 0.0]
        first = len(self.xs) + 1
        self.pylon_node = {z: first + i for i, z in enumerate(below + above)}
        self.pylon_node[0.0] = self.deck_node[PX]
        self.head = self.pylon_node[60.0]
        self.foot = self.pylon_node[-30.0]

    def chords(self):
        return [math.hypot(x - PX, z) for x, z in zip(ANCHOR_X, ANCHOR_Z)]

    def stay_lengths(self):
        """Each stay's unstrained length: its chord shortened by a 3 MN stretch."""
        return [c * (1.0 - PRESTRESS / EA) for c in self.chords()]

    def frame(self):
        """The deck and the pylon, supported, held in the X-Z plane; the model."""
        m = kestrane.Model()
        for x in self.xs:
            m.add_node(x, 0.0, 0.0)
        for z in sorted(z for z in self.pylon_node if z != 0.0):
            m.add_node(PX, 0.0, z)
        deck = m.add_section(sx=A_DECK, ix=2 * I_DECK, iy=I_DECK, iz=I_DECK)
        pylon = m.add_section(sx=A_PYLON, ix=2 * I_PYLON, iy=I_PYLON, iz=I_PYLON)
        steel, concrete = m.add_material(E_DECK), m.add_material(E_PYLON)
        for a, b in zip(self.xs, self.xs[1:]):
            m.add_bar(self.deck_node[a], self.deck_node[b], deck, steel)
        for a, b in zip(PYLON_Z, PYLON_Z[1:]):
            m.add_bar(self.pylon_node[a], self.pylon_node[b], pylon, concrete)
        for n in range(1, len(self.xs) + len(PYLON_Z)):
            m.support(n, "dy rx rz")
        m.support(self.deck_node[0.0], "dx dz")
        m.support(self.deck_node[SPAN], "dz")
        m.support(self.foot, "dx dz ry")
        return m

    def load(self, case):
        for x in self.xs:
            if x % 10.0 == 0.0:
                case.nodal_force(self.deck_node[x], fz=-LOAD * (0.5 if x in (0.0, SPAN) else 1.0))

    def model(self, lengths=None):
        """The stays as catenaries of unstrained `lengths` (default `stay_lengths`) and the one
        load case; (model, cable ids)."""
        m = self.frame()
        lengths = self.stay_lengths() if lengths is None else lengths
        cables = [m.add_cable_element(self.pylon_node[z], self.deck_node[x], l0, EA, W)
                  for x, z, l0 in zip(ANCHOR_X, ANCHOR_Z, lengths)]
        self.load(m.load_case("dead"))
        return m, cables

    def goals(self):
        """dz = 0 at the flat points, then dx = 0 at the pylon's head."""
        return ([("disp", self.deck_node[x], 2, 0, 0.0, 0.0) for x in FLAT]
                + [("disp", self.head, 0, 0, 0.0, 0.0)])

    def linear_model(self, ballast, twin=False):
        """The stays as pinned steel bars of EA 1.8e9 N, a dead case, one case per stay shortening
        it by 2e-3 of its length (and a second such case of the first stay when `twin`), and a
        ballast case of `ballast` N down at every main-span deck node at a multiple of 10 m;
        (model, stay bar ids, stay case ids, ballast case id)."""
        m = self.frame()
        section = m.add_section(sx=EA / E_DECK, ix=1e-8, iy=1e-8, iz=1e-8)
        steel = m.add_material(E_DECK)
        bars = [m.add_bar(self.pylon_node[z], self.deck_node[x], section, steel, ry_or=True, ry_ex=True)
                for x, z in zip(ANCHOR_X, ANCHOR_Z)]
        self.load(m.load_case("dead"))
        cases = []
        for k, bar in enumerate(bars):
            case = m.load_case(f"stay {k + 1}")
            case.imposed_strain(bar, eps_x=-2e-3)
            cases.append(case.id)
        if twin:
            case = m.load_case("stay 1 again")
            case.imposed_strain(bars[0], eps_x=-2e-3)
            cases.append(case.id)
        extra = m.load_case("ballast")
        for x in self.xs:
            if PX < x < SPAN and x % 10.0 == 0.0:
                extra.nodal_force(self.deck_node[x], fz=-ballast)
        return m, bars, cases, extra.id
