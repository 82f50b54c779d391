"""Decks whose modes come in equal or nearly equal frequencies, for the flutter sweep: a symmetric
three-span box deck, a symmetric continuous deck on nodal masses beside its unsymmetric twin (the
side spans twist alike, so two torsional frequencies are equal), and a cable-stayed deck floating
past its pylon, whose p-k roots fold over the speed. Each builder returns (model, wind field,
modal basis)."""

import functools
import math

import kestrane

E, NU = 2.1e11, 0.3
G = E / (2 * (1 + NU))


def bending_inertia(mass, f, span):
    """I of a simply supported span of `mass` kg/m whose first vertical frequency is f Hz."""
    return mass * (2 * f * span * span / math.pi) ** 2 / E


def torsion_constant(polar, f, span):
    """J of a span on torsion forks of `polar` kg m^2/m whose first torsional frequency is f Hz."""
    return polar * (2 * f * span) ** 2 / G


def flat_plate_wind(width, deck_bars=None):
    """Wind along +Y (a power profile), the flat plate of width `width` on `deck_bars` (every bar
    when None)."""
    plate = kestrane.aero_section_constant(width, 1.0, 0.0, 0.0)
    profile = kestrane.wind_profile_power(30.0, 30.0, 0.16)
    if deck_bars is None:
        return kestrane.WindField(profile, (0.0, 1.0, 0.0), default_aero=plate)
    wind = kestrane.WindField(profile, (0.0, 1.0, 0.0))
    for bar in deck_bars:
        wind.set_bar_aero(bar, plate)
    return wind


def bar_lengths(spans, per_span):
    """The lengths of a continuous deck's bars, `per_span` equal bars a span."""
    return [span / per_span for span in spans for _ in range(per_span)]


def continuous_nodes(m, spans, per_span, z=30.0):
    """Deck nodes along X over consecutive spans, `per_span` bars each: (nodes, support nodes,
    bar lengths)."""
    xs, supports = [0.0], [0]
    for span in spans:
        xs += [xs[-1] + span * (i + 1) / per_span for i in range(per_span)]
        supports.append(len(xs) - 1)
    nodes = [m.add_node(x, 0.0, z) for x in xs]
    return nodes, [nodes[i] for i in supports], [b - a for a, b in zip(xs, xs[1:])]


@functools.lru_cache(maxsize=None)
def box_deck():
    """80 + 120 + 80 m, 8 bars a span, 30 t/m and 4,000 t m^2/m, 0.5 Hz vertical and 1.0 Hz
    torsion on an 80 m span, torsion forks at the four supports, 25 m wide, its 20 lowest modes."""
    mass, polar = 3.0e4, 4.0e6
    m = kestrane.Model()
    nodes, supports, _ = continuous_nodes(m, (80.0, 120.0, 80.0), 8)
    iy = bending_inertia(mass, 0.5, 80.0)
    sec = m.add_section(sx=1.0, ix=torsion_constant(polar, 1.0, 80.0), iy=iy, iz=100 * iy, ipol=polar / mass)
    mat = m.add_material(E, nu=NU, rho=mass)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    for i, n in enumerate(supports):
        m.support(n, "dx dy dz rx" if i == 0 else "dy dz rx")
    return m, flat_plate_wind(25.0), m.modal_analysis().leading(20)


def nodal_deck(spans, per_span, mass, polar, f_v, f_t, span_ref):
    """A continuous deck of massless bars carrying its `mass` kg/m and `polar` kg m^2/m as nodal
    masses (no rotary inertia about the cross axes), on torsion forks at its supports (one of them
    fixed along X), lateral motion held at every node, rigidities giving f_v and f_t Hz on a simple
    span of `span_ref` m. Returns (model, nodal masses)."""
    m = kestrane.Model()
    nodes, supports, lengths = continuous_nodes(m, spans, per_span)
    iy = bending_inertia(mass, f_v, span_ref)
    sec = m.add_section(sx=1.0, ix=torsion_constant(polar, f_t, span_ref), iy=iy, iz=100 * iy)
    mat = m.add_material(E, nu=NU, rho=0.0)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    masses = []
    for i, n in enumerate(nodes):
        share = (lengths[i - 1] if i > 0 else 0.0) / 2 + (lengths[i] if i < len(lengths) else 0.0) / 2
        masses.append((n, [mass * share] * 3 + [polar * share, 0.0, 0.0]))
        dofs = ["dx"] * (n == supports[0]) + ["dy", "dz", "rx"] if n in supports else ["dy"]
        m.support(n, " ".join(dofs))
    return m, masses


