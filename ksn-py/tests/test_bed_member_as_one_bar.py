"""A member on a Winkler bed drawn as one bar, and a hinge on a bed, capped or not: a 12 m
foundation beam (λL = 4.3) against an own fine model of the beam on an elastic foundation (1200
cubic elements with their consistent bed, equal to Hetényi's closed forms to 1e-7; each bar's mean
pressure clamped by an own Newton for a capped bed), drawn coarse, reversed and in kN·mm; and every span-load kind on one bar against the same member cut into many bars."""

import functools

import numpy as np
import pytest

import kestrane

L = 12.0  # m
EI = 6e8  # N m2
E = 3e10  # Pa
IY = EI / E
K = 4e7  # N/m per m
FINE = 1200


@functools.lru_cache
def fine_beam(held, loads, hinge=None, cap=None, cuts=None):
    """Own beam on a bed: w (m, upward) and the sagging moment (N m) at x, from FINE slender
    elements with the consistent bed. `held` lists (x, "w" | "t"); `loads` ("P", x, F) downward
    forces and ("q", x1, x2, q) downward densities (both tuples); `hinge` an abscissa where the
    element on its left turns on its own end rotation. With `cap`, the mean pressure of the bed
    over each stretch between `cuts` is clamped to ±cap (N/m) by an active-set Newton, the
    pressure about the mean staying elastic."""
    h = L / FINE
    n_dof = 2 * (FINE + 1) + (hinge is not None)
    at_hinge = None if hinge is None else round(hinge / h)

    def dofs(e):
        d = [2 * e, 2 * e + 1, 2 * e + 2, 2 * e + 3]
        if e + 1 == at_hinge:
            d[3] = n_dof - 1
        return d

    beam = EI / h**3 * np.array([
        [12, 6 * h, -12, 6 * h], [6 * h, 4 * h * h, -6 * h, 2 * h * h],
        [-12, -6 * h, 12, -6 * h], [6 * h, 2 * h * h, -6 * h, 4 * h * h]])
    bed = K * h / 420 * np.array([
        [156, 22 * h, 54, -13 * h], [22 * h, 4 * h * h, 13 * h, -3 * h * h],
        [54, 13 * h, 156, -22 * h], [-13 * h, -3 * h * h, -22 * h, 4 * h * h]])
    unit = np.array([h / 2, h * h / 12, h / 2, -h * h / 12])  # a unit density's end loads
    ke = beam + bed
    k = np.zeros((n_dof, n_dof))
    k_bed = np.zeros((n_dof, n_dof))
    f = np.zeros(n_dof)
    fixed_end = np.zeros((FINE, 4))
    for load in loads:
        if load[0] == "P":
            f[2 * round(load[1] / h)] -= load[2]
            continue
        _, x1, x2, q = load
        for e in range(round(x1 / h), round(x2 / h)):
            fixed_end[e] -= q * unit
    for e in range(FINE):
        k[np.ix_(dofs(e), dofs(e))] += ke
        k_bed[np.ix_(dofs(e), dofs(e))] += bed
        f[dofs(e)] += fixed_end[e]
    held_dofs = {2 * round(x / h) + (what == "t") for x, what in held}
    free = [i for i in range(n_dof) if i not in held_dofs]
    # The beam's rigid motions (a translation; a rotation, w = x and every slope 1).
    rigid = np.zeros((n_dof, 2))
    rigid[0:2 * (FINE + 1):2, 0] = 1.0
    rigid[0:2 * (FINE + 1):2, 1] = np.arange(FINE + 1) * h
    rigid[1::2, 1] = 1.0
    if hinge is not None:
        rigid[n_dof - 1, 1] = 1.0

    def solve(k, f, k_bed):
        u = np.zeros(n_dof)
        u[free] = np.linalg.solve(k[np.ix_(free, free)], f[free])
        if not held:
            # Floating, the beam's rigid motion is set by the bed alone, some 1e7 times softer
            # than its elements: the solve leaves it off by their rounding (up to 2e-6 of the
            # load, with the BLAS kernel), so it is set again from the bed's own balance, on
            # which the elements do no work.
            u += rigid @ np.linalg.solve(rigid.T @ k_bed @ rigid, rigid.T @ (f - k_bed @ u))
        return u

    u = solve(k, f, k_bed)
    # Each stretch: its elements, its length and the weights of its mean displacement.
    stretches = []
    for a, b in zip(cuts or (), (cuts or ())[1:]):
        elements = range(round(a / h), round(b / h))
        mean = np.zeros(n_dof)
        for e in elements:
            mean[dofs(e)] += unit / (b - a)
        stretches.append((elements, b - a, mean))
    regimes = None
    for _ in range(50 if cap is not None else 0):
        p = np.array([-K * mean @ u for _, _, mean in stretches])
        now = np.sign(p) * (np.abs(p) > cap)
        if regimes is not None and (now == regimes).all():
            break
        regimes = now
        kc, fc, kc_bed = k.copy(), f.copy(), k_bed.copy()
        for (_, length, mean), state in zip(stretches, regimes):
            if state != 0:
                kc -= K * length * np.outer(mean, mean)
                kc_bed -= K * length * np.outer(mean, mean)
                fc += length * mean * state * cap
        u = solve(kc, fc, kc_bed)
    else:
        assert cap is None, "own Newton did not settle"
    pressures = None
    if cap is not None:
        # The mean elastic pressure beyond the cap acts as a downward density on the stretch.
        p = np.array([-K * mean @ u for _, _, mean in stretches])
        pressures = np.clip(p, -cap, cap)
        for (elements, _, _), d in zip(stretches, p - pressures):
            for e in elements:
                fixed_end[e] -= d * unit

    def at(x):
        j = round(x / h)
        e = min(j, FINE - 1)
        ends = ke @ u[dofs(e)] - fixed_end[e]
        return u[2 * j], (-ends[1] if j == e else ends[3])

    at.pressures = pressures
    return at


