"""Three-span continuous box girder (30 + 40 + 30 m) on two monolithic piers.

The deck is a concrete box girder on sliding bearings at the abutments and built into two
9 m wall piers with fixed footings. Load cases: self weight, a traffic lane load on the
main span, a traffic lane load on the first two spans, a 20 mm settlement of the first
pier's footing and a linear temperature difference of 10 °C through the deck (top
warmer). The script prints the governing deflections, reactions and bending moments of
each case, checks the equilibrium of the vertical loads, and ends with the calculation
report of the girder in Markdown.

Units are SI (m, N, Pa, kg); the printout is in mm, kN and MN·m. The deck axis runs along
global X at z = 0 with z upwards; sagging moments are printed positive.
"""

import sys

import kestrane

# Geometry.
SPANS = (30.0, 40.0, 30.0)
BARS_PER_SPAN = 10
PIER_HEIGHT = 9.0
PIER_BARS = 3

# Concrete C40/50.
E_CONCRETE = 35.0e9
NU_CONCRETE = 0.2
RHO_CONCRETE = 2500.0
ALPHA_CONCRETE = 1.0e-5
G = 9.81

# Single-cell box girder, 2.2 m deep, 12 m deck: area, shear area of the webs, torsion
# constant, inertia for vertical bending (about local y) and for lateral bending.
DECK = dict(sx=6.5, sz=2.0, ix=8.0, iy=4.5, iz=45.0, name="box girder")
DECK_DEPTH = 2.2
# Wall pier 1.2 m along the deck by 5.0 m across it. The local axes of a vertical bar are
# y along global Y and z along global -X, so bending along the deck is about local y.
PIER = dict(sx=6.0, ix=2.5, iy=5.0 * 1.2**3 / 12.0, iz=1.2 * 5.0**3 / 12.0, name="wall pier")

# Actions.
# Traffic: 9 kN/m² on a 3 m notional lane plus 2.5 kN/m² on the remaining 9 m of deck.
TRAFFIC_LINE_LOAD = 9.0e3 * 3.0 + 2.5e3 * 9.0
SETTLEMENT = 0.020
GRADIENT = 10.0 / DECK_DEPTH  # dT/dz, top warmer than bottom

# Design criteria of the project.
DEFLECTION_RATIO = 500.0
M_RD_SAGGING = 60.0e6
M_RD_HOGGING = 90.0e6
BEARING_CAPACITY = 6.0e6
GAMMA_G, GAMMA_Q, GAMMA_SETTLEMENT, GAMMA_THERMAL = 1.35, 1.35, 1.20, 1.50 * 0.6

# The clauses of the project's design basis that the report cites, verbatim.
DESIGN_BASIS = {
    "bending": "design basis 4.1: M_Ed <= M_Rd",
    "bearing": "design basis 4.2: R_Ed <= bearing capacity",
    "uplift": "design basis 4.3: no uplift at the abutment bearings",
    "deflection": f"design basis 5.1: deflection under G + Q <= L/{DEFLECTION_RATIO:.0f}",
}

# Stations per bar at which internal forces and deflections are read.
STATIONS = (0.0, 0.25, 0.5, 0.75, 1.0)


