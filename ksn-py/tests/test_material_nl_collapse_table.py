"""The material-nonlinear solve on fourteen steel frames next to their plastic collapse loads:
every load below collapse converges to an equilibrium whose stations lie within their N-M
capacity, whatever the bars' direction, the length unit and the stations per bar; loads above
it are refused as beyond collapse. The collapse loads are computed here by the static theorem
(`plastic_collapse`), itself checked against the closed forms of simple plastic theory."""

import functools

import pytest

import kestrane
import plastic_collapse

E, FY = 2e11, 2.5e8
B, H, ACROSS, ROWS = 0.1, 0.2, 2, 10  # the steel rectangle and its fibres
FACETS = plastic_collapse.rectangle_facets(H, ROWS, FY * B * H / ROWS)
MP = plastic_collapse.plastic_moment(FACETS, 0.0)
FIXED, PIN, ROLLER = ("dx", "dz", "ry"), ("dx", "dz"), ("dz",)
# The supports' texts: the out-of-plane DOFs are held at every support.
SUPPORT_TEXT = {FIXED: "dx dy dz rx ry rz", PIN: "dx dy dz rx rz", ROLLER: "dy dz rx rz"}


def beam(spans, bars_per_span):
    xs = [0.0]
    for span, bars in zip(spans, bars_per_span):
        xs += [xs[-1] + span * (i + 1) / bars for i in range(bars)]
    return [(x, 0.0) for x in xs], [(i, i + 1) for i in range(len(xs) - 1)]


def storeys(bays, levels, bay, storey, sway):
    """Columns and beams of a plane frame, each beam cut at mid-span: unit loads down at the
    mid-spans and `sway` along x at the windward column's floors."""
    nodes = [(bay * c, storey * f) for f in range(levels + 1) for c in range(bays + 1)]
    at = lambda c, f: (bays + 1) * f + c
    bars = [(at(c, f), at(c, f + 1)) for f in range(levels) for c in range(bays + 1)]
    loads = {}
    for f in range(1, levels + 1):
        for c in range(bays):
            nodes.append((bay * (c + 0.5), storey * f))
            mid = len(nodes) - 1
            bars += [(at(c, f), mid), (mid, at(c + 1, f))]
            loads[mid] = (0.0, -1.0)
        loads[at(0, f)] = (sway, 0.0)
    return dict(nodes=nodes, bars=bars, supports={at(c, 0): FIXED for c in range(bays + 1)}, loads=loads)


def frames():
    f = {}
    nodes, bars = beam([6], [2])
    f["propped, point"] = dict(nodes=nodes, bars=bars, supports={0: FIXED, 2: ROLLER}, loads={1: (0, -1)})
    f["propped, point off centre"] = dict(nodes=[(0, 0), (2, 0), (6, 0)], bars=bars, supports={0: FIXED, 2: ROLLER},
                                          loads={1: (0, -1)})
    f["fixed, point"] = dict(nodes=nodes, bars=bars, supports={0: FIXED, 2: FIXED}, loads={1: (0, -1)})
    nodes, bars = beam([6], [12])
    f["fixed, 11 nodal loads"] = dict(nodes=nodes, bars=bars, supports={0: FIXED, 12: FIXED},
                                      loads={i: (0, -1) for i in range(1, 12)})
    nodes, bars = beam([6], [8])
    f["propped, 7 nodal loads"] = dict(nodes=nodes, bars=bars, supports={0: FIXED, 8: ROLLER},
                                       loads={i: (0, -1) for i in range(1, 8)})
    nodes, bars = beam([4, 6], [2, 2])
    f["two spans, points"] = dict(nodes=nodes, bars=bars, supports={0: PIN, 2: ROLLER, 4: ROLLER},
                                  loads={1: (0, -1), 3: (0, -1)})
    nodes, bars = beam([4, 6], [4, 6])
    f["two spans, nodal loads"] = dict(nodes=nodes, bars=bars, supports={0: PIN, 4: ROLLER, 10: ROLLER},
                                       loads={i: (0, -1) for i in range(1, 10) if i != 4})
    nodes, bars = beam([4, 6, 5], [2, 2, 2])
    f["three spans, points"] = dict(nodes=nodes, bars=bars, supports={0: PIN, 2: ROLLER, 4: ROLLER, 6: ROLLER},
                                    loads={1: (0, -1), 3: (0, -1.5), 5: (0, -1)})
    nodes, bars = beam([4, 6, 5], [4, 6, 5])
    f["three spans, nodal loads"] = dict(nodes=nodes, bars=bars, supports={0: FIXED, 4: ROLLER, 10: ROLLER, 15: ROLLER},
                                         loads={i: (0, -1) for i in range(1, 15) if i not in (4, 10)})
    portal = dict(nodes=[(0, 0), (0, 4), (4, 4), (8, 4), (8, 0)], bars=[(0, 1), (1, 2), (2, 3), (3, 4)],
                  supports={0: FIXED, 4: FIXED})
    f["portal, beam mechanism"] = dict(portal, loads={1: (0.1, 0), 2: (0, -1)})
    f["portal, sway mechanism"] = dict(portal, loads={1: (1, 0), 2: (0, -0.2)})
    f["portal, combined mechanism"] = dict(portal, loads={1: (1, 0), 2: (0, -1)})
    f["two storeys, two bays"] = storeys(2, 2, 5.0, 3.5, 0.5)
    f["six storeys, three bays"] = storeys(3, 6, 6.0, 3.0, 0.25)
    return f


