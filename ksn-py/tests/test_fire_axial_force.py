"""Heated bars under axial force: the frame's forces act on the bar axis through the nodes, the
hot section's stiffness centre (yc) lies off it once fibres heat unevenly or yield, and the
section must carry the frame's moment about the axis, N·yc included. Below an own capacity at
that axial force a simply supported bar under uniform bending converges with its fibre stresses
balancing the frame's forces about the axis; above it the state is refused. The capacities are
computed here by a scan of strain planes over the same fibres, with the hot laws the library
exposes (steel stresses tabulated from `SteelFireMaterial.stress`, concrete from its tabulated
fc, εc1 and εcu1), within the laws' admissible strains. Steel and reinforced concrete, heated
uniformly and from below, one bar and four, drawn both ways, in N·m and kN·mm."""

import re

import numpy as np
import pytest

import kestrane
from test_fire_steel_members import plates

E, FY = 210e9, 275e6
EC, FCK, FYK = 33e9, 30e6, 500e6
EPS_U = 0.2
SPAN = 6.0
# An IPE 400 of 32 fibres: each flange 4 across and 2 through, the web in 16 strips.
IPE400 = plates(0.4, 0.18, 0.0135, 0.0086, across=4, through=2, web=16)
# A 0.3 x 0.5 m concrete beam: 4 φ16 at 50 mm above its bottom face, 2 φ16 at 50 mm below its top.
RC_B, RC_H, RC_BAR = 0.3, 0.5, np.pi * 0.008**2
RC_BARS = [(-0.2, z) for z in (-0.1, -0.1 / 3, 0.1 / 3, 0.1)] + [(0.2, z) for z in (-0.1, 0.1)]

UNITS = {"N·m": (1.0, 1.0), "kN·mm": (1e3, 1e-3)}


def steel_uniform(y):
    return 480.0


def steel_from_below(y):
    return 480.0 - 300.0 * y / 0.4


def rc_uniform(y):
    return 500.0


def rc_from_below(y):
    return 100.0 + 500.0 * (RC_H / 2 - y) / RC_H


class SteelLaw:
    """σ(θ, ε) of a hot steel law tabulated from the library's law at one stress unit, each
    temperature once."""

    def __init__(self, material):
        self.material = material
        self.grid = np.linspace(-EPS_U, EPS_U, 16001)
        self.tables = {}

    def __call__(self, theta, mech):
        if theta not in self.tables:
            self.tables[theta] = np.array([self.material.stress(theta, e) for e in self.grid])
        return np.interp(mech, self.grid, self.tables[theta])


STEEL = SteelLaw(kestrane.steel_fire_structural(E, FY))
REBAR = SteelLaw(kestrane.steel_fire_reinforcing(200e9, FYK, "N_hot"))
CONCRETE = kestrane.fire_material("siliceous", 1.5, 2400.0, EC, FCK)


class Fibres:
    """Fibres at heights y (up), with their areas, free thermal strains and admissible mechanical
    strains: concrete ones with their fc, εc1 and εcu1, steel ones with their tabulated laws."""

    def __init__(self):
        self.y, self.area, self.eps_th, self.lo, self.hi = [], [], [], [], []
        self.concrete, self.fc, self.e1, self.eu = [], [], [], []
        self.groups = {}

    def add(self, y, area, eps_th, lo, hi):
        self.y.append(y)
        self.area.append(area)
        self.eps_th.append(eps_th)
        self.lo.append(lo)
        self.hi.append(hi)
        return len(self.y) - 1

    def add_concrete(self, y, area, theta):
        fc, e1, eu = CONCRETE.fck(theta), CONCRETE.eps_c1(theta), CONCRETE.eps_cu1(theta)
        self.concrete.append(self.add(y, area, CONCRETE.thermal_strain(theta), -eu, np.inf))
        self.fc.append(fc)
        self.e1.append(e1)
        self.eu.append(eu)

    def add_steel(self, y, area, law, theta):
        i = self.add(y, area, law.material.thermal_strain(theta), -EPS_U, EPS_U)
        self.groups.setdefault((law, theta), []).append(i)

    def freeze(self):
        for name in ("y", "area", "eps_th", "lo", "hi", "fc", "e1", "eu"):
            setattr(self, name, np.array(getattr(self, name)))
        return self

    def stresses(self, mech):
        """Stresses at mechanical strains `mech` (planes × fibres): the hot concrete law (none in
        tension, the rational curve up to εc1, then linear down to 0 at εcu1) and the steel laws."""
        out = np.empty_like(mech)
        if self.concrete:
            m = mech[:, self.concrete]
            u = np.abs(m) / self.e1
            rising = 3.0 * self.fc * m / (self.e1 * (2.0 + u**3))
            falling = -self.fc * (self.eu - np.abs(m)) / (self.eu - self.e1)
            out[:, self.concrete] = np.where(m >= 0.0, 0.0, np.where(u <= 1.0, rising,
                                                                     np.where(-m <= self.eu, falling, 0.0)))
        for (law, theta), idx in self.groups.items():
            out[:, idx] = law(theta, mech[:, idx])
        return out


