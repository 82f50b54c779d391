"""Each bar's concrete has its own age in a staged run: two girders cast 100 days apart creep
and shrink alike at equal ages, against the creep law read at each girder's own age; old and
new concrete restrained end to end against a step-by-step superposition of the law computed
here; a whole run delayed by its first activation gives the same results; a run saved and
resumed between the two activations gives the uninterrupted one."""

import math

import pytest

import kestrane

SPAN, Q, LATER, T_END = 30.0, 1.5e5, 100.0, 10000.0
KERNELS = ["one_shot", "volterra", "kelvin_chain"]


def law():
    return kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)


def two_girders():
    """Girder A: bars 1, 2 over nodes 1-2-3; girder B: bars 3, 4 over nodes 4-5-6, beside it.
    Each is pinned at its first node and on a roller at its last, one bar per half span."""
    m = kestrane.Model()
    for y in (0.0, 10.0):
        for x in (0.0, SPAN / 2, SPAN):
            m.add_node(x, y, 0.0)
    m.add_section(sx=6.0, ix=5.0, iy=4.0, iz=4.0)
    m.add_material(law().modulus(28.0) * 1e6)
    for a, b in ((1, 2), (2, 3), (4, 5), (5, 6)):
        m.add_bar(a, b, 1, 1)
    for first, last in ((1, 3), (4, 6)):
        m.support(first, "dx dy dz rx")
        m.support(last, "dy dz")
    return m


def self_weight(bars):
    loads = kestrane.PhaseLoads()
    for bar in bars:
        loads.bar_uniform(bar, wz=-Q)
    return loads


def staggered(kernel):
    """A cast at day 0 and struck at 28, B cast at 100 and struck at 128: both loaded at 28
    days of their own age."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 3])
    tl.date(28.0)
    tl.charg(self_weight([1, 2]))
    tl.etat("A struck")
    tl.date(LATER)
    tl.activate(bars=[3, 4], supports=[4, 6])
    tl.date(LATER + 28.0)
    tl.charg(self_weight([3, 4]))
    tl.etat("B struck")
    tl.date(T_END - LATER)
    tl.etat("A old")
    tl.date(T_END)
    tl.etat("end")
    return two_girders().solve_phasage(law(), 0.0, tl, kernel=kernel).results()


@pytest.mark.parametrize("kernel", KERNELS)
def test_girders_cast_apart_creep_and_shrink_at_their_own_age(kernel):
    c = law()
    k = c.creep_strain_ratio()
    r = staggered(kernel)
    a_struck, b_struck, a_old, end = range(4)

    def growth(mid, case, struck):
        return r.node_disp(mid, "dz", case) / r.node_disp(mid, "dz", struck)

    def shortening(free_end, case):
        return -r.node_disp(free_end, "dx", case)

    # At equal ages of their own concrete the two girders are alike, under every kernel.
    assert growth(5, end, b_struck) == pytest.approx(growth(2, a_old, a_struck), rel=1e-9)
    assert shortening(6, end) == pytest.approx(shortening(3, a_old), rel=1e-9)
    # Against the law read at each girder's own age: loaded at 28 days, observed at 10000 (A)
    # and 9900 (B) days of age; the shrinkage of all the days since each was cast.
    for mid, free_end, age in ((2, 3, T_END), (5, 6, T_END - LATER)):
        if kernel == "one_shot":
            # The forces creep at the activation age's rate (day 0 of each girder's concrete).
            want = 1 + k * (c.creep_coefficient(age, 0.0) - c.creep_coefficient(28.0, 0.0))
        else:
            want = 1 + k * c.creep_coefficient(age, 28.0)
        assert growth(mid, end, b_struck if mid == 5 else a_struck) == pytest.approx(want, rel=0.02)
        assert shortening(free_end, end) == pytest.approx(SPAN * (c.shrinkage(age) - c.shrinkage(0.0)), rel=0.02)


def delayed_girder(kernel, delay):
    """Girder A alone, cast at `delay` and struck 28 days later, a loss-bearing tendon
    tensioned then, a hinge-free creep to 10000 days of its age through two dates."""
    tl = kestrane.Timeline()
    if delay > 0.0:
        tl.date(delay)
    tl.activate(bars=[1, 2], supports=[1, 3])
    tl.date(delay + 28.0)
    tl.charg(self_weight([1, 2]))
    for bar in (1, 2):
        tl.prestress_losses(kestrane.Tendon(bar, -0.4, -0.5, -0.4, 8e6), ep=195e9, ap=6e-3, relaxation="2",
                            sigma_pi=1.33e9, fpk=1.86e9)
    tl.date(delay + 365.0)
    tl.prestress_loss_ratio([1], 0.2)
    tl.date(delay + T_END)
    tl.etat("end")
    r = two_girders().solve_phasage(law(), 0.0, tl, kernel=kernel).results()
    return [r.node_disp(n, d, 0) for n in (2, 3) for d in ("dx", "dz", "ry")] + [r.bar_force_at(1, "my", 1.0, 0)]


@pytest.mark.parametrize("kernel", KERNELS)
def test_a_run_delayed_to_its_first_activation_gives_the_same_state(kernel):
    # Creep, shrinkage and the tendons' creep and shrinkage losses all read the concrete's age.
    assert delayed_girder(kernel, LATER) == pytest.approx(delayed_girder(kernel, 0.0), rel=1e-9, abs=1e-15)


def test_a_run_saved_between_the_casts_resumes_exactly():
    m = two_girders()
    head = kestrane.Timeline()
    head.activate(bars=[1, 2], supports=[1, 3])
    head.date(28.0)
    head.charg(self_weight([1, 2]))
    head.date(LATER)
    head.activate(bars=[3, 4], supports=[4, 6])
    head.date(LATER + 28.0)
    head.charg(self_weight([3, 4]))
    head.date(500.0)
    head.sauver("both cast")
    tail = kestrane.Timeline()
    tail.date(T_END)
    tail.etat("end")
    whole = kestrane.Timeline()
    whole.splice(head)
    whole.splice(tail)
    straight = m.solve_phasage(law(), 0.0, whole).results()
    saved = m.solve_phasage(law(), 0.0, head).snapshot_json("both cast")
    resumed = m.resume_phasage(law(), saved, tail).results()
    for node in range(1, 7):
        for dof in ("dx", "dz", "ry"):
            assert resumed.node_disp(node, dof, 0) == straight.node_disp(node, dof, 0)


T_CAST = 7.0


def restrained_pair():
    """Two 10 m bars in line, bar 1 from node 1 (clamped) to node 2, bar 2 on to node 3
    (clamped once bar 2 is cast): old and new concrete restrained end to end."""
    m = kestrane.Model()
    for x in (0.0, 10.0, 20.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=1.0, ix=0.2, iy=0.1, iz=0.1)
    m.add_material(law().modulus(28.0) * 1e6)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    return m


def restraint_force(kernel):
    """Bar 1 cast at the start (7 days old), bar 2 cast LATER days on, 7 days old too: the
    axial force their differential shrinkage leaves at T_END."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.date(T_CAST + LATER)
    tl.activate(bars=[2], supports=[3])
    tl.date(T_END)
    tl.etat("end")
    return restrained_pair().solve_phasage(law(), T_CAST, tl, kernel=kernel).results().bar_force_at(1, "N", 0.5)