FRAMES = frames()
NAMES = list(FRAMES)
RATIOS_BELOW = [0.85, 0.9, 0.95, 0.97, 0.99, 0.999]


def variant(name):
    """Each frame is drawn its own way: 2 to 7 stations per bar, bars drawn forwards or
    backwards, in metres or millimetres."""
    i = NAMES.index(name)
    return dict(points=2 + i % 6, backwards=i % 2 == 1, unit=1000.0 if i % 3 == 2 else 1.0)


@functools.lru_cache(maxsize=None)
def collapse_load(name):
    """The load factor (N per unit load) at plastic collapse."""
    f = FRAMES[name]
    return plastic_collapse.collapse_factor(f["nodes"], f["bars"], f["supports"], f["loads"], FACETS)


def build(name, p, points, backwards, unit, eps_u=None):
    """The frame in the X-Z plane at load factor p (N), lengths in metres times `unit`; the
    steel's admissible strain bounded by `eps_u` when given."""
    f = FRAMES[name]
    dy, dz = B / ACROSS, H / ROWS
    fibres = [(((i + 0.5) * dy - B / 2) * unit, ((j + 0.5) * dz - H / 2) * unit, dy * dz * unit**2, 0)
              for i in range(ACROSS) for j in range(ROWS)]
    steel = kestrane.fiber_law_ec3_bilinear(E / unit**2, FY / unit**2, eps_u)
    m = kestrane.Model()
    for x, z in f["nodes"]:
        m.add_node(x * unit, 0.0, z * unit)
    m.add_section(sx=B * H * unit**2, ix=0.0457 * B**3 * H * unit**4, iy=B * H**3 / 12 * unit**4,
                  iz=H * B**3 / 12 * unit**4)
    m.add_material(E / unit**2, nu=0.3)
    for k, (a, b) in enumerate(f["bars"]):
        m.add_bar(*((b + 1, a + 1) if backwards else (a + 1, b + 1)), 1, 1)
        m.add_fiber_bar(k + 1, fibres, [steel], points)
    for node, blocked in f["supports"].items():
        m.support(node + 1, SUPPORT_TEXT[blocked])
    case = m.load_case("P")
    for node, (fx, fz) in f["loads"].items():
        case.nodal_force(node + 1, fx=fx * p, fz=fz * p)
    return m


# (frame, collapse load per unit load over Mp), L = 6 m: 6/L, (2L - a)/(a·(L - a)) with a = 2 m
# from the fixed end, 8/L, and for 11 equal loads at L/12 on a fixed-ended beam, hinged at the
# ends and mid-span, 4·Mp·θ = P·3·L·θ, so 4/(3·L).
CLOSED_FORMS = [("propped, point", 6 / 6.0), ("propped, point off centre", (12 - 2) / (2 * 4.0)),
                ("fixed, point", 8 / 6.0), ("fixed, 11 nodal loads", 4 / (3 * 6.0))]


@pytest.mark.parametrize("name, per_mp", CLOSED_FORMS)
def test_the_programme_meets_simple_plastic_theory(name, per_mp):
    assert collapse_load(name) == pytest.approx(per_mp * MP, rel=1e-12)


