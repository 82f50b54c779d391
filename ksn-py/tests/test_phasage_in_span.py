"""Loads inside bars through staged construction: the in-span deflection of phasage states,
the one_shot creep of a bar's whole force diagram, and snapshots that resume such runs
exactly; checked against closed forms of the cantilever and the simple span and against
the uninterrupted run."""

import numpy as np
import pytest

import kestrane

E, I, A = 30e9, 0.05, 0.5
EI = E * I
L = 10.0
T0, T_END = 28.0, 10000.0


def concrete():
    return kestrane.Concrete("ec2", 30.0)


def k_phi():
    c = concrete()
    return c.creep_strain_ratio() * (c.creep_coefficient(T_END, T0) - c.creep_coefficient(T0, T0))


def one_bar(supports):
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(L, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    for node, dofs in supports:
        m.support(node, dofs)
    return m


def cantilever():
    return one_bar([(1, "dx dy dz rx ry rz")])


# Transverse loads along local z on a cantilever clamped at x = 0: each is (how to add it to
# a `LoadCase` or `PhaseLoads`, whether a timeline can carry it, its pieces), a piece being
# (a, b, q0, q1) for a density q0 + q1·(s − a) on [a, b] (relative abscissae, q1 per metre),
# or (a, a, P, None) for a point force P.
P, Q = -1e5, -1e4
LOADS = {
    "point at mid-bar": (lambda ld: ld.bar_concentrated(1, 0.5, fz=P), True, [(0.5, 0.5, P, None)]),
    "point at 0.3": (lambda ld: ld.bar_concentrated(1, 0.3, fz=P), True, [(0.3, 0.3, P, None)]),
    "tip force": (lambda ld: ld.nodal_force(2, fz=P), True, [(1.0, 1.0, P, None)]),
    "uniform": (lambda ld: ld.bar_uniform(1, wz=Q), True, [(0.0, 1.0, Q, 0.0)]),
    "partial uniform": (lambda ld: ld.bar_linear(1, wz1=Q, wz2=Q, x1=0.2, x2=0.7), False, [(0.2, 0.7, Q, 0.0)]),
    "triangular over the span": (lambda ld: ld.bar_linear(1, wz1=0.0, wz2=Q), False, [(0.0, 1.0, 0.0, Q / L)]),
    "partial linear": (lambda ld: ld.bar_linear(1, wz1=Q, wz2=0.0, x1=0.1, x2=0.6), False,
                       [(0.1, 0.6, Q, -Q / (0.5 * L))]),
    # Q·(1 − 2ξ)², integrated by `parabolic_deflection`.
    "parabolic": (lambda ld: ld.bar_parabolic(1, wz0=Q, wzm=0.0, wz1=Q), False, None),
}
TIMELINE_LOADS = [name for name, (_, on_timeline, _) in LOADS.items() if on_timeline]


def cantilever_deflection(pieces, xi):
    """w(ξL) = ∫₀^x (x − s) M(s) ds / EI with M(s) = −Σ q(t)(t − s) dt over t > s (the
    hogging moment of the loads beyond s); Gauss–Legendre on each piece of M is exact."""
    x = xi * L

    def moment(s):
        m = 0.0
        for a, b, q0, q1 in pieces:
            if q1 is None:
                if a * L > s:
                    m += q0 * (a * L - s)
                continue
            lo, hi = max(a * L, s), b * L
            if hi <= lo:
                continue
            g, w = np.polynomial.legendre.leggauss(4)
            t = lo + (hi - lo) * (g + 1) / 2
            m += float(np.sum(w * (hi - lo) / 2 * (q0 + q1 * (t - a * L)) * (t - s)))
        return m

    cuts = sorted({0.0, x, *[min(max(c * L, 0.0), x) for p in pieces for c in p[:2]]})
    g, w = np.polynomial.legendre.leggauss(6)
    total = 0.0
    for lo, hi in zip(cuts, cuts[1:]):
        s = lo + (hi - lo) * (g + 1) / 2
        total += float(np.sum(w * (hi - lo) / 2 * np.array([(x - si) * moment(si) for si in s])))
    return total / EI


def timelines(add_load):
    loaded = kestrane.Timeline()
    loaded.activate(bars=[1], supports=[1])
    loads = kestrane.PhaseLoads()
    add_load(loads)
    loaded.charg(loads)
    loaded.etat("elastic")
    loaded.sauver("loaded")
    crept = kestrane.Timeline()
    crept.date(T_END)
    crept.etat("crept")
    whole = kestrane.Timeline()
    whole.splice(loaded)
    whole.splice(crept)
    return loaded, crept, whole


XI = (0.1, 0.3, 0.5, 0.8, 1.0)


def parabolic_deflection(xi):
    """The cantilever under q(s) = Q (1 − 2s/L)²: w(x) = ∫₀^x (x − s) M(s) ds / EI with M from
    statics, by Gauss–Legendre of high order on the smooth integrand."""
    x = xi * L
    g, w = np.polynomial.legendre.leggauss(12)

    def moment(s):
        t = s + (L - s) * (g + 1) / 2
        return float(np.sum(w * (L - s) / 2 * Q * (1 - 2 * t / L) ** 2 * (t - s)))

    s = x * (g + 1) / 2
    return float(np.sum(w * x / 2 * np.array([(x - si) * moment(si) for si in s]))) / EI


def elastic_deflection(name, xi):
    pieces = LOADS[name][2]
    return parabolic_deflection(xi) if pieces is None else cantilever_deflection(pieces, xi)


@pytest.mark.parametrize("name", TIMELINE_LOADS)
def test_a_cantilever_deflects_as_statics_says_and_creeps_by_one_plus_k_phi(name):
    _, _, whole = timelines(LOADS[name][0])
    r = cantilever().solve_phasage(concrete(), T0, whole).results()
    growth = 1.0 + k_phi()
    for xi in XI:
        w = elastic_deflection(name, xi)
        assert r.bar_disp_at(1, "dz", xi, 0) == pytest.approx(w, rel=1e-9), xi
        assert r.bar_disp_at(1, "dz", xi, 1) == pytest.approx(growth * w, rel=1e-9), xi
    assert r.node_disp(2, "dz", 1) / r.node_disp(2, "dz", 0) == pytest.approx(growth, rel=1e-12)


@pytest.mark.parametrize("name", LOADS)
def test_creep_phasing_of_a_cantilever_grows_by_one_plus_k_phi_under_any_load(name):
    m = cantilever()
    LOADS[name][0](m.load_case("held"))
    r = m.solve_creep_phasing(concrete(), T0, [T_END])
    growth = 1.0 + k_phi()
    for xi in XI:
        assert r.bar_disp_at(1, "dz", xi, 0) == pytest.approx(growth * elastic_deflection(name, xi), rel=1e-9), xi


@pytest.mark.parametrize("name", TIMELINE_LOADS)
def test_a_resumed_cantilever_continues_as_the_uninterrupted_run(name):
    loaded, crept, whole = timelines(LOADS[name][0])
    m = cantilever()
    continuous = m.solve_phasage(concrete(), T0, whole).results()
    text = m.solve_phasage(concrete(), T0, loaded).snapshot_json("loaded")
    resumed = m.resume_phasage(concrete(), text, crept).results()
    for case in (0, 1):
        assert resumed.node_disp(2, "dz", case) == continuous.node_disp(2, "dz", case)
        for xi in XI:
            assert resumed.bar_disp_at(1, "dz", xi, case) == continuous.bar_disp_at(1, "dz", xi, case)
            for comp in ("tz", "my"):
                assert resumed.bar_force_at(1, comp, xi, case) == continuous.bar_force_at(1, comp, xi, case)


def test_the_span_load_bends_a_simple_span_in_every_state():
    q = -1e4
    m = one_bar([(1, "dx dy dz rx"), (2, "dy dz")])
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1, 2])
    loads = kestrane.PhaseLoads()
    loads.bar_uniform(1, wz=q)
    tl.charg(loads)
    tl.sauver("S")
    tl.etat("loaded")
    ph = m.solve_phasage(concrete(), T0, tl)
    want = 5 * q * L**4 / (384 * EI)
    assert ph.results().bar_disp_at(1, "dz", 0.5, 0) == pytest.approx(want, rel=1e-12)
    resumed = m.resume_phasage(concrete(), ph.snapshot_json("S"), kestrane.Timeline())
    assert resumed.results().bar_disp_at(1, "dz", 0.5) == pytest.approx(want, rel=1e-12)
    assert ph.weighted(1.35, 1.0, 1.0).bar_disp_at(1, "dz", 0.5) == pytest.approx(1.35 * want, rel=1e-12)


