"""The figures the README and the `solve_phasage` docstring quote about the one_shot kernel,
recomputed: two 30 m spans made continuous after loading, against the rate-of-creep closed form
and a step-by-step solution of the law, and a girder cast span by span, against the law's
superposition (the volterra kernel, which the kelvin_chain kernel confirms)."""

import math

import pytest

import kestrane

T_CAST, T_END = 28.0, 10000.0


def law():
    return kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)


# --- two 30 m spans, the pier hinge closed at t1 ------------------------------------------

SPAN, Q = 30.0, 2e5


def two_spans(bars):
    """Two spans of `bars` bars each, pinned at the abutments and the pier."""
    m = kestrane.Model()
    n = 2 * bars
    for i in range(n + 1):
        m.add_node(2 * SPAN * i / n, 0.0, 0.0)
    m.add_section(sx=6.0, ix=8.0, iy=4.0, iz=4.0)
    m.add_material(law().modulus(T_CAST) * 1e6)
    for i in range(n):
        m.add_bar(i + 1, i + 2, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(bars + 1, "dy dz")
    m.support(n + 1, "dy dz")
    return m


def pier_fraction(kernel, t1, bars):
    """Cast at once and loaded by their weight at 28 days with a hinge over the pier, the hinge
    closed at t1, crept to 10000 days: the pier moment over the monolithic one qL²/8."""
    tl = kestrane.Timeline()
    tl.activate(bars=list(range(1, 2 * bars + 1)), supports=[1, bars + 1, 2 * bars + 1])
    tl.place_hinge(bars, "extremity", ry=True)
    loads = kestrane.PhaseLoads()
    for b in range(1, 2 * bars + 1):
        loads.bar_uniform(b, wz=-Q)
    tl.charg(loads)
    if t1 > T_CAST:
        tl.date(t1)
    tl.close_hinge(bars, "extremity")
    tl.date(T_END)
    r = two_spans(bars).solve_phasage(law(), T_CAST, tl, kernel=kernel).results()
    return r.bar_force_at(bars, "my", 1.0, 0) / (Q * SPAN**2 / 8)


def step_by_step(t1, n=240):
    """The law's pier fraction x at T_END: ∫ J(t, τ) dx(τ) over [t1, t] equals the creep
    J(t, 28) − J(t1, 28) the hinged spans would add after t1, J = (1 + k·φ(t, τ))/E with the
    material's one modulus E, as a run reads it. Trapezoidal rule in J on steps evenly spaced in
    log(t − t1)."""
    c = law()
    k_ratio = c.creep_strain_ratio()

    def compliance(t, tau):
        return 1.0 + k_ratio * c.creep_coefficient(t, tau)

    span = math.log10(T_END - t1)
    ts = [t1] + [t1 + 10 ** (-3 + k * (span + 3) / n) for k in range(n + 1)]
    x = [0.0]
    for k in range(1, len(ts)):
        jk = [compliance(ts[k], tau) for tau in ts[: k + 1]]
        held = sum(0.5 * (jk[j] + jk[j - 1]) * (x[j] - x[j - 1]) for j in range(1, k))
        free = compliance(ts[k], T_CAST) - compliance(t1, T_CAST)
        x.append(x[-1] + (free - held) / (0.5 * (jk[k] + jk[k - 1])))
    return x[-1]


def rate_of_creep(t1):
    """The rate-of-creep method's closed form: 1 − exp(−k·Δφ) from t1 to T_END."""
    c = law()
    return 1.0 - math.exp(-c.creep_strain_ratio() * (c.creep_coefficient(T_END, T_CAST) - c.creep_coefficient(t1, T_CAST)))


def sagging(fraction):
    """The mid-span moment of a span under q with the pier moment `fraction`·qL²/8."""
    return Q * SPAN**2 / 8 * (1.0 - fraction / 2)


# t1: (one_shot's fraction, the law's, the closed form's, one_shot's pier moment and sagging
# over the law's, less one) as the README and the docstring quote them.
QUOTED = {28.0: (0.752, 0.645, 0.746, 0.17, -0.08), 60.0: (0.579, 0.452, 0.572, 0.28, -0.08)}


@pytest.mark.parametrize("t1", sorted(QUOTED))
def test_one_shot_restraint_figures_on_two_spans(t1):
    one_shot, law_, closed, pier, sag = QUOTED[t1]
    coarse, fine = pier_fraction("one_shot", t1, 1), pier_fraction("one_shot", t1, 4)
    assert coarse == pytest.approx(fine, rel=1e-9)
    reference = step_by_step(t1)
    assert reference == pytest.approx(step_by_step(t1, 120), rel=2e-3)
    assert fine == pytest.approx(one_shot, abs=5e-4)
    assert reference == pytest.approx(law_, abs=5e-4)
    assert rate_of_creep(t1) == pytest.approx(closed, abs=5e-4)
    # The kernel cuts its dates to ratio·Δφ <= 0.05: within 1.5 % of the closed form, above it.
    assert rate_of_creep(t1) < fine < 1.015 * rate_of_creep(t1)
    assert fine / reference - 1.0 == pytest.approx(pier, abs=5e-3)
    assert sagging(fine) / sagging(reference) - 1.0 == pytest.approx(sag, abs=5e-3)
    for kernel in ("volterra", "kelvin_chain"):
        assert pier_fraction(kernel, t1, 1) == pytest.approx(reference, rel=5e-3)


# --- a girder cast span by span -------------------------------------------------------------

SPANS, PER, EVERY, WEIGHT = (40.0, 50.0, 50.0, 50.0, 40.0), 4, 14.0, 2.5e5


def girder():
    m = kestrane.Model()
    xs = [0.0]
    for s in SPANS:
        xs += [xs[-1] + s * (i + 1) / PER for i in range(PER)]
    for x in xs:
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=7.0, ix=10.0, iy=6.0, iz=20.0)
    m.add_material(law().modulus(T_CAST) * 1e6)
    for i in range(len(xs) - 1):
        m.add_bar(i + 1, i + 2, 1, 1)
    for k in range(len(SPANS) + 1):
        m.support(k * PER + 1, "dx dy dz rx" if k == 0 else "dy dz")
    return m