class Girder:
    """The model with the ids a script needs to read its results back."""

    def __init__(self):
        self.model = kestrane.Model("spatiale")
        self.deck_nodes = []  # (node id, x)
        self.deck_bars = []  # (bar id, x at origin, length, span index)
        self.pier_bars = []  # lists of bar ids per pier, footing first
        self.footings = []  # node ids of the pier footings
        self.abutments = []  # node ids of the abutment bearings
        self.pier_tops = []
        self.cases = {}  # case name -> position in the results
        self._build()

    def _build(self):
        m = self.model
        concrete = m.add_material(E_CONCRETE, nu=NU_CONCRETE, rho=RHO_CONCRETE, alpha_temp=ALPHA_CONCRETE,
                                  name="C40/50")
        deck = m.add_section(**DECK)
        pier = m.add_section(**PIER)

        self.deck_nodes.append((m.add_node(0.0, 0.0, 0.0), 0.0))
        start = 0.0
        for span, length in enumerate(SPANS):
            for i in range(1, BARS_PER_SPAN + 1):
                x = start + length * i / BARS_PER_SPAN
                previous, x0 = self.deck_nodes[-1]
                node = m.add_node(x, 0.0, 0.0)
                bar = m.add_bar(previous, node, deck, concrete)
                self.deck_nodes.append((node, x))
                self.deck_bars.append((bar, x0, x - x0, span))
            start += length
            if span + 1 < len(SPANS):
                self.pier_tops.append(node)

        for top in self.pier_tops:
            x_top = dict(self.deck_nodes)[top]
            below = m.add_node(x_top, 0.0, -PIER_HEIGHT)
            self.footings.append(below)
            bars = []
            for j in range(1, PIER_BARS + 1):
                z = -PIER_HEIGHT + j * PIER_HEIGHT / PIER_BARS
                above = top if j == PIER_BARS else m.add_node(x_top, 0.0, z)
                bars.append(m.add_bar(below, above, pier, concrete))
                below = above
            self.pier_bars.append(bars)

        # Footings are fixed; the abutment bearings slide along the deck and hold it
        # vertically, laterally and in torsion.
        for footing in self.footings:
            m.support(footing, "dx dy dz rx ry rz")
        self.abutments = [self.deck_nodes[0][0], self.deck_nodes[-1][0]]
        for node in self.abutments:
            m.support(node, "dy dz rx")

        self._add_case("self weight").self_weight()
        main_span = self._add_case("traffic span 2")
        first_two = self._add_case("traffic spans 1+2")
        for bar, _, _, span in self.deck_bars:
            if span == 1:
                main_span.bar_uniform(bar, wz=-TRAFFIC_LINE_LOAD)
            if span in (0, 1):
                first_two.bar_uniform(bar, wz=-TRAFFIC_LINE_LOAD)
        self._add_case("settlement pier 1").support_disp(self.footings[0], dz=-SETTLEMENT)
        gradient = self._add_case("thermal gradient")
        for bar, _, _, _ in self.deck_bars:
            gradient.thermal(bar, gz=GRADIENT)

    def _add_case(self, name):
        self.cases[name] = len(self.cases)
        return self.model.load_case(name)

    def supports(self):
        """(label, node) of every support, in deck order."""
        return [("abutment A", self.abutments[0]), ("pier 1", self.footings[0]),
                ("pier 2", self.footings[1]), ("abutment B", self.abutments[1])]

    def applied_vertical_load(self, case):
        """The total vertical load of a case (downwards positive), from the input data."""
        if case == "self weight":
            deck = DECK["sx"] * sum(SPANS)
            piers = PIER["sx"] * PIER_HEIGHT * len(self.footings)
            return RHO_CONCRETE * G * (deck + piers)
        if case == "traffic span 2":
            return TRAFFIC_LINE_LOAD * SPANS[1]
        if case == "traffic spans 1+2":
            return TRAFFIC_LINE_LOAD * (SPANS[0] + SPANS[1])
        return 0.0


def deck_profile(girder, results, case):
    """Deflection and sagging moment at every station of the deck: (x, dz, M, bar)."""
    rows = []
    for bar, x0, length, _ in girder.deck_bars:
        for xi in STATIONS:
            # The deck's local frame is the global one, so local dz is the vertical deflection
            # and the internal My is negative in sagging.
            dz = results.bar_disp_at(bar, "dz", xi, case)
            moment = -results.bar_force_at(bar, "My", xi, case)
            rows.append((x0 + xi * length, dz, moment, bar))
    return rows


def vertical_reactions(girder, results, case):
    return {label: results.reaction(node, "dz", case) for label, node in girder.supports()}


def span_of(x):
    start = 0.0
    for i, length in enumerate(SPANS):
        if x <= start + length + 1e-9:
            return i
        start += length
    return len(SPANS) - 1