def steel_fibres(temperature):
    f = Fibres()
    for y, _, a in IPE400:
        f.add_steel(y, a, STEEL, temperature(y))
    return f.freeze()


def rc_mesh():
    return kestrane.fire_section_mesh([(-RC_H / 2, -RC_B / 2), (RC_H / 2, -RC_B / 2), (RC_H / 2, RC_B / 2),
                                       (-RC_H / 2, RC_B / 2)], 0.025)


def rc_fibres(temperature):
    f = Fibres()
    mesh = rc_mesh()
    for (y, _), a in zip(mesh.germs(), mesh.areas()):
        f.add_concrete(y, a, temperature(y))
    for y, _ in RC_BARS:
        f.add_steel(y, RC_BAR, REBAR, temperature(y))
    return f.freeze()


def moments_at(f, n, curvatures, samples=160):
    """For each curvature κ, the most negative moment Σσ·A·y of the admissible planes
    ε = e + κ·y whose Σσ·A is n (roots found on a grid of e and bisected); NaN where none."""
    k = np.asarray(curvatures)
    lo = np.max(f.lo[None, :] - k[:, None] * f.y + f.eps_th, axis=1)
    hi = np.min(f.hi[None, :] - k[:, None] * f.y + f.eps_th, axis=1)

    def force(e, k):
        mech = e[:, None] + k[:, None] * f.y[None, :] - f.eps_th[None, :]
        s = f.stresses(mech) * f.area[None, :]
        return s.sum(axis=1) - n, s @ f.y

    t = np.linspace(0.0, 1.0, samples)
    e = lo[:, None] + t[None, :] * (hi - lo)[:, None]
    r = force(e.ravel(), np.repeat(k, samples))[0].reshape(e.shape)
    change = (np.sign(r[:, :-1]) * np.sign(r[:, 1:]) <= 0) & (hi > lo)[:, None]
    rows, cols = np.nonzero(change)
    a, b, kr, ra = e[rows, cols], e[rows, cols + 1], k[rows], r[rows, cols]
    for _ in range(60):
        mid = 0.5 * (a + b)
        rm = force(mid, kr)[0]
        left = np.sign(rm) == np.sign(ra)
        a, ra, b = np.where(left, mid, a), np.where(left, rm, ra), np.where(left, b, mid)
    m = force(0.5 * (a + b), kr)[1]
    out = np.full(len(k), np.nan)
    np.fmin.at(out, rows, m)
    return out


def capacity(f, n):
    """The largest sagging moment (compression on top, Σσ·A·y < 0) an admissible plane carries
    with Σσ·A = n, by a scan of curvatures refined three times about its best."""
    ks = np.linspace(-2 * EPS_U / (f.y.max() - f.y.min()), 0.0, 200)[:-1]
    for _ in range(3):
        m = moments_at(f, n, ks)
        best = int(np.nanargmin(m))
        step = ks[1] - ks[0]
        ks = np.linspace(ks[best] - 2 * step, min(ks[best] + 2 * step, -1e-12), 80)
    return -np.nanmin(moments_at(f, n, ks))


def beam(bars, reversed_, units, props, e_cold, n, m, w=0.0, held=False):
    """Plane beam of SPAN along X cut into `bars` bars (drawn from its far end when reversed),
    pinned at x = 0 and on a roller at x = SPAN (pinned there too when `held`), where it is pushed
    by the axial force n < 0; end moments m bend it uniformly, compressing its top, or the
    downward load w per length does."""
    lf, ff = units
    model = kestrane.Model("plane")
    xs = [SPAN * lf * i / bars for i in range(bars + 1)]
    nodes = [model.add_node(x, 0.0, 0.0) for x in (xs[::-1] if reversed_ else xs)]
    start, end = (nodes[-1], nodes[0]) if reversed_ else (nodes[0], nodes[-1])
    model.add_section(sx=props["sx"] * lf**2, ix=props["ix"] * lf**4, iy=props["iy"] * lf**4,
                      iz=props["iz"] * lf**4)
    model.add_material(e_cold * ff / lf**2)
    ids = [model.add_bar(a, b, 1, 1) for a, b in zip(nodes, nodes[1:])]
    model.support(start, "dx dy")
    model.support(end, "dx dy" if held else "dy")
    case = model.load_case()
    case.nodal_force(end, fx=n * ff)
    if w:
        for bar in ids:
            case.bar_uniform(bar, wy=-w * ff / lf)
    else:
        case.nodal_force(start, mz=-m * ff * lf)
        case.nodal_force(end, mz=m * ff * lf)
    return model, ids