class Beam:
    """The beam in the engine: nodes at `cuts` (m), `kN·mm` units or N·m, bars drawn from
    either end, the bar ending at `hinge` released there, each bar's bed capped at `cap` (N/m)
    when given. Reads w (m) and the sagging moment (N m) at x."""

    def __init__(self, cuts, held, loads, reverse=False, kn_mm=False, hinge=None, cap=None):
        self.mm = 1000.0 if kn_mm else 1.0
        self.kn = 1e-3 if kn_mm else 1.0
        mm, kn = self.mm, self.kn
        m = kestrane.Model("spatiale")
        for x in cuts:
            m.add_node(x * mm, 0.0, 0.0)
        m.add_section(sx=0.5 * mm**2, ix=0.01 * mm**4, iy=IY * mm**4, iz=0.05 * mm**4)
        m.add_material(E * kn / mm**2)
        self.bars = []
        for i, (a, b) in enumerate(zip(cuts, cuts[1:])):
            released = {}
            if hinge is not None and b == hinge:
                released = {"ry_or": True} if reverse else {"ry_ex": True}
            bar = m.add_bar(i + 2, i + 1, 1, 1, **released) if reverse else m.add_bar(i + 1, i + 2, 1, 1, **released)
            m.bar_soil(bar, kfz=K * kn / mm**2)
            if cap is not None:
                m.bar_soil_plastic(bar, "fz", p_lim=cap * kn / mm)
            self.bars.append((a, b, bar))
        self.reverse = reverse
        m.support(1, "dx dy rx rz")  # the vertical plane is held by the bed alone
        for x, what in held:
            m.support(cuts.index(x) + 1, "dz" if what == "w" else "ry")
        case = m.load_case()
        for load in loads:
            if load[0] == "P":
                bar, xi = self.locate(load[1])
                case.bar_concentrated(bar, xi, fz=-load[2] * kn)
                continue
            _, x1, x2, q = load
            for a, b, bar in self.bars:
                lo, hi = max(a, x1), min(b, x2)
                if lo < hi:
                    t1, t2 = self.xi(lo, a, b), self.xi(hi, a, b)
                    case.bar_linear(bar, wz1=-q * kn / mm, wz2=-q * kn / mm, x1=min(t1, t2), x2=max(t1, t2))
        self.r = m.solve() if cap is None else m.solve_plastic_soil_bars()

    def xi(self, x, a, b):
        t = (x - a) / (b - a)
        return 1.0 - t if self.reverse else t

    def locate(self, x, left=True):
        spans = self.bars if left else reversed(self.bars)
        for a, b, bar in spans:
            if a <= x <= b:
                return bar, self.xi(x, a, b)
        raise ValueError(x)

    def at(self, x, left=True):
        bar, xi = self.locate(x, left)
        w = self.r.bar_disp_at(bar, "dz", xi) / self.mm
        return w, -self.r.bar_force_at(bar, "My", xi) / (self.kn * self.mm)