def check_equilibrium(girder, results):
    """Vertical reactions balance the applied vertical load in every case; returns the
    worst relative error."""
    worst = 0.0
    for name, case in girder.cases.items():
        total = sum(vertical_reactions(girder, results, case).values())
        applied = girder.applied_vertical_load(name)
        scale = max(abs(applied), 1.0e3)
        worst = max(worst, abs(total - applied) / scale)
    return worst


def print_summary(girder, results):
    print("Three-span box girder 30 + 40 + 30 m on monolithic piers")
    print(f"  {len(girder.deck_nodes)} deck nodes, {len(girder.deck_bars)} deck bars, "
          f"{sum(len(b) for b in girder.pier_bars)} pier bars")
    print()
    labels = [label for label, _ in girder.supports()]
    print(f"{'load case':<20}{'max defl. [mm]':>16}{'at x [m]':>10}{'M sag [MN·m]':>14}{'at x':>7}"
          f"{'M hog [MN·m]':>14}{'at x':>7}   vertical reactions [kN] " + " / ".join(labels))
    for name, case in girder.cases.items():
        profile = deck_profile(girder, results, case)
        defl = max(profile, key=lambda r: abs(r[1]))
        sag = max(profile, key=lambda r: r[2])
        hog = min(profile, key=lambda r: r[2])
        reactions = vertical_reactions(girder, results, case)
        print(f"{name:<20}{defl[1] * 1e3:>16.1f}{defl[0]:>10.1f}{sag[2] / 1e6:>14.2f}{sag[0]:>7.1f}"
              f"{hog[2] / 1e6:>14.2f}{hog[0]:>7.1f}   " + " / ".join(f"{v / 1e3:.0f}" for v in reactions.values()))
    print()


def design_envelope(girder, results):
    """Ultimate design moments at every deck station and design reactions at every support.

    Permanent actions always count; each variable or indirect action counts only where it
    is adverse, and the worse of the two traffic patterns governs."""
    c = girder.cases
    g = deck_profile(girder, results, c["self weight"])
    traffic = [deck_profile(girder, results, c[n]) for n in ("traffic span 2", "traffic spans 1+2")]
    settle = deck_profile(girder, results, c["settlement pier 1"])
    thermal = deck_profile(girder, results, c["thermal gradient"])

    def adverse(value, sign):
        return max(0.0, sign * value)

    stations = []
    for i, (x, _, mg, bar) in enumerate(g):
        per_sign = {}
        for sign in (1.0, -1.0):
            q = max(adverse(t[i][2], sign) for t in traffic)
            per_sign[sign] = sign * GAMMA_G * mg + GAMMA_Q * q + GAMMA_SETTLEMENT * adverse(settle[i][2], sign) \
                + GAMMA_THERMAL * adverse(thermal[i][2], sign)
        stations.append((x, bar, per_sign[1.0], -per_sign[-1.0]))

    reactions = {}
    for label, node in girder.supports():
        values = {n: results.reaction(node, "dz", case) for n, case in c.items()}
        q = max(max(values["traffic span 2"], values["traffic spans 1+2"]), 0.0)
        r_max = GAMMA_G * values["self weight"] + GAMMA_Q * q \
            + GAMMA_SETTLEMENT * max(values["settlement pier 1"], 0.0) \
            + GAMMA_THERMAL * max(values["thermal gradient"], 0.0)
        # Uplift check: permanent load unfactored, adverse indirect actions and traffic.
        q_min = min(min(values["traffic span 2"], values["traffic spans 1+2"]), 0.0)
        r_min = values["self weight"] + GAMMA_Q * q_min + GAMMA_SETTLEMENT * min(values["settlement pier 1"], 0.0) \
            + GAMMA_THERMAL * min(values["thermal gradient"], 0.0)
        reactions[label] = (node, r_max, r_min, values["self weight"])
    return stations, reactions


