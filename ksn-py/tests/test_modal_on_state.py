"""Vibration about a saved tangent from Python: the pinned beam-column whose first frequency
follows omega^2 = omega0^2 (1 + N / P_E), the bitwise identity about an unloaded state, and the
tangent gates behind their prefix."""

import math

import pytest

import kestrane

L, E, I, A, RHO = 10.0, 210e9, 1e-4, 0.01, 7850.0
P_E = math.pi**2 * E * I / L**2
PREFIX = "on-state modal analysis failed: "


def beam_column(n_axial, n=10):
    """A pinned beam of n bars along x; its single case pulls the roller end with n_axial
    (tension positive)."""
    m = kestrane.Model("plane")
    for i in range(n + 1):
        m.add_node(L * i / n, 0.0, 0.0)
    m.add_section(sx=A, ix=1e-4, iy=I, iz=I)
    m.add_material(E, rho=RHO)
    for i in range(1, n + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy")
    m.support(n + 1, "dy")
    case = m.load_case("state")
    if n_axial:
        case.nodal_force(n + 1, fx=n_axial)
    return m


def state_tangent(m):
    return m.tangent_of_case(m.solve(), 0)


def test_an_unloaded_state_gives_the_plain_analysis_bit_for_bit():
    m = beam_column(0.0)
    t = state_tangent(m)
    assert m.modal_frequencies_on_state(t) == m.modal_frequencies()
    assert m.modal_analysis_on_state(t).omegas() == m.modal_analysis().omegas()
    masses = [(6, [10.0, 10.0, 0.0, 0.0, 0.0, 1.0])]
    assert m.modal_analysis_on_state(t, masses).omegas() == m.modal_analysis(masses).omegas()


@pytest.mark.parametrize("ratio", [-0.5, 1.0])
def test_axial_state_shifts_the_first_frequency(ratio):
    m = beam_column(ratio * P_E)
    w0 = m.modal_frequencies()[0]
    w = m.modal_frequencies_on_state(state_tangent(m))[0]
    assert w == pytest.approx(w0 * math.sqrt(1 + ratio), rel=2e-3)


def test_past_the_euler_load_the_lowest_mode_stands_still():
    m = beam_column(-1.2 * P_E)
    r = m.modal_analysis_on_state(state_tangent(m))
    assert r.omegas()[0] == 0.0 and r.periods()[0] == math.inf
    assert m.modal_frequencies_on_state(state_tangent(m))[0] == 0.0


def test_gates_and_refusals():
    m = beam_column(-0.5 * P_E)
    t = state_tangent(m)
    saved = m.model_fingerprint()
    m.add_node(20.0, 0.0, 0.0)
    for call in (lambda: m.modal_frequencies_on_state(t), lambda: m.modal_analysis_on_state(t)):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == PREFIX + (
            f"phasing snapshot / tangent belongs to a model with structural fingerprint {saved:#018x}, but the "
            f"presented model fingerprints to {m.model_fingerprint():#018x} — resuming or linearizing against a "
            f"different structure is rejected")
    fresh = beam_column(-0.5 * P_E)
    t = state_tangent(fresh)
    with pytest.raises(ValueError) as e:
        fresh.modal_analysis_on_state(t, [(99, [1.0] * 6)])
    assert str(e.value) == PREFIX + "assembly error: unsupported: modal: nodal mass on missing node 99"
    with pytest.raises(TypeError) as e:
        fresh.modal_frequencies_on_state(fresh.solve())
    assert e.value.__notes__ == ["while processing 'tangent'"]


def test_a_cable_state_tangent_passes_the_modal_gate():
    m = kestrane.Model()
    for x in (0.0, 2.0, 4.0):
        m.add_node(x, 0.0, 0.0)
    m.add_node(14.0, 0.0, 1.0)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E, rho=RHO)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(4, "dx dy dz rx ry rz")
    m.add_cable_element(3, 4, 9.99, 1e8, 50.0)
    m.load_case().nodal_force(3, fz=-1e3)
    t = m.tangent_of_cable_state(m.solve_cable_static())
    w = m.modal_frequencies_on_state(t)
    assert len(w) == t.n_free == 12 and all(v > 0.0 for v in w)
    assert m.modal_analysis_on_state(t).omegas() == w