def step_by_step_restraint(n=200):
    """The force N(t) from the joining on: Σ_i L_i (ε_mech,i − ε_sh,i) = 0 with each bar's
    mechanical strain Σ_j E·J_i(t, τ_j) ΔN_j / EA, E·J_i = 1 + k·φ(age_i(t), age_i(τ)), and its
    shrinkage since the joining, both at its own age; trapezoidal in J on steps evenly spaced in
    log(t − t_join)."""
    c = law()
    k = c.creep_strain_ratio()
    ea = c.modulus(28.0) * 1e6
    t_join = T_CAST + LATER
    span = T_END - t_join
    ts = [t_join] + [t_join + 10 ** (-3 + j * (3 + math.log10(span)) / n) for j in range(n + 1)]
    shifts = (0.0, LATER)

    def ej(t, tau):
        return sum(1 + k * c.creep_coefficient(t - s, tau - s) for s in shifts)

    def shrink(t):
        return sum(c.shrinkage(t - s) - c.shrinkage(t_join - s) for s in shifts)

    forces = [0.0]
    for i in range(1, len(ts)):
        w = [ej(ts[i], tau) for tau in ts[: i + 1]]
        held = sum(0.5 * (w[j] + w[j - 1]) * (forces[j] - forces[j - 1]) for j in range(1, i))
        forces.append(forces[-1] + (shrink(ts[i]) * ea - held) / (0.5 * (w[i] + w[i - 1])))
    return forces[-1]


@pytest.fixture(scope="module")
def restraint_reference():
    return step_by_step_restraint()


@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
def test_old_and_new_concrete_restrained_end_to_end_follow_the_law(kernel, restraint_reference):
    # The new bar shrinks and creeps from its own casting, the old one from its own: the force
    # the restraint takes is the law's superposition at each bar's age.
    assert restraint_reference > 0.0
    assert restraint_force(kernel) == pytest.approx(restraint_reference, rel=0.02)


def late_load_growth(kernel):
    """A cantilever 7 days old at its activation, loaded 56 days later: its tip's creep over the
    following week, as a share of its elastic deflection."""
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(10.0, 0.0, 0.0)
    m.add_section(sx=6.0, ix=5.0, iy=4.0, iz=4.0)
    m.add_material(law().modulus(28.0) * 1e6)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.date(63.0)
    loads = kestrane.PhaseLoads()
    loads.nodal_force(2, fz=-1e5)
    tl.charg(loads)
    tl.etat("loaded")
    tl.date(70.0)
    tl.etat("a week later")
    r = m.solve_phasage(law(), 7.0, tl, kernel=kernel).results()
    return r.node_disp(2, "dz", 1) / r.node_disp(2, "dz", 0) - 1.0


@pytest.mark.parametrize("kernel", KERNELS)
def test_a_late_load_creeps_by_the_law_except_under_one_shot(kernel):
    c = law()
    k = c.creep_strain_ratio()
    growth = late_load_growth(kernel)
    if kernel == "one_shot":
        # What is left between days 63 and 70 of the creep of a load applied at 7 days: 0.027,
        # where the law gives 0.286 — the figure the kernel's documentation states.
        want = k * (c.creep_coefficient(70.0, 7.0) - c.creep_coefficient(63.0, 7.0))
        assert want == pytest.approx(0.0267, abs=5e-5)
    else:
        want = k * c.creep_coefficient(70.0, 63.0)
        assert want == pytest.approx(0.2855, abs=5e-5)
    # The Kelvin chain is a fit of the law, to a few parts in a thousand.
    assert growth == pytest.approx(want, rel=5e-3 if kernel == "kelvin_chain" else 1e-9)