CLAMPED = [(0.0, "w"), (0.0, "t"), (L, "w"), (L, "t")]
PINNED = [(0.0, "w"), (L, "w")]
# (held, loads, where read, Hetényi's w (mm) and sagging moment (kN m) there, when quoted)
FIXTURES = {
    "a free, 1 MN at the centre": ([], [("P", 6.0, 1e6)], 6.0, (-4.806, 721.1)),
    "b clamped, 100 kN/m and 500 kN at 5 m": (CLAMPED, [("q", 0.0, L, 1e5), ("P", 5.0, 5e5)], 6.0, (-4.241, 285.6)),
    "c pinned, 200 kN/m on 2-7 m": (PINNED, [("q", 2.0, 7.0, 2e5)], 6.0, (None, 190.6)),
    "d free, 1 MN at 2.5 m, read at 6 m": ([], [("P", 2.5, 1e6)], 6.0, (None, -155.3)),
}
DRAWINGS = {"as drawn": {}, "reversed": {"reverse": True}, "kN mm": {"kn_mm": True}}


@pytest.mark.parametrize("drawing", DRAWINGS)
@pytest.mark.parametrize("fixture", FIXTURES)
def test_one_bar_on_a_bed_is_the_beam_on_an_elastic_foundation(fixture, drawing):
    held, loads, x, quoted = FIXTURES[fixture]
    w_ref, m_ref = fine_beam(tuple(held), tuple(loads))(x)
    # The own fine model is Hetényi's beam.
    if quoted[0] is not None:
        assert w_ref * 1e3 == pytest.approx(quoted[0], rel=2e-4)
    assert m_ref / 1e3 == pytest.approx(quoted[1], rel=5e-4)
    w, m = Beam([0.0, L], held, loads, **DRAWINGS[drawing]).at(x)
    assert w == pytest.approx(w_ref, rel=1e-3)
    assert m == pytest.approx(m_ref, rel=1e-3)


HINGE_LOADS = [("P", 3.0, 1e6), ("q", 9.0, 12.0, 3e5)]


@pytest.mark.parametrize("drawing", DRAWINGS)
@pytest.mark.parametrize("cuts", [[0.0, 3.0, 6.0, 9.0, 12.0], [0.0, 6.0, 12.0]], ids=["4 bars", "2 bars"])
def test_a_hinge_on_a_bed_carries_no_moment(cuts, drawing):
    ref = fine_beam((), tuple(HINGE_LOADS), hinge=6.0)
    beam = Beam(cuts, [], HINGE_LOADS, hinge=6.0, **DRAWINGS[drawing])
    peak = ref(3.0)[1]
    assert peak / 1e3 == pytest.approx(745.6, rel=1e-3)
    assert ref(6.0)[0] * 1e3 == pytest.approx(-0.460, rel=1e-3)
    # The released end of the bar and the start of the next one.
    assert abs(beam.at(6.0, left=True)[1]) < 1e-9 * peak
    assert abs(beam.at(6.0, left=False)[1]) < 1e-6 * peak
    assert beam.at(6.0)[0] == pytest.approx(ref(6.0)[0], rel=1e-3)
    for x in (3.0, 4.5, 8.0):
        w, m = beam.at(x)
        assert w == pytest.approx(ref(x)[0], rel=1e-3), x
        assert m == pytest.approx(ref(x)[1], abs=1e-3 * peak), x


