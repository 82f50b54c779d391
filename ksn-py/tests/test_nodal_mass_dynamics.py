"""One mass for every dynamic analysis of a model: a 10 m pier carrying a 500 t deck as a nodal
mass, shaken at its base, against an independent modal solution built here with numpy (Hermite
bending elements, each mode integrated exactly for a ground acceleration linear over a step);
the seismic loads and the temporal wind response with the same nodal masses."""

import math
import sys

import numpy as np
import pytest

import kestrane
import test_wind_spectral as spectral
from sdof_exact import sdof_steps
from test_time_history import full_layout

H, N_BARS, E, I, A, RHO = 10.0, 10, 3e10, 0.5, 1.6857, 2500.0
DECK = 5e5
TOP = N_BARS + 1
NODAL = [(TOP, [DECK, DECK, 0.0, 0.0, 0.0, 0.0])]
DT = 0.01
ACCEL = [3.0 * math.sin(2 * math.pi * 1.3 * k * DT) * math.exp(-0.15 * k * DT) for k in range(1200)]


def pier():
    m = kestrane.Model()
    for i in range(N_BARS + 1):
        m.add_node(0.0, 0.0, H * i / N_BARS)
    m.add_section(sx=A, ix=1.0, iy=I, iz=I)
    m.add_material(E, nu=0.2, rho=RHO)
    for i in range(1, N_BARS + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    return m


def top_x(m):
    """The free-DOF index of the top node's dx: where a unit X ground acceleration on the deck
    alone shows (the bars' share subtracted)."""
    with_deck = m.seismic_force(0, [1.0], nodal_masses=NODAL)[0]
    bare = m.seismic_force(0, [1.0])[0]
    return max(range(len(bare)), key=lambda i: abs(with_deck[i] - bare[i]))


def planar_pier():
    """Stiffness and mass of the pier's bending in the XZ plane, (u, theta) per free node."""
    n = 2 * N_BARS
    k = np.zeros((n + 2, n + 2))
    mm = np.zeros((n + 2, n + 2))
    le = H / N_BARS
    ke = E * I / le**3 * np.array([[12, 6 * le, -12, 6 * le], [6 * le, 4 * le**2, -6 * le, 2 * le**2],
                                   [-12, -6 * le, 12, -6 * le], [6 * le, 2 * le**2, -6 * le, 4 * le**2]])
    me = RHO * A * le / 420 * np.array([[156, 22 * le, 54, -13 * le], [22 * le, 4 * le**2, 13 * le, -3 * le**2],
                                        [54, 13 * le, 156, -22 * le], [-13 * le, -3 * le**2, -22 * le, 4 * le**2]])
    for e in range(N_BARS):
        sl = slice(2 * e, 2 * e + 4)
        k[sl, sl] += ke
        mm[sl, sl] += me
    k, mm = k[2:, 2:], mm[2:, 2:]
    mm[n - 2, n - 2] += DECK
    return k, mm


def exact_modal_top_peak(a_ray, b_ray):
    k, mm = planar_pier()
    lc = np.linalg.cholesky(mm)
    li = np.linalg.inv(lc)
    w2, y = np.linalg.eigh(li @ k @ li.T)
    phi = li.T @ y
    r = np.zeros(len(k))
    r[0::2] = 1.0
    top = np.zeros(len(ACCEL))
    for i in range(len(w2)):
        w = math.sqrt(w2[i])
        xi = a_ray / (2 * w) + b_ray * w / 2
        gamma = phi[:, i] @ mm @ r / (phi[:, i] @ mm @ phi[:, i])
        f, g0, g1 = sdof_steps(w, xi, DT)
        state = np.zeros(2)
        q = [0.0]
        for j in range(len(ACCEL) - 1):
            p0, p1 = -gamma * ACCEL[j], -gamma * ACCEL[j + 1]
            state = f @ state + g0 * p0 + g1 * (p1 - p0)
            q.append(state[0])
        top += phi[-2, i] * np.array(q)
    return np.abs(top).max(), math.sqrt(w2[0])


def test_pier_with_deck_mass_matches_the_independent_modal_solution():
    m = pier()
    modes = m.modal_analysis(NODAL)
    w1 = modes.omegas()[0]
    a_ray, b_ray = kestrane.rayleigh_from_damping(0.05, w1, 0.05, 10 * w1)
    peak, w1_independent = exact_modal_top_peak(a_ray, b_ray)
    # The same structure: only the bars' own mass terms differ a little between the two models.
    assert w1 == pytest.approx(w1_independent, rel=1e-3)
    dof = top_x(m)
    force = m.seismic_force(0, ACCEL, nodal_masses=NODAL)
    u = m.time_history(DT, force, rayleigh=(a_ray, b_ray), nodal_masses=NODAL)[0]
    assert max(abs(row[dof]) for row in u) == pytest.approx(peak, rel=0.02)
    # The bars' mass alone would answer a far smaller, far stiffer structure.
    bare = m.time_history(DT, m.seismic_force(0, ACCEL), rayleigh=(a_ray, b_ray))[0]
    assert max(abs(row[dof]) for row in bare) < 0.2 * peak
    # The modal route on the deck-mass modes with the same loads gives the same history.
    xis = [a_ray / (2 * w) + b_ray * w / 2 for w in modes.omegas()]
    modal = modes.time_history_modal(DT, full_layout(force, TOP, {0}), xis)[0]
    direct = full_layout(u, TOP, {0})
    scale = max(abs(x) for row in u for x in row)
    # The modal route moves each mode at its computed frequency, known to the eigen solution's
    # rounding eps·ω_max²/(2ω) (the pier bends alike in X and Y: a double root, split apart by
    # that rounding alone), so its phase may drift from the direct route's by that over the record.
    omegas = modes.omegas()
    drift = sys.float_info.epsilon * max(omegas) ** 2 / (2 * w1) * DT * len(ACCEL)
    assert all(abs(p - q) <= drift * scale for rm, rd in zip(modal, direct) for p, q in zip(rm, rd))


def test_seismic_loads_carry_the_whole_mass():
    m = pier()
    total = m.modal_analysis(NODAL).total_mass(0)
    with_deck = m.seismic_force(0, [0.0, 2.0], nodal_masses=NODAL)
    bare = m.seismic_force(0, [0.0, 2.0])
    assert sum(with_deck[1][::6]) == pytest.approx(-2.0 * total, rel=1e-12)
    assert sum(with_deck[1][::6]) - sum(bare[1][::6]) == pytest.approx(-2.0 * DECK, rel=1e-12)


def test_no_nodal_masses_change_nothing():
    m = pier()
    force = m.seismic_force(0, ACCEL[:200])
    assert m.seismic_force(0, ACCEL[:200], nodal_masses=[]) == force
    assert m.time_history(DT, force, rayleigh=(0.3, 1e-3), nodal_masses=[]) == \
        m.time_history(DT, force, rayleigh=(0.3, 1e-3))


@pytest.mark.parametrize("masses, text", [
    ([(99, [1.0] * 6)], "modal: nodal mass on missing node 99"),
    ([(TOP, [1.0, math.nan, 0.0, 0.0, 0.0, 0.0])], "nodal mass on node 11: entry 1 is non-finite, got NaN"),
])
def test_nodal_mass_refusals(masses, text):
    m = pier()
    for call, prefix in ((lambda: m.seismic_force(0, [1.0], nodal_masses=masses), "seismic force failed: "),
                         (lambda: m.time_history(DT, [], nodal_masses=masses), "time history failed: ")):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == prefix + "assembly error: unsupported: " + text


def test_temporal_wind_takes_the_nodal_masses():
    """The deck's one free DOF: a nodal mass there acts as the same mass added to the bar's own
    consistent share, here given by a denser material."""
    m, tip = spectral.deck()
    share = m.modal_analysis().total_mass(1)
    extra = 3.0 * share
    options = kestrane.TemporalWindOptions(2.0, 16, 0.1, 0.0, "average")
    run = lambda model, **kw: model.temporal_wind(spectral.field(), spectral.aero(), 3, 0.05, 200, options, **kw)
    plain = run(m)
    assert run(m, nodal_masses=[]).rms_at(tip, 1) == plain.rms_at(tip, 1)
    with_mass = run(m, nodal_masses=[(tip, [0.0, extra, 0.0, 0.0, 0.0, 0.0])])
    dense, _ = spectral.deck(rho=7850.0 * (share + extra) / share)
    heavy = run(dense)
    assert with_mass.rms_at(tip, 1) == pytest.approx(heavy.rms_at(tip, 1), rel=1e-9)
    assert with_mass.rms_at(tip, 1) != pytest.approx(plain.rms_at(tip, 1), rel=0.05)


def test_the_integration_needs_mass_on_every_free_dof():
    # A massless pier carrying the deck as a point mass without rotary inertia: the modal analysis
    # condenses the top's rotations onto its translations (the cantilever's sqrt(3EI/H^3/m)), while
    # the integration, which factors M, refuses them until they are given inertia, as its
    # docstring says.
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(0.0, 0.0, H)
    m.add_section(sx=A, ix=1.0, iy=I, iz=I)
    m.add_material(E, nu=0.2)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    translational = [(2, [DECK, DECK, DECK, 0.0, 0.0, 0.0])]
    lateral = math.sqrt(3 * E * I / H**3 / DECK) / (2 * math.pi)
    assert m.modal_analysis(nodal_masses=translational).frequencies()[0] == pytest.approx(lateral, rel=1e-9)
    force = [[0.0] * 6 for _ in range(5)]
    with pytest.raises(ValueError) as e:
        m.time_history(DT, force, nodal_masses=translational)
    assert str(e.value).endswith("time_integrate: mass matrix not positive-definite")
    rotary = [(2, [DECK, DECK, DECK, 1e3, 1e3, 1e3])]
    assert len(m.time_history(DT, force, nodal_masses=rotary)[0]) == len(force)
