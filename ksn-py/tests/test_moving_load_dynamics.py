"""Model.moving_convoy_force and Model.hslm_resonance_sweep on a simply supported beam:
resonance of a train of equal axles at v = f1 d, the quasi-static deflection of a crawling
axle, the scheme keywords, the sweep against the force history and time history called
directly, and the refusals."""

import math

import pytest

import kestrane

L, E, I, RHO, A = 10.0, 2.1e11, 1e-4, 7850.0, 0.01
EI, RHO_A = E * I, RHO * A
F1 = math.pi / (2 * L**2) * math.sqrt(EI / RHO_A)
PATH = [(i + 1, float(i)) for i in range(11)]


def beam():
    """Ten bars along X, pinned at node 1, on a roller at node 11, with mass."""
    m = kestrane.Model("spatiale")
    for i in range(11):
        m.add_node(float(i), 0.0, 0.0)
    m.add_section(sx=A, ix=1e-4, iy=I, iz=I)
    m.add_material(E, rho=RHO)
    for i in range(1, 11):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(11, "dy dz")
    return m


def midspan_dof(m):
    """The free-DOF index of the midspan uz: where a unit axle standing on node 6 lands."""
    row = m.moving_convoy_force([(6, 0.0)], [(0.0, 1.0)], [], 1.0, 2, 0.0, 1.0, 0)[0]
    return row.index(1.0)


def test_train_of_equal_axles_resonates_at_f1_times_spacing():
    m = beam()
    d = 10.0
    axles = [(-d * k, -1.0e4) for k in range(20)]
    omega1, zeta = 2 * math.pi * F1, 0.02
    v_res = F1 * d
    speeds = [v_res * (0.6 + 0.01 * k) for k in range(81)]
    peaks = m.hslm_resonance_sweep(PATH, axles, [], 2, midspan_dof(m), speeds,
                                   rayleigh=(zeta * omega1, zeta / omega1), nsteps_per_crossing=400)
    assert [v for v, _ in peaks] == speeds
    v_peak = max(peaks, key=lambda p: p[1])[0]
    assert abs(v_peak - v_res) <= 0.02 * v_res
    # Well above the static deflection of one axle: the train builds the resonance up.
    assert max(p for _, p in peaks) > 3.0 * 1.0e4 * L**3 / (48 * EI)


def test_crawling_axle_gives_the_static_midspan_deflection():
    m = beam()
    p = 2.0e4
    [(v, peak)] = m.hslm_resonance_sweep(PATH, [(0.0, -p)], [], 2, midspan_dof(m), [0.2])
    assert v == 0.2
    assert peak == pytest.approx(p * L**3 / (48 * EI), rel=0.01)


def direct_peak(m, path, axles, segments, v, dof, extent, n, rayleigh, scheme, alpha, r0=0.0):
    dt = ((extent + (path[-1][1] - path[0][1])) / v) / n
    # The crossing, then two fundamental periods of free vibration at the same step.
    tail = math.ceil(2.0 * (2 * math.pi / m.modal_frequencies()[0]) / dt)
    force = m.moving_convoy_force(path, axles, segments, v, 2, r0, dt, n + tail)
    u = m.time_history(dt, force, rayleigh=rayleigh, scheme=scheme, alpha=alpha)[0]
    return max(abs(row[dof]) for row in u)


@pytest.mark.parametrize("axles, extent", [([(2.0, -1e4), (5.0, -1e4)], 5.0), ([(-1.0, -1e4), (4.0, -8e3)], 5.0)])
def test_sweep_is_the_force_history_and_time_history_called_directly(axles, extent):
    m = beam()
    dof = midspan_dof(m)
    segments = [(-2.0, 3.0, -6e3)]
    damping = (0.5, 2e-4)
    [(_, peak)] = m.hslm_resonance_sweep(PATH, axles, segments, 2, dof, [17.0], rayleigh=damping, scheme="hht",
                                         alpha=-0.1, r0=-1.0, nsteps_per_crossing=120)
    assert peak == direct_peak(m, PATH, axles, segments, 17.0, dof, extent, 120, damping, "hht", -0.1, r0=-1.0)


