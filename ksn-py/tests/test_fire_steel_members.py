"""Heated steel members of welded plates: a simply supported I-beam is carried up to its hot plastic
moment and refused just above it, the most its section carries being the plastic moment of its
fibres at the reduced yield strength; a pinned column is refused above its hot buckling load,
naming the bar, its force and the force it carries, and a stocky one is carried. The references
are computed here: the plastic moment Σ|y|·A·k_y,θ·f_y over the same fibres, the hot Euler load
π²·k_E,θ·E·I/L² of the plates and the design buckling resistance of EN 1993-1-2 §4.2.3.2, with
k_y,θ and k_E,θ typed in from the structural-steel table."""

import math
import re

import pytest

import kestrane

E, FY = 210e9, 355e6
# k_y,θ and k_E,θ of carbon steel at the temperatures used here.
K_Y = {20.0: 1.0, 100.0: 1.0, 500.0: 0.78, 600.0: 0.47}
K_E = {20.0: 1.0, 100.0: 1.0, 500.0: 0.6, 600.0: 0.31}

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


@pytest.mark.parametrize("bars, share, iterations", [(1, 0.99, 2000), (3, 0.99, 2000), (3, 1.05, 2000)])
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


# A welded 200 × 200 column, flanges 15 mm, web 9 mm, bending in the plane about its strong axis.
COLUMN = dict(h=0.2, b=0.2, tf=0.015, tw=0.009)
H200 = plates(**COLUMN)


def squash_load(theta):
    c = COLUMN
    return K_Y[theta] * FY * (2 * c["b"] * c["tf"] + (c["h"] - 2 * c["tf"]) * c["tw"])


def euler_load(theta, length):
    c = COLUMN
    inertia = c["b"] * c["h"] ** 3 / 12 - (c["b"] - c["tw"]) * (c["h"] - 2 * c["tf"]) ** 3 / 12
    return math.pi**2 * K_E[theta] * E * inertia / length**2


def design_buckling_resistance(theta, length):
    """N_b,fi of a pinned column: χ_fi from the hot slenderness λ̄_θ = λ̄·√(k_y,θ/k_E,θ) and the
    imperfection factor 0.65·√(235/f_y)."""
    slenderness = math.sqrt(squash_load(20.0) / euler_load(20.0, length) * K_Y[theta] / K_E[theta])
    phi = 0.5 * (1 + 0.65 * math.sqrt(235e6 / FY) * slenderness + slenderness**2)
    return squash_load(theta) / (phi + math.sqrt(phi**2 - slenderness**2))


