"""Balanced-cantilever segmental bridge built in stages.

A 20 m pier carries a box-girder deck built by balanced cantilever: a 10 m pier table, then
four pairs of 5 m segments placed on the deformed structure, one pair a week, each pair hung
by its self weight and stressed by a pair of tendons (friction and draw-in losses). After the
last pair the state is saved (SAUVER); a second run resumes it and lets the concrete creep and
shrink to 10 000 days. The script prints the tip deflections at each Etat, the long-term
increase, the weighted final state and a calculation report.

Units are SI (m, N, Pa); the concrete laws work in MPa and days.
"""

import kestrane

SEG, PAIRS, TABLE = 5.0, 4, 5.0
PIER_HEIGHT = 20.0
E, RHO, G = 35.0e9, 2500.0, 9.81
DECK = dict(sx=6.0, ix=8.0, iy=4.0, iz=40.0)
PIER = dict(sx=8.0, ix=6.0, iy=3.0, iz=10.0)
WEEK = 7.0


def build():
    m = kestrane.Model()
    m.add_material(E, nu=0.2, rho=RHO)
    deck = m.add_section(**DECK)
    pier = m.add_section(**PIER)
    base = m.add_node(0.0, 0.0, -PIER_HEIGHT)
    head = m.add_node(0.0, 0.0, 0.0)
    pier_bar = m.add_bar(base, head, pier, 1)
    m.support(base, "dx dy dz rx ry rz")
    # Deck nodes out from the pier head on each side: the table end, then one per segment.
    xs = [TABLE + SEG * i for i in range(PAIRS + 1)]
    left = [m.add_node(-x, 0.0, 0.0) for x in xs]
    right = [m.add_node(x, 0.0, 0.0) for x in xs]
    table = [m.add_bar(left[0], head, deck, 1), m.add_bar(head, right[0], deck, 1)]
    pairs = [(m.add_bar(left[i + 1], left[i], deck, 1), m.add_bar(right[i], right[i + 1], deck, 1))
             for i in range(PAIRS)]
    return m, base, pier_bar, table, pairs, left, right


def weight(bars):
    loads = kestrane.PhaseLoads()
    for bar in bars:
        loads.bar_uniform(bar, wz=-RHO * G * DECK["sx"])
    return loads


def main():
    m, base, pier_bar, table, pairs, left, right = build()
    concrete = kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)
    losses = kestrane.TendonLosses(p0=4.0e6, mu=0.2, k=0.002, delta=0.006, ep=195000.0, ap=2800.0)
    t = kestrane.Timeline()
    t.activate(bars=[pier_bar, *table], supports=[base])
    t.charg(weight(table))
    for i, (a, b) in enumerate(pairs):
        t.date(28.0 + WEEK * i)
        t.activate_placed(bars=[a, b])
        t.charg(weight([a, b]))
        for bar in (a, b):
            t.prestress_with_losses(kestrane.Tendon(bar, 0.9, 0.9, 0.9, 4.0e6), losses)
        t.etat(f"pair {i + 1}")
    t.sauver("built")
    built = m.solve_phasage(concrete, 28.0, t)
    r = built.results()
    for i, label in enumerate(built.etat_labels()):
        tip = right[i + 1]
        print(f"{label}: tip deflection {1e3 * r.node_disp(tip, 'dz', i):.2f} mm (node {tip})")

    later = kestrane.Timeline()
    later.date(10000.0)
    later.etat("10000 days")
    long_term = m.resume_phasage(concrete, built.snapshot_json("built"), later)
    lr = long_term.results()
    last = len(long_term.etat_labels()) - 1
    tip_built = r.node_disp(right[-1], "dz", len(built.etat_labels()) - 1)
    tip_long = lr.node_disp(right[-1], "dz", last)
    print(f"10000 days: tip deflection {1e3 * tip_long:.2f} mm (creep and shrinkage add "
          f"{1e3 * (tip_long - tip_built):.2f} mm)")
    # BPEL P1-class weighting of the final state: self weight as is, prestress +2 %, losses -20 %.
    weighted = long_term.weighted(1.0, 1.02, 0.8)
    pier_axial = weighted.bar_force_at(pier_bar, "N", 0.0)
    hogging = weighted.bar_force_at(table[1], "My", 0.0)
    print(f"weighted final state: pier axial force {pier_axial / 1e6:.3f} MN, deck moment at the pier "
          f"{hogging / 1e6:.3f} MN·m")

    report = kestrane.Report("Balanced cantilever: construction and long term")
    deflections = kestrane.Section("Tip deflections")
    deflections.add_row(kestrane.ReportRow("at closure", round(1e3 * tip_built, 2), "mm", f"node {right[-1]}"))
    deflections.add_row(kestrane.ReportRow("at 10000 days", round(1e3 * tip_long, 2), "mm", f"node {right[-1]}"))
    report.add_section(deflections)
    forces = kestrane.Section("Weighted final state")
    forces.add_row(kestrane.ReportRow("pier axial force N", round(pier_axial / 1e6, 3), "MN", f"bar {pier_bar}"))
    forces.add_row(kestrane.ReportRow("deck moment My at the pier", round(hogging / 1e6, 3), "MN·m", f"bar {table[1]}"))
    report.add_section(forces)
    print(report.render_markdown())
    return pier_axial


if __name__ == "__main__":
    main()