HINGE_CUTS = (0.0, 3.0, 6.0, 9.0, 12.0)


@pytest.mark.parametrize("drawing", DRAWINGS)
@pytest.mark.parametrize("cap", [3e5, 2e5])
def test_a_hinge_on_a_capped_bed_carries_no_moment(cap, drawing):
    ref = fine_beam((), tuple(HINGE_LOADS), 6.0, cap, HINGE_CUTS)
    beam = Beam(list(HINGE_CUTS), [], HINGE_LOADS, hinge=6.0, cap=cap, **DRAWINGS[drawing])
    peak = abs(ref(3.0)[1])
    capped = np.abs(ref.pressures) >= cap * (1 - 1e-12)
    # Below its cap the bed is the linear one; the lower cap holds the loaded end bar's mean.
    assert capped.tolist() == ([False] * 4 if cap > 2.6e5 else [False, False, False, True])
    assert ref.pressures.sum() * 3.0 == pytest.approx(1.9e6, rel=1e-12)
    if not capped.any():
        linear = Beam(list(HINGE_CUTS), [], HINGE_LOADS, hinge=6.0, **DRAWINGS[drawing])
        for x in (3.0, 4.5, 6.0, 8.0, 10.5):
            assert beam.at(x)[0] == pytest.approx(linear.at(x)[0], rel=1e-9, abs=1e-12), x
            assert beam.at(x)[1] == pytest.approx(linear.at(x)[1], abs=1e-9 * peak), x
    assert abs(beam.at(6.0, left=True)[1]) < 1e-9 * peak
    assert abs(beam.at(6.0, left=False)[1]) < 1e-6 * peak
    for x in (3.0, 4.5, 6.0, 8.0, 10.5):
        w, m = beam.at(x)
        assert w == pytest.approx(ref(x)[0], rel=1e-3, abs=1e-3 * abs(ref(3.0)[0])), x
        assert m == pytest.approx(ref(x)[1], abs=1e-3 * peak), x


def member(n_bars, load, soil):
    """The 12 m member in `n_bars` bars on `soil`, held at its ends in the vertical plane, with
    `load(case, bar, a, b)` applied bar by bar (a, b: the bar's stretch in relative abscissae)."""
    m = kestrane.Model("spatiale")
    for i in range(n_bars + 1):
        m.add_node(L * i / n_bars, 0.0, 0.0)
    m.add_section(sx=0.5, ix=0.01, iy=IY, iz=0.05)
    m.add_material(E)
    for i in range(n_bars):
        m.add_bar(i + 1, i + 2, 1, 1)
        m.bar_soil(i + 1, **soil)
    m.support(1, "dy rx rz dz")
    m.support(n_bars + 1, "dz")
    case = m.load_case()
    for i in range(n_bars):
        load(case, i + 1, i / n_bars, (i + 1) / n_bars)
    return m.solve()


def part(x1, x2, a, b):
    """[x1, x2] of the member in the abscissae of the bar [a, b], or None."""
    lo, hi = max(x1, a), min(x2, b)
    return None if lo >= hi else ((lo - a) / (b - a), (hi - a) / (b - a))


def parabolic(case, bar, a, b):
    q = lambda t: -1e5 * (1.0 + 2.0 * t - 2.5 * t * t)
    case.bar_parabolic(bar, wz0=q(a), wzm=q((a + b) / 2), wz1=q(b))


def trapezoid(case, bar, a, b):
    s = part(0.2, 0.65, a, b)
    if s:
        w = lambda t: -1e5 - 3e5 * (t - 0.2) / 0.45
        t1, t2 = a + s[0] * (b - a), a + s[1] * (b - a)
        case.bar_linear(bar, wz1=w(t1), wz2=w(t2), x1=s[0], x2=s[1])


