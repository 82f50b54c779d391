"""Balanced-cantilever segmental bridge built in stages.

A 20 m pier carries a box-girder deck built by balanced cantilever: a 10 m pier table, then
four pairs of 5 m segments placed on the deformed structure, one pair a week. Each pair is
hung by its self weight and stressed by a tendon running from one new tip to the other over
the pier, 0.9 m above the deck's centroid; friction makes the force fall away from the jacks
at both tips. A week after the last pair the concrete goes on creeping and shrinking to
10 000 days. The script prints, at each Etat, the tip deflection with and without the
prestress, checks the pier moment and the tendon force at the first transfer against hand
values, and ends with the creep of the week after the last pair, the long-term increase, the
weighted final state and a calculation report.

The run creeps under the "kelvin_chain" kernel, which follows the creep law: each pair's weight
and tendon creep from the week they come on. The default "one_shot" kernel creeps every load
from its bar's activation age, so the loads of the later weeks lose most of their early creep:
the script gives its figure for the week after the last pair beside the law's (about a fifth of
it), the camber such a deck needs coming out short. A run saved with SAUVER resumes only under
"one_shot", so this one goes on to 10 000 days in one piece.

Tendon eccentricities are measured along a bar's local y axis. The deck bars run along global
X, where local y would be horizontal, so they are rolled a quarter turn (beta = pi/2): local y
then points up (+Z) and local z along -Y. The deck's vertical bending is therefore its Mz,
about the inertia `iz`, hogging where Mz < 0; a tendon above the centroid (e > 0) lifts the
tips. The printout gives hogging moments as positive values.

Units are SI (m, N, Pa); the concrete laws work in MPa and days, and the tendon losses take
the steel modulus in MPa and its area in mm², so that P0/ap is a stress in MPa.
"""

import math

import kestrane

SEG, PAIRS, TABLE = 5.0, 4, 5.0
PIER_HEIGHT = 20.0
E, RHO, G = 35.0e9, 2500.0, 9.81
# Vertical bending about local z (iz) once the deck bars are rolled; lateral bending about iy.
DECK = dict(sx=6.0, ix=8.0, iy=40.0, iz=4.0)
PIER = dict(sx=8.0, ix=6.0, iy=3.0, iz=10.0)
DECK_ROLL = math.pi / 2
WEEK = 7.0
# Straight tendons 0.9 m above the centroid, jacked to 4 MN at both tips; wobble friction only.
ECC, P0, WOBBLE, EP, AP = 0.9, 4.0e6, 0.002, 195000.0, 2800.0
W = RHO * G * DECK["sx"]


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
    table = [m.add_bar(left[0], head, deck, 1, beta=DECK_ROLL), m.add_bar(head, right[0], deck, 1, beta=DECK_ROLL)]
    pairs = [(m.add_bar(left[i + 1], left[i], deck, 1, beta=DECK_ROLL),
              m.add_bar(right[i], right[i + 1], deck, 1, beta=DECK_ROLL))
             for i in range(PAIRS)]
    return m, base, pier_bar, table, pairs, left, right


def weight(bars):
    loads = kestrane.PhaseLoads()
    for bar in bars:
        loads.bar_uniform(bar, wz=-W)
    return loads


def tendon_path(table, pairs, i):
    """The deck bars that the tendon of pair i crosses, with the distance from the nearer jack
    (the pair's tip) to each bar's middle: the table bars, then the segments out to the tips."""
    tip = TABLE + SEG * (i + 1)
    path = [(bar, tip - TABLE / 2) for bar in table]
    for j in range(i + 1):
        middle = TABLE + SEG * (j + 0.5)
        path += [(bar, tip - middle) for bar in pairs[j]]
    return path


def tendon_force(s):
    """The tendon force after wobble friction at a distance s from its jack."""
    return P0 * math.exp(-WOBBLE * s)


def timeline(table, pairs, pier_bar, base, prestressed):
    t = kestrane.Timeline()
    t.activate(bars=[pier_bar, *table], supports=[base])
    t.charg(weight(table))
    for i, (a, b) in enumerate(pairs):
        t.date(28.0 + WEEK * i)
        t.activate_placed(bars=[a, b])
        t.charg(weight([a, b]))
        if prestressed:
            # One tendon per pair, modelled bar by bar at the force friction leaves in each.
            for bar, s in tendon_path(table, pairs, i):
                losses = kestrane.TendonLosses(p0=P0, k=WOBBLE, s=s, ep=EP, ap=AP)
                t.prestress_with_losses(kestrane.Tendon(bar, ECC, ECC, ECC, P0), losses)
        t.etat(f"pair {i + 1}")
    return t