def test_a_save_point_of_end_loads_writes_no_in_span_member():
    """End loads and no creep: the state holds nothing between the ends, and its text is the
    one earlier builds wrote."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    loads = kestrane.PhaseLoads()
    loads.nodal_force(2, fz=P)
    tl.charg(loads)
    tl.sauver("S")
    text = cantilever().solve_phasage(concrete(), T0, tl).snapshot_json("S")
    assert '"ea"' not in text and '"span_terms"' not in text
    assert '"eiy": 0.0' in text


def bridge():
    """Three spans 20-30-20 m in bars of 5 m, a temporary prop under the middle of span 1."""
    m = kestrane.Model()
    xs = [5.0 * i for i in range(15)]
    for x in xs:
        m.add_node(x, 0.0, 0.0)
    prop = m.add_node(10.0, 0.0, -6.0)
    m.add_section(sx=6.0, ix=4.0, iy=2.5, iz=9.0)
    m.add_section(sx=0.2, ix=0.01, iy=0.005, iz=0.005)
    m.add_material(35e9, rho=2500.0)
    for i in range(14):
        m.add_bar(i + 1, i + 2, 1, 1)
    strut = m.add_bar(3, prop, 2, 1)
    m.support(1, "dx dy dz rx")
    for node in (5, 11, 15):
        m.support(node, "dy dz")
    m.support(prop, "dx dy dz rx ry rz")
    return m, strut, prop


def bridge_timeline(strut, prop):
    """Spans cast in turn with diaphragm loads inside bars, a tendon, the prop removed, and
    dates to 10 000 days, with a save point after each phase."""
    phases = []
    first = kestrane.Timeline()
    first.activate(bars=[1, 2, 3, 4, strut], supports=[1, 5, prop])
    loads = kestrane.PhaseLoads()
    loads.self_weight()
    loads.bar_concentrated(2, 0.4, fz=-4e5)
    loads.bar_concentrated(3, 0.75, fz=-2e5)
    first.charg(loads)
    first.date(60.0)
    first.sauver("span 1")
    phases.append(first)
    second = kestrane.Timeline()
    second.activate(bars=list(range(5, 15)), supports=[11, 15])
    loads = kestrane.PhaseLoads()
    for bar in range(5, 15):
        loads.bar_uniform(bar, wz=-1.5e5)
    loads.bar_concentrated(7, 0.5, fz=-4e5)
    loads.bar_concentrated(12, 0.2, fz=-4e5)
    second.charg(loads)
    second.prestress_losses(kestrane.Tendon(6, 0.3, -0.5, 0.3, 8e6), mu=0.2, alpha=0.1, k=0.002, s=10.0, ep=195e9,
                            ap=6e-3, relaxation="2", fpk=1.86e9)
    second.date(120.0)
    second.sauver("spans 2 and 3")
    phases.append(second)
    third = kestrane.Timeline()
    third.deactivate(bars=[strut], supports=[prop])
    third.date(1000.0)
    third.sauver("prop removed")
    phases.append(third)
    last = kestrane.Timeline()
    last.date(10000.0)
    last.etat("end")
    phases.append(last)
    return phases


def states_of(results, cases, model_nodes, bars):
    values = []
    for case in cases:
        for node in model_nodes:
            for dof in ("dx", "dz", "ry"):
                values.append(results.node_disp(node, dof, case))
                values.append(results.reaction(node, dof, case))
        for bar in bars:
            for xi in (0.0, 0.2, 0.4, 0.5, 0.75, 1.0):
                values.extend(results.bar_force_at(bar, comp, xi, case) for comp in ("n", "tz", "my"))
                values.append(results.bar_disp_at(bar, "dz", xi, case))
    return values


def test_a_bridge_with_loads_inside_bars_resumes_from_every_save_point_as_one_run():
    m, strut, prop = bridge()
    phases = bridge_timeline(strut, prop)
    whole = kestrane.Timeline()
    for tl in phases:
        whole.splice(tl)
    continuous = m.solve_phasage(concrete(), T0, whole)
    nodes = list(range(1, 16)) + [prop]
    bars = list(range(1, 16))
    want = states_of(continuous.results(), [0, 1], nodes, bars)
    for i, label in enumerate(["span 1", "spans 2 and 3", "prop removed"]):
        rest = kestrane.Timeline()
        for tl in phases[i + 1:]:
            rest.splice(tl)
        resumed = m.resume_phasage(concrete(), continuous.snapshot_json(label), rest)
        assert states_of(resumed.results(), [0, 1], nodes, bars) == want, label


# The README's figures: the hereditary kernels creep a point load inside the bar with its bar's
# straight-line force, one_shot with its whole diagram (1 + kφ).
IN_SPAN_GROWTH = {("point at mid-bar", "volterra"): 2.94, ("point at mid-bar", "kelvin_chain"): 2.94,
                  ("point at 0.3", "volterra"): 3.33, ("point at 0.3", "kelvin_chain"): 3.33,
                  ("point at mid-bar", "one_shot"): 2.62, ("point at 0.3", "one_shot"): 2.62}


@pytest.mark.parametrize("name,kernel", sorted(IN_SPAN_GROWTH))
def test_the_tip_growth_of_a_point_load_inside_one_bar_under_each_kernel(name, kernel):
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    loads = kestrane.PhaseLoads()
    LOADS[name][0](loads)
    tl.charg(loads)
    tl.etat("loaded")
    tl.date(T_END)
    r = cantilever().solve_phasage(concrete(), T0, tl, kernel=kernel).results()
    growth = r.node_disp(2, "dz", 1) / r.node_disp(2, "dz", 0)
    assert growth == pytest.approx(IN_SPAN_GROWTH[name, kernel], abs=5e-3)
    if kernel == "one_shot":
        assert growth == pytest.approx(1.0 + k_phi(), rel=1e-9)