def point(at):
    def load(case, bar, a, b):
        if a <= at < b or (at == 1.0 and b == 1.0):
            case.bar_concentrated(bar, (at - a) / (b - a), fz=-4e5, fx=2e5)
    return load


def strain(case, bar, a, b):
    case.imposed_strain(bar, eps_x=1e-4, kappa_y=2e-4)


def strain_part(case, bar, a, b):
    s = part(0.3, 0.8, a, b)
    if s:
        k = lambda t: 1e-4 + 4e-4 * (t - 0.3) / 0.5
        t1, t2 = a + s[0] * (b - a), a + s[1] * (b - a)
        case.imposed_strain_linear(bar, s[0], s[1], [0.0, 0.0, k(t1), 0.0], [0.0, 0.0, k(t2), 0.0])


def jump(at, jump=None, vz=0.0):
    """A dislocation `jump` (or, without one, a shear slip `vz`) at `at` of the member."""
    def load(case, bar, a, b):
        if a <= at < b:
            if jump is None:
                case.shear_dislocation(bar, (at - a) / (b - a), vz=vz)
            else:
                case.dislocation(bar, (at - a) / (b - a), jump)
    return load


# Each kind, how close one bar comes and where else it is read: a jump on both sides of its
# point. In one bar the pieces end at multiples of 1/15 (0.4 is a piece node, the others lie
# within pieces); in 48 bars 0.4375 and 0.5625 are nodes.
ROTATION = [0.0, 0.0, 2e-4, 0.0]
GAP = [2e-4, 0.0, 0.0, 0.0]
LOAD_KINDS = {
    "parabolic": (parabolic, 2e-3, ()),
    "partial trapezoid": (trapezoid, 2e-3, ()),
    "point at a third": (point(1.0 / 3.0), 2e-3, ()),
    "point at 0.5625": (point(0.5625), 2e-3, ()),
    "uniform strain": (strain, 2e-3, ()),
    "partial linear strain": (strain_part, 2e-3, ()),
    "rotation jump at a piece node": (jump(0.4, ROTATION), 1e-3, (0.396, 0.404)),
    "rotation jump in a piece": (jump(0.4375, ROTATION), 1e-3, (0.4335, 0.4415)),
    "gap": (jump(0.5625, GAP), 1e-3, (0.5585, 0.5665)),
    "gap at a piece node": (jump(0.4, GAP), 1e-3, (0.396, 0.404)),
    "shear slip": (jump(0.5625, vz=1e-3), 1e-3, (0.5585, 0.5665)),
    "shear slip at a piece node": (jump(0.4, vz=1e-3), 1e-3, (0.396, 0.404)),
}
SOIL = {"kfx": 2e8, "kfz": K}


@pytest.mark.parametrize("kind", LOAD_KINDS)
def test_every_span_load_on_one_bedded_bar_matches_the_member_in_many_bars(kind):
    load, rel, near = LOAD_KINDS[kind]
    one = member(1, load, SOIL)
    many = member(48, load, SOIL)
    peak = max(abs(many.bar_force_at(b, "My", t)) for b in range(1, 49) for t in (0.0, 0.5))
    w_peak = max(abs(many.bar_disp_at(b, "dz", t)) for b in range(1, 49) for t in (0.0, 0.5))
    n_peak = max(abs(many.bar_force_at(b, "N", t)) for b in range(1, 49) for t in (0.0, 0.5))
    u_peak = max(abs(many.bar_disp_at(b, "dx", t)) for b in range(1, 49) for t in (0.0, 0.5))
    for x in (0.125, 0.375, 0.5, 0.75) + near:
        bar = int(x * 48) + 1
        t = x * 48 - (bar - 1)
        assert one.bar_force_at(1, "My", x) == pytest.approx(many.bar_force_at(bar, "My", t), abs=rel * peak), x
        assert one.bar_disp_at(1, "dz", x) == pytest.approx(many.bar_disp_at(bar, "dz", t), abs=rel * w_peak), x
        if n_peak > 0.0:
            assert one.bar_force_at(1, "N", x) == pytest.approx(many.bar_force_at(bar, "N", t), abs=rel * n_peak), x
        if u_peak > 0.0:
            assert one.bar_disp_at(1, "dx", x) == pytest.approx(many.bar_disp_at(bar, "dx", t), abs=rel * u_peak), x