def pinned_column(length, bars, force, top_down=False):
    """Plane column along Y cut into `bars` bars (drawn from the top when `top_down`), pinned at
    its foot, guided at its head, where it carries `force`, with a lateral force of 1/1000 of it
    at mid-height."""
    m = kestrane.Model("plane")
    ys = [length * i / bars for i in range(bars + 1)]
    nodes = [m.add_node(0.0, y, 0.0) for y in ys]
    m.add_section(**section_props(H200))
    m.add_material(E)
    pairs = list(zip(nodes, nodes[1:]))
    ids = [m.add_bar(b, a, 1, 1) if top_down else m.add_bar(a, b, 1, 1) for a, b in pairs]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dx")
    case = m.load_case()
    case.nodal_force(nodes[-1], fy=-force)
    case.nodal_force(nodes[bars // 2], fx=1e-3 * force)
    return m, ids


BUCKLED = re.compile(
    r"^fire bar (\d+) carries N = (\S+) N in the converged fire state, beyond the hot buckling load of the frame: "
    r"with the hot stiffnesses of that state the frame buckles at (\S+) of its axial forces, where the bar carries "
    r"N = (\S+) N; the fire state is solved to first order, so this state is no equilibrium and the member has "
    r"failed by buckling at the fire instant of these temperatures$")

# (length m, bars, drawn from the top, °C, load, its reference, carried)
COLUMNS = [
    (8.0, 8, False, 600.0, 0.6, "squash", False),  # 1.36 times the hot Euler load
    (8.0, 8, True, 600.0, 1.05, "euler", False),
    (8.0, 8, False, 600.0, 0.9, "euler", True),
    (8.0, 2, False, 600.0, 1.05, "euler", False),
    (8.0, 2, False, 600.0, 0.9, "euler", True),
    (4.0, 4, False, 500.0, 1.5, "design", False),
    (4.0, 4, False, 600.0, 1.5, "design", False),
    (2.0, 2, False, 600.0, 0.6, "squash", True),
    (2.0, 4, True, 600.0, 0.95, "squash", True),
    (2.0, 2, False, 20.0, 0.9, "squash", True),
]


@pytest.mark.parametrize("length, bars, top_down, theta, share, of, carried", COLUMNS)
def test_a_heated_column_is_refused_above_its_hot_buckling_load(length, bars, top_down, theta, share, of, carried):
    reference = {"squash": squash_load(theta), "euler": euler_load(theta, length),
                 "design": design_buckling_resistance(theta, length)}[of]
    force = share * reference
    m, ids = pinned_column(length, bars, force, top_down)
    if carried:
        result = kestrane.fire_solve(m, fire_bars(ids, H200, theta))
        assert result.bar_force_at(ids[0], "N") == pytest.approx(-force, rel=1e-9)
        return
    assert force > euler_load(theta, length) or of == "design"
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(m, fire_bars(ids, H200, theta))
    got = BUCKLED.match(str(e.value))
    assert got, str(e.value)
    assert int(got[1]) == ids[0]
    assert float(got[2]) == pytest.approx(-force, rel=1e-4)
    # The hot stiffnesses the state converged on are at most the elastic ones: the frame buckles
    # below the hot Euler load, with the bar's force scaled by the critical multiplier.
    assert 0.0 < float(got[3]) < 1.0
    assert float(got[4]) == pytest.approx(float(got[3]) * float(got[2]), rel=1e-3)
    assert -float(got[4]) < 1.01 * euler_load(theta, length)


# A welded 400 × 180 beam, flanges 13.5 mm, web 8.6 mm.
I400 = plates(0.4, 0.18, 0.0135, 0.0086)


def restrained_beam(span, bars, w, propped, reversed_, props=None, e=E):
    """Plane beam along X cut into `bars` bars (drawn from right to left when reversed), clamped
    at x = 0 and, at x = span, clamped on a guide free along the axis (or on a roller when
    `propped`), under a downward uniform load w; of the welded I400 unless `props` (section
    properties) and `e` are given."""
    m = kestrane.Model("plane")
    xs = [span * i / bars for i in range(bars + 1)]
    nodes = [m.add_node(x, 0.0, 0.0) for x in (xs[::-1] if reversed_ else xs)]
    m.add_section(**(props or section_props(I400)))
    m.add_material(e)
    ids = [m.add_bar(a, b, 1, 1) for a, b in zip(nodes, nodes[1:])]
    clamp, far = (nodes[-1], nodes[0]) if reversed_ else (nodes[0], nodes[-1])
    m.support(clamp, "dx dy rz")
    m.support(far, "dy" if propped else "dy rz")
    case = m.load_case()
    for bar in ids:
        case.bar_uniform(bar, wy=-w)
    return m, ids, clamp


def collapse_factor(propped):
    """w·L²/M_p at plastic collapse: 16 with hinges at both clamps and mid-span, 2·(1 + √2)²
    with hinges at the clamp and where the span moment peaks."""
    return 2 * (1 + math.sqrt(2)) ** 2 if propped else 16.0


def hinged_moment(w, span, propped, mp, x):
    """The moment at x with each clamp yielding at its plastic moment (the clamp at x = 0)."""
    return w * x * (span - x) / 2 - mp * (1 - x / span if propped else 1)


RESTRAINT_SAFE = re.compile(
    r"^fire bar (\d+): at xi = (\S+), its end held by the support at node (\d+), the converged state puts .*: the "
    r"restraint moment passes the end section's capacity; the frame stands without that restraint, and a hinge there "
    r"would shed the moment to the span, which this analysis does not follow, so the refusal is on the safe side and "
    r"does not say that the member has failed$")
RESTRAINT_FAILED = re.compile(
    r"^fire bar (\d+): at xi = (\S+), its end held by the support at node (\d+), the converged state puts .*: the "
    r"restraint moment passes the end section's capacity, and a hinge there does not save the member: with the end "
    r"sections at the supports of nodes ([\d, ]+) yielding at their capacity, fire bar (\d+) at xi = (\S+) takes "
    r"N = (\S+) N, My = (\S+) N·m, Mz = (\S+) N·m, of which its hot section carries at most N = (\S+) N, My = (\S+) "
    r"N·m, Mz = (\S+) N·m, so the member has failed at the fire instant of these temperatures$")


@pytest.mark.parametrize("reversed_", [False, True])
@pytest.mark.parametrize("share", [0.9, 1.05, 1.5])
@pytest.mark.parametrize("propped", [False, True])
def test_a_restraint_moment_is_cleared_only_where_the_span_carries_the_load(propped, share, reversed_):
    # At 500 °C both the clamped and the propped beam pass their end section's capacity at 0.9 of
    # their plastic collapse load (1.2 and 1.31 M_p elastically); with the clamps yielding the
    # span then carries at most 0.8 and 0.86 M_p, and the refusal is a restraint moment's. Above
    # the collapse load the span cannot carry what the yielding clamps leave it (1.1 and 1.07 M_p
    # at 1.05), and the member has failed.
    span, theta, bars = 6.0, 500.0, 4
    mp = plastic_moment(I400, theta)
    w = share * collapse_factor(propped) * mp / span**2
    m, ids, clamp = restrained_beam(span, bars, w, propped, reversed_)
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(m, fire_bars(ids, I400, theta))
    text = str(e.value)
    if share < 1.0:
        assert RESTRAINT_SAFE.match(text), text
        return
    assert not RESTRAINT_SAFE.match(text) and "the member has failed" in text, text
    got = RESTRAINT_FAILED.match(text)
    if propped and share > 1.2:
        # Yielding at mid-span already, the loop finds no equilibrium: the member's failure.
        assert text.startswith("fire bar ") and "has lost its stiffness" in text, text
        return
    assert got, text
    hinges = [int(n) for n in got[4].split(", ")]
    assert hinges[0] == int(got[3]) and clamp in hinges and len(hinges) == (1 if propped else 2), text
    # The point refused: on its bar, drawn from x_a to x_b.
    k = ids.index(int(got[5]))
    x_a, x_b = (span * (bars - k) / bars, span * (bars - k - 1) / bars) if reversed_ else (span * k / bars,
                                                                                             span * (k + 1) / bars)
    x = x_a + float(got[6]) * (x_b - x_a)
    assert abs(float(got[9])) == pytest.approx(hinged_moment(w, span, propped, mp, x), rel=5e-3)
    assert abs(float(got[9])) > mp
    assert abs(float(got[12])) == pytest.approx(mp, rel=5e-3)


def carried_share(length, bars, theta):
    """The largest load the fire solve carries on the pinned column, over N_b,fi, by bisection
    to 1e-4 (a load above it is refused as the member's failure)."""
    resistance = design_buckling_resistance(theta, length)
    lo, hi = 0.5, 3.0
    for _ in range(15):
        mid = 0.5 * (lo + hi)
        m, ids = pinned_column(length, bars, mid * resistance)
        try:
            kestrane.fire_solve(m, fire_bars(ids, H200, theta))
            lo = mid
        except ValueError:
            hi = mid
    return lo


# (length m, °C) -> the share of N_b,fi the fire solve carries, as the README quotes it.
CARRIED_QUOTED = {(4.0, 500.0): 1.17, (4.0, 600.0): 1.16, (8.0, 500.0): 1.51, (8.0, 600.0): 1.45}


@pytest.mark.parametrize("length, theta", sorted(CARRIED_QUOTED))
@pytest.mark.parametrize("bars", [2, 8])
def test_a_heated_pinned_column_carries_its_quoted_share_of_the_design_resistance(length, theta, bars):
    assert carried_share(length, bars, theta) == pytest.approx(CARRIED_QUOTED[length, theta], abs=0.01)


@pytest.mark.parametrize("bars, high", [(1, 0.22), (2, 0.007)])
def test_a_pinned_column_of_one_or_two_bars_reads_its_critical_load_high_as_quoted(bars, high):
    m, _ = pinned_column(8.0, bars, 1.0)
    assert m.buckling_loads()[0] / euler_load(20.0, 8.0) - 1.0 == pytest.approx(high, abs=5e-3 if bars == 1 else 5e-4)