def steel_model(temperature, bars, reversed_, units, n, m, w=0.0):
    lf, ff = units
    s = ff / lf**2
    steel = kestrane.steel_fire_structural(E * s, FY * s)
    speck = kestrane.fiber_mesh([(-5e-4 * lf, -5e-4 * lf), (5e-4 * lf, -5e-4 * lf), (5e-4 * lf, 5e-4 * lf),
                                 (-5e-4 * lf, 5e-4 * lf)], [(0.0, 0.0)])
    nothing = kestrane.fire_material("siliceous", 1.5, 2400.0, s, s)
    up = -1.0 if reversed_ else 1.0
    area = sum(a for _, _, a in IPE400)
    props = dict(sx=area, ix=1e-7, iy=sum(z * z * a for _, z, a in IPE400), iz=sum(y * y * a for y, _, a in IPE400))
    model, ids = beam(bars, reversed_, units, props, E, n, m, w)
    # Drawn from its far end, a bar's local y points down: its section is laid out upside down.
    local = [(up * y * lf, z * lf, a * lf**2, temperature(y)) for y, z, a in IPE400]
    rebar = [kestrane.rebar_fiber(y, z, a, steel, t) for y, z, a, t in local]
    fire = [kestrane.fire_bar(bar, speck, nothing, [temperature(0.0)], rebar) for bar in ids]
    return model, ids, fire, [(y, z, a) for y, z, a, _ in local]


def rc_bars(model_ids, temperature, units, up, across=False):
    """Fire bars of the concrete section, heated by `temperature` of its height, laid out with its
    height along local y (or local z, `across`), upside down when `up` is -1; and the fibres'
    local (y, z, area)."""
    lf, ff = units
    s = ff / lf**2
    concrete = kestrane.fire_material("siliceous", 1.5, 2400.0, EC * s, FCK * s)
    steel = kestrane.steel_fire_reinforcing(200e9 * s, FYK * s, "N_hot")
    place = (lambda h, w: (w, h)) if across else (lambda h, w: (h, w))
    outline = [place(h, w) for h, w in [(-RC_H / 2, -RC_B / 2), (RC_H / 2, -RC_B / 2), (RC_H / 2, RC_B / 2),
                                         (-RC_H / 2, RC_B / 2)]]
    if across:
        outline.reverse()
    mesh = kestrane.fire_section_mesh([(y * lf, z * lf) for y, z in outline], 0.025 * lf)
    height = (lambda y, z: z) if across else (lambda y, z: y)
    temps = [temperature(up * height(y, z) / lf) for y, z in mesh.germs()]
    local = [place(up * h * lf, w * lf) for h, w in RC_BARS]
    rebar = [kestrane.rebar_fiber(y, z, RC_BAR * lf**2, steel, temperature(h)) for (y, z), (h, _) in zip(local, RC_BARS)]
    fibres = [(y, z, a) for (y, z), a in zip(mesh.germs(), mesh.areas())] + [(y, z, RC_BAR * lf**2) for y, z in local]
    return [kestrane.fire_bar(bar, mesh, concrete, temps, rebar) for bar in model_ids], fibres


def rc_model(temperature, bars, reversed_, units, n, m, w=0.0):
    props = dict(sx=RC_B * RC_H, ix=0.005, iy=RC_H * RC_B**3 / 12, iz=RC_B * RC_H**3 / 12)
    model, ids = beam(bars, reversed_, units, props, EC, n, m, w)
    fire, fibres = rc_bars(ids, temperature, units, -1.0 if reversed_ else 1.0)
    return model, ids, fire, fibres


_CAPACITIES = {}


def own_capacity(kind, temperature, n):
    key = (kind, temperature.__name__, n)
    if key not in _CAPACITIES:
        fibres = steel_fibres(temperature) if kind == "steel" else rc_fibres(temperature)
        _CAPACITIES[key] = capacity(fibres, n)
    return _CAPACITIES[key]


