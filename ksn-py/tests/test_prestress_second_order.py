"""A member under its own tendons in the staged geometric regimes: the tendon deflects with the
concrete around it, so the concrete's compression and the tendon's tension are one
self-equilibrated pair whose geometric stiffnesses cancel, and only the actions from outside the
member (its external axial force) act on its deflection. A pinned 8 m column, 0.4 x 0.4 m, C40 at
80 % humidity and 300 mm notional size, loaded at day 28; its histories against the kelvin_chain's
own creep factor, the linear regime's run and a model with the tendon drawn as bonded bars."""

import math

import pytest

import kestrane

from test_creep_buckling import EULER, FIRST_ORDER, H, L, SIDE, T0, E, I, law

BARS = 8
MID = BARS // 2 + 1


def chain_factor(t):
    """1 + ratio·φ(t, 28) of the fitted chain: the creep of a load held from day 28."""
    c = law()
    chain = kestrane.KelvinChain.fit_default(c)
    taus = chain.taus()
    a = chain.coeffs_at(T0)
    phi = sum(a[k] * -math.expm1(-(t - T0) / taus[k]) for k in range(len(taus)))
    return 1 + c.creep_strain_ratio() * phi


def column(bars=BARS):
    """The column along X, bending in the XY plane (the tendons' local y), pinned at x = 0 and on
    a roller at x = L."""
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(L * i / bars, 0.0, 0.0)
    m.add_section(sx=SIDE**2, ix=0.141 * SIDE**4, iy=I, iz=I)
    m.add_material(E, nu=0.2)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
    for n in range(1, bars + 2):
        m.support(n, "dz rx ry")
    m.support(1, "dx dy dz rx ry")
    m.support(bars + 1, "dy dz rx ry")
    return m


def draped(bars, force, e_end, e_mid):
    """One tendon per bar along the parabola through e_end at both ends and e_mid at mid-height."""
    def e(x):
        return e_end + 4 * (e_mid - e_end) * x * (L - x) / L**2

    h = L / bars
    return [kestrane.Tendon(b, e((b - 1) * h), e((b - 0.5) * h), e(b * h), force) for b in range(1, bars + 1)]


def strands(force, e):
    """A pretensioned strand along the column at eccentricity e, cast on its bench: one per bar,
    its force developed over 0.6 m from the column's two ends."""
    out = []
    for b in range(1, BARS + 1):
        bond = dict(on_bench=True, pretension="lineaire", l_bt=0.6, origin_transfer=b == 1,
                    extremity_transfer=b == BARS)
        out.append((kestrane.Tendon(b, e, e, e, force), bond))
    return out


