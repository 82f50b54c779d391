"""Creep redistribution of a structure made continuous after loading: two cantilevers joined
at day 28 into a fixed-fixed beam, against a step-by-step solution of the same law computed
here from `Concrete.compliance`, with one distant date and with a finely divided timeline."""

import math

import pytest

import kestrane

SPAN, Q, T0, T_END = 20.0, 1e5, 28.0, 10000.0


def law():
    return kestrane.Concrete("ec2", 30.0)


def joined_cantilevers():
    """Fixed at both ends, bar 1's extremity hinged about local y at the joint (node 2)."""
    m = kestrane.Model()
    for x in (0.0, SPAN, 2 * SPAN):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=1.0, ix=0.2, iy=0.1, iz=0.1)
    m.add_material(law().modulus(T0) * 1e6)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    return m


def dates(n):
    """n dates from the joining day to T_END, evenly spaced in log(t − T0) from 0.1 day."""
    if n == 1:
        return [T_END]
    span = math.log10(T_END - T0)
    return [T0 + 10 ** (-1 + k * (span + 1) / (n - 1)) for k in range(n)]


def redistribution(kernel, n_dates):
    """(M(T_END) − M_cantilever) / (M_monolithic − M_cantilever) at the fixed end, where the
    monolithic moment is 2/3 of the cantilever's (qL²/12 on 2L against q L²/2 on L)."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 3])
    tl.place_hinge(1, "extremity", ry=True)
    loads = kestrane.PhaseLoads()
    for bar in (1, 2):
        loads.bar_uniform(bar, wz=-Q)
    tl.charg(loads)
    tl.etat("cantilevers")
    tl.close_hinge(1, "extremity")
    for t in dates(n_dates):
        tl.date(t)
    ph = joined_cantilevers().solve_phasage(law(), T0, tl, kernel=kernel)
    # However finely a date is cut inside, it books one creep increment.
    assert ph.regime_stamps() == [("charg", "linear")] + [("date-creep", "linear")] * n_dates
    r = ph.results()
    m_cantilever = r.reaction(1, "ry", 0)
    assert abs(m_cantilever) == pytest.approx(Q * SPAN**2 / 2, rel=1e-9)
    return (r.reaction(1, "ry", 1) / m_cantilever - 1.0) / (2.0 / 3.0 - 1.0)


def step_by_step(n=240):
    """The joint moment as a fraction x of its monolithic value solves
    ∫ J(t, τ) dx(τ) = J(t, T0) − J(T0, T0) over [T0, t]; trapezoidal rule in J on steps
    evenly spaced in log(t − T0)."""
    c = law()
    ts = [T0] + [T0 + 10 ** (-3 + k * (math.log10(T_END - T0) + 3) / n) for k in range(n + 1)]
    x = [0.0]
    for k in range(1, len(ts)):
        tk = ts[k]
        jk = [c.compliance(tk, tau) for tau in ts[: k + 1]]
        held = sum(0.5 * (jk[j] + jk[j - 1]) * (x[j] - x[j - 1]) for j in range(1, k))
        x.append(x[-1] + (jk[0] - c.compliance(T0, T0) - held) / (0.5 * (jk[k] + jk[k - 1])))
    return x[-1]


@pytest.fixture(scope="module")
def reference():
    return step_by_step()


def test_the_step_by_step_reference_converges(reference):
    assert 0.55 < reference < 0.7
    assert step_by_step(120) == pytest.approx(reference, rel=2e-3)


@pytest.mark.parametrize("kernel", ["one_shot", "volterra", "kelvin_chain"])
def test_one_date_and_a_divided_timeline_redistribute_alike(kernel, reference):
    one = redistribution(kernel, 1)
    many = redistribution(kernel, 45)
    assert one == pytest.approx(many, rel=0.02)
    assert one == pytest.approx(reference, rel=0.02)
    assert many == pytest.approx(reference, rel=0.02)
    assert 0.0 < one <= 1.0 and 0.0 < many <= 1.0
