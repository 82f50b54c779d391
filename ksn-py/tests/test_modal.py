"""Modal analysis from Python: a simply supported beam against its closed form, the
ModalResult queries, nodal masses and blocks, and the refusals with their exact texts."""

import math

import pytest

import kestrane
from child_calls import same_output_on_thread_counts

L, E, I, A, RHO = 10.0, 210e9, 1e-4, 0.01, 7850.0
PREFIX = "modal analysis failed: assembly error: unsupported: "


def beam(rho=RHO, n=10):
    m = kestrane.Model("plane")
    for i in range(n + 1):
        m.add_node(L * i / n, 0.0, 0.0)
    m.add_section(sx=A, ix=1e-4, iy=I, iz=I)
    m.add_material(E, rho=rho)
    for i in range(1, n + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy")
    m.support(n + 1, "dy")
    return m


def test_simply_supported_beam_matches_the_closed_form():
    r = beam().modal_analysis()
    exact = (math.pi / L) ** 2 * math.sqrt(E * I / (RHO * A))
    assert exact == pytest.approx(51.0475, abs=1e-4)
    w = r.omegas()
    assert w[0] == pytest.approx(exact, rel=2e-3)
    assert w[1] / w[0] == pytest.approx(4.0, rel=0.01)
    assert r.n_modes() == len(w) == len(r.frequencies()) == len(r.periods())
    assert r.frequencies()[0] == w[0] / 6.283185307179586
    assert r.periods()[0] == 6.283185307179586 / w[0]
    for d in range(6):
        total = r.total_mass(d)
        assert sum(r.effective_mass(d)) == pytest.approx(total, rel=1e-9, abs=1e-9)
        gammas = r.participation(d)
        assert [g * g for g in gammas] == r.effective_mass(d)
        if total > 0:
            assert r.cumulative_ratio(d)[-1] == pytest.approx(1.0, abs=1e-9)
        assert r.missing_mass(d) == pytest.approx(0.0, abs=1e-6 * (1 + total))
    assert r.total_mass(2) == 0.0 and r.cumulative_ratio(2)[-1] == 0.0
    assert beam().modal_frequencies() == w


def test_mode_shapes_are_mass_normalised_full_layout():
    r = beam().modal_analysis()
    shape = r.mode_shape(0)
    assert len(shape) == 6 * 11
    assert shape[0] == shape[1] == 0.0  # node 1 pinned in dx, dy
    assert all(shape[6 * p + k] == 0.0 for p in range(11) for k in (2, 3, 4))  # plane
    shape.append(1.0)
    assert len(r.mode_shape(0)) == 66
    with pytest.raises(ValueError) as e:
        r.mode_shape(r.n_modes())
    assert str(e.value) == f"mode {r.n_modes()} out of range"


def test_selections_and_damping():
    r = beam().modal_analysis()
    n = r.n_modes()
    assert r.select_modes_by_ratio(0.0) == 1
    # All the mass: Y holds all of its own from mode 27 on, X only with the last mode. The complete
    # sums reach 1 only to rounding, which differs between BLAS kernels; the counts do not.
    assert r.cumulative_ratio(1)[26] == pytest.approx(1.0, abs=1e-12)
    assert r.cumulative_ratio(1)[25] < 1.0 - 1e-3
    assert r.select_modes_by_ratio(1.0) == 27
    assert r.select_modes_by_ratio(1.0, [0]) == n
    assert r.select_modes_each_direction(1.0) == n
    # A target above 1 is never reached: every mode is kept.
    assert r.select_modes_by_ratio(1.5) == r.select_modes_each_direction(1.5) == n
    assert r.select_modes_by_ratio(0.5, [9]) == n
    assert r.select_modes_each_direction(0.9, [2]) == 0
    k = r.select_modes_each_direction(0.9)
    assert 1 <= k <= n
    assert all(r.cumulative_ratio(d)[k - 1] >= 0.9 for d in (0, 1))
    assert r.select_modes_by_frequency(0.0) == 0
    assert r.select_modes_by_frequency(1e300) == n
    assert r.average_modal_damping([0.05] * n) == pytest.approx(0.05)
    assert r.average_modal_damping([0.05], 7) == 0.0


@pytest.mark.parametrize("method", ["total_mass", "participation", "effective_mass", "mass_ratio",
                                    "cumulative_ratio", "missing_mass"])
def test_direction_six_is_refused(method):
    r = beam().modal_analysis()
    getattr(r, method)(5)
    with pytest.raises(ValueError) as e:
        getattr(r, method)(6)
    assert str(e.value) == "direction 6 must be a global DOF in 0..5"


def test_nodal_masses_and_blocks():
    m = beam()
    bare = m.modal_analysis()
    assert m.modal_analysis([]).omegas() == bare.omegas()
    assert m.modal_analysis(nodal_masses=[]).omegas() == bare.omegas()
    full = m.modal_analysis_full([])
    assert full.omegas() == bare.omegas()
    assert full.mode_shape(3) == bare.mode_shape(3)
    twice = m.modal_analysis([(6, [100, 100, 100, 0, 0, 2]), (6, (200, 200, 200, 0, 0, 4))])
    once = m.modal_analysis([(6, [300, 300, 300, 0, 0, 6])])
    # The two mass matrices differ by the rounding of the sums only. The decomposition gives
    # each eigenvalue to a few eps times the largest (its backward error), so the squares of
    # the frequencies are compared on that scale.
    largest = max(once.omegas()) ** 2
    assert [w * w for w in twice.omegas()] == pytest.approx([w * w for w in once.omegas()], rel=0, abs=1e-14 * largest)
    assert once.omegas()[0] < bare.omegas()[0]
    block = [[0.0] * 6 for _ in range(6)]
    for k, v in enumerate([300, 300, 300, 0, 0, 6]):
        block[k][k] = v
    assert m.modal_analysis_full([(6, block)]).omegas() == once.omegas()
    ecc = kestrane.eccentric_point_mass(300.0, (0.0, 0.5, 0.0))
    assert m.modal_analysis_full([(6, ecc)]).omegas()[0] < bare.omegas()[0]


def test_conversion_refusals():
    m = beam()
    with pytest.raises(TypeError) as e:
        m.modal_analysis(None)
    assert "while processing 'nodal_masses'" in e.value.__notes__[0]
    with pytest.raises(TypeError):
        m.modal_analysis([[6, [1, 1, 1, 0, 0, 0]]])
    with pytest.raises(ValueError) as e:
        m.modal_analysis([(6, [1, 1, 1, 0, 0])])
    assert str(e.value) == "expected a sequence of length 6 (got 5)"
    assert e.value.__notes__ == ["while processing 'nodal_masses'"]
    with pytest.raises(ValueError) as e:
        m.modal_analysis_full([(6, [[0.0] * 6] * 5)])
    assert str(e.value) == "expected a sequence of length 6 (got 5)"
    with pytest.raises(TypeError):
        m.modal_analysis("abc")


def test_engine_refusals():
    with pytest.raises(ValueError) as e:
        beam().modal_analysis([(3, [1] * 6), (99, [1] * 6)])
    assert str(e.value) == PREFIX + "modal: nodal mass on missing node 99"
    massless = beam(rho=None)
    with pytest.raises(ValueError) as e:
        massless.modal_analysis()
    assert str(e.value) == PREFIX + "modal: mass matrix not positive-definite (define ρ or nodal mass)"
    with pytest.raises(ValueError) as e:
        massless.modal_frequencies()
    assert str(e.value) == PREFIX + "modal: mass matrix not positive-definite (define ρ on materials)"
    held = kestrane.Model()
    held.add_node(0, 0, 0)
    held.support(1, "dx dy dz rx ry rz")
    with pytest.raises(ValueError) as e:
        held.modal_analysis()
    assert str(e.value) == "modal analysis failed: assembly error: no free DOFs after supports"


def test_results_do_not_depend_on_the_thread_count():
    assert same_output_on_thread_counts(
        "import test_modal as t; r = t.beam(n=40).modal_analysis(); print(repr(r.omegas()), repr(r.mode_shape(5)))")


def test_mass_block_functions():
    lumped = kestrane.line_mass_lumped
    assert lumped("uni", [2.0], 3.0) == (3.0, 3.0)
    assert lumped("LIN", [0.0, 3.0], 2.0) == pytest.approx((1.0, 2.0))
    assert lumped("lin", [1.0, 2.0], 3.0) == pytest.approx((2.0, 2.5))
    assert lumped("lin", [1.0, -1.0], 3.0) == (0.0, 0.0)
    with pytest.raises(ValueError) as e:
        lumped("parabol", [1.0, 2.0], 1.0)
    assert str(e.value) == "line mass 'parabol' needs 3 parameter(s), got 2"
    with pytest.raises(ValueError) as e:
        lumped("Cubic", [1.0], 1.0)
    assert str(e.value) == "unknown line-mass law 'cubic' (expected uni/lin/parabol)"

    mu, l = 2.0, 3.0
    b = kestrane.consistent_line_mass_block("uni", [mu], l)
    assert len(b) == 12 and all(len(row) == 12 for row in b)
    assert b[1][1] == pytest.approx(mu * l * 156 / 420)
    assert b[1][5] == pytest.approx(mu * l * 22 * l / 420)
    assert b[0][6] == pytest.approx(mu * l / 6)
    assert all(b[3][k] == 0.0 for k in range(12))
    assert all(b[i][j] == b[j][i] for i in range(12) for j in range(12))
    twice = kestrane.consistent_line_mass_block("lin", [2 * mu, 2 * mu], l, riy_kind="uni", riy_params=[1.0])
    assert twice[1][1] == pytest.approx(2 * b[1][1])
    assert twice[4][10] == pytest.approx(b[4][10] * 2 + l / 6)

    e = kestrane.eccentric_point_mass(2.0, (0.0, 0.0, 1.0))
    assert (e[0][0], e[0][4], e[1][3], e[3][3], e[4][4], e[5][5]) == (2.0, 2.0, -2.0, 2.0, 2.0, 0.0)
    assert kestrane.eccentric_point_mass(1.0, [0, 0, 0])[3][3] == 0.0

    low = kestrane.nodal_mass_from_lower([1, 2, 3, 4, 5, 6])
    assert low[:3] == [[1, 2, 4, 0, 0, 0], [2, 3, 5, 0, 0, 0], [4, 5, 6, 0, 0, 0]]
    assert low[3:] == [[0.0] * 6] * 3
    assert kestrane.nodal_mass_from_lower(list(range(21)))[5] == [15, 16, 17, 18, 19, 20]
    with pytest.raises(ValueError) as e:
        kestrane.nodal_mass_from_lower([0.0] * 20)
    assert str(e.value) == "nodal_mass_from_lower: expected 6 (plane) or 21 (spatial) lower-triangle terms, got 20"


def test_damping_functions():
    alpha, beta = kestrane.rayleigh_from_damping(0.02, 5.0, 0.05, 30.0)
    assert kestrane.rayleigh_modal_ratio(alpha, beta, 5.0) == pytest.approx(0.02, abs=1e-15)
    assert kestrane.rayleigh_modal_ratio(alpha, beta, 30.0) == pytest.approx(0.05, abs=1e-15)
    assert kestrane.rayleigh_modal_ratio(alpha, beta, 30.0, 2.0) == pytest.approx(0.1, abs=1e-15)
    assert kestrane.rayleigh_modal_ratio(alpha, beta, 0.0) == 0.0
    assert kestrane.strain_energy_damping([(0.02, 3.0), (0.10, 1.0)]) == pytest.approx(0.04)
    assert kestrane.strain_energy_damping([]) == 0.0
    assert kestrane.modal_strain_energy([1.0, 2.0], [[2.0, 0.0], [0.0, 1.0]]) == 3.0
    assert kestrane.modal_strain_energy([], [[1.0]]) == 0.0
    with pytest.raises(TypeError):
        kestrane.strain_energy_damping([[0.02, 3.0]])


def test_leading_modes_truncate_the_basis():
    r = beam().modal_analysis()
    n = r.n_modes()
    head = r.leading(2)
    assert head.n_modes() == 2 and head.omegas() == r.omegas()[:2]
    assert head.mode_shape(1) == r.mode_shape(1)
    assert head.cumulative_ratio(1) == r.cumulative_ratio(1)[:2]
    assert head.total_mass(1) == r.total_mass(1)
    assert head.missing_mass(1) >= r.missing_mass(1)
    f = r.frequencies()
    assert r.up_to_frequency(f[2]).n_modes() == r.select_modes_by_frequency(f[2]) == 3
    assert r.leading(n).omegas() == r.omegas()
    for call, text in [(lambda: r.leading(0), f"count 0 must be in 1..{n} (the number of modes)"),
                       (lambda: r.leading(n + 1), f"count {n + 1} must be in 1..{n} (the number of modes)"),
                       (lambda: r.up_to_frequency(0.5 * f[0]), "keeps no mode")]:
        with pytest.raises(ValueError) as e:
            call()
        assert text in str(e.value)
