"""Anchorage set-back of a tendon given bar by bar: the set-back zone belongs to the tendon, so
the forces follow the area method whatever the cut into bars, the anchor itself included; a
tendon shorter than the zone spreads the slip to its dead end, and a set-back the force cannot
bear is refused."""

import math

import pytest

import kestrane

LENGTH, P0, EP, AP, DELTA = 40.0, 3.9e6, 195000.0, 2800.0, 0.006
SIGMA0 = P0 / AP


def beam(n):
    """A straight 40 m member of n bars along X, held axially at its first node only: each bar's
    axial force is the compression of its own tendon."""
    m = kestrane.Model()
    m.add_material(35e9)
    m.add_section(sx=6.0, ix=8.0, iy=4.0, iz=4.0)
    for i in range(n + 1):
        m.add_node(LENGTH * i / n, 0.0, 0.0)
    for i in range(n):
        m.add_bar(i + 1, i + 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    return m


def tendon_forces(n, abscissa, **friction):
    """The force left in each bar's tendon, the section of bar i at `abscissa(i, n)` from the jack."""
    tl = kestrane.Timeline()
    tl.activate(bars=list(range(1, n + 1)), supports=[1])
    for i in range(n):
        s = abscissa(i, n)
        mu, rate, k = friction.get("mu", 0.0), friction.get("rate", 0.0), friction.get("k", 0.0)
        bounded = {"length": friction["length"]} if "length" in friction else {}
        losses = kestrane.TendonLosses(p0=P0, mu=mu, alpha=rate * s, k=k, s=s, delta=DELTA, ep=EP, ap=AP, **bounded)
        tl.prestress_with_losses(kestrane.Tendon(i + 1, 0.0, 0.0, 0.0, P0), losses)
    tl.etat("tensioned")
    r = beam(n).solve_phasage(kestrane.Concrete("ec2", 40.0), 28.0, tl).results()
    return [-r.bar_force_at(i + 1, "N", 0.0, 0) for i in range(n)]


def area_method(s, beta):
    """The force at s after friction P0·exp(−β·x) and a draw-in whose slipped zone λ holds the
    area ep·δ between the friction profile and its mirror about σ(λ): 2∫₀^λ (σ(x) − σ(λ)) dx,
    found by bisection."""
    sigma = lambda x: SIGMA0 * math.exp(-beta * x)
    area = lambda lam: 2.0 * (SIGMA0 * (1.0 - math.exp(-beta * lam)) / beta - lam * sigma(lam))
    lo, hi = 0.0, 1e4
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if area(mid) < EP * DELTA else (lo, mid)
    lam = 0.5 * (lo + hi)
    return AP * (2.0 * sigma(lam) - sigma(s) if s < lam else sigma(s)), lam


def start(i, n):
    return LENGTH * i / n


def middle(i, n):
    return LENGTH * (i + 0.5) / n


@pytest.mark.parametrize("n", [1, 4, 10, 40, 80])
@pytest.mark.parametrize("abscissa, friction", [
    (start, dict(k=0.002)),
    (middle, dict(mu=0.19, rate=0.004, k=0.001)),
])
def test_forces_follow_the_area_method_whatever_the_cut(n, abscissa, friction):
    beta = friction.get("k", 0.0) + friction.get("mu", 0.0) * friction.get("rate", 0.0)
    lam = area_method(0.0, beta)[1]
    assert 19.0 < lam < 24.0
    forces = tendon_forces(n, abscissa, **friction)
    for i, force in enumerate(forces):
        assert force == pytest.approx(area_method(abscissa(i, n), beta)[0], rel=5e-3)
        assert force > 0.0


def test_forces_at_shared_abscissae_do_not_depend_on_the_mesh():
    # The bars' starts at 0, 10, 20 and 30 m belong to every mesh of 4, 40 and 80 bars.
    by_mesh = {n: tendon_forces(n, start, k=0.002) for n in (4, 40, 80)}
    for j in range(4):
        shared = [by_mesh[n][j * n // 4] for n in (4, 40, 80)]
        # Equal but for the solve's rounding.
        assert shared[1] == pytest.approx(shared[0], rel=1e-12)
        assert shared[2] == pytest.approx(shared[0], rel=1e-12)
    # λ ≈ 20.5 m: the set-back still bites at 20 m and leaves friction alone at 30 m.
    assert by_mesh[40][20] < P0 * math.exp(-0.002 * 20.0)
    assert by_mesh[40][30] == pytest.approx(P0 * math.exp(-0.002 * 30.0), rel=1e-12)


def test_the_anchor_takes_the_friction_slope_there():
    # p = σ0·k at s = 0 (not 0): λ = √(ep·δ/p) and ΔP = 2p·λ·ap, about 114 MPa here.
    p = SIGMA0 * 0.002
    lam = math.sqrt(EP * DELTA / p)
    closed = P0 - 2.0 * p * lam * AP
    assert tendon_forces(1, start, k=0.002)[0] == pytest.approx(closed, rel=1e-12)
    assert 2.0 * p * lam == pytest.approx(114.18, abs=0.01)


@pytest.mark.parametrize("length", [15.0, 40.0])
def test_the_tendons_own_length_bounds_the_zone(length):
    # λ ≈ 20.5 m: a 15 m tendon slips to its dead end, (p·L + ep·δ/L − 2p·s)·ap; a 40 m one does not.
    p = SIGMA0 * 0.002
    lam = math.sqrt(EP * DELTA / p)
    forces = tendon_forces(4, lambda i, n: 3.0 * i, k=0.002, length=length)
    for i, force in enumerate(forces):
        s = 3.0 * i
        loss = (p * length + EP * DELTA / length - 2.0 * p * s) if lam >= length else max(2.0 * p * (lam - s), 0.0)
        assert force == pytest.approx(P0 * math.exp(-0.002 * s) - loss * AP, rel=1e-12)


@pytest.mark.parametrize("kwargs, text", [
    (dict(delta=1.0, k=0.002), "exceeds the force"),
    (dict(delta=DELTA), "give the tendon's length"),
    (dict(delta=DELTA, k=0.002, length=10.0, s=12.0), "beyond the tendon's length 10"),
])
def test_a_set_back_without_a_sound_force_is_refused(kwargs, text):
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.prestress_with_losses(kestrane.Tendon(1, 0.0, 0.0, 0.0, P0),
                             kestrane.TendonLosses(p0=P0, ep=EP, ap=AP, **kwargs))
    with pytest.raises(ValueError, match=text):
        beam(1).solve_phasage(kestrane.Concrete("ec2", 40.0), 28.0, tl)
