"""The figures the README and the docstrings quote about the frame under the stays of a deck,
recomputed on the 200 m deck of `stayed_fan` hung from its 90 m pylon: the geometric stiffness of
the bars, which cable statics leaves out, against the own plane frame solved with it; and the
first frequency about the stayed state without the stays' mass, against the own frame's modes."""

import math

import numpy as np
import pytest

import stayed_bridge as sb
from stayed_fan import L_DECK, Fan

G = 9.81


def own_second_order(fan, lengths):
    """The own equilibrium with the bars' geometric stiffness under their own axial forces."""
    u = fan.solve(lengths)
    for _ in range(30):
        new = fan.solve(lengths, fan.k_frame + fan.geometric(u))
        if np.max(np.abs(new - u)) <= 1e-10 * np.max(np.abs(new)):
            return new
        u = new
    raise RuntimeError("own second-order frame did not converge")


def pylon_base_moment(fan, u, lengths):
    """The pylon's base moment by the statics of its deformed axis: the stays' pull at its top
    (its only load) about its foot, with the top where `u` puts it."""
    forces, _, _ = fan.cable_forces(u, lengths)
    top = fan.top - 1
    return (sb.PH + u[3 * top + 1]) * forces[3 * top] - u[3 * top] * forces[3 * top + 1]


# stays: what the bars' geometric stiffness adds to the main span's mid-span deflection, the pylon
# top's sway and the pylon's base moment, and the most it adds to and takes from a stay's H (the
# base moment barely moves: the swayed top's P-delta is almost all taken back by the stays).
FIRST_ORDER_SHORT = {40: (0.0104, 0.0098, 0.00056, 0.0040, -0.0048),
                     24: (0.0095, 0.0097, 0.00082, 0.0036, -0.0034)}


@pytest.mark.parametrize("stays", sorted(FIRST_ORDER_SHORT))
def test_cable_statics_leave_out_the_geometric_stiffness_of_the_bars_as_quoted(stays):
    fan = Fan(stays // 2, stays // 2)
    lengths = fan.stay_lengths()
    m, _ = fan.model()
    out = m.solve_cable_static()
    engine = np.array(out.u_full())
    mid, top = fan.node_at(0.5 * (sb.PX + L_DECK)) - 1, fan.top - 1
    # The module's state is the own first-order frame's.
    first, second = fan.solve(lengths), own_second_order(fan, lengths)
    assert engine[6 * mid + 2] == pytest.approx(first[3 * mid + 1], rel=1e-8)
    assert engine[6 * top] == pytest.approx(first[3 * top], rel=1e-8)
    foot = abs(out.results().bar_force_at(fan.pylon_bar, "my", 0.0))
    assert foot == pytest.approx(sb.PH * fan.cable_forces(first, lengths)[0][3 * top], rel=1e-8)
    h = [row[3] for row in out.cable_forces()]
    assert h == pytest.approx([e[0] for e in fan.cable_forces(first, lengths)[2]], rel=1e-8)
    h_second = [e[0] for e in fan.cable_forces(second, lengths)[2]]
    added = (second[3 * mid + 1] / engine[6 * mid + 2] - 1.0, second[3 * top] / engine[6 * top] - 1.0,
             pylon_base_moment(fan, second, lengths) / foot - 1.0,
             max(b / a - 1.0 for a, b in zip(h, h_second)), min(b / a - 1.0 for a, b in zip(h, h_second)))
    quoted = FIRST_ORDER_SHORT[stays]
    assert added == pytest.approx(quoted, abs=5e-5)
    assert added[2] == pytest.approx(quoted[2], abs=5e-6)
    if stays == 40:
        assert (foot / 1e6, pylon_base_moment(fan, second, lengths) / 1e6) == pytest.approx((66.42, 66.45), abs=5e-3)


def stay_masses(fan):
    """Each stay's mass w·l0/g, half on each anchor."""
    lumped = {}
    for node, l0, w in zip(fan.anchor_nodes, fan.stay_lengths(), fan.w):
        for end in (node, fan.top):
            lumped[end] = lumped.get(end, 0.0) + 0.5 * w * l0 / G
    return lumped


def own_first_frequency(fan, lumped):
    """The own plane frame's first frequency (Hz) about the stayed state: the bars' consistent
    mass and `lumped` against K - K_cables + KG(N)."""
    lengths = fan.stay_lengths()
    u = fan.solve(lengths)
    _, k_cables, _ = fan.cable_forces(u, lengths)
    free = np.ix_(fan.free, fan.free)
    k = (fan.k_frame - k_cables + fan.geometric(u))[free]
    c = np.linalg.inv(np.linalg.cholesky(fan.mass(lumped)[free]))
    return math.sqrt(np.linalg.eigvalsh(c @ k @ c.T)[0]) / (2 * math.pi)


def test_modes_about_a_stayed_state_without_the_stays_mass_read_high_as_quoted():
    fan = Fan(20, 20)
    m, _ = fan.model(weigh=True)
    tangent = m.tangent_of_cable_state(m.solve_cable_static())
    lumped = stay_masses(fan)
    bare = m.modal_frequencies_on_state(tangent)[0] / (2 * math.pi)
    masses = [(node, [value] * 3 + [0.0] * 3) for node, value in lumped.items()]
    weighed = m.modal_analysis_on_state(tangent, nodal_masses=masses).omegas()[0] / (2 * math.pi)
    assert bare == pytest.approx(own_first_frequency(fan, {}), rel=1e-3)
    assert weighed == pytest.approx(own_first_frequency(fan, lumped), rel=1e-3)
    assert bare / weighed - 1.0 == pytest.approx(0.030, abs=5e-4)
