"""A well-restrained member cut into many bars solves in any units: the residual test of the
static solve measures the factor's backward error on the equilibrated system, which no choice
of units changes, where the plain residual grew with the finer cut and with units that set
forces and moments apart (a 40 m plate girder in kN and mm was refused from 700 bars)."""

import pytest

import kestrane
from test_ltb_members import E, FINE_MEMBERS, NU

NAME, LENGTH, Q, SECTION, IW = FINE_MEMBERS[0]
# (label, length unit in m, force unit in N)
UNITS = [("N m", 1.0, 1.0), ("kN mm", 1e-3, 1e3), ("MN m", 1.0, 1e6)]


def girder(bars, metre, newton):
    """The plate girder between forks, `bars` equal bars under its UDL, in the given units."""
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(LENGTH / metre * i / bars, 0.0, 0.0)
    area = 1.0 / metre**2
    m.add_section(sx=SECTION["sx"] * area, iy=SECTION["iy"] * area**2, iz=SECTION["iz"] * area**2,
                  ix=SECTION["ix"] * area**2)
    m.add_material(E / newton * metre**2, nu=NU)
    case = m.load_case()
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
        case.bar_uniform(i, wz=-Q / newton * metre)
    m.support(1, "dx dy dz rx")
    m.support(bars + 1, "dy dz rx")
    return m


# The rounding of a bending solve grows as the fourth power of the cut: the bound per count.
BARS = [(500, 1e-5), (1000, 1e-4), (2000, 1e-3)]


@pytest.mark.parametrize("label, metre, newton", UNITS, ids=[u[0] for u in UNITS])
@pytest.mark.parametrize("bars, rel", BARS)
def test_a_finely_cut_girder_solves_to_its_closed_form_in_any_units(bars, rel, label, metre, newton):
    r = girder(bars, metre, newton).solve()
    deflection = -r.node_disp(bars // 2 + 1, "dz") * metre
    assert deflection == pytest.approx(5 * Q * LENGTH**4 / (384 * E * SECTION["iy"]), rel=rel)
