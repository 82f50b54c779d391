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


# The first docstring line of each buckling and lateral-torsional-buckling callable.
BUCKLING_FIRST_LINES = [
    (kestrane.Model.buckling_loads,
     "**Linear-buckling** critical load multipliers `λ` (ascending) for reference load case `ref_case`"),
    (kestrane.Model.buckling_modes,
     "Linear-buckling **mode shapes** about a reference load case (eigenvalue `λ` + full-DOF shape)."),
    (kestrane.Model.buckling_modes_two_state,
     "Two-state linear-buckling mode shapes `[K − KG(N_cte)]x = λ[KG(N_var)]x`."),
    (kestrane.Model.buckling_modes_on_state,
     "Staged linear-buckling mode shapes about a saved tangent under additional loads."),
    (kestrane.Model.buckling_on_state,
     "**Staged buckling about a saved state**: critical multipliers"),
    (kestrane.Model.buckling_lambda_bisection,
     "**FLAMBEMENT critical multiplier by lambda-bisection**: the smallest `λ > 0`"),
    (kestrane.Model.lateral_torsional_buckling,
     "**Lateral-torsional buckling (LTB)** of a straight prismatic member — an ordered chain of"),
    (kestrane.ltb_critical_uniform_moment,
     "Elastic LTB critical moment of a **fork-supported (simply-supported) prismatic member under"),
]


@pytest.mark.parametrize("call, line", BUCKLING_FIRST_LINES, ids=[c.__name__ for c, _ in BUCKLING_FIRST_LINES])
def test_buckling_docstrings_open_with_their_first_lines(call, line):
    assert call.__doc__.splitlines()[0] == line
