"""The co-rotational analyses are elastic: on a model that declares fibre bars or hinges they would
give an elastic state or ruin load for a frame that yields far below it (a steel portal stable
and elastic at three times the load of its sway mechanism, four plastic hinges at 4 Mp / H), so
they refuse it, naming the declarations and the plastic analysis."""

import pytest

import kestrane

E, FY, H, SPAN = 2e11, 2.5e8, 4.0, 6.0
STEEL = kestrane.fiber_law_ec3_bilinear(E, FY)
FIBRES = [((i + 0.5) * 0.15 / 4 - 0.075, (j + 0.5) * 0.15 / 10 - 0.075, 0.15 / 4 * 0.15 / 10, 0)
          for i in range(4) for j in range(10)]
# The plastic moment of the fibre section.
MP = sum(FY * a * abs(z) for _, z, a, _ in FIBRES)


def portal(declare, scale=1.0):
    """A fixed-base portal, 4 bars a column and 2 in the beam, under a lateral load at its top
    that a sway mechanism (four hinges, 4 Mp / H) carries exactly, and light column loads."""
    m = kestrane.Model()
    pts = [(0, 0, H * k / 4) for k in range(5)] + [(SPAN * k / 2, 0, H) for k in (1, 2)] + \
          [(SPAN, 0, H * k / 4) for k in (3, 2, 1, 0)]
    for p in pts:
        m.add_node(*p)
    m.add_section(sx=0.0225, sy=0.01875, sz=0.01875, ix=0.141 * 0.15**4, iy=0.15**4 / 12, iz=0.15**4 / 12)
    m.add_material(E, nu=0.3)
    for k in range(1, len(pts)):
        m.add_bar(k, k + 1, 1, 1)
    for node in range(1, len(pts) + 1):
        m.support(node, "dy rx rz")
    m.support(1, "dx dy dz rx ry rz")
    m.support(len(pts), "dx dy dz rx ry rz")
    case = m.load_case("sway")
    case.nodal_force(5, fx=scale * 4 * MP / H, fz=-scale * 1e4)
    case.nodal_force(7, fz=-scale * 1e4)
    declare(m)
    return m


ANALYSES = {
    "solve_nonlinear": (lambda m: m.solve_nonlinear(), "nonlinear analysis failed: "),
    "arc_length_trace": (lambda m: m.arc_length_trace(0.01, max_steps=3), "arc-length trace failed: "),
    "ruin_load": (lambda m: m.ruin_load(), "ruin-load failed: "),
}
TAIL = (", which the co-rotational analyses (solve_nonlinear, arc_length_trace, ruin_load) would ignore: they "
        "are elastic, every bar keeps its linear section, so a collapse load or state from them overstates a frame "
        "that yields; solve_material_nl is the plastic analysis of the fibre bars")


def every_bar(m):
    for bar in range(1, 11):
        m.add_fiber_bar(bar, FIBRES, [STEEL])


def hinges(m):
    m.add_fiber_hinge(1, FIBRES, [STEEL], 0.15, xi=0.0)
    m.add_fiber_hinge(10, FIBRES, [STEEL], 0.15, xi=1.0)


def mixed(m):
    m.add_fiber_bar(5, FIBRES, [STEEL])
    m.add_fiber_hinge(1, FIBRES, [STEEL], 0.15, xi=0.0)


DECLARATIONS = [
    (every_bar, "fibre bars on bars 1, 2, 3, 4, 5, 6, 7, 8 and 2 more"),
    (hinges, "fibre hinges on bars 1, 10"),
    (mixed, "fibre bars on bar 5 and fibre hinges on bar 1"),
]


@pytest.mark.parametrize("name", list(ANALYSES))
@pytest.mark.parametrize("declare, named", DECLARATIONS)
def test_a_co_rotational_analysis_refuses_fibre_declarations(name, declare, named):
    run, prefix = ANALYSES[name]
    with pytest.raises(ValueError) as e:
        run(portal(declare))
    assert str(e.value) == prefix + "the model declares " + named + TAIL


def test_the_elastic_analysis_carries_loads_far_above_the_plastic_collapse():
    # Without the declarations the co-rotational frame is elastic and stable at three times the
    # sway mechanism's load, which the fibre frame's plastic solve brackets.
    r = portal(lambda m: None, 3.0).solve_nonlinear(substeps=4)
    assert r.negative_pivots == 0 and not r.snapped_through
    portal(every_bar, 0.97).solve_material_nl(substeps=4)
    with pytest.raises(ValueError, match="^material-NL analysis failed: "):
        portal(every_bar, 1.03).solve_material_nl(substeps=4)


def test_the_docstrings_say_what_the_plastic_analyses_leave_out():
    doc = kestrane.Model.solve_material_nl.__doc__
    assert "first order" in doc and "P-Delta" in doc
    assert "axially as well as in bending" in kestrane.Model.add_fiber_hinge.__doc__