def balance(result, bar, fibres):
    """The state's own Σσ·A, Σσ·A·y and Σσ·A·z about the bar axis, and the frame's N, −Mz and My
    where the bar is read."""
    state = result.bar_state(bar)
    stresses = state.fiber_stress() + state.steel_stress()
    if len(stresses) > len(fibres):
        stresses = state.steel_stress()
    own = [sum(s * a * w for s, (_, _, a), w in zip(stresses, fibres, weights))
           for weights in ([1.0] * len(fibres), [y for y, _, _ in fibres], [z for _, z, _ in fibres])]
    frame = [result.bar_force_at(bar, "N"), -result.bar_force_at(bar, "Mz"), result.bar_force_at(bar, "My")]
    return own, frame, state


REFUSED = re.compile(r"^fire bar \d+(: at xi = | has lost its stiffness| carries N = |: the converged state strains )")

# (section, temperature field, axial force N)
MEMBERS = [
    ("steel", steel_uniform, -721.3e3),
    ("steel", steel_from_below, -721.3e3),
    ("rc", rc_uniform, -1.2e6),
    ("rc", rc_from_below, -1.2e6),
]
# (bars, drawn from the far end, units)
DRAWINGS = [(1, False, "N·m"), (4, True, "kN·mm"), (4, False, "N·m"), (1, True, "kN·mm")]


@pytest.mark.parametrize("share", [0.97, 1.03])
@pytest.mark.parametrize("bars, reversed_, units", DRAWINGS)
@pytest.mark.parametrize("kind, temperature, n", MEMBERS, ids=lambda v: getattr(v, "__name__", str(v)))
def test_a_bar_under_axial_force_is_held_to_its_capacity_about_its_axis(kind, temperature, n, bars, reversed_, units,
                                                                        share):
    mc = own_capacity(kind, temperature, n)
    lf, ff = UNITS[units]
    build = steel_model if kind == "steel" else rc_model
    model, ids, fire, fibres = build(temperature, bars, reversed_, UNITS[units], n, share * mc)
    if share > 1.0:
        with pytest.raises(ValueError) as e:
            kestrane.fire_solve(model, fire)
        assert REFUSED.match(str(e.value)), str(e.value)
        return
    result = kestrane.fire_solve(model, fire)
    up = -1.0 if reversed_ else 1.0
    for bar in ids:
        (own_n, own_m, _), (frame_n, frame_m, _), state = balance(result, bar, fibres)
        assert frame_n == pytest.approx(n * ff, rel=1e-9)
        assert abs(frame_m) == pytest.approx(share * mc * ff * lf, rel=1e-9)
        # The section's own stresses carry the frame's forces about the bar axis, which the
        # centre's offset N·yc would spoil by up to 40 per cent.
        assert own_n == pytest.approx(frame_n, rel=1e-6)
        assert own_m == pytest.approx(frame_m, rel=1e-6)
        assert up * own_m < 0.0
        assert state.mz == pytest.approx(frame_m - frame_n * state.yc, rel=1e-6)


def test_the_ipe_400_at_480_c_is_refused_the_moment_its_section_cannot_carry():
    # 233.75 kN·m at N = -721.3 kN once converged with its fibres carrying 78 kN·m less about
    # the bar axis.
    n = -721.3e3
    mc = own_capacity("steel", steel_uniform, n)
    assert 205e3 < mc < 220e3
    model, _, fire, _ = steel_model(steel_uniform, 1, False, UNITS["N·m"], n, 233.75e3)
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(model, fire)
    assert REFUSED.match(str(e.value)), str(e.value)


BEYOND_SECTION = re.compile(
    r"^fire bar (\d+): at xi = (\S+) the converged state puts N = (\S+) N, My = (\S+) N·m, Mz = (\S+) N·m on the hot "
    r"section, which no state within its fibres' admissible strains carries \(on the way to them from the forces at "
    r"xi = 0\.5 it carries at most N = (\S+) N, My = (\S+) N·m, Mz = (\S+) N·m\)")


