"""Capped and no-tension Winkler beds along bars: a raft strip on them against an own active-set
Newton (cubic beam elements, consistent bed, mean pressure of each bar clamped; the bars cut
finely where the engine solves them in pieces),
the bars' bed forces as the soil's, and the refusal of loads no pressure within the caps balances."""

import numpy as np
import pytest

from foundation_beam import beam_stiffness
from raft_strip import E_CONCRETE, IY, WIDTH, strip_model

MODULUS = 50e6 * WIDTH  # N/m per m of settlement
NO_CAP = 1e15  # N/m, far beyond any pressure here: a no-tension bed


def strip(length, spacing, column_at, force, cap=NO_CAP, settlement=None):
    """A strip of `length` m in bars of `spacing` m, each on a bed that takes no tension and at
    most `cap` N/m of pressure; one case with a downward column `force` at `column_at`, and the
    first node's dz held at `settlement` when given."""
    m, n = strip_model(length, spacing)
    for i in range(n):
        m.bar_soil(i + 1, kfz=MODULUS)
        m.bar_soil_plastic(i + 1, "fz", p_lim=cap, pos=True, neg=False)
    case = m.load_case()
    case.nodal_force(round(column_at / spacing) + 1, fz=-force)
    if settlement is not None:
        m.support(1, "dz")
        case.support_disp(1, dz=settlement)
    return m


def bed_matrices(h):
    """The consistent bed of one bar on (w1, w1', w2, w2') per unit modulus, and the weights of
    its mean displacement."""
    bed = h / 420 * np.array([
        [156, 22 * h, 54, -13 * h],
        [22 * h, 4 * h * h, 13 * h, -3 * h * h],
        [54, 13 * h, 156, -22 * h],
        [-13 * h, -3 * h * h, -22 * h, 4 * h * h],
    ])
    return bed, np.array([0.5, h / 12, 0.5, -h / 12])


def reference(length, spacing, column_at, force, cap=NO_CAP, settlement=None, sub=1):
    """Own active-set Newton on the bars' regimes (elastic, lifted, capped): the displacements
    (w, w') of every node, the mean soil pressure of every bar, and the equilibrium residual of a
    state (w, w') in this discretisation, as a share of the load. `settlement` holds w of the
    first node at that value. Each bar is cut into `sub` cubic elements with their consistent bed,
    its mean pressure taken over all of them; the displacements are returned at the bars' nodes."""
    n = round(length / spacing)
    h = spacing
    e_sub = h / sub
    bed, mean_sub = bed_matrices(e_sub)
    k_elastic = beam_stiffness(np.arange(n * sub + 1) * e_sub, E_CONCRETE * IY)
    for e in range(n * sub):
        d = [2 * e, 2 * e + 1, 2 * e + 2, 2 * e + 3]
        k_elastic[np.ix_(d, d)] += MODULUS * bed
    dofs = [list(range(2 * e * sub, 2 * (e + 1) * sub + 2)) for e in range(n)]
    mean = np.zeros(2 * sub + 2)
    for j in range(sub):
        mean[2 * j : 2 * j + 4] += mean_sub / sub
    n = n * sub
    f = np.zeros(2 * (n + 1))
    f[2 * round(column_at / e_sub)] = -force

    def pressures(u):
        return np.array([-MODULUS * mean @ u[d] for d in dofs])

    free = np.arange(2 * (n + 1)) if settlement is None else np.arange(1, 2 * (n + 1))
    held = np.zeros(2 * (n + 1))
    if settlement is not None:
        held[0] = settlement

    def solve(k, rhs):
        u = held.copy()
        u[free] = np.linalg.solve(k[np.ix_(free, free)], (rhs - k @ held)[free])
        return u

    def residual(u):
        g = k_elastic @ u - f
        p = pressures(u)
        for d, pe in zip(dofs, p):
            g[d] -= h * mean * (np.clip(pe, 0.0, cap) - pe)
        return np.abs(g[free]).max() / force

    u = solve(k_elastic, f)
    regimes = None
    for _ in range(50):
        p = pressures(u)
        now = np.where(p < 0.0, -1, np.where(p > cap, 1, 0))
        if regimes is not None and (now == regimes).all():
            return at_bar_nodes(u, sub), np.clip(p, 0.0, cap), residual
        regimes = now
        k = k_elastic.copy()
        rhs = f.copy()
        for d, state in zip(dofs, regimes):
            if state != 0:
                k[np.ix_(d, d)] -= MODULUS * h * np.outer(mean, mean)
                rhs[d] += h * mean * (cap if state > 0 else 0.0)
        u = solve(k, rhs)
    raise AssertionError("reference Newton did not settle")


def at_bar_nodes(u, sub):
    """(w, w') at every sub-th node of a reference state."""
    return u.reshape(-1, 2)[::sub].ravel()


