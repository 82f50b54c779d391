"""A straight member of two bars along x between forks (lateral translation and twist held at
both ends), under a uniform internal major-axis moment from a nodal pair and an end
compression; shared by the lateral-torsional buckling tests."""

import kestrane


def fork_member(section, iw, beta_x, e, nu, length, moment, compression, about="my"):
    """`section` holds add_section's arguments; `about` ("my" or "mz") names the major axis.
    The internal moment is `moment` all along."""
    m = kestrane.Model()
    for i in range(3):
        m.add_node(length * i / 2, 0.0, 0.0)
    s = m.add_section(**section)
    m.add_warping_section(s, iw, beta_x=beta_x)
    m.add_material(e, nu=nu)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(3, "dy dz rx")
    case = m.load_case()
    if moment:
        case.nodal_force(1, **{about: -moment})
        case.nodal_force(3, **{about: moment})
    if compression:
        case.nodal_force(3, fx=-compression)
    return m