def service_deflections(girder, results):
    """Largest downward deflection of each span under self weight plus the worse traffic
    pattern (characteristic values): (span, x, deflection)."""
    c = girder.cases
    g = deck_profile(girder, results, c["self weight"])
    traffic = [deck_profile(girder, results, c[n]) for n in ("traffic span 2", "traffic spans 1+2")]
    worst = {}
    for i, (x, dz, _, _) in enumerate(g):
        total = dz + min(0.0, *(t[i][1] for t in traffic))
        span = span_of(x)
        if span not in worst or total < worst[span][1]:
            worst[span] = (x, total)
    return [(span, x, d) for span, (x, d) in sorted(worst.items())]


def check_row(quantity, value, unit, entity, clause, ok, margin):
    """A report row with its verdict and the cited design-basis clause; refuses a clause
    whose text the design basis does not hold."""
    citation = kestrane.require_citation(clause, DESIGN_BASIS.get(clause))
    return kestrane.ReportRow(quantity, value, unit, entity, citation=citation, verdict="pass" if ok else "fail",
                              margin=margin)


def calculation_report(girder, results):
    stations, reactions = design_envelope(girder, results)
    report = kestrane.Report("Three-span box girder 30 + 40 + 30 m: calculation report")

    criteria = kestrane.Section("Design basis")
    criteria.add_row(kestrane.ReportRow("M_Rd sagging (stated resistance)", M_RD_SAGGING / 1e6, "MN·m", "box girder"))
    criteria.add_row(kestrane.ReportRow("M_Rd hogging (stated resistance)", M_RD_HOGGING / 1e6, "MN·m", "box girder"))
    criteria.add_row(kestrane.ReportRow("bearing capacity", BEARING_CAPACITY / 1e3, "kN", "abutment bearings"))
    criteria.add_row(kestrane.ReportRow("deflection limit L/n, n", DEFLECTION_RATIO, "", "each span"))
    report.add_section(criteria)

    bending = kestrane.Section("Ultimate bending moments (1.35 G + 1.35 Q + 1.20 S + 0.90 T)")
    sag = max(stations, key=lambda s: s[2])
    hog = min(stations, key=lambda s: s[3])
    for label, value, resistance, station in (("M_Ed sagging", sag[2], M_RD_SAGGING, sag),
                                              ("M_Ed hogging", -hog[3], M_RD_HOGGING, hog)):
        bending.add_row(check_row(label, round(value / 1e6, 3), "MN·m", f"bar {station[1]}, x = {station[0]:.1f} m",
                                  "bending", value <= resistance, 1.0 - value / resistance))
    report.add_section(bending)

    supports = kestrane.Section("Ultimate vertical reactions")
    for label, (node, r_max, r_min, r_permanent) in reactions.items():
        entity = f"{label}, node {node}"
        if label.startswith("abutment"):
            supports.add_row(check_row("R_Ed max", round(r_max / 1e3, 1), "kN", entity, "bearing",
                                       r_max <= BEARING_CAPACITY, 1.0 - r_max / BEARING_CAPACITY))
            supports.add_row(check_row("R_Ed min (uplift)", round(r_min / 1e3, 1), "kN", entity, "uplift",
                                       r_min >= 0.0, r_min / r_permanent))
        else:
            supports.add_row(kestrane.ReportRow("R_Ed max", round(r_max / 1e3, 1), "kN", entity))
    report.add_section(supports)

    deflections = kestrane.Section("Deflections (characteristic G + Q)")
    for span, x, d in service_deflections(girder, results):
        limit = SPANS[span] / DEFLECTION_RATIO
        deflections.add_row(check_row(f"deflection span {span + 1}", round(d * 1e3, 1), "mm", f"x = {x:.1f} m",
                                      "deflection", abs(d) <= limit, 1.0 - abs(d) / limit))
    report.add_section(deflections)
    return report


def main():
    girder = Girder()
    results = girder.model.solve()
    print_summary(girder, results)

    error = check_equilibrium(girder, results)
    print(f"Equilibrium: vertical reactions balance the applied load in every case "
          f"(worst relative error {error:.1e}).")
    if error > 1e-6:
        print("Equilibrium check FAILED", file=sys.stderr)
        return 1
    print()
    print(calculation_report(girder, results).render_markdown())
    return 0


if __name__ == "__main__":
    sys.exit(main())
