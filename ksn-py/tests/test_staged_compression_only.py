"""Compression-only props in staged construction: a staged run holds its supports both ways, so
a stage or event that leaves an active prop pulling is refused by name just above the lift-off of
the contact written here, while just below it the state is the held one of the closed forms; a
prop deactivated where it lifts gives the lifted contact state."""

import pytest

import kestrane
from drawing_units import Units

E, I, A = 30e9, 2e-3, 0.1
L, Q = 10.0, 1.0e4
T0 = 28.0
TOPS = 8.0  # hanger length, m


# (name, units, bars drawn backwards)
DRAWINGS = [("m N", Units(1.0, 1.0), False), ("m N reversed", Units(1.0, 1.0), True),
            ("mm kN", Units(1e-3, 1e3), False), ("mm kN reversed", Units(1e-3, 1e3), True)]
DRAWING_IDS = [d[0] for d in DRAWINGS]


def deck(units, reversed_, spans, hung=()):
    """A deck of `spans` spans of L along X, one bar per span, pinned at its ends, a
    compression-only prop (dz) under every inner node; above each inner node index in `hung` a
    hanger TOPS long from a fixed top node, hinged at the deck. Returns the model, the deck nodes,
    the deck bars, the hangers and the supported nodes."""
    m = kestrane.Model()
    u = units
    nodes = [m.add_node(u.length(i * L), 0.0, 0.0) for i in range(spans + 1)]
    m.add_section(sx=A / u.m**2, ix=2 * I / u.m**4, iy=I / u.m**4, iz=I / u.m**4)
    m.add_material(E * u.m**2 / u.n)
    bars = [m.add_bar(b, a, 1, 1) if reversed_ else m.add_bar(a, b, 1, 1) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz")
    for n in nodes[1:-1]:
        m.unilateral_support(n, "dz")
    hangers, tops = [], []
    for i in hung:
        top = m.add_node(u.length(i * L), 0.0, u.length(TOPS))
        m.support(top, "dx dy dz rx ry rz")
        tops.append(top)
        if reversed_:
            hangers.append(m.add_bar(nodes[i], top, 1, 1, ry_or=True, rz_or=True))
        else:
            hangers.append(m.add_bar(top, nodes[i], 1, 1, ry_ex=True, rz_ex=True))
    return m, nodes, bars, hangers, nodes + tops


def concrete():
    return kestrane.Concrete("ec2", 30.0)


def staged(model, driver, bars, supports, steps):
    """Bars and supports activated, then each step's loads (a function adding them to a
    receiver) as one stage or one Charg followed by an Etat. The states after each step, or the
    refusal's text without its driver's prefix."""
    try:
        if driver == "stage":
            stages = []
            for i, add_loads in enumerate(steps):
                s = kestrane.Stage()
                if i == 0:
                    s.activate_bars(bars)
                    s.activate_supports(supports)
                add_loads(s)
                stages.append(s)
            return model.solve_staged_construction(stages)
        tl = kestrane.Timeline()
        tl.activate(bars=bars, supports=supports)
        for i, add_loads in enumerate(steps):
            pl = kestrane.PhaseLoads()
            add_loads(pl)
            tl.charg(pl)
            tl.etat(f"step {i}")
        return model.solve_phasage(concrete(), T0, tl).results()
    except ValueError as e:
        return str(e).removeprefix("staged construction failed: ").removeprefix("phasage failed: ")


def step_name(driver, step):
    """How a refusal names the step: the stage, or the Charg event (Activate first, an Etat after
    each Charg) and its date."""
    return f"stage {step}" if driver == "stage" else f"phasage event {2 * step + 1} (Charg) at date 28"


def quoted_reaction(message, where, node):
    """The reaction a refusal quotes, once its text is checked to name `where` and `node`."""
    head = (f"model error: unsupported feature: {where}: the compression-only support at node {node} would "
            "lift off: its dz reaction is ")
    tail = (", where it carries only a reaction >= 0 (a staged run holds its supports both ways; deactivate the "
            "support where it lifts, which releases what it carried onto the structure)")
    assert isinstance(message, str) and message.startswith(head) and message.endswith(tail), message
    return float(message[len(head):-len(tail)])


def contact(held):
    """The contact of props that only press, from their reactions with all held: all stay held
    while none pulls; otherwise the one pulling the most lifts first (its index)."""
    worst = min(range(len(held)), key=lambda i: held[i])
    return None if held[worst] >= 0.0 else worst


def dead_load(units, bars):
    def add(receiver):
        for b in bars:
            receiver.bar_uniform(b, wz=-units.line(Q))
    return add


@pytest.mark.parametrize("driver", ["stage", "timeline"])
@pytest.mark.parametrize("drawing", DRAWING_IDS)
@pytest.mark.parametrize("share", [0.99, 1.01])
def test_a_mid_span_prop_pulled_up_is_held_below_its_lift_off_and_refused_above(driver, drawing, share):
    _, u, reversed_ = next(d for d in DRAWINGS if d[0] == drawing)
    m, nodes, bars, _, supported = deck(u, reversed_, 2)
    # Two spans under q: the prop carries 5qL/4; a force P lifting the mid node goes straight into it.
    p = share * 5 * Q * L / 4
    held = [5 * Q * L / 4 - p]
    lifts = contact(held)
    r = staged(m, driver, bars, supported,
               [dead_load(u, bars), lambda s: s.nodal_force(nodes[1], fz=u.force(p))])
    if lifts is None:
        assert r.reaction(nodes[1], "dz", 1) == pytest.approx(u.force(held[0]), abs=1e-9 * u.force(Q * L))
        assert r.reaction(nodes[1], "dz", 0) == pytest.approx(u.force(5 * Q * L / 4), rel=1e-9)
        assert abs(r.node_disp(nodes[1], "dz", 1)) < 1e-12 * u.length(L)
    else:
        quoted = quoted_reaction(r, step_name(driver, 1), nodes[lifts + 1])
        assert quoted == pytest.approx(u.force(held[lifts]), abs=1e-9 * u.force(Q * L))


# Shares of the props' held dead reaction 1.1 qL that the two hangers take, and the prop the
# contact lifts first (none: both stay held).
JACKING = [((0.80, 0.95), None), ((0.90, 1.03), 1), ((1.08, 1.02), 0), ((1.02, 1.10), 1)]


@pytest.mark.parametrize("driver,jack", [("stage", "strain"), ("stage", "force"), ("timeline", "force")])
@pytest.mark.parametrize("drawing", DRAWING_IDS)
@pytest.mark.parametrize("shares", [j[0] for j in JACKING])
def test_hanger_jacking_lifts_the_prop_the_contact_lifts_first(driver, jack, drawing, shares):
    """A three-span deck hung at both inner nodes from fixed tops: with the props held, a hanger
    shortened by eps pulls EA|eps| out of its prop; a strand jack of force F on the deck node
    (reacting on the top) F."""
    _, u, reversed_ = next(d for d in DRAWINGS if d[0] == drawing)
    lifts = next(j[1] for j in JACKING if j[0] == shares)
    m, nodes, bars, hangers, supported = deck(u, reversed_, 3, hung=(1, 2))
    dead = 1.1 * Q * L
    pulls = [s * dead for s in shares]
    held = [dead - f for f in pulls]
    assert contact(held) == lifts

    def jacking(receiver):
        for h, f, top, node in zip(hangers, pulls, supported[-2:], nodes[1:3]):
            if jack == "strain":
                receiver.imposed_strain(h, eps_x=-f / (E * A))
            else:
                receiver.nodal_force(node, fz=u.force(f))
                receiver.nodal_force(top, fz=-u.force(f))

    r = staged(m, driver, bars + hangers, supported, [dead_load(u, bars), jacking])
    if lifts is None:
        for node, expected in zip(nodes[1:3], held):
            assert r.reaction(node, "dz", 1) == pytest.approx(u.force(expected), abs=1e-9 * u.force(dead))
        if jack == "strain":
            for h, f in zip(hangers, pulls):
                assert r.bar_force_at(h, "n", 0.5, 1) == pytest.approx(u.force(f), rel=1e-9)
    else:
        quoted = quoted_reaction(r, step_name(driver, 1), nodes[lifts + 1])
        assert quoted == pytest.approx(u.force(held[lifts]), abs=1e-9 * u.force(dead))


@pytest.mark.parametrize("driver", ["stage", "timeline", "timeline struck after"])
@pytest.mark.parametrize("drawing", DRAWING_IDS)
def test_a_prop_deactivated_where_it_lifts_gives_the_lifted_contact(driver, drawing):
    """Just above the lift-off the prop is taken out with the lifting force: the deck spans 2L,
    its mid node rises off the prop (gap open), as `solve_uplift` finds for the whole load. On a
    timeline the prop may be struck after the lifting force at the same date: the props are judged
    once both are applied."""
    _, u, reversed_ = next(d for d in DRAWINGS if d[0] == drawing)
    m, nodes, bars, _, supported = deck(u, reversed_, 2)
    p = 1.01 * 5 * Q * L / 4
    ei = E * I
    rise = p * (2 * L) ** 3 / (48 * ei) - 5 * Q * (2 * L) ** 4 / (384 * ei)
    assert rise > 0.0
    if driver == "stage":
        first, second = kestrane.Stage(), kestrane.Stage()
        first.activate_bars(bars)
        first.activate_supports(supported)
        dead_load(u, bars)(first)
        second.deactivate_supports([nodes[1]])
        second.nodal_force(nodes[1], fz=u.force(p))
        r = m.solve_staged_construction([first, second])
    else:
        tl = kestrane.Timeline()
        tl.activate(bars=bars, supports=supported)
        loads = kestrane.PhaseLoads()
        dead_load(u, bars)(loads)
        tl.charg(loads)
        tl.etat("propped")
        lift = kestrane.PhaseLoads()
        lift.nodal_force(nodes[1], fz=u.force(p))
        if driver == "timeline":
            tl.deactivate(supports=[nodes[1]])
        tl.charg(lift)
        if driver != "timeline":
            tl.deactivate(supports=[nodes[1]])
        tl.etat("lifted")
        r = m.solve_phasage(concrete(), T0, tl).results()
    assert r.node_disp(nodes[1], "dz", 1) == pytest.approx(u.length(rise), rel=1e-9)
    for n in (nodes[0], nodes[2]):
        assert r.reaction(n, "dz", 1) == pytest.approx(u.force(Q * L - p / 2), rel=1e-9)
    assert r.reaction(nodes[1], "dz", 1) == 0.0

    whole = m.load_case()
    dead_load(u, bars)(whole)
    whole.nodal_force(nodes[1], fz=u.force(p))
    uplift = m.solve_uplift()
    assert uplift.node_disp(nodes[1], "dz", 0) == pytest.approx(r.node_disp(nodes[1], "dz", 1), rel=1e-9)


def test_model_solve_stays_linear_and_holds_the_prop_both_ways():
    m, nodes, bars, _, _ = deck(Units(1.0, 1.0), False, 2)
    case = m.load_case()
    case.nodal_force(nodes[1], fz=1.0e5)
    assert m.solve().reaction(nodes[1], "dz", 0) == pytest.approx(-1.0e5, rel=1e-12)
    assert abs(m.solve_uplift().reaction(nodes[1], "dz", 0)) < 1e-12 * 1.0e5
