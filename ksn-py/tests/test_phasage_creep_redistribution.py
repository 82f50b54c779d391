"""Creep redistribution of a structure made continuous after loading: two cantilevers joined
at day 28 into a fixed-fixed beam, against a step-by-step solution of the same law computed
here from `Concrete.compliance`, with one distant date and with a finely divided timeline."""

import math

import pytest

import kestrane

SPAN, Q, T_JOIN, T_END = 20.0, 1e5, 28.0, 10000.0


def law():
    return kestrane.Concrete("ec2", 30.0)


def joined_cantilevers():
    """Fixed at both ends, bar 1's extremity hinged about local y at the joint (node 2)."""
    m = kestrane.Model()
    for x in (0.0, SPAN, 2 * SPAN):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=1.0, ix=0.2, iy=0.1, iz=0.1)
    m.add_material(law().modulus(T_JOIN) * 1e6)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    return m


def dates(n):
    """n dates from the joining day to T_END, evenly spaced in log(t − T_JOIN) from 0.1 day."""
    if n == 1:
        return [T_END]
    span = math.log10(T_END - T_JOIN)
    return [T_JOIN + 10 ** (-1 + k * (span + 1) / (n - 1)) for k in range(n)]


def redistribution(kernel, n_dates, t_load):
    """Cast and loaded as cantilevers at `t_load`, joined at T_JOIN: the fraction
    (M(T_END) − M_cantilever) / (M_monolithic − M_cantilever) of the fixed-end moment, where
    the monolithic moment is 2/3 of the cantilever's (qL²/12 on 2L against qL²/2 on L)."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 3])
    tl.place_hinge(1, "extremity", ry=True)
    loads = kestrane.PhaseLoads()
    for bar in (1, 2):
        loads.bar_uniform(bar, wz=-Q)
    tl.charg(loads)
    tl.etat("cantilevers")
    before = [T_JOIN] if t_load < T_JOIN else []
    for t in before:
        tl.date(t)
    tl.close_hinge(1, "extremity")
    for t in dates(n_dates):
        tl.date(t)
    ph = joined_cantilevers().solve_phasage(law(), t_load, tl, kernel=kernel)
    # However finely a date is cut inside, it books one creep increment.
    assert ph.regime_stamps() == [("charg", "linear")] + [("date-creep", "linear")] * (len(before) + n_dates)
    r = ph.results()
    m_cantilever = r.reaction(1, "ry", 0)
    assert abs(m_cantilever) == pytest.approx(Q * SPAN**2 / 2, rel=1e-9)
    return (r.reaction(1, "ry", 1) / m_cantilever - 1.0) / (2.0 / 3.0 - 1.0)


def step_by_step(t_load, n=240):
    """The joint moment as a fraction x of its monolithic value solves
    ∫ J(t, τ) dx(τ) = J(t, t_load) − J(T_JOIN, t_load) over [T_JOIN, t]: the creep the
    cantilever moments would add after the joining, held back by the joint. Trapezoidal rule
    in J on steps evenly spaced in log(t − T_JOIN)."""
    c = law()
    ts = [T_JOIN] + [T_JOIN + 10 ** (-3 + k * (math.log10(T_END - T_JOIN) + 3) / n) for k in range(n + 1)]
    x = [0.0]
    for k in range(1, len(ts)):
        jk = [c.compliance(ts[k], tau) for tau in ts[: k + 1]]
        held = sum(0.5 * (jk[j] + jk[j - 1]) * (x[j] - x[j - 1]) for j in range(1, k))
        free = c.compliance(ts[k], t_load) - c.compliance(T_JOIN, t_load)
        x.append(x[-1] + (free - held) / (0.5 * (jk[k] + jk[k - 1])))
    return x[-1]


@pytest.fixture(scope="module")
def reference():
    return {t_load: step_by_step(t_load) for t_load in (T_JOIN, 7.0)}


def test_the_step_by_step_reference_converges(reference):
    assert 0.5 < reference[T_JOIN] < 0.8
    assert 0.0 < reference[7.0] < reference[T_JOIN]
    assert step_by_step(T_JOIN, 120) == pytest.approx(reference[T_JOIN], rel=2e-3)


@pytest.mark.parametrize("t_load", [T_JOIN, 7.0])
@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
def test_hereditary_kernels_follow_the_step_by_step_solution(kernel, t_load, reference):
    one = redistribution(kernel, 1, t_load)
    many = redistribution(kernel, 45, t_load)
    assert one == pytest.approx(many, rel=0.02)
    # Loaded at 7 days, the kernels' converged ratio (0.6315 and 0.6328 with 400 Dates) lies
    # 2 % below the step-by-step solution (about 1 % when loaded at the joining): the gap of the
    # kernels' history approximation, not of the date cutting. The creep-modulus convention
    # accounts for only 0.2 % of it (a reference on the 28-day compliance gives 0.6464).
    rel = 0.02 if t_load == T_JOIN else 0.025
    assert one == pytest.approx(reference[t_load], rel=rel)
    assert many == pytest.approx(reference[t_load], rel=rel)
    assert 0.0 < one <= 1.0 and 0.0 < many <= 1.0


@pytest.mark.parametrize("t_load", [T_JOIN, 7.0])
def test_one_shot_gives_one_redistribution_whatever_the_dates(t_load, reference):
    # Creeping the current forces at the casting age is the rate-of-creep method: it neglects
    # the creep recovery of the moment the joint takes on and so overstates the
    # redistribution, but it stays below the monolithic state.
    one = redistribution("one_shot", 1, t_load)
    many = redistribution("one_shot", 45, t_load)
    assert one == pytest.approx(many, rel=0.02)
    assert reference[t_load] < one <= 1.0


# kernel: the joint's fraction loaded at 7 days with one date and with 61, as the `solve_phasage`
# docstring quotes them, and the relative gap in %.
DATES_QUOTED = {"one_shot": (0.7483, 0.7471, 0.15), "volterra": (0.6355, 0.6331, 0.38),
                "kelvin_chain": (0.6345, 0.6319, 0.41)}


@pytest.mark.parametrize("kernel", sorted(DATES_QUOTED))
def test_one_date_and_61_give_the_quoted_fractions(kernel):
    one_q, many_q, gap_q = DATES_QUOTED[kernel]
    one, many = redistribution(kernel, 1, 7.0), redistribution(kernel, 61, 7.0)
    assert one == pytest.approx(one_q, abs=5e-5)
    assert many == pytest.approx(many_q, abs=5e-5)
    assert 100 * (one / many - 1) == pytest.approx(gap_q, abs=5e-3)