def run(tendons, regime="second_order", axial=0.0, dates=(365.0, 10000.0), release=False, bars=BARS,
        kernel="kelvin_chain"):
    """The column's results at day 28 and at each date: `tendons` tensioned in the linear regime
    (a tendon, or a tendon and its loss keywords), then under `regime` an external compression
    `axial` at the roller and H at mid-height."""
    tl = kestrane.Timeline()
    tl.activate(bars=list(range(1, bars + 1)), supports=list(range(1, bars + 2)))
    for t in tendons:
        if isinstance(t, tuple):
            tl.prestress_losses(t[0], **t[1])
        else:
            tl.prestress(t)
    if release:
        tl.release_bench(list(range(1, bars + 1)))
    tl.set_regime(regime)
    loads = kestrane.PhaseLoads()
    if axial:
        loads.nodal_force(bars + 1, fx=-axial)
    loads.nodal_force(bars // 2 + 1, fy=H)
    tl.charg(loads)
    tl.etat("28")
    for d in dates:
        tl.date(d)
        tl.etat(str(d))
    return column(bars).solve_phasage(law(), T0, tl, kernel=kernel).results()


def deflections(r, count=3, node=MID):
    return [r.node_disp(node, "dy", k) for k in range(count)]


# The column: concentric tendons on every bar at 0.4 and 1.2 of the Euler load (the
# latter would be refused as past critical were the tendons an external load). Its history is the
# first-order one times the chain's creep factor, 1.000, 1.893 and 2.280 at 28, 365 and 10000 days.
@pytest.mark.parametrize("share", [0.4, 1.2])
def test_a_column_under_its_own_concentric_tendons_creeps_as_without_them(share):
    r = run([kestrane.Tendon(b, 0.0, 0.0, 0.0, share * EULER) for b in range(1, BARS + 1)])
    got = [d / FIRST_ORDER for d in deflections(r)]
    assert got == pytest.approx([1.0, chain_factor(365.0), chain_factor(10000.0)], rel=1e-6)
    assert [round(g, 3) for g in got] == [1.000, 1.893, 2.280]
    # The concrete still carries the prestress and the lateral load's moment, first order.
    assert r.bar_force_at(1, "N", 0.5, 0) == pytest.approx(-share * EULER, rel=1e-9)
    assert abs(r.bar_force_at(BARS // 2, "Mz", 1.0, 0)) == pytest.approx(H * L / 4, rel=1e-6)


# The co-rotational regime holds the same member forces in its bars: the column is only as much
# stiffer as its bars, shortened by the prestress on the moved nodes, are, (1 - ε)³.
@pytest.mark.parametrize("share", [0.4, 1.2])
def test_a_column_under_its_own_tendons_is_not_amplified_co_rotationally(share):
    tendons = [kestrane.Tendon(b, 0.0, 0.0, 0.0, share * EULER) for b in range(1, BARS + 1)]
    r = run(tendons, regime="corotational", dates=(), kernel="one_shot")
    shortening = share * EULER / (E * SIDE**2)
    assert r.node_disp(MID, "dy", 0) / FIRST_ORDER == pytest.approx((1 - shortening) ** 3, rel=1e-4)


def test_an_external_compression_still_amplifies_beside_the_tendons():
    # 0.4 of the Euler load from outside and 1.2 from tendons: the column reads the beam-column of
    # the external load alone, as the same column without tendons does.
    tendons = [kestrane.Tendon(b, 0.0, 0.0, 0.0, 1.2 * EULER) for b in range(1, BARS + 1)]
    both = deflections(run(tendons, axial=0.4 * EULER))
    alone = deflections(run([], axial=0.4 * EULER))
    assert both == pytest.approx(alone, rel=1e-6)
    assert both[0] / FIRST_ORDER == pytest.approx(1 / (1 - 0.4), rel=0.01)


# Eccentric and draped tendons, pretensioned strands with their transfer zones and tendons losing
# force to relaxation: with no external axial force the second-order history is the linear
# regime's, the tendons' camber included.
AP, FPK = 7e-3, 1.86e9
RELAXING = dict(ap=AP, relaxation="2", fpk=FPK)


@pytest.mark.parametrize("tendons, release", [
    (draped(BARS, 0.8 * EULER, 0.05, 0.15), False),
    (strands(0.8 * EULER, -0.1), True),
    ([(t, RELAXING) for t in draped(BARS, 0.8 * EULER, 0.0, 0.1)], False),
], ids=["draped", "pretensioned", "relaxing"])
def test_the_second_order_history_of_a_member_under_its_own_tendons_is_the_linear_one(tendons, release):
    second = run(tendons, release=release)
    linear = run(tendons, regime="linear", release=release)
    for node in (3, MID, 7):
        want = deflections(linear, node=node)
        assert deflections(second, node=node) == pytest.approx(want, rel=1e-6, abs=1e-9 * abs(want[-1]))
    for bar in (1, BARS // 2):
        for comp in ("N", "Mz"):
            want = [linear.bar_force_at(bar, comp, 0.5, k) for k in range(3)]
            got = [second.bar_force_at(bar, comp, 0.5, k) for k in range(3)]
            assert got == pytest.approx(want, rel=1e-6, abs=1e-9 * max(map(abs, want)))


def test_a_relaxing_tendon_loses_force_at_second_order_dates():
    # The relaxation of a tendon that enters the second-order regime is taken at its dates: the
    # concrete's compression falls with it, as in the linear regime.
    p = 8.0e6
    r = run([(kestrane.Tendon(b, 0.0, 0.0, 0.0, p), RELAXING) for b in range(1, BARS + 1)])
    got = [r.bar_force_at(1, "N", 0.5, k) for k in range(3)]
    want = [-(p - AP * 5 / 6 * kestrane.ec2_relaxation("2", 24 * (t - T0), p / AP, FPK)) if t > T0 else -p
            for t in (T0, 365.0, 10000.0)]
    assert got == pytest.approx(want, rel=1e-9)
    assert want[2] > want[1] > -p


def bonded_bars(bars, force, e_end, e_mid, axial):
    """The column with the draped tendon drawn as one bar per bar of the column between nodes at
    the profile's eccentricities, each held to its column node by a short stiff bar (the bond);
    the tendon nearly without stiffness of its own, tensioned to `force` by an imposed shortening;
    the external compression and H at mid-height in the same case, solved at second order. Its
    mid-height deflection and the concrete's mid-height moment."""
    def e(x):
        return e_end + 4 * (e_mid - e_end) * x * (L - x) / L**2

    m = column(bars)
    area = 1e-6 * SIDE**2
    m.add_section(sx=area, ix=1e-6 * I, iy=1e-6 * I, iz=1e-6 * I)
    m.add_section(sx=100 * SIDE**2, ix=100 * I, iy=100 * I, iz=100 * I)
    first = bars + 2
    for i in range(bars + 1):
        m.add_node(L * i / bars, e(L * i / bars), 0.0)
        m.support(first + i, "dz rx ry")
        m.add_bar(i + 1, first + i, 3, 1)
    lc = m.load_case()
    for i in range(bars):
        tendon = m.add_bar(first + i, first + i + 1, 2, 1)
        lc.imposed_strain(tendon, eps_x=-force / (E * area))
    if axial:
        lc.nodal_force(bars + 1, fx=-axial)
    lc.nodal_force(bars // 2 + 1, fy=H)
    r = m.solve_second_order().results()
    return r.node_disp(bars // 2 + 1, "dy"), r.bar_force_at(bars // 2, "Mz", 1.0)


# The eccentric draped tendon against the same column with the tendon drawn as bonded bars on a
# finer mesh (64 bars, so that its polygon follows the parabola): the deflection and the
# concrete's moment at mid-height at day 28 within 1 %, with or without an external compression.
@pytest.mark.parametrize("share, external", [(0.4, 0.3), (1.2, 0.0), (1.2, 0.3)])
def test_an_eccentric_draped_tendon_matches_the_tendon_drawn_as_bonded_bars(share, external):
    r = run(draped(BARS, share * EULER, 0.05, 0.15), axial=external * EULER, dates=())
    want_disp, want_moment = bonded_bars(64, share * EULER, 0.05, 0.15, external * EULER)
    assert r.node_disp(MID, "dy", 0) == pytest.approx(want_disp, rel=0.01)
    assert r.bar_force_at(BARS // 2, "Mz", 1.0, 0) == pytest.approx(want_moment, rel=0.01)


# Buckling about a saved stage takes the same member forces: a column held by its own tendons
# buckles under an added compression as the bare column does, however far past its Euler load it
# is prestressed.
@pytest.mark.parametrize("share", [0.4, 1.2])
def test_buckling_about_a_saved_stage_takes_the_tendons_with_their_members(share):
    tl = kestrane.Timeline()
    tl.activate(bars=list(range(1, BARS + 1)), supports=list(range(1, BARS + 2)))
    for b in range(1, BARS + 1):
        tl.prestress(kestrane.Tendon(b, 0.0, 0.0, 0.0, share * EULER))
    tl.sauver("S")
    m = column()
    tangent = m.tangent_of_snapshot_json(m.solve_phasage(law(), T0, tl).snapshot_json("S"))
    added = kestrane.PhaseLoads()
    added.nodal_force(BARS + 1, fx=-1.0)
    bare = column()
    bare.load_case().nodal_force(BARS + 1, fx=-1.0)
    assert m.buckling_on_state(tangent, added)[0] == pytest.approx(bare.buckling_loads()[0], rel=1e-9)