@pytest.mark.parametrize("share", [0.97, 1.03])
@pytest.mark.parametrize("reversed_, units", [(False, "N·m"), (True, "kN·mm")])
@pytest.mark.parametrize("kind, temperature, n", [MEMBERS[0], MEMBERS[3]], ids=["steel", "rc"])
def test_a_moment_peak_at_a_node_under_axial_force_is_held_to_the_capacity_about_the_axis(kind, temperature, n,
                                                                                         reversed_, units, share):
    # Cut at mid-span, the bars are read at their middles under 3/4 of the peak moment: the loop
    # converges above the capacity and the check at the mid-span node refuses it, the most the
    # section carries there being the own capacity about the axis at that axial force.
    mc = own_capacity(kind, temperature, n)
    lf, ff = UNITS[units]
    build = steel_model if kind == "steel" else rc_model
    model, ids, fire, _ = build(temperature, 2, reversed_, UNITS[units], n, 0.0, 8 * share * mc / SPAN**2)
    if share < 1.0:
        result = kestrane.fire_solve(model, fire)
        peak = abs(result.bar_force_at(ids[0], "Mz", 1.0))
        assert peak == pytest.approx(share * mc * ff * lf, rel=1e-9)
        return
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(model, fire)
    got = BEYOND_SECTION.match(str(e.value))
    assert got, str(e.value)
    assert float(got[3]) == pytest.approx(n * ff, rel=1e-4)
    assert abs(float(got[5])) == pytest.approx(share * mc * ff * lf, rel=1e-4)
    assert 0.99 * mc * ff * lf < abs(float(got[8])) < 1.001 * mc * ff * lf


@pytest.mark.parametrize("bars, reversed_, units", DRAWINGS)
def test_a_restrained_beam_heated_from_below_balances_its_forces_about_the_axis(bars, reversed_, units):
    # Pinned at both ends, the beam's expansion is held: a large compression acts on the axis while
    # the hot, cracked soffit moves the section's centre up, and the section carries the frame's
    # moment about the axis.
    lf, ff = UNITS[units]
    props = dict(sx=RC_B * RC_H, ix=0.005, iy=RC_H * RC_B**3 / 12, iz=RC_B * RC_H**3 / 12)
    model, ids = beam(bars, reversed_, UNITS[units], props, EC, 0.0, 0.0, w=20e3, held=True)
    fire, fibres = rc_bars(ids, rc_from_below, UNITS[units], -1.0 if reversed_ else 1.0)
    result = kestrane.fire_solve(model, fire)
    for bar in ids:
        own, frame, state = balance(result, bar, fibres)
        scale = abs(frame[0]) * RC_H * lf + abs(frame[1])
        assert frame[0] < -1e6 * ff
        assert own[0] == pytest.approx(frame[0], rel=1e-6)
        assert own[1] == pytest.approx(frame[1], abs=1e-6 * scale)
        assert abs(frame[0] * state.yc) > 0.05 * abs(frame[1])


@pytest.mark.parametrize("reversed_, units", [(False, "N·m"), (True, "kN·mm")])
def test_a_space_bar_heated_across_its_width_balances_both_moments_about_the_axis(reversed_, units):
    # In space the section heated from one side of its local z carries N, Mz and My, its centre
    # off the axis in z; its own stresses carry the frame's moments about the axis.
    lf, ff = UNITS[units]
    model = kestrane.Model("spatiale")
    xs = [SPAN * lf * i / 2 for i in range(3)]
    nodes = [model.add_node(x, 0.0, 0.0) for x in (xs[::-1] if reversed_ else xs)]
    start, end = (nodes[-1], nodes[0]) if reversed_ else (nodes[0], nodes[-1])
    model.add_section(sx=RC_B * RC_H * lf**2, ix=0.005 * lf**4, iy=RC_B * RC_H**3 / 12 * lf**4,
                      iz=RC_H * RC_B**3 / 12 * lf**4)
    model.add_material(EC * ff / lf**2)
    ids = [model.add_bar(a, b, 1, 1) for a, b in zip(nodes, nodes[1:])]
    model.support(start, "dx dy dz rx")
    model.support(end, "dy dz")
    case = model.load_case()
    case.nodal_force(end, fx=-1.2e6 * ff)
    case.nodal_force(start, my=-60e3 * ff * lf, mz=-10e3 * ff * lf)
    case.nodal_force(end, my=60e3 * ff * lf, mz=10e3 * ff * lf)
    fire, fibres = rc_bars(ids, rc_from_below, UNITS[units], -1.0 if reversed_ else 1.0, across=True)
    result = kestrane.fire_solve(model, fire)
    for bar in ids:
        own, frame, state = balance(result, bar, fibres)
        scale = abs(frame[0]) * RC_H * lf + abs(frame[1]) + abs(frame[2])
        assert own[0] == pytest.approx(frame[0], rel=1e-6)
        assert own[1] == pytest.approx(frame[1], abs=1e-6 * scale)
        assert own[2] == pytest.approx(frame[2], abs=1e-6 * scale)
        assert abs(frame[0] * state.zc) > 0.05 * abs(frame[2])
