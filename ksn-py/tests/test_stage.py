"""Legacy construction stages: what the builders accept without checking and how their
arguments are refused, appending nothing."""

import pytest

import kestrane


def test_builders_accept_what_only_a_solve_can_judge():
    s = kestrane.Stage()
    s.activate_bars([1, 2, 2])
    s.deactivate_bars([])
    s.activate_supports((3,))
    s.deactivate_supports([99999])
    s.nodal_force(1, fz=-1.0)
    s.bar_uniform(5, local=True, projected=True)
    s.self_weight()
    s.bar_concentrated(4, 1.5, fz=-1e4)
    s.bar_linear(5, wz1=-1e3, wz2=-2e3)
    s.bar_parabolic(5, wzm=-1.0)
    s.thermal(5, dt=float("inf"))
    s.imposed_strain(5, eps_x=1e-4)
    s.imposed_strain_linear(5, 0.8, 0.2, [0, 0, 0, 1e-3], (0, 0, 0, 0))
    s.dislocation(5, 0.5, [0.0, 0.0, 1.0, 0.0])
    s.shear_dislocation(5, 0.5, vz=1e-3)
    s.support_disp(3, dx=None)
    s.support_disp(3, dz=-0.01)


@pytest.mark.parametrize(
    "call, exc, text, note",
    [
        (lambda s: s.dislocation(5, 0.5, [0.0, 0.0, 1.0]), ValueError, "expected a sequence of length 4 (got 3)",
         "jump"),
        (lambda s: s.imposed_strain_linear(5, 0, 1, [0] * 4, [0] * 5), ValueError,
         "expected a sequence of length 4 (got 5)", "e2"),
        (lambda s: s.self_weight(gz=None), TypeError, "", "gz"),
        (lambda s: s.activate_bars("12"), TypeError, "Can't extract `str` to `Vec`", "bars"),
        (lambda s: s.deactivate_supports(None), TypeError, "'Sequence'", "nodes"),
        (lambda s: s.bar_uniform(5, projected=1), TypeError, "'bool'", "projected"),
        (lambda s: s.support_disp(3, rz="x"), TypeError, "", "rz"),
        (lambda s: s.nodal_force(2**63), OverflowError, "", "node"),
    ],
)
def test_refused_arguments_carry_their_note(call, exc, text, note):
    with pytest.raises(exc) as e:
        call(kestrane.Stage())
    assert text in str(e.value)
    assert e.value.__notes__ == [f"while processing '{note}'"]


def test_phase_loads_builders_share_the_load_case_conversions():
    loads = kestrane.PhaseLoads()
    loads.nodal_force(1)
    loads.bar_concentrated(4, 1.5, fz=-1e4)
    with pytest.raises(TypeError) as e:
        loads.bar_concentrated(4, None)
    assert e.value.__notes__ == ["while processing 'at'"]