def span_by_span(kernel):
    """Each span struck 14 days old under its weight, continuous with the span before, one
    span every 14 days, then crept to 10000 days: the pier moments after each span and at the
    end (one row per state, one column per inner pier)."""
    tl = kestrane.Timeline()
    for k in range(len(SPANS)):
        if k:
            tl.date(EVERY * (k + 1))
        bars = list(range(k * PER + 1, (k + 1) * PER + 1))
        tl.activate(bars=bars, supports=([1] if k == 0 else []) + [(k + 1) * PER + 1])
        loads = kestrane.PhaseLoads()
        for b in bars:
            loads.bar_uniform(b, wz=-WEIGHT)
        tl.charg(loads)
        tl.etat(f"span {k + 1}")
    tl.date(T_END)
    r = girder().solve_phasage(law(), EVERY, tl, kernel=kernel).results()
    piers = range(1, len(SPANS))
    return [[r.bar_force_at(PER * p, "my", 1.0, c) for p in piers] for c in range(len(SPANS) + 1)]


def test_one_shot_pier_moments_during_span_by_span_construction():
    """The README's figures: while the spans are built the piers that have crept read 11 to
    16 % above the law, at 10000 days 6 to 10 %."""
    one_shot, law_, chain = (span_by_span(k) for k in ("one_shot", "volterra", "kelvin_chain"))
    for row_law, row_chain in zip(law_, chain):
        assert row_chain == pytest.approx(row_law, rel=3e-3)
    # After span 3, 4 and 5, the piers closed a date or more before.
    building = [one_shot[c][p] / law_[c][p] - 1.0 for c in (2, 3, 4) for p in range(c - 1)]
    final = [a / b - 1.0 for a, b in zip(one_shot[-1], law_[-1])]
    assert min(building) == pytest.approx(0.11, abs=5e-3)
    assert max(building) == pytest.approx(0.16, abs=5e-3)
    assert min(final) == pytest.approx(0.06, abs=5e-3)
    assert max(final) == pytest.approx(0.10, abs=5e-3)
