"""Staged geometric regimes on a straight member under axial compression and a transverse load:
a staged second-order state reads its spans as the beam-column of its whole axial force, and the
order in which the loads arrive (together, axial first, transverse first, in later stages, before
a creep date) leaves one state. Checked against the closed-form beam-column, against
`solve_second_order` of all the loads on the same mesh and against a fine-mesh P-delta written
out in numpy, drawn reversed and in N, m and kN, mm. The co-rotational regime's stages carry an
earlier compression into a later transverse load."""

import math

import numpy as np
import pytest

import kestrane

# N, m: the 6 m member of the report, and the 10 m plane one.
SPACE = dict(E=2.1e11, A=5e-3, I=4e-5, L=6.0, q=1.0e4, F=5.0e4)
PLANE = dict(E=2.0e11, A=1e-2, I=1e-4, L=10.0, q=1.0e4, F=5.0e4)
# The same 6 m member in kN and mm.
SPACE_KN_MM = dict(E=210.0, A=5e3, I=4e7, L=6000.0, q=0.01, F=50.0)
T0 = 28.0


def euler(u):
    """The pinned member's Euler load pi^2 EI / L^2."""
    return math.pi**2 * u["E"] * u["I"] / u["L"] ** 2


# Closed forms, k = sqrt(P / EI) and u = kL / 2: the mid-span moment (magnitude) and the deflection
# at mid-span along the load, of a member of length L under a compression P.
def pinned_uniform(u, p):
    k = math.sqrt(p / (u["E"] * u["I"]))
    h = k * u["L"] / 2
    return u["q"] / k**2 * (1 / math.cos(h) - 1), u["q"] / (k**4 * u["E"] * u["I"]) * (1 / math.cos(h) - 1 - h**2 / 2)


def pinned_point(u, p):
    k = math.sqrt(p / (u["E"] * u["I"]))
    h = k * u["L"] / 2
    return u["F"] * math.tan(h) / (2 * k), u["F"] / (2 * k**3 * u["E"] * u["I"]) * (math.tan(h) - h)


def clamped_uniform(u, p):
    k = math.sqrt(p / (u["E"] * u["I"]))
    h = k * u["L"] / 2
    return u["q"] / k**2 * (h / math.sin(h) - 1), u["q"] / (k**4 * u["E"] * u["I"]) * (h * math.tan(h / 2) - h**2 / 2)


def member(u, bars, ends="pins", plane="z", reversed_=False):
    """A member along X of `bars` bars, its far end free to slide along X; the other plane is held.
    ends: "pins" (pin supports), "releases" (rotations held at the supports, the single bar released
    at both ends) or "clamps". `reversed_` draws every bar from the far end back."""
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(u["L"] * i / bars, 0.0, 0.0)
    m.add_section(sx=u["A"], ix=2 * u["I"], iy=u["I"], iz=u["I"])
    m.add_material(u["E"], nu=0.3)
    released = ends == "releases"
    for i in range(1, bars + 1):
        a, b = (i + 1, i) if reversed_ else (i, i + 1)
        m.add_bar(a, b, 1, 1, ry_or=released, rz_or=released, ry_ex=released, rz_ex=released)
    held = "dy rx rz" if plane == "z" else "dz rx ry"
    for node in range(1, bars + 2):
        m.support(node, held)
    if ends == "pins":
        m.support(1, "dx dy dz rx")
        m.support(bars + 1, "dy dz rx")
    else:
        m.support(1, "dx dy dz rx ry rz")
        m.support(bars + 1, "dy dz rx ry rz")
    return m


def axial(bars, p, loads):
    loads.nodal_force(bars + 1, fx=-p)
    return loads