def check_equilibrium(r, name, p, unit):
    """Converged: every free DOF in equilibrium, and every station within Mp(N)."""
    f = FRAMES[name]
    held = {node: blocked for node, blocked in f["supports"].items()}
    for node in range(len(f["nodes"])):
        for dof, scale in (("dx", p), ("dz", p), ("ry", p * unit)):
            if dof not in held.get(node, ()):
                assert abs(r.reaction(node + 1, dof)) <= 1e-9 * scale, (node, dof)
    for bar in range(1, len(f["bars"]) + 1):
        for _, _, (axial, _, moment) in r.bar_section_states(bar):
            assert abs(moment) / unit <= plastic_collapse.plastic_moment(FACETS, axial) * (1 + 1e-9), bar


@pytest.mark.parametrize("ratio", RATIOS_BELOW)
@pytest.mark.parametrize("name", NAMES)
def test_loads_below_collapse_converge(name, ratio):
    v = variant(name)
    p = ratio * collapse_load(name)
    r = build(name, p, **v).solve_material_nl()
    check_equilibrium(r, name, p, v["unit"])


# The frames the default options used to refuse below collapse whatever their drawing, each at
# its hardest ratio, with every station count, both bar directions and both units.
@pytest.mark.parametrize("unit", [1.0, 1000.0])
@pytest.mark.parametrize("backwards", [False, True])
@pytest.mark.parametrize("points", [2, 3, 4, 5, 6, 7])
@pytest.mark.parametrize("name, ratio", [("fixed, 11 nodal loads", 0.999), ("two storeys, two bays", 0.99)])
def test_the_drawing_does_not_decide_convergence(name, ratio, points, backwards, unit):
    p = ratio * collapse_load(name)
    r = build(name, p, points, backwards, unit).solve_material_nl()
    check_equilibrium(r, name, p, unit)


PROOF = ("the load exceeds the collapse load: a mechanism of the frame does more work under it than its fibre"
         " sections can dissipate")


@pytest.mark.parametrize("ratio", [1.001, 1.01])
@pytest.mark.parametrize("name", NAMES)
def test_loads_above_collapse_are_refused_as_beyond_it(name, ratio):
    with pytest.raises(ValueError) as e:
        build(name, ratio * collapse_load(name), **variant(name)).solve_material_nl()
    text = str(e.value)
    assert text.startswith("material-NL analysis failed: material-NL Newton: no convergence in substep 1/1 after ")
    # A tenth of a percent above collapse too: the move between two iterates on the mechanism
    # leaves out the elastic response they share, where the move from the unloaded state and a
    # single step kept elastic shares no run within the iterations outweighed.
    assert text.endswith(PROOF), text


# The proof takes the whole move since the substep's entry as well as each step: the steps mix
# the mechanism with elastic shares and the six-storey frame waited 32 iterations for one step
# to prove it on one rounding of its path and never did within 60 on another.
@pytest.mark.parametrize("name", NAMES)
def test_one_percent_above_collapse_is_proven_within_twenty_iterations(name):
    with pytest.raises(ValueError) as e:
        build(name, 1.01 * collapse_load(name), **variant(name)).solve_material_nl(max_iterations=20)
    assert str(e.value).endswith(PROOF)


SOFTENING = "the solve stops where a law softens"


# The bilinear steel holds fy beyond the eps_u that bounds its admissible strain: above collapse
# its fibres run past eps_u without any law softening, so the refusal is the collapse's proof, never the softening one, and no load step is taken again in halves for it. Below collapse the limit changes nothing.
@pytest.mark.parametrize("ratio", [0.99, 1.001, 1.01])
@pytest.mark.parametrize("name", NAMES)
def test_a_steel_strain_limit_keeps_the_collapse_verdicts(name, ratio):
    v = variant(name)
    p = ratio * collapse_load(name)
    if ratio < 1:
        check_equilibrium(build(name, p, **v, eps_u=0.2).solve_material_nl(), name, p, v["unit"])
        return
    with pytest.raises(ValueError) as e:
        build(name, p, **v, eps_u=0.2).solve_material_nl()
    text = str(e.value)
    assert SOFTENING not in text, text
    assert text.endswith(PROOF), text