@functools.lru_cache(maxsize=None)
def continuous_deck(last_span):
    """60 + 90 + `last_span` m, 20 bars a span, 20 t/m and 2,000 t m^2/m as nodal masses, 0.5 Hz
    vertical and 1.1 Hz torsion on a 60 m span, 20 m wide. With equal side spans the two side spans
    twist alike: two torsional frequencies are equal."""
    m, masses = nodal_deck((60.0, 90.0, last_span), 20, 2.0e4, 2.0e6, 0.5, 1.1, 60.0)
    return m, flat_plate_wind(20.0), m.modal_analysis(masses).leading(20)


@functools.lru_cache(maxsize=None)
def light_rotary_deck():
    """A 300 m simple span of 30 massless bars carrying 20 t/m and 2,000 t m^2/m as nodal masses
    whose rotary inertia about the cross axes is a thousandth of a bar's (mass l^2 / 12), every
    DOF free but its torsion forks, 0.1 Hz vertical and 0.94 Hz torsion, 30 m wide, all 179 modes:
    many of them nearly equal in frequency."""
    mass, polar, span, bars = 2.0e4, 2.0e6, 300.0, 30
    m = kestrane.Model()
    xs = [span * i / bars for i in range(bars + 1)]
    nodes = [m.add_node(x, 0.0, 30.0) for x in xs]
    iy = bending_inertia(mass, 0.1, span)
    sec = m.add_section(sx=1.0, ix=torsion_constant(polar, 0.94, span), iy=iy, iz=100 * iy)
    mat = m.add_material(E, nu=NU, rho=0.0)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    length = span / bars
    masses = []
    for i, n in enumerate(nodes):
        share = length / 2 if i in (0, bars) else length
        cross = 1e-3 * mass * share**3 / 12
        masses.append((n, [mass * share] * 3 + [polar * share, cross, cross]))
    wind = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),
                              default_aero=kestrane.aero_section_constant(30.0, 1.0, 0.0, 0.0))
    return m, wind, m.modal_analysis(masses)


@functools.lru_cache(maxsize=None)
def stayed_deck():
    """A 2 x 60 m steel-composite deck at z = 30 m (bars of 3.75 m, 15 t/m) floating past a
    concrete pylon on the axis x = 0 (no shared node), held at x = 0 in dx, dy, rx and at its ends
    in dy, dz, rx, hung on 7 stay pairs a side drawn as bars from the pylon's anchors (lowest to
    the inner stay); the flat plate, 12 m wide, on the deck bars only; the 12 lowest modes."""
    m = kestrane.Model()
    deck = [m.add_node(-60.0 + 3.75 * i, 0.0, 30.0) for i in range(33)]
    deck_sec = m.add_section(sx=0.8, ix=0.5, iy=1.2, iz=12.0, ipol=12.8)
    deck_mat = m.add_material(210e9, nu=0.3, rho=15000.0 / 0.8)
    deck_bars = [m.add_bar(a, b, deck_sec, deck_mat) for a, b in zip(deck, deck[1:])]
    m.support(deck[16], "dx dy rx")
    for n in (deck[0], deck[-1]):
        m.support(n, "dy dz rx")
    anchors_z = (68.4, 72.0, 75.6, 79.2, 82.8, 86.4, 90.0)
    pylon = [m.add_node(0.0, 0.0, z) for z in (10.0, 20.0, 40.0, 50.0, 60.0, *anchors_z)]
    pylon_sec = m.add_section(sx=12.0, ix=30.0, iy=20.0, iz=20.0, ipol=40.0)
    concrete = m.add_material(35e9, nu=0.2, rho=2500.0)
    for a, b in zip(pylon, pylon[1:]):
        m.add_bar(a, b, pylon_sec, concrete)
    m.support(pylon[0], "dx dy dz rx ry rz")
    stay_sec = m.add_section(sx=0.0075, ix=1e-8, iy=1e-8, iz=1e-8)
    stay_mat = m.add_material(195e9, nu=0.3, rho=1.0)
    inner_first = [16 + k for k in range(2, 16, 2)]
    for anchor, k in zip(pylon[5:], inner_first):
        for node in (deck[k], deck[32 - k]):
            m.add_bar(anchor, node, stay_sec, stay_mat)
    return m, flat_plate_wind(12.0, deck_bars), m.modal_analysis().leading(12)


def speed(deck, u_min, u_max, n_intervals, zeta=0.005):
    m, wind, modes = deck
    return m.flutter_speed(modes, wind, kestrane.AeroDerivatives.flat_plate(), zeta,
                           kestrane.FlutterSweep(u_min, u_max, n_intervals))