def transverse(u, bars, load, plane, loads, share=1.0):
    """The uniform load on every bar, or the point load at mid-span (a node: `bars` even)."""
    key = "w" + plane if load == "uniform" else "f" + plane
    if load == "uniform":
        for b in range(1, bars + 1):
            loads.bar_uniform(b, **{key: -share * u["q"]})
    else:
        loads.nodal_force(bars // 2 + 1, **{key: -share * u["F"]})
    return loads


ORDERS = ("together", "axial first", "transverse first", "in three stages")


def timeline(u, bars, p, load, plane, order, regime="second_order", date=None):
    tl = kestrane.Timeline()
    tl.activate(bars=list(range(1, bars + 1)), supports=list(range(1, bars + 2)))
    tl.set_regime(regime)
    pl = kestrane.PhaseLoads
    if order == "together":
        tl.charg(transverse(u, bars, load, plane, axial(bars, p, pl())))
    elif order == "axial first":
        tl.charg(axial(bars, p, pl()))
        tl.charg(transverse(u, bars, load, plane, pl()))
    elif order == "transverse first":
        tl.charg(transverse(u, bars, load, plane, pl()))
        tl.charg(axial(bars, p, pl()))
    else:
        # Part of the transverse load, the compression, the rest, with an Etat in between.
        tl.charg(transverse(u, bars, load, plane, pl(), share=0.25))
        tl.etat("quarter")
        tl.charg(axial(bars, p, pl()))
        tl.charg(transverse(u, bars, load, plane, pl(), share=0.75))
    if date is not None:
        tl.date(date)
    return tl


def mid(results, bars, plane, case=0, reversed_=False):
    """|M| and |deflection| at mid-span: at the middle node for an even count, else at the middle
    bar's mid-span."""
    comp, dof = ("My", "dz") if plane == "z" else ("Mz", "dy")
    bar, xi = (bars // 2, 0.0 if reversed_ else 1.0) if bars % 2 == 0 else (bars // 2 + 1, 0.5)
    return abs(results.bar_force_at(bar, comp, xi, case)), abs(results.bar_disp_at(bar, dof, xi, case))


class State:
    """One case of a results record."""

    def __init__(self, results, case=0):
        self.results = results
        self.case = case

    def force(self, bar, comp, xi):
        return self.results.bar_force_at(bar, comp, xi, self.case)

    def disp(self, bar, dof, xi):
        return self.results.bar_disp_at(bar, dof, xi, self.case)

    def mid(self, bars, plane, reversed_=False):
        return mid(self.results, bars, plane, self.case, reversed_)


def run(m, tl, kernel="one_shot"):
    """The final state of a run: the last case of its results."""
    ph = m.solve_phasage(kestrane.Concrete("ec2", 30.0), T0, tl, kernel=kernel)
    return State(ph.results(), len(ph.etat_labels()))


def staged(u, bars, alpha, load="uniform", plane="z", order="together", ends="pins", reversed_=False,
           regime="second_order"):
    m = member(u, bars, ends, plane, reversed_)
    return run(m, timeline(u, bars, alpha * euler(u), load, plane, order, regime))


def second_order(u, bars, alpha, load="uniform", plane="z", ends="pins", reversed_=False):
    m = member(u, bars, ends, plane, reversed_)
    lc = m.load_case()
    p = alpha * euler(u)
    lc.nodal_force(bars + 1, fx=-p)
    if load == "uniform":
        for b in range(1, bars + 1):
            lc.bar_uniform(b, **{"w" + plane: -u["q"]})
    else:
        lc.nodal_force(bars // 2 + 1, **{"f" + plane: -u["F"]})
    return State(m.solve_second_order().results())


def test_the_reported_member_reads_the_beam_column_at_mid_span():
    # 6 m between pins, 10 kN/m, half the Euler load: the linear reading was 45 000 N m and
    # 20.09 / 31.31 mm (releases / pins).
    want_m, want_w = pinned_uniform(SPACE, 0.5 * euler(SPACE))
    assert want_m == pytest.approx(91347.5, abs=0.1) and want_w == pytest.approx(0.04025, abs=1e-5)
    for ends in ("pins", "releases"):
        got_m, got_w = staged(SPACE, 1, 0.5, ends=ends).mid(1, "z")
        assert got_m == pytest.approx(want_m, rel=1e-9), ends
        assert got_w == pytest.approx(want_w, rel=1e-9), ends
    # The plane member: 253 743 N m against the linear 125 000, the statics of the deflected bar.
    got_m, got_w = staged(PLANE, 1, 0.5, plane="y").mid(1, "y")
    assert got_m == pytest.approx(253743, abs=1.0)
    assert got_m == pytest.approx(PLANE["q"] * PLANE["L"] ** 2 / 8 + 0.5 * euler(PLANE) * got_w, rel=1e-9)


# bars, closed form, ends, plane, units, reversed; the tolerance against the closed form is the
# mesh's: one bar between pins is exact, more bars carry the mesh error of the moments at the
# nodes between them, which grows as the compression nears the Euler load.
MEMBERS = [
    (1, pinned_uniform, "uniform", "pins", "z", SPACE, False, 1e-9),
    (1, pinned_uniform, "uniform", "releases", "y", PLANE, True, 1e-9),
    (1, pinned_uniform, "uniform", "pins", "z", SPACE_KN_MM, False, 1e-9),
    (2, pinned_point, "point", "pins", "y", PLANE, False, 3e-2),
    (3, pinned_uniform, "uniform", "pins", "z", SPACE, True, 1e-2),
    (4, clamped_uniform, "uniform", "clamps", "y", PLANE, False, 2e-2),
    (8, clamped_uniform, "uniform", "clamps", "z", SPACE_KN_MM, True, 1e-3),
    (8, pinned_point, "point", "pins", "z", SPACE, False, 2e-4),
]


@pytest.mark.parametrize("alpha", [0.3, 0.5, 0.8])
@pytest.mark.parametrize("bars, closed, load, ends, plane, u, reversed_, tol", MEMBERS)
def test_every_order_of_the_loads_reaches_the_second_order_state_of_all_of_them(bars, closed, load, ends, plane, u,
                                                                                 reversed_, tol, alpha):
    want_m, want_w = closed(u, alpha * euler(u))
    # solve_second_order refuses end releases: there the loads together are the reference.
    if ends == "releases":
        whole = staged(u, bars, alpha, load, plane, "together", ends, reversed_)
    else:
        whole = second_order(u, bars, alpha, load, plane, ends, reversed_)
    got_m, got_w = whole.mid(bars, plane, reversed_)
    assert got_m == pytest.approx(want_m, rel=tol) and got_w == pytest.approx(want_w, rel=tol)
    comp, dof = ("My", "dz") if plane == "z" else ("Mz", "dy")
    for order in ORDERS:
        got = staged(u, bars, alpha, load, plane, order, ends, reversed_)
        # Every bar, at its ends and between them.
        for bar in range(1, bars + 1):
            for xi in (0.0, 0.25, 0.5, 1.0):
                assert got.force(bar, comp, xi) == pytest.approx(whole.force(bar, comp, xi), rel=1e-9,
                                                                 abs=1e-9 * want_m), (order, bar, xi)
                assert got.disp(bar, dof, xi) == pytest.approx(whole.disp(bar, dof, xi), rel=1e-9,
                                                               abs=1e-9 * want_w), (order, bar, xi)


def own_pdelta(u, elements, p, ends):
    """|M| and |deflection| at mid-span of the member under the uniform load and the compression p:
    cubic elements with their consistent geometric stiffness, [K - KG(p)] d = f in one plane."""
    h, ei = u["L"] / elements, u["E"] * u["I"]
    k = ei / h**3 * np.array([[12, 6 * h, -12, 6 * h], [6 * h, 4 * h * h, -6 * h, 2 * h * h],
                              [-12, -6 * h, 12, -6 * h], [6 * h, 2 * h * h, -6 * h, 4 * h * h]])
    kg = p / (30 * h) * np.array([[36, 3 * h, -36, 3 * h], [3 * h, 4 * h * h, -3 * h, -h * h],
                                  [-36, -3 * h, 36, -3 * h], [3 * h, -h * h, -3 * h, 4 * h * h]])
    fixed = u["q"] * h * np.array([0.5, h / 12, 0.5, -h / 12])
    n = 2 * (elements + 1)
    kt, f = np.zeros((n, n)), np.zeros(n)
    for e in range(elements):
        kt[2 * e:2 * e + 4, 2 * e:2 * e + 4] += k - kg
        f[2 * e:2 * e + 4] += fixed
    held = [0, n - 2] if ends == "pins" else [0, 1, n - 2, n - 1]
    free = [i for i in range(n) if i not in held]
    d = np.zeros(n)
    d[free] = np.linalg.solve(kt[np.ix_(free, free)], f[free])
    left = elements // 2 - 1
    end_forces = (k - kg) @ d[2 * left:2 * left + 4] - fixed
    return abs(end_forces[3]), abs(d[2 * (left + 1)])


@pytest.mark.parametrize("ends, closed", [("pins", pinned_uniform), ("clamps", clamped_uniform)])
@pytest.mark.parametrize("alpha", [0.3, 0.8])
def test_a_coarse_staged_member_against_a_fine_mesh(ends, closed, alpha):
    # Four bars staged transverse first against 64 elements of all the loads at once.
    p = alpha * euler(PLANE)
    fine = own_pdelta(PLANE, 64, p, ends)
    assert fine == pytest.approx(closed(PLANE, p), rel=1e-5)
    got = staged(PLANE, 4, alpha, plane="y", order="transverse first", ends=ends).mid(4, "y")
    assert got == pytest.approx(fine, rel=3e-2)
    # The coarse member's moment balances its deflection between the pins.
    if ends == "pins":
        assert got[0] == pytest.approx(PLANE["q"] * PLANE["L"] ** 2 / 8 + p * got[1], rel=1e-9)


def test_a_bar_added_in_a_later_stage_reads_its_own_beam_column():
    # A cantilever stage on bar 1, then bar 2 completes the member and takes its compression.
    u = SPACE
    p = 0.5 * euler(u)
    m = member(u, 2, "clamps")
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1, 2])
    tl.set_regime("second_order")
    first = kestrane.PhaseLoads()
    first.bar_uniform(1, wz=-u["q"])
    tl.charg(first)
    tl.activate(bars=[2], supports=[3])
    tl.charg(axial(2, p, transverse(u, 2, "uniform", "z", kestrane.PhaseLoads())))
    r = run(m, tl)
    # Bar 2 joined straight and unloaded: its state is that of its own loads, read as the beam-column
    # of its axial force between its end values, so at its ends it reads its end forces.
    n2 = r.force(2, "N", 0.5)
    assert n2 == pytest.approx(-p, rel=1e-9)
    for bar in (1, 2):
        ends = [r.force(bar, "My", xi) for xi in (0.0, 1.0)]
        near = [r.force(bar, "My", xi) for xi in (1e-9, 1 - 1e-9)]
        assert near == pytest.approx(ends, rel=1e-6, abs=1e-3)
    # Statics of bar 2 between its ends: the chord moment, the span load and N times the deflection
    # from the chord.
    w = [r.disp(2, "dz", xi) for xi in (0.0, 0.5, 1.0)]
    m_ends = [r.force(2, "My", xi) for xi in (0.0, 1.0)]
    sag = w[1] - (w[0] + w[2]) / 2
    want = (m_ends[0] + m_ends[1]) / 2 - u["q"] * (u["L"] / 2) ** 2 / 8 - n2 * sag
    assert r.force(2, "My", 0.5) == pytest.approx(want, rel=1e-9)


@pytest.mark.parametrize("bars", [1, 2])
def test_a_creep_date_after_either_order_leaves_one_state_that_balances_its_deflection(bars):
    u = PLANE
    p = 0.5 * euler(u)
    runs = []
    for order in ("together", "axial first", "transverse first"):
        tl = timeline(u, bars, p, "uniform", "y", order, date=T0 + 100.0)
        runs.append(run(member(u, bars, plane="y"), tl, kernel="kelvin_chain"))
    first = runs[0].mid(bars, "y")
    for r in runs[1:]:
        assert r.mid(bars, "y") == pytest.approx(first, rel=1e-9)
    if bars == 1:
        # The statics of the pinned bar: qL^2/8 + P w, with the deflection the creep grew.
        m, w = first
        assert m == pytest.approx(u["q"] * u["L"] ** 2 / 8 + p * w, rel=1e-9)
        assert w > pinned_uniform(u, p)[1] * 1.01


# The fraction of the Euler load; how close the co-rotational orders come to the loads together
# (the moved chords take the axial strain P / EA of the earlier stages, about 1.8e-3 at 0.8 of
# Euler here, which the compression amplifies); how close the loads together come to the closed
# form (the co-rotational bars carry no P-delta within themselves).
COROT = [(0.3, 2e-3, 1e-2), (0.5, 4e-3, 2e-2), (0.8, 1e-2, 7e-2)]


@pytest.mark.parametrize("alpha, orders, closed", COROT)
def test_corotational_stages_carry_an_earlier_compression(alpha, orders, closed):
    # Eight bars between pins, a central point load. Without the accumulated compression in the
    # second stage, axial first read 0.740, 0.550 and 0.235 of the closed-form moment.
    u = SPACE
    want = pinned_point(u, alpha * euler(u))
    together = staged(u, 8, alpha, "point", "z", "together", regime="corotational").mid(8, "z")
    assert together == pytest.approx(want, rel=closed)
    for order in ("axial first", "transverse first"):
        got = staged(u, 8, alpha, "point", "z", order, regime="corotational").mid(8, "z")
        assert got == pytest.approx(together, rel=orders), order
