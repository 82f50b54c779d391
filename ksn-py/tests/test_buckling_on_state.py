"""Buckling about a saved tangent from Python: the pinned beam-column of the vibration tests,
its additional-load multipliers against P_E less the locked-in compression, and the refusals
of both methods."""

import pytest

import kestrane
from test_modal_on_state import P_E, beam_column, state_tangent

PREFIX = "on-state buckling failed: "


def axial(n):
    """The additional load: a unit axial force (tension positive) at the roller end."""
    loads = kestrane.PhaseLoads()
    loads.nodal_force(11, fx=n)
    return loads


def test_about_an_unloaded_state_the_multipliers_are_the_plain_ones():
    m = beam_column(-1.0)
    plain = m.buckling_loads()
    free = beam_column(0.0)
    on_state = free.buckling_on_state(state_tangent(free), axial(-1.0))
    assert on_state[:3] == pytest.approx(plain[:3], rel=1e-12)
    modes = free.buckling_modes_on_state(state_tangent(free), axial(-1.0))
    assert [md.factor for md in modes] == on_state


def test_locked_in_compression_leaves_the_rest_of_the_euler_load():
    m = beam_column(-0.3 * P_E)
    first = m.buckling_on_state(state_tangent(m), axial(-1.0))[0]
    assert first == pytest.approx(0.7 * P_E, rel=1e-3)


def test_refusals():
    m = beam_column(-0.3 * P_E)
    t = state_tangent(m)
    assert m.buckling_on_state(t, axial(1.0)) == []
    assert m.buckling_modes_on_state(t, axial(1.0)) == []
    with pytest.raises(ValueError) as plain:
        m.buckling_modes_on_state(t, kestrane.PhaseLoads())
    with pytest.raises(ValueError) as prefixed:
        m.buckling_on_state(t, kestrane.PhaseLoads())
    assert str(prefixed.value) == PREFIX + str(plain.value)
    past = beam_column(-1.2 * P_E)
    with pytest.raises(ValueError) as e:
        past.buckling_on_state(state_tangent(past), axial(-1.0))
    assert str(e.value).startswith(PREFIX) and str(e.value).endswith(
        "buckling-on-state: K \u2212 KG(state) is not positive-definite \u2014 the structure is already unstable "
        "under the locked-in stage state alone")
    with pytest.raises(TypeError):
        m.buckling_on_state(t, [])
