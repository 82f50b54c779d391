"""A heated member that cannot carry its load at a fire instant is refused as the member's failure:
with no equilibrium (its hot stiffness is gone), naming the bar, where it is read and what its
fibres keep, with the failure that showed it; or with an equilibrium whose forces at a bar's end
lie beyond its hot section, naming them and what the section carries. A load below the hot
capacity still converges. The capacity is the plastic moment of the example beam's heated
section, computed in the test from the tabulated strength reductions at the fibre and bar
temperatures."""

import math
import pathlib
import re
import types

import numpy as np
import pytest

import kestrane
from conftest import load_example
from test_fire_solve import bar_model, concrete
from test_fire_steel_members import restrained_beam

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "fire_beam.py"

# Strength reductions over 20, 100, 200, ..., 1200 °C: siliceous concrete, hot-rolled
# reinforcing steel.
ROWS = np.array([20.0] + [100.0 * k for k in range(1, 13)])
K_CONCRETE = np.array([1, 1, 0.95, 0.85, 0.75, 0.6, 0.45, 0.3, 0.15, 0.08, 0.04, 0.01, 0])
K_STEEL = np.array([1, 1, 1, 1, 1, 0.78, 0.47, 0.23, 0.11, 0.06, 0.04, 0.02, 0])
FCK, FYK = 30e6, 500e6


def beam(minutes):
    module = load_example(EXAMPLE, "fire_beam_failure")
    module.FIRE_MINUTES = minutes
    return module


def plastic_moment(module):
    """Sagging plastic moment of the heated section: the bars at their reduced yield strength
    balance the hottest-reduced concrete from the top face down."""
    mesh = kestrane.fire_section_mesh(module.SECTION, module.MESH_SPACING)
    iso = kestrane.exposure_curve_standard()
    material = kestrane.fire_material("siliceous", 1.5, 2400.0, 33.0e9, FCK)
    temps = np.array(kestrane.fire_thermal_history(
        mesh, material, [iso, None, iso, iso], [0.0] * 4, 0.7, 20.0, module.FIRE_MINUTES).final_temps())
    germs, areas = np.array(mesh.germs()), np.array(mesh.areas())
    bar_y = np.array([y for y, _ in module.REBAR_POSITIONS])
    bar_t = np.array([module.temperature_at(mesh, temps, p, module.MESH_SPACING) for p in module.REBAR_POSITIONS])
    tension = FYK * np.interp(bar_t, ROWS, K_STEEL) * module.BAR_AREA
    top_down = np.argsort(-germs[:, 0])
    force = FCK * np.interp(temps[top_down], ROWS, K_CONCRETE) * areas[top_down]
    y = germs[top_down, 0]
    full = np.searchsorted(np.cumsum(force), tension.sum())
    part = (tension.sum() - force[:full].sum()) / force[full]
    compression = force[:full] @ y[:full] + part * force[full] * y[full]
    return compression - tension @ bar_y


FAILED = re.compile(
    r"^fire bar (\d+) has lost its stiffness at the fire instant of these temperatures: at xi = 0\.5, (\d+) of its "
    r"375 concrete fibres and (\d+) of its 3 steel fibres keep a modulus, leaving (\S+) of its cold stiffness; no "
    r"equilibrium exists, so the member has failed \((.+)\)$")
CAUSES = (r"fire bar \1: section integration failed: ES <= 0: every fiber is dead, the neutral fiber is undefined",
          r"fire bar \1: hot bending rigidity is singular",
          r"linear kernel failed: solve error: matrix not positive-definite .*")

# (fire minutes, uniform load kN/m, carried). A carried load lies at most 0.85 of the load whose
# mid-span moment w·L²/8 reaches the plastic moment; a refused one at least 1.1 times the load
# that reaches it where the bars are read, at the middles of the two central bars.
CASES = [
    (60.0, 30.0, True),
    (60.0, 55.0, False),
    (120.0, 12.0, True),
    (120.0, 14.0, True),
    (120.0, 35.0, False),
    (120.0, 45.0, False),
    (180.0, 5.0, True),
    (180.0, 6.4, True),
    (180.0, 18.0, False),
    (180.0, 24.0, False),
]