@pytest.mark.parametrize(
    "spacing, column_at, cap",
    [(h, x, NO_CAP) for h in (0.25, 0.5, 1.0) for x in (10.0, 2.0, 1.0)]
    + [(0.25, 10.0, 300e3), (1.0, 10.0, 300e3), (0.5, 4.0, 400e3)],
)
def test_strip_converges_in_a_few_passes_to_the_reference(spacing, column_at, cap):
    m = strip(20.0, spacing, column_at, 2e6, cap)
    # The initial-stress iteration needed 950-1600 passes for the central column and did not
    # converge within 2000 for the eccentric ones.
    r = m.solve_plastic_soil_bars_capped(10)
    assert r.node_disp(1, "dz") == m.solve_plastic_soil_bars().node_disp(1, "dz")
    # A bar of λh = 0.45 (1 m) is solved on two pieces with its bed, and its reference is the
    # strip cut finely; shorter bars are one piece each, the reference's own discretisation.
    sub = 1 if spacing <= 0.5 else 16
    u, pressure, residual = reference(20.0, spacing, column_at, 2e6, cap, sub=sub)
    n = round(20.0 / spacing)
    got = np.array([[r.node_disp(i + 1, "dz"), -r.node_disp(i + 1, "ry")] for i in range(n + 1)]).ravel()
    # The far end of a lifted strip hangs on little stiffness, so displacements are compared
    # loosely and equilibrium tightly.
    if sub == 1:
        assert residual(got) < 1e-9
        assert np.abs(got[::2] - u[::2]).max() < 1e-7 * np.abs(u[::2]).max()
    else:
        assert np.abs(got[::2] - u[::2]).max() < 1e-4 * np.abs(u[::2]).max()
        assert np.abs(got[1::2] - u[1::2]).max() < 1e-4 * np.abs(u[1::2]).max()
    # The bars' forces carry the soil's pressure: the change of shear along each bar is its
    # mean pressure times its length, zero where it lifts, at most the cap, and all of them
    # balance the column.
    bed_force = np.array([r.bar_force_at(e + 1, "Tz", 0.0) - r.bar_force_at(e + 1, "Tz", 1.0) for e in range(n)])
    assert np.abs(bed_force - pressure * spacing).max() < (1e-6 if sub == 1 else 1e-5) * 2e6
    assert bed_force.sum() == pytest.approx(2e6, rel=1e-9)
    assert bed_force.max() <= cap * spacing * (1 + 1e-9)
    if column_at < 10.0:
        assert (pressure == 0.0).any()  # the far part of the strip lifts off
    if cap < NO_CAP:
        assert (pressure == cap).any()  # and under the column the soil is at its cap


@pytest.mark.parametrize(
    "spacing, column_at, force, cap",
    [
        (0.25, 0.0, 2e6, NO_CAP),  # a column at the very edge tips the strip over
        (1.0, 0.0, 2e6, NO_CAP),
        # 2 m from the end a bed capped at 300 kN/m carries at most 1.2 MN about the column.
        (0.25, 2.0, 2e6, 300e3),
        (1.0, 2.0, 2e6, 300e3),
        (0.5, 10.0, -2e6, NO_CAP),  # pulled up off a bed that takes no tension
    ],
)
def test_loads_no_pressure_within_the_caps_balances_are_refused(spacing, column_at, force, cap):
    with pytest.raises(ValueError) as e:
        strip(20.0, spacing, column_at, force, cap).solve_plastic_soil_bars()
    assert str(e.value) == (
        "distributed plastic-soil analysis failed: load case 1: the capped bar beds cannot carry the loads: "
        "lifting off or reaching their caps, they leave the structure free to move")


def test_a_load_just_within_the_bearing_capacity_is_carried():
    # 1.15 MN 2 m from the end: within the 1.2 MN the capped bed can hold about the column.
    m = strip(20.0, 0.5, 2.0, 1.15e6, 300e3)
    r = m.solve_plastic_soil_bars_capped(10)
    u, pressure, residual = reference(20.0, 0.5, 2.0, 1.15e6, 300e3)
    got = np.array([[r.node_disp(i + 1, "dz"), -r.node_disp(i + 1, "ry")] for i in range(41)]).ravel()
    assert residual(got) < 1e-9
    assert (pressure == 300e3).sum() >= 3


@pytest.mark.parametrize("force", [1e6, 1.66e6, 1.672e6])
def test_a_settled_support_under_a_capped_bar_counts_in_its_mean_pressure(force):
    # The strip's end is held and pushed 50 mm into the soil, so the bars next to it reach their
    # cap although the column stands 6 m away. The strip turns about its held end, where the
    # capped bed resists at most 200 kN/m · (10 m)² / 2 = 10 MN·m: a column of 1.667 MN at 6 m.
    m = strip(10.0, 0.5, 6.0, force, 200e3, settlement=-0.05)
    if force * 6.0 > 200e3 * 10.0**2 / 2:
        with pytest.raises(ValueError, match="the capped bar beds cannot carry the loads"):
            m.solve_plastic_soil_bars()
        return
    r = m.solve_plastic_soil_bars_capped(10)
    u, pressure, residual = reference(10.0, 0.5, 6.0, force, 200e3, settlement=-0.05)
    got = np.array([[r.node_disp(i + 1, "dz"), -r.node_disp(i + 1, "ry")] for i in range(21)]).ravel()
    assert got[0] == -0.05
    assert residual(got) < 1e-9
    assert pressure[0] == 200e3
    bed_force = np.array([r.bar_force_at(e + 1, "Tz", 0.0) - r.bar_force_at(e + 1, "Tz", 1.0) for e in range(20)])
    assert np.abs(bed_force - pressure * 0.5).max() < 1e-6 * force