def test_scheme_keywords_and_step_counts():
    m = beam()
    dof = midspan_dof(m)
    args = (PATH, [(0.0, -1e4), (-3.0, -1e4)], [], 2, dof, [25.0])

    def sweep(**kw):
        return m.hslm_resonance_sweep(*args, nsteps_per_crossing=kw.pop("n", 60), **kw)

    average = sweep()
    assert sweep(scheme="AVERAGE") == average == sweep(scheme="Average_Acceleration")
    assert sweep(scheme="linear", alpha=-0.1) == sweep(scheme="linear")
    assert sweep(scheme="linear") != average
    assert sweep(scheme="hht", alpha=0.0) == average
    assert sweep(scheme="hht", alpha=-0.1) != average
    assert sweep(n=0) == sweep(n=1)
    assert sweep(rayleigh=(0.0, 0.0)) == average
    repeated = m.hslm_resonance_sweep(*args[:5], [30.0, 20.0, 30.0], nsteps_per_crossing=60)
    assert [v for v, _ in repeated] == [30.0, 20.0, 30.0]
    assert repeated[0] == repeated[2] == m.hslm_resonance_sweep(*args[:5], [30.0], nsteps_per_crossing=60)[0]
    assert m.hslm_resonance_sweep(*args[:5], []) == []
    # A mistyped index is refused, never read as a zero peak.
    with pytest.raises(ValueError, match=r"privileged_free_dof 10000 is not a free DOF of the model \(0\.\.59\)"):
        m.hslm_resonance_sweep(*args[:4], 10_000, [25.0], nsteps_per_crossing=20)
    rows = m.moving_convoy_force(PATH, [(0.0, 1.0)], [], 10.0, 2, 0.0, 0.1, 0)
    assert len(rows) == 1


SWEEP = "HSLM resonance sweep failed: assembly error: unsupported: hslm_resonance_sweep_dynamic: "


@pytest.mark.parametrize(
    "kw, text",
    [
        (dict(path=[]), SWEEP + "empty deck path"),
        (dict(path=[], speeds=[]), SWEEP + "empty deck path"),
        (dict(speeds=[20.0, 0.0, 30.0]), SWEEP + "speed 0 must be > 0"),
        (dict(speeds=[-5.0]), SWEEP + "speed -5 must be > 0"),
        (dict(speeds=[math.nan], path=[]), SWEEP + "empty deck path"),
        (dict(speeds=[20.0, math.inf]), SWEEP + "speed inf must be > 0"),
        (dict(scheme=" average"), "unknown scheme ' average'"),
        (dict(scheme="NewMark", path=[]), "unknown scheme 'newmark'"),
        (dict(nsteps_per_crossing=2_000_000_000, path=[]),
         "nsteps_per_crossing = 2000000000 exceeds the limit of 1000000000 increments per moving-load scan"),
        (dict(comp=7), "HSLM resonance sweep failed: assembly error: unsupported: "
                       "moving_convoy_force_history: comp 7 must be a DOF in 0..5"),
        (dict(path=[(6, 5.0)], axles=[(0.0, -1e4)]),
         SWEEP + "time step 0 for speed 20 must be finite and > 0 (axle extent 0 m, path length 0 m)"),
        (dict(path=[(99, 5.0)], axles=[(0.0, -1e4)]),
         "HSLM resonance sweep failed: assembly error: unsupported: moving_convoy_force_history: missing node 99"),
        (dict(r0=math.nan), "hslm_resonance_sweep: r0 must be a finite number, got NaN"),
        (dict(r0=math.inf, path=[]), "hslm_resonance_sweep: r0 must be a finite number, got inf"),
    ],
)
def test_sweep_refusals(kw, text):
    call = dict(path=PATH, axles=[(0.0, -1e4), (-3.0, -1e4)], segments=[], comp=2, privileged_free_dof=28,
                speeds=[20.0], nsteps_per_crossing=20)
    call.update(kw)
    with pytest.raises(ValueError) as e:
        beam().hslm_resonance_sweep(**call)
    assert str(e.value) == text


def test_a_crossing_too_fast_for_its_free_vibration_is_refused():
    # At 1e15 m/s the crossing's 20 steps are so short that two fundamental periods after it
    # would take far more steps than a scan may.
    with pytest.raises(ValueError) as e:
        beam().hslm_resonance_sweep(PATH, [(0.0, -1e4)], [], 2, 28, [1e15], nsteps_per_crossing=20)
    text = str(e.value)
    assert text.startswith(SWEEP + "the free vibration after the crossing (2 fundamental periods of ")
    assert text.endswith(" at speed 1000000000000000, beyond the limit of 1000000000 increments")


def test_moving_convoy_force_refusals():
    with pytest.raises(ValueError) as e:
        beam().moving_convoy_force(PATH, [(0.0, 1.0)], [], 10.0, 7, 0.0, 0.1, 5)
    assert str(e.value) == ("moving convoy force failed: assembly error: unsupported: "
                            "moving_convoy_force_history: comp 7 must be a DOF in 0..5")
    with pytest.raises(TypeError):
        beam().moving_convoy_force([[1, 0.0]], [(0.0, 1.0)], [], 10.0, 2, 0.0, 0.1, 5)