def test_soil_zones_on_one_bar_match_the_member_in_many_bars():
    zones = [(0.0, 3.3, 4e7), (3.3, 8.1, 1e7), (8.1, L, 8e7)]  # (from, to, kfz)

    def solve(n_bars):
        m = kestrane.Model("spatiale")
        for i in range(n_bars + 1):
            m.add_node(L * i / n_bars, 0.0, 0.0)
        m.add_section(sx=0.5, ix=0.01, iy=IY, iz=0.05)
        m.add_material(E)
        case = m.load_case()
        for i in range(n_bars):
            a, b = L * i / n_bars, L * (i + 1) / n_bars
            m.add_bar(i + 1, i + 2, 1, 1)
            own = [[0.0, 0.0, k, 0.0, min(b, x1) - a] for x0, x1, k in zones if max(a, x0) < min(b, x1)]
            m.bar_soil_zones(i + 1, own)
            if a <= 5.0 < b:
                case.bar_concentrated(i + 1, (5.0 - a) / (b - a), fz=-1e6)
        m.support(1, "dx dy rx rz")
        return m.solve()

    one, many = solve(1), solve(48)
    peak = max(abs(many.bar_force_at(b, "My", 0.0)) for b in range(1, 49))
    for x in (0.1, 0.3, 0.5, 0.7, 0.9):
        bar, t = int(x * 48) + 1, x * 48 - int(x * 48)
        assert one.bar_force_at(1, "My", x) == pytest.approx(many.bar_force_at(bar, "My", t), abs=1e-4 * peak)
        assert one.bar_disp_at(1, "dz", x) == pytest.approx(many.bar_disp_at(bar, "dz", t), rel=1e-4)


def capped_bed_pressure(load, axis, cap=None):
    """The mean bed pressure along `axis` (N/m) of the member drawn as one bar under `load` (its
    origin also held along the bar), its bed capped at `cap` on that axis both ways when given."""
    m = kestrane.Model("spatiale")
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(L, 0.0, 0.0)
    m.add_section(sx=0.5, ix=0.01, iy=IY, iz=0.05)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.bar_soil(1, **SOIL)
    if cap is not None:
        m.bar_soil_plastic(1, axis, p_lim=cap, pos=True, neg=True)
    m.support(1, "dx dy rx rz dz")  # dx too, so that a gap presses the bed one way
    m.support(2, "dz")
    load(m.load_case(), 1, 0.0, 1.0)
    r = m.solve_plastic_soil_bars() if cap is not None else m.solve()
    force = "N" if axis == "fx" else "Tz"
    return (r.bar_force_at(1, force, 0.0) - r.bar_force_at(1, force, 1.0)) / L


@pytest.mark.parametrize("kind, axis", [
    ("rotation jump in a piece", "fz"), ("shear slip", "fz"), ("shear slip at a piece node", "fz"), ("gap", "fx")])
def test_a_capped_bed_on_one_bar_holds_its_cap_under_a_jump(kind, axis):
    # The cap reads the bar's mean displacement, a jump's own displacement within its piece
    # included: just above the elastic pressure the bed stays elastic, just below it is held.
    load = LOAD_KINDS[kind][0]
    elastic = capped_bed_pressure(load, axis)
    assert capped_bed_pressure(load, axis, 1.01 * abs(elastic)) == pytest.approx(elastic, rel=1e-9)
    assert capped_bed_pressure(load, axis, 0.99 * abs(elastic)) == pytest.approx(0.99 * elastic, rel=1e-9)
