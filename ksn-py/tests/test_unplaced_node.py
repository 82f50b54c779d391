"""A node at x = NaN that no bar uses, held on every DOF: nothing reads its position, so every
analysis of the cantilever beside it gives what the model without it gives; a file that would
hold the position refuses it, the VTU text shows it, and a load path through it or a bar on it
is refused naming the node."""

import json
import math
import os

import pytest

import kestrane

NAN = math.nan
E, I, L, P = 30e9, 1e-4, 2.0, 1e4
FIXED = "dx dy dz rx ry rz"


def cantilever(nan_node=True, fixed_far=True):
    """A 2 m cantilever along X fixed at node 1, P down at its tip (node 2); node 3 at x = NaN,
    held on every DOF (or, with `fixed_far` False, on all but rz)."""
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(L, 0.0, 0.0)
    m.add_section(sx=0.01, ix=2e-4, iy=I, iz=I)
    m.add_material(E, rho=2500.0)
    m.add_bar(1, 2, 1, 1)
    m.support(1, FIXED)
    if nan_node:
        m.add_node(NAN, 0.0, 0.0)
        m.support(3, FIXED if fixed_far else "dx dy dz rx ry")
    m.load_case("P").nodal_force(2, fz=-P)
    m.load_case("N").nodal_force(2, fx=-P)
    return m


def test_the_cantilever_beside_it_solves():
    r = cantilever().solve()
    # uz = -P L^3 / (3 E I) = -8.889e-3 m, the NaN node at rest without reaction.
    assert r.node_disp(2, "dz") == pytest.approx(-P * L**3 / (3 * E * I), rel=1e-12)
    assert round(r.node_disp(2, "dz"), 6) == -0.008889
    assert r.node_disp(2, "dz") == cantilever(nan_node=False).solve().node_disp(2, "dz")
    assert [r.node_disp(3, d) for d in ("dx", "dz", "rz")] == [0.0, 0.0, 0.0]
    assert [r.reaction(3, d) for d in ("dx", "dz", "ry")] == [0.0, 0.0, 0.0]


# Each analysis that reads node positions (element frames, rigid motions, extents, the solved
# geometry a store or a staged run compares) gives the same figures with the node as without it.
def _staged(m):
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.set_regime("corotational")
    loads = kestrane.PhaseLoads()
    loads.nodal_force(2, fz=-P)
    tl.charg(loads)
    tl.etat("tip")
    concrete = kestrane.Concrete("ec2", 40.0, rh=80.0, h0=300.0)
    return m.solve_phasage(concrete, 28.0, tl).results().node_disp(2, "dz")


def _stored(m):
    """The results store of the solve, node 3's records left out."""
    store = json.loads(m.results_to_json(m.solve()))
    for case in store["cases"]:
        for key in ("displacements", "reactions"):
            case[key] = [r for r in case[key] if r["node"] != 3]
    return store


ANALYSES = [
    ("modal", lambda m: m.modal_analysis().frequencies()),
    ("modal participation", lambda m: [m.modal_analysis().participation(d) for d in range(6)]),
    ("buckling", lambda m: m.buckling_loads(1)),
    ("second order", lambda m: m.solve_second_order(1).results().node_disp(2, "dx", 0)),
    ("influence line", lambda m: m.influence_line("reaction", [1, 2], node=1, comp=2).values),
    ("results store", lambda m: _stored(m)),
    ("staged run", _staged),
    ("soil spring", lambda m: (m.elastic_support(2, kz=1e6), m.soil_spring(2, f_hi=2e3),
                               m.solve_plastic_soil().node_disp(2, "dz", 0))[-1]),
]


@pytest.mark.parametrize("name, run", ANALYSES, ids=[a[0] for a in ANALYSES])
def test_every_analysis_reads_the_model_as_without_it(name, run):
    assert run(cantilever()) == run(cantilever(nan_node=False))


def test_the_vtu_text_shows_it_and_the_files_refuse_it(tmp_path):
    m = cantilever()
    r = m.solve()
    assert "NaN" in m.vtu_string(r)
    for write, name in ((m.write_vtu, "c.vtu"), (m.write_xdmf, "c.xdmf")):
        with pytest.raises(ValueError) as e:
            write(r, str(tmp_path / name))
        assert str(e.value) == "model error: point 2 has a non-finite coordinate [NaN, 0.0, 0.0]"
    assert os.listdir(tmp_path) == []


# Where its position would be read, the node is refused by name.
REFUSED = [
    ("a bar ends at it", lambda m: (m.add_bar(2, 3, 1, 1), m.solve()),
     "analysis failed: model error: node 3 coordinate x is not finite (got NaN)"),
    ("a load path crosses it", lambda m: m.influence_line("reaction", [1, 2, 3], node=1, comp=2),
     "model error: node 3 coordinate x is not finite (got NaN)"),
]


@pytest.mark.parametrize("name, call, text", REFUSED, ids=[r[0] for r in REFUSED])
def test_a_read_position_is_refused(name, call, text):
    with pytest.raises(ValueError) as e:
        call(cantilever())
    assert str(e.value).endswith(text)


def test_a_free_dof_reads_its_position():
    # Free about Z, the node would turn with every rigid motion of the model: refused as before.
    with pytest.raises(ValueError) as e:
        cantilever(fixed_far=False).solve()
    assert str(e.value) == "analysis failed: model error: node 3 coordinate x is not finite (got NaN)"


def test_springs_lifting_off_still_leave_the_beam_free():
    # A beam on two no-tension soil springs, lifted at one end: the rigid motions the springs leave
    # are those of the beam alone, so the lift is refused, not answered with the beam 500 m up.
    m = kestrane.Model()
    for x in (0.0, 2.0, 4.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=0.01, ix=2e-4, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy rx rz")
    m.support(3, "dy")
    for n in (1, 3):
        m.elastic_support(n, kz=1e6)
        m.soil_spring(n)
    m.add_node(NAN, 0.0, 0.0)
    m.support(4, FIXED)
    m.load_case().nodal_force(3, fz=1e3)
    with pytest.raises(ValueError) as e:
        m.solve_plastic_soil()
    assert str(e.value) == ("plastic-soil analysis failed: load case 1: the soil springs cannot carry the loads: "
                            "lifting off or reaching their caps, they leave the structure free to move")
