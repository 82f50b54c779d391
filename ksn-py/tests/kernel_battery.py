"""Jobs whose verdict, refusal text or label must not depend on OpenBLAS's kernel: each returns
the text a user reads from it (numbers that only agree to their conditioning rounded to a few
digits). Run as a script, prints every job's text as one JSON object."""

import json

import kestrane

E, FY, L = 2e11, 2.5e8, 4.0


def steel_arm(share, bars=1, rows=20, backwards=False, length=1.0, force=1.0):
    """A steel cantilever arm along X, a 100 x 200 mm rectangle of 2 x `rows` fibres (EN 1993
    bilinear, admissible strain 5 %), under a tip load of `share` of its collapse load; drawn
    from the support to the tip, or from the tip with `backwards`, in metres times `length` and
    newtons times `force`."""
    stress = force / length**2
    fibres = [(((i + 0.5) * 0.05 - 0.05) * length, ((j + 0.5) * 0.2 / rows - 0.1) * length,
               0.02 / (2 * rows) * length**2, 0) for j in range(rows) for i in range(2)]
    mp = sum(FY * stress * a * abs(z) for _, z, a, _ in fibres)
    m = kestrane.Model()
    stations = reversed(range(bars + 1)) if backwards else range(bars + 1)
    nodes = [m.add_node(L * length * i / bars, 0.0, 0.0) for i in stations]
    m.add_section(sx=0.02 * length**2, ix=1e-4 * length**4, iy=0.1 * 0.2**3 / 12 * length**4,
                  iz=0.2 * 0.1**3 / 12 * length**4)
    m.add_material(E * stress, nu=0.3)
    law = kestrane.fiber_law_ec3_bilinear(E * stress, FY * stress, 0.05)
    for a, b in zip(nodes, nodes[1:]):
        m.add_fiber_bar(m.add_bar(a, b, 1, 1), fibres, [law])
    root, tip = (nodes[-1], nodes[0]) if backwards else (nodes[0], nodes[-1])
    m.support(root, "dx dy dz rx ry rz")
    m.load_case("tip").nodal_force(tip, fz=-share * mp / (L * length))
    return m


def outcome(call):
    try:
        return call()
    except ValueError as e:
        return str(e)


def material_nl_arm(share, bars):
    def run():
        r = steel_arm(share, bars).solve_material_nl(substeps=10)
        return "converged, tip moment %.6e" % abs(r.bar_basic_force(1)[4])
    return outcome(run)


def rc_column_refusal():
    """The RC column of two bars a percent above the load that crushes its base, in ten substeps."""
    import test_material_nl_rc_column as rc
    m, _ = rc.column(1.01 * rc.H_CRUSH, 2, "N m")
    return outcome(lambda: m.solve_material_nl(substeps=10) and "converged")


def flutter_deck():
    """The mode and speed of the 16-bar flat-plate deck's flutter, on three sweeps."""
    import test_flutter as fl
    m, _ = fl.simply_supported_deck(16)
    modes = m.modal_analysis()
    found = []
    for sweep in ((5.0, 300.0, 59), (5.0, 300.0, 60), (50.0, 200.0, 30)):
        r = m.flutter_speed(modes, fl.deck_wind(), kestrane.AeroDerivatives.flat_plate(), 0.005,
                            kestrane.FlutterSweep(*sweep))
        found.append("mode %d, %s at %.6g m/s" % (r.mode, r.instability, r.u_cr))
    return "; ".join(found)


def fire_column_refusal():
    import test_fire_steel_members as fs
    force = 1.05 * fs.euler_load(600.0, 8.0)
    m, ids = fs.pinned_column(8.0, 8, force)
    return outcome(lambda: kestrane.fire_solve(m, fs.fire_bars(ids, fs.H200, 600.0)) and "carried")


def buckling_order():
    import test_buckling as tb
    modes = tb.column(iz=2 * tb.I).buckling_modes()
    # Each mode's plane: the DOF (of dy, dz) with the larger crest.
    planes = []
    for mode in modes[:4]:
        shape = mode.shape
        dy = max(abs(v) for v in shape[1::6])
        dz = max(abs(v) for v in shape[2::6])
        planes.append("%.6g %s" % (mode.factor, "dy" if dy > dz else "dz"))
    return ", ".join(planes)


def governing_combination():
    from three_span_bridge import BARS, COMBOS, build
    res = build().solve()
    picks = []
    for bar in BARS:
        for xi in (0.0, 0.5, 1.0):
            values = [res.combine(c).bar_force_at(bar, "My", xi, 0) for c in COMBOS]
            picks.append(max(range(len(values)), key=lambda k: values[k]))
    return " ".join(map(str, picks))


JOBS = {
    "material-NL arm at 0.99 of collapse": lambda: material_nl_arm(0.99, 1),
    "material-NL arm at 1.01 of collapse": lambda: material_nl_arm(1.01, 1),
    "material-NL arm of 4 bars at 1.01 of collapse": lambda: material_nl_arm(1.01, 4),
    "material-NL refusal of an RC column above crushing": rc_column_refusal,
    "flutter of a 16-bar flat-plate deck": flutter_deck,
    "fire refusal of a column above its hot buckling load": fire_column_refusal,
    "buckling modes of a column": buckling_order,
    "governing combinations of a girder": governing_combination,
}

if __name__ == "__main__":
    print(json.dumps({name: job() for name, job in JOBS.items()}))
