"""Heated steel members of welded plates: a simply supported I-beam is carried up to its hot plastic
moment and refused just above it, the most its section carries being the plastic moment of its
fibres at the reduced yield strength. The references are computed here: the plastic moment
Σ|y|·A·k_y,θ·f_y over the same fibres, with k_y,θ typed in from the structural-steel table."""

import re

import pytest

import kestrane

E, FY = 210e9, 355e6
# k_y,θ of carbon steel at the temperatures used here.
K_Y = {20.0: 1.0, 100.0: 1.0, 600.0: 0.47}

STEEL = kestrane.steel_fire_structural(E, FY)
# The fire bar's concrete mesh: one fibre of 1 mm² and 1 Pa, which carries nothing of note.
NO_CONCRETE = kestrane.fire_material("siliceous", 1.5, 2400.0, 1.0, 1.0)
SPECK = kestrane.fiber_mesh([(-5e-4, -5e-4), (5e-4, -5e-4), (5e-4, 5e-4), (-5e-4, 5e-4)], [(0.0, 0.0)], 0.0)


def plates(h, b, tf, tw, across=12, through=2, web=24):
    """Fibres (y, z, area) of a welded I-section: each flange cut `across` its width and `through`
    its thickness, the web cut into `web` strips over its depth."""
    fibres = []
    for side in (-1.0, 1.0):
        for i in range(across):
            for j in range(through):
                y = side * (h / 2 - (j + 0.5) * tf / through)
                fibres.append((y, -b / 2 + (i + 0.5) * b / across, b / across * tf / through))
    hw = h - 2 * tf
    fibres += [(-hw / 2 + (i + 0.5) * hw / web, 0.0, hw / web * tw) for i in range(web)]
    return fibres


IPE300 = plates(0.3, 0.15, 0.0107, 0.0071)


def section_props(fibres):
    area = sum(a for _, _, a in fibres)
    iz = sum(y * y * a for y, _, a in fibres)
    iy = sum(z * z * a for _, z, a in fibres)
    return dict(sx=area, ix=1e-7, iy=iy, iz=iz)


def fire_bars(bars, fibres, theta):
    rebar = [kestrane.rebar_fiber(y, z, a, STEEL, theta) for y, z, a in fibres]
    return [kestrane.fire_bar(bar, SPECK, NO_CONCRETE, [theta], rebar) for bar in bars]


def plastic_moment(fibres, theta):
    return K_Y[theta] * FY * sum(abs(y) * a for y, _, a in fibres)


def simple_beam(span, bars, w, reversed_=False):
    """Plane beam along X cut into `bars` bars (drawn from right to left when reversed), pinned at
    x = 0 and on a roller at x = span, under a downward uniform load w."""
    m = kestrane.Model("plane")
    xs = [span * i / bars for i in range(bars + 1)]
    nodes = [m.add_node(x, 0.0, 0.0) for x in (xs[::-1] if reversed_ else xs)]
    m.add_section(**section_props(IPE300))
    m.add_material(E)
    ids = [m.add_bar(a, b, 1, 1) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[-1] if reversed_ else nodes[0], "dx dy")
    m.support(nodes[0] if reversed_ else nodes[-1], "dy")
    case = m.load_case()
    for bar in ids:
        case.bar_uniform(bar, wy=-w)
    return m, ids


BEYOND_SECTION = re.compile(
    r"^fire bar (\d+): at xi = (\S+) the converged state puts N = (\S+) N, My = (\S+) N·m, Mz = (\S+) N·m on the hot "
    r"section, which no state within its fibres' admissible strains carries \(on the way to them from the forces at "
    r"xi = 0\.5 it carries at most N = (\S+) N, My = (\S+) N·m, Mz = (\S+) N·m\)")

# (°C, share of the plastic load 8·M_pl,θ/L², bars, drawn right to left, carried)
PLASTIC_MOMENT = [
    (20.0, 0.97, 4, False, True),
    (20.0, 1.01, 4, False, False),
    (100.0, 0.97, 4, False, True),
    (100.0, 0.99, 4, True, True),
    (100.0, 1.01, 4, True, False),
    (600.0, 0.97, 4, False, True),
    (600.0, 1.01, 4, False, False),
    (20.0, 0.99, 2, False, True),
    (20.0, 1.01, 2, False, False),
]


@pytest.mark.parametrize("theta, share, bars, reversed_, carried", PLASTIC_MOMENT)
def test_a_heated_steel_beam_is_held_to_its_hot_plastic_moment(theta, share, bars, reversed_, carried):
    span = 6.0
    mp = plastic_moment(IPE300, theta)
    w = share * 8 * mp / span**2
    m, ids = simple_beam(span, bars, w, reversed_)
    if carried:
        result = kestrane.fire_solve(m, fire_bars(ids, IPE300, theta))
        mid = ids[max(bars // 2 - 1, 0)]
        assert abs(result.bar_force_at(mid, "Mz", 1.0)) == pytest.approx(share * mp, rel=1e-9)
        return
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(m, fire_bars(ids, IPE300, theta))
    got = BEYOND_SECTION.match(str(e.value))
    assert got, str(e.value)
    assert abs(float(got[5])) == pytest.approx(share * mp, rel=1e-4)
    # The most the section carries is its own plastic moment, as the fibre sum gives it.
    assert abs(float(got[8])) == pytest.approx(mp, rel=5e-3)


@pytest.mark.parametrize("bars, share, iterations", [(1, 0.98, 2000), (3, 0.99, 2000), (3, 1.05, 2000)])
def test_near_its_capacity_a_larger_iteration_cap_decides(bars, share, iterations):
    # At 600 °C, close to the plastic moment, the secant iterations crawl past the default cap of
    # 200; the docstring's remedy, a larger cap, converges below the capacity, and above it the
    # failure is named.
    mp = plastic_moment(IPE300, 600.0)
    m, ids = simple_beam(6.0, bars, share * 8 * mp / 6.0**2)
    opts = kestrane.newton_options(max_iterations=iterations)
    if share < 1.0:
        result = kestrane.fire_solve(m, fire_bars(ids, IPE300, 600.0), opts)
        assert 200 < result.iterations <= iterations
        at = 0.5 if bars % 2 else 1.0
        assert abs(result.bar_force_at(ids[(bars - 1) // 2], "Mz", at)) == pytest.approx(share * mp, rel=1e-9)
        return
    with pytest.raises(ValueError, match=r"^fire bar 2 has lost its stiffness at the fire instant"):
        kestrane.fire_solve(m, fire_bars(ids, IPE300, 600.0), opts)