@pytest.mark.parametrize("minutes, load, carried", CASES)
def test_the_example_beam_carries_below_its_hot_capacity_and_fails_above_it(minutes, load, carried):
    module = beam(minutes)
    module.SERVICE_LOAD = load * 1e3
    span = module.SPAN
    read = span * (module.BARS // 2 - 0.5) / module.BARS
    mp = plastic_moment(module)
    if carried:
        assert module.SERVICE_LOAD * span**2 / 8 <= 0.85 * mp
        result, state = module.run()
        assert result.bar_force_at(state.bar, "Mz", 0.5) == pytest.approx(
            module.SERVICE_LOAD * read * (span - read) / 2, rel=1e-9)
        return
    assert module.SERVICE_LOAD * read * (span - read) / 2 >= 1.1 * mp
    with pytest.raises(ValueError) as e:
        module.run()
    got = FAILED.match(str(e.value))
    assert got, str(e.value)
    assert int(got[1]) in (2, 3)
    assert float(got[4]) < 1e-3
    assert any(re.fullmatch(cause.replace(r"\1", got[1]), got[5]) for cause in CAUSES), got[5]


BEYOND_SECTION = re.compile(
    r"^fire bar (\d+): at xi = (\S+) the converged state puts N = (\S+) N, My = (\S+) N·m, Mz = (\S+) N·m on the hot "
    r"section, which no state within its fibres' admissible strains carries \(on the way to them from the forces at "
    r"xi = 0\.5 it carries at most N = (\S+) N, My = (\S+) N·m, Mz = (\S+) N·m\): the section has failed, so the "
    r"member has failed at the fire instant of these temperatures, unless a hinge there lets it shed the moment to "
    r"other sections, which this analysis does not follow$")

# (fire minutes, uniform load kN/m or None, share of the plastic load 8·Mp/L², carried). The bars
# are read at their middles, short of mid-span, where the loop settles up to 6 % above the plastic
# load; the section there must carry w·L²/8. No state carries more than the plastic moment, and
# the hot laws' admissible strains leave the section a little less.
NEAR_CAPACITY = [
    (60.0, None, 0.95, True),
    (60.0, None, 0.98, True),
    (60.0, None, 1.0, False),
    (60.0, 44.0, None, False),
    (120.0, None, 0.95, True),
    (120.0, None, 0.99, True),
    (120.0, 28.4, None, False),
    (180.0, None, 0.95, True),
    (180.0, None, 0.99, True),
    (180.0, None, 1.0, False),
    (180.0, 14.7, None, False),
    (180.0, 14.8, None, False),
]


@pytest.mark.parametrize("minutes, load, share, carried", NEAR_CAPACITY)
def test_the_heated_beam_carries_its_mid_span_moment_up_to_its_hot_capacity(minutes, load, share, carried):
    module = beam(minutes)
    mp = plastic_moment(module)
    span = module.SPAN
    module.SERVICE_LOAD = load * 1e3 if load else share * 8 * mp / span**2
    peak = module.SERVICE_LOAD * span**2 / 8
    if carried:
        result, _ = module.run()
        assert result.bar_force_at(module.BARS // 2, "Mz", 1.0) == pytest.approx(peak, rel=1e-9)
        return
    assert peak >= mp
    with pytest.raises(ValueError) as e:
        module.run()
    got = BEYOND_SECTION.match(str(e.value))
    assert got, str(e.value)
    # The mid-span node: the end of the bar before it or the start of the one after it.
    assert (int(got[1]), float(got[2])) in ((module.BARS // 2, 1.0), (module.BARS // 2 + 1, 0.0))
    assert float(got[5]) == pytest.approx(peak, rel=1e-4)
    read = span * (module.BARS // 2 - 0.5) / module.BARS
    assert module.SERVICE_LOAD * read * (span - read) / 2 < float(got[8]) < mp
    assert abs(float(got[3])) < 1e-6 * peak and abs(float(got[6])) < 1e-6 * peak


@pytest.mark.parametrize("share, carried", [(0.97, True), (1.01, False)])
def test_a_point_load_peak_between_the_points_read_is_held_to_the_hot_section(share, carried):
    # One heated bar of the example section, simply supported, with a force at 0.3 of its span:
    # read at its middle, it carries 5/7 of the moment under the force.
    module = beam(60.0)
    mp = plastic_moment(module)
    at, span = 0.3, module.SPAN
    force = share * mp / (at * (1 - at) * span)
    concrete = kestrane.fire_material("siliceous", 1.5, 2400.0, 33.0e9, FCK)
    steel = kestrane.steel_fire_reinforcing(200.0e9, FYK, "N_hot")
    mesh = kestrane.fire_section_mesh(module.SECTION, module.MESH_SPACING)
    iso = kestrane.exposure_curve_standard()
    temps = kestrane.fire_thermal_history(mesh, concrete, [iso, None, iso, iso], [0.0] * 4, 0.7, 20.0,
                                          60.0).final_temps()
    rebar = [kestrane.rebar_fiber(y, z, module.BAR_AREA, steel, module.temperature_at(mesh, temps, (y, z), module.MESH_SPACING))
             for y, z in module.REBAR_POSITIONS]
    m = kestrane.Model("plane")
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(span, 0.0, 0.0)
    m.add_section(sx=0.15, ix=0.005, iy=0.001, iz=0.003)
    m.add_material(33.0e9)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy")
    m.support(2, "dy")
    m.load_case().bar_concentrated(1, at, fy=-force)
    bars = [kestrane.fire_bar(1, mesh, concrete, temps, rebar)]
    if carried:
        result = kestrane.fire_solve(m, bars)
        assert result.bar_force_at(1, "Mz", at) == pytest.approx(share * mp, rel=1e-9)
        return
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(m, bars)
    got = BEYOND_SECTION.match(str(e.value))
    assert got, str(e.value)
    assert float(got[2]) == pytest.approx(at, abs=1e-9)
    assert float(got[5]) == pytest.approx(share * mp, rel=1e-4)
    assert 0.5 / 0.7 * share * mp < float(got[8]) < mp


def with_options(module, **options):
    opts = kestrane.newton_options(**options)
    module.kestrane = types.SimpleNamespace(
        **{**vars(kestrane), "fire_solve": lambda model, bars: kestrane.fire_solve(model, bars, opts)})
    return module


def test_a_tangent_overshoot_is_not_told_as_failure():
    # At 60 minutes 98 % of the plastic load lies within the beam's hot capacity. Tangent steps
    # alone never confirm a state (only secant moduli are tested), but they stay in the beam's
    # plane and keep its stiffness: the member is not told as failed, and the default switch
    # and the pure secant iteration find the equilibrium the statics demand.
    module = beam(60.0)
    module.SERVICE_LOAD = 0.98 * 8 * plastic_moment(module) / module.SPAN**2
    read = module.SPAN * (module.BARS // 2 - 0.5) / module.BARS
    with pytest.raises(ValueError, match=r"^fire Newton loop: no convergence in 200 iterations$"):
        with_options(module, periode=10**9, max_iterations=200).run()
    moment = module.SERVICE_LOAD * read * (module.SPAN - read) / 2
    for options in ({}, {"periode": 1, "max_iterations": 2000}):
        result, state = with_options(module, **options).run()
        assert result.bar_force_at(state.bar, "Mz", 0.5) == pytest.approx(moment, rel=1e-9)
        assert state.mz + state.n * state.yc == pytest.approx(-moment, rel=1e-6)


def test_slips_keep_their_texts():
    # A bar free to slide is singular cold: the user's model, not the fire, lacks a support.
    sliding = kestrane.Model("plane")
    sliding.add_node(0, 0, 0)
    sliding.add_node(3, 0, 0)
    sliding.add_section(sx=0.09, ix=1e-3, iy=6.75e-4, iz=6.75e-4)
    sliding.add_material(30e9)
    sliding.add_bar(1, 2, 1, 1)
    sliding.support(1, "dy")
    sliding.support(2, "dy")
    sliding.load_case().bar_uniform(1, wy=-1e3)
    square = [(-0.15, -0.15), (0.15, -0.15), (0.15, 0.15), (-0.15, 0.15)]
    mesh = kestrane.fire_section_mesh(square, 0.05)
    with pytest.raises(ValueError, match=r"^linear kernel failed: "):
        kestrane.fire_solve(sliding, [kestrane.fire_bar(1, mesh, concrete(), [300.0] * len(mesh))])
    # Fibres drawn on one line across the depth give no bending stiffness even cold.
    flat = kestrane.fiber_mesh(square, [(0.0, z) for z in (-0.1, 0.0, 0.1)], 0.0)
    with pytest.raises(ValueError, match=r"^fire bar 1: hot bending rigidity is singular$"):
        kestrane.fire_solve(bar_model(), [kestrane.fire_bar(1, flat, concrete(), [300.0] * 3)])


RESTRAINT = re.compile(
    r"^fire bar 1: at xi = 0, its end held by the support at node 1, the converged state puts N = (\S+) N, My = (\S+) "
    r"N·m, Mz = (\S+) N·m on the hot section, .*: the restraint moment passes the end section's capacity; the frame "
    r"stands without that restraint, and a hinge there would shed the moment to the span, which this analysis does "
    r"not follow, so the refusal is on the safe side and does not say that the member has failed$")


# (far end's support, span m, load kN/m, told as a restraint). The cantilever's base moment is
# 4.5 kN·m, past its hot section's hogging capacity of about 3.9 kN·m, that at the middle of its
# first bar 77 % of it.
@pytest.mark.parametrize("far_end, span, load, restraint", [("dy", 6.0, 12.0, True), ("", 2.0, 2.25, False)])
def test_a_restrained_end_beyond_its_section_is_told_as_a_restraint_moment(far_end, span, load, restraint):
    # The example section at 60 minutes has no top bars: clamped at node 1, its end cracks under
    # the hogging moment. Propped at its far end, the beam stands with that end pinned, so the end
    # moment is a restraint moment; as a cantilever it is the moment the member needs.
    module = beam(60.0)
    concrete = kestrane.fire_material("siliceous", 1.5, 2400.0, 33.0e9, FCK)
    steel = kestrane.steel_fire_reinforcing(200.0e9, FYK, "N_hot")
    mesh = kestrane.fire_section_mesh(module.SECTION, module.MESH_SPACING)
    iso = kestrane.exposure_curve_standard()
    temps = kestrane.fire_thermal_history(mesh, concrete, [iso, None, iso, iso], [0.0] * 4, 0.7, 20.0,
                                          60.0).final_temps()
    rebar = [kestrane.rebar_fiber(y, z, module.BAR_AREA, steel, module.temperature_at(mesh, temps, (y, z),
                                                                                        module.MESH_SPACING))
             for y, z in module.REBAR_POSITIONS]
    m = kestrane.Model("plane")
    nodes = [m.add_node(span * i / 4, 0.0, 0.0) for i in range(5)]
    m.add_section(sx=0.15, ix=0.005, iy=0.001, iz=0.003)
    m.add_material(33.0e9)
    bars = [m.add_bar(a, b, 1, 1) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy rz")
    if far_end:
        m.support(nodes[-1], far_end)
    case = m.load_case()
    for bar in bars:
        case.bar_uniform(bar, wy=-load * 1e3)
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(m, [kestrane.fire_bar(bar, mesh, concrete, temps, rebar) for bar in bars])
    text = str(e.value)
    assert bool(RESTRAINT.match(text)) == restraint, text
    if not restraint:
        assert BEYOND_SECTION.match(text) and text.startswith("fire bar 1: at xi = 0 the converged state"), text


# A 0.3 x 0.5 m beam of 6 m, 4 φ16 at 50 mm above its bottom face and 2 φ16 at 50 mm below its
# top, heated from below: 100 °C at the top face rising linearly to 600 °C at the bottom one.
GRAD_B, GRAD_H, GRAD_SPAN, GRAD_BAR = 0.3, 0.5, 6.0, math.pi * 0.008**2
GRAD_BARS = [(-0.2, z) for z in (-0.1, -0.1 / 3, 0.1 / 3, 0.1)] + [(0.2, z) for z in (-0.1, 0.1)]


def gradient_temperature(y):
    return 100.0 + 500.0 * (GRAD_H / 2 - y) / GRAD_H


def rigid_plastic_moment(sagging):
    """The hot section's plastic moment: concrete at k_c,θ·f_ck on the compressed side of the
    neutral axis, bars at ±k_s,θ·f_yk, with the axis where N = 0 (a bar on the axis takes what
    balances it). It ignores the laws' strain limits and descending branches, which leave the
    fibre section a few per cent less."""
    strips = 4000
    dy = GRAD_H / strips
    ys = -GRAD_H / 2 + (np.arange(strips) + 0.5) * dy
    concrete = FCK * np.interp(gradient_temperature(ys), ROWS, K_CONCRETE) * GRAD_B * dy
    bar_y = np.array([y for y, _ in GRAD_BARS])
    bars = FYK * np.interp(gradient_temperature(bar_y), ROWS, K_STEEL) * GRAD_BAR
    side = 1.0 if sagging else -1.0

    def forces(axis):
        # Compression (negative) on the side the moment compresses, tension on the other.
        c = np.where(side * (ys - axis) > 0, -concrete, 0.0)
        s = np.where(side * (bar_y - axis) > 0, -bars, bars)
        return c, s

    lo, hi = -GRAD_H / 2, GRAD_H / 2
    for _ in range(100):
        mid = (lo + hi) / 2
        c, s = forces(mid)
        # N grows as the axis moves towards the compressed face.
        if (c.sum() + s.sum() < 0) == sagging:
            lo = mid
        else:
            hi = mid
    c, s = forces(lo)
    n = c.sum() + s.sum()
    return abs(c @ ys + s @ bar_y - n * lo)


def gradient_beam(bars, load, propped, reversed_):
    """The beam cut into `bars` bars along X (drawn from its far end when reversed), clamped at
    x = 0, propped or clamped at x = L, under the downward load `load` N/m."""
    props = dict(sx=GRAD_B * GRAD_H, ix=0.005, iy=GRAD_H * GRAD_B**3 / 12, iz=GRAD_B * GRAD_H**3 / 12)
    m, ids, _ = restrained_beam(GRAD_SPAN, bars, load, propped, reversed_, props, 33.0e9)
    concrete = kestrane.fire_material("siliceous", 1.5, 2400.0, 33.0e9, FCK)
    steel = kestrane.steel_fire_reinforcing(200.0e9, FYK, "N_hot")
    mesh = kestrane.fire_section_mesh([(-GRAD_H / 2, -GRAD_B / 2), (GRAD_H / 2, -GRAD_B / 2), (GRAD_H / 2, GRAD_B / 2),
                                       (-GRAD_H / 2, GRAD_B / 2)], 0.025)
    # Drawn from its far end, a bar's local y points down: its section is laid out upside down.
    up = -1.0 if reversed_ else 1.0
    temps = [gradient_temperature(up * y) for y, _ in mesh.germs()]
    rebar = [kestrane.rebar_fiber(up * y, z, GRAD_BAR, steel, gradient_temperature(y)) for y, z in GRAD_BARS]
    return m, [kestrane.fire_bar(bar, mesh, concrete, temps, rebar) for bar in ids]


HINGED_SPAN_FAILED = re.compile(
    r"yielding at their capacity, fire bar \d+ at xi = \S+ takes N = \S+ N, My = \S+ N·m, Mz = (\S+) N·m, of which its "
    r"hot section carries at most N = \S+ N, My = \S+ N·m, Mz = (\S+) N·m, so the member has failed at the fire "
    r"instant of these temperatures$")


@pytest.mark.parametrize("bars, reversed_", [(1, False), (4, False), (4, True)])
@pytest.mark.parametrize("share", [0.9, 1.1])
@pytest.mark.parametrize("propped", [True, False])
def test_a_heated_restrained_beam_fails_only_above_its_plastic_collapse_load(propped, share, bars, reversed_):
    # The clamps pass their hogging capacity at either load (the gradient's restraint moment
    # adds to the load's). With the clamps yielding, the span carries the load up to the
    # collapse load of hinges at the clamps and in the span: 2·(√Ms + √(Ms + Mh))²/L² propped,
    # 8·(Mh + Ms)/L² clamped at both ends. Cut into bars, the span's section next to a node
    # was once read as carrying no moment at all, and the member failed at half that load.
    mh, ms = rigid_plastic_moment(False), rigid_plastic_moment(True)
    collapse = (2 * (math.sqrt(ms) + math.sqrt(ms + mh)) ** 2 if propped else 8 * (mh + ms)) / GRAD_SPAN**2
    model, fire_bars = gradient_beam(bars, share * collapse, propped, reversed_)
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(model, fire_bars)
    text = str(e.value)
    assert "the restraint moment passes the end section's capacity" in text, text
    if share < 1.0:
        assert text.endswith("so the refusal is on the safe side and does not say that the member has failed"), text
        return
    got = HINGED_SPAN_FAILED.search(text)
    assert got, text
    # What the span's section carries is its own sagging capacity, short of the rigid-plastic
    # one by no more than the laws' limits take from it.
    takes, carried = float(got[1]), float(got[2])
    assert 0.95 * ms < abs(carried) <= ms < abs(takes) and carried * takes > 0
