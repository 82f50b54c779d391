"""Shrinkage of an axially restrained member under the hereditary kernels: the force the
shrinkage builds creeps away as it builds, from the first date on, against a step-by-step
solution of the same law computed here from `Concrete`'s own functions, however the time
axis is cut into dates."""

import math

import pytest

import kestrane

T0, T_END, E, A = 7.0, 10000.0, 3.0e10, 0.5


def law():
    return kestrane.Concrete("ec2", 30.0, rh=60.0, h0=200.0)


def restrained_force(kernel, times):
    """Two bars between fixed ends, their middle node free."""
    m = kestrane.Model()
    for x in (0.0, 2.5, 5.0):
        m.add_node(x, 0.0, 0.0)
    m.add_material(E)
    m.add_section(sx=A, ix=0.02, iy=0.01, iz=0.01)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dx dy dz rx ry rz")
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 3])
    for t in times:
        tl.date(t)
    tl.etat("end")
    return abs(m.solve_phasage(law(), T0, tl, kernel=kernel).results().bar_force_at(1, "N", 0.0, 0))


def step_by_step(n=400):
    """N(t) solves Σ ΔN(τ)·(1 + r·φ(t, τ)) = E·A·(εcs(t) − εcs(T0)) (r the law's creep-strain
    ratio); trapezoidal rule in the kernel on steps evenly spaced in log(t − T0)."""
    c = law()
    r = c.creep_strain_ratio()
    span = math.log10(T_END - T0)
    ts = [T0] + [T0 + 10 ** (-3 + k * (span + 3) / n) for k in range(n + 1)]
    x = [0.0]
    for k in range(1, len(ts)):
        jk = [1.0 + r * c.creep_coefficient(ts[k], tau) for tau in ts[: k + 1]]
        held = sum(0.5 * (jk[j] + jk[j - 1]) * (x[j] - x[j - 1]) for j in range(1, k))
        free = E * A * abs(c.shrinkage(ts[k]) - c.shrinkage(T0))
        x.append(x[-1] + (free - held) / (0.5 * (jk[k] + jk[k - 1])))
    return x[-1]


def dates(n):
    if n == 1:
        return [T_END]
    span = math.log10(T_END - T0)
    return [T0 + 10 ** (k * span / (n - 1)) for k in range(n)]


@pytest.fixture(scope="module")
def reference():
    return step_by_step()


def test_the_reference_converges_and_creep_relieves_the_elastic_force(reference):
    elastic = E * A * abs(law().shrinkage(T_END) - law().shrinkage(T0))
    assert 0.3 * elastic < reference < 0.7 * elastic
    assert step_by_step(200) == pytest.approx(reference, rel=2e-3)


@pytest.mark.parametrize("n_dates", [1, 2, 40])
@pytest.mark.parametrize("kernel", ["volterra", "kelvin_chain"])
def test_hereditary_kernels_creep_the_shrinkage_force_from_the_first_date(kernel, n_dates, reference):
    assert restrained_force(kernel, dates(n_dates)) == pytest.approx(reference, rel=0.01)
