"""The Newton solves' tolerances under load: a relative tolerance lies in (0, 1), and an absolute
floor never takes the unloaded start for equilibrium (a step's entry is tested on the relative
rule alone), so a loaded frame always moves; checked against the cantilever's closed form."""

import math

import pytest

import kestrane

E, FY, L = 2e11, 2.5e8, 4.0
P = 10.0
STEEL = kestrane.fiber_law_ec3_bilinear(E, FY)
FIBRES = [((i + 0.5) * 0.05 - 0.05, (j + 0.5) * 0.02 - 0.1, 0.05 * 0.02, 0) for i in range(2) for j in range(10)]
EI_FIBRES = sum(E * a * z * z for _, z, a, _ in FIBRES)
I_BAR = 1e-5


def cantilever(p=P, reverse=False, fibre=False):
    """One bar, 4 m, clamped at node 1 (drawn from either end), tip load p down."""
    m = kestrane.Model()
    m.add_node(L if reverse else 0.0, 0, 0)
    m.add_node(0.0 if reverse else L, 0, 0)
    m.add_section(sx=0.02, ix=1e-4, iy=I_BAR, iz=I_BAR)
    m.add_material(E, nu=0.3)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case("tip").nodal_force(2, fz=-p)
    if fibre:
        m.add_fiber_bar(1, FIBRES, [STEEL])
    return m


def corot(m, **kw):
    return m.solve_nonlinear(**kw)


def material(m, **kw):
    return m.solve_material_nl(**kw)


SOLVES = [
    (corot, False, "nonlinear analysis failed: bad nonlinear options: ", I_BAR),
    (material, True, "material-NL analysis failed: bad material-NL options: ", None),
]


@pytest.mark.parametrize("solve, fibre, prefix, inertia", SOLVES)
@pytest.mark.parametrize("tol_rel", [1.0, 1.0000001, 2.0, 1e300, math.inf, 0.0, -1e-10])
def test_a_relative_tolerance_outside_zero_one_is_refused(solve, fibre, prefix, inertia, tol_rel):
    with pytest.raises(ValueError) as e:
        solve(cantilever(fibre=fibre), tol_rel=tol_rel)
    assert str(e.value) == prefix + "tol_rel must be finite, > 0 and < 1"


@pytest.mark.parametrize("solve, fibre, prefix, inertia", SOLVES)
@pytest.mark.parametrize("reverse", [False, True])
@pytest.mark.parametrize("kw", [{"tol_rel": 0.9999999}, {"tol_abs": 1e6}, {"tol_abs": 1e300}, {"tol_rel": 0.5, "tol_abs": 1e9}])
def test_a_loose_tolerance_never_returns_the_unloaded_start(solve, fibre, prefix, inertia, reverse, kw):
    # The linear tip deflection P L^3 / 3 EI (0.1 mm over 4 m): one Newton step from rest reaches it
    # to 1e-6, so even the loosest tolerance gives it, after one iteration at least.
    ei = E * (inertia if inertia else EI_FIBRES / E)
    exact = -P * L**3 / (3.0 * ei)
    r = solve(cantilever(reverse=reverse, fibre=fibre), **kw)
    assert r.iterations >= 1
    assert r.node_disp(2, "dz") == pytest.approx(exact, rel=1e-6)
    assert r.reaction(1, "dz") == pytest.approx(P, rel=1e-6)


@pytest.mark.parametrize("solve, fibre, prefix, inertia", SOLVES)
def test_an_unloaded_frame_still_needs_no_iteration(solve, fibre, prefix, inertia):
    r = solve(cantilever(p=0.0, fibre=fibre), tol_abs=1e6)
    assert r.iterations == 0 and r.node_disp(2, "dz") == 0.0


def test_the_energy_tolerance_lies_in_zero_one():
    with pytest.raises(ValueError) as e:
        cantilever().solve_nonlinear(tol_energy_rel=1.0)
    assert str(e.value) == "nonlinear analysis failed: bad nonlinear options: tol_energy_rel must be finite, > 0 and < 1"
    assert cantilever().solve_nonlinear(tol_energy_rel=0.999).node_disp(2, "dz") < 0.0


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda m: m.arc_length_trace(0.1, tol_rel=1.0), "bad arc-length options: tol_rel must be finite, > 0 and < 1"),
        (lambda m: m.ruin_load(tol_rel=1.0), "bad ruin-load options: tol_rel must be finite, > 0 and < 1"),
        (lambda m: m.solve_second_order(tol_rel_du=1.0), "bad second-order options: tol_rel_du must be finite, > 0 and < 1"),
        (lambda m: m.solve_second_order(tol_rel_res=5.0), "bad second-order options: tol_rel_res must be finite, > 0 and < 1"),
        (lambda m: m.solve_cable_static(tol_rel=1.0), "bad cable-static options: tol_rel must be finite, > 0 and < 1"),
    ],
)
def test_every_relative_tolerance_lies_in_zero_one(call, text):
    with pytest.raises(ValueError) as e:
        call(cantilever())
    assert str(e.value).endswith(text)