def long_term(t):
    """`t` followed by a week of creep after the last pair, then 10 000 days."""
    t.date(28.0 + WEEK * PAIRS)
    t.etat("a week later")
    t.date(10000.0)
    t.etat("10000 days")
    return t


def main():
    m, base, pier_bar, table, pairs, left, right = build()
    concrete = kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)
    built = m.solve_phasage(concrete, 28.0, long_term(timeline(table, pairs, pier_bar, base, prestressed=True)),
                            kernel="kelvin_chain")
    bare = m.solve_phasage(concrete, 28.0, timeline(table, pairs, pier_bar, base, prestressed=False),
                           kernel="kelvin_chain")
    r, r_bare = built.results(), bare.results()
    for i, label in enumerate(bare.etat_labels()):
        tip = right[i + 1]
        print(f"{label}: tip deflection {1e3 * r.node_disp(tip, 'dz', i):.2f} mm, without prestress "
              f"{1e3 * r_bare.node_disp(tip, 'dz', i):.2f} mm (node {tip})")

    # At the first transfer the tendon is the only one over the pier table: the pier moment is
    # the cantilever's w·L²/2 less P·e, with P the force friction leaves in the table bar.
    arm = TABLE + SEG
    p_table = tendon_force(arm - TABLE / 2)
    pier_hogging = -r.bar_force_at(table[1], "Mz", 0.0, 0)
    print(f"pair 1 transfer: pier hogging moment {pier_hogging / 1e6:.3f} MN·m "
          f"(w·L²/2 - P·e = {(W * arm ** 2 / 2 - p_table * ECC) / 1e6:.3f} MN·m), tendon force over the "
          f"pier {-r.bar_force_at(table[1], 'N', 0.0, 0) / 1e6:.3f} MN (P0·exp(-k·s) = {p_table / 1e6:.3f} MN)")

    closure, week, last = PAIRS - 1, PAIRS, PAIRS + 1
    tip_built = r.node_disp(right[-1], "dz", closure)
    week_creep = r.node_disp(right[-1], "dz", week) - tip_built
    quick = m.solve_phasage(concrete, 28.0, long_term(timeline(table, pairs, pier_bar, base, prestressed=True)))
    quick_creep = quick.results().node_disp(right[-1], "dz", week) - tip_built
    print(f"a week later: the tip creeps {1e3 * week_creep:.2f} mm (the one_shot kernel would give "
          f"{1e3 * quick_creep:.2f} mm)")
    tip_long = r.node_disp(right[-1], "dz", last)
    print(f"10000 days: tip deflection {1e3 * tip_long:.2f} mm (creep and shrinkage add "
          f"{1e3 * (tip_long - tip_built):.2f} mm)")
    # BPEL P1-class weighting of the final state: self weight as is, prestress +2 %, losses -20 %.
    weighted = built.weighted(1.0, 1.02, 0.8)
    pier_axial = weighted.bar_force_at(pier_bar, "N", 0.0)
    hogging = -weighted.bar_force_at(table[1], "Mz", 0.0)
    print(f"weighted final state: pier axial force {pier_axial / 1e6:.3f} MN, deck hogging moment at the pier "
          f"{hogging / 1e6:.3f} MN·m")

    report = kestrane.Report("Balanced cantilever: construction and long term")
    deflections = kestrane.Section("Tip deflections")
    deflections.add_row(kestrane.ReportRow("at closure", round(1e3 * tip_built, 2), "mm", f"node {right[-1]}"))
    deflections.add_row(kestrane.ReportRow("at 10000 days", round(1e3 * tip_long, 2), "mm", f"node {right[-1]}"))
    report.add_section(deflections)
    forces = kestrane.Section("Weighted final state")
    forces.add_row(kestrane.ReportRow("pier axial force N", round(pier_axial / 1e6, 3), "MN", f"bar {pier_bar}"))
    forces.add_row(kestrane.ReportRow("deck hogging moment at the pier", round(hogging / 1e6, 3), "MN·m", f"bar {table[1]}"))
    report.add_section(forces)
    print(report.render_markdown())
    return pier_axial


if __name__ == "__main__":
    main()
