"""Time histories from Python: the single-DOF oscillator (T = 0.4 s), the scheme keywords,
the force histories, modal against direct integration and the refusals with their texts."""

import math

import pytest

import kestrane
from oscillator import K, oscillator


def frame():
    m = kestrane.Model()
    for z in (0.0, 3.0, 6.0):
        for x, y in ((0, 0), (5, 0), (0, 4), (5, 4)):
            m.add_node(float(x), float(y), z)
    m.add_section(sx=0.01, ix=2e-5, iy=8e-5, iz=5e-5)
    m.add_material(210e9, nu=0.3, rho=7850.0)
    for level in range(2):
        for k in range(4):
            m.add_bar(4 * level + k + 1, 4 * level + k + 5, 1, 1)
        for a, b in ((5, 6), (7, 8), (5, 7), (6, 8)):
            m.add_bar(4 * level + a, 4 * level + b, 1, 1)
    for n in range(1, 5):
        m.support(n, "dx dy dz rx ry rz")
    return m


def test_oscillator_free_vibration_and_step_load():
    m = oscillator()
    u, v, a, e = m.time_history(1e-3, [[0.0]] * 401, u0=[0.01])
    assert len(u) == len(v) == len(a) == len(e) == 401
    assert u[400][0] == pytest.approx(0.01, abs=1e-6)
    assert max(e) - min(e) <= 1e-9 * e[0]
    assert m.time_history(1e-3, [[0.0]] * 401, u0=[0.01], scheme="HHT") == (u, v, a, e)
    assert m.time_history(1e-3, [[0.0]] * 401, u0=[0.01], scheme="Average", alpha=-0.3) == (u, v, a, e)
    step = m.time_history(1e-3, [[1000.0]] * 401)[0]
    assert max(r[0] for r in step) == pytest.approx(2 * 1000.0 / K, rel=1e-4)
    rest = m.time_history(1e-3, [])
    assert [len(x) for x in rest] == [1, 1, 1, 1]


def test_scheme_and_argument_refusals():
    m = oscillator()
    for word, shown in (("Newmark", "newmark"), (" average", " average"), ("", "")):
        with pytest.raises(ValueError) as e:
            m.time_history(1e-3, [], scheme=word)
        assert str(e.value) == f"unknown scheme '{shown}'"
        assert not getattr(e.value, "__notes__", None)
    with pytest.raises(TypeError) as e:
        m.time_history(1e-3, [], rayleigh=[0.1, 0.2])
    assert e.value.__notes__ == ["while processing 'rayleigh'"]
    with pytest.raises(ValueError) as e:
        m.time_history(1e-3, [], rayleigh=(0.1,))
    assert str(e.value) == "expected tuple of length 2, but got tuple of length 1"
    with pytest.raises(ValueError) as e:
        m.time_history(1e-3, [[0.0]], u0=[0.0, 1.0])
    assert str(e.value) == ("time history failed: assembly error: unsupported: "
                            "time_integrate: u0 has 2 entries, expected 1 free DOFs")
    with pytest.raises(TypeError):
        m.time_history(1e-3, "abc")


@pytest.mark.parametrize("kwargs, text", [
    (dict(force=[[0.0], [math.nan], [0.0]]), "force at step 1 on free DOF 0 is non-finite, got NaN"),
    (dict(force=[[0.0], [0.0], [-math.inf]]), "force at step 2 on free DOF 0 is non-finite, got -inf"),
    (dict(rayleigh=(math.nan, 0.0)), "Rayleigh coefficient a must be finite, got NaN"),
    (dict(rayleigh=(0.1, math.inf)), "Rayleigh coefficient b must be finite, got inf"),
    (dict(u0=[math.nan]), "u0[0] is non-finite, got NaN"),
    (dict(v0=[math.inf]), "v0[0] is non-finite, got inf"),
])
def test_direct_time_history_refuses_non_finite_inputs(kwargs, text):
    args = dict(force=[[1000.0]] * 3)
    args.update(kwargs)
    force = args.pop("force")
    with pytest.raises(ValueError) as e:
        oscillator().time_history(1e-3, force, **args)
    assert str(e.value) == "time history failed: assembly error: unsupported: time_integrate: " + text


def test_force_histories():
    m = frame()
    total = m.modal_analysis().total_mass(0)
    rows = m.seismic_force(0, [0.0, 2.0])
    assert len(rows) == 2 and all(x == 0.0 for x in rows[0])
    # Free DOFs are numbered node by node, six per free node here: dx rows every six entries.
    assert sum(rows[1][::6]) == pytest.approx(-2.0 * total, rel=1e-12)
    h = m.harmonic_force(5, 1, 3.0, 2.0, 0.1, 3)
    assert len(h) == 4 and h[0] == [0.0] * len(h[0])
    assert sum(h[2]) == 3.0 * math.sin(2.0 * (2.0 * 0.1))
    for call, text in ((lambda: m.seismic_force(6, [1.0]),
                        "seismic force failed: assembly error: unsupported: "
                        "seismic_force_history dir=6 must be a global direction in 0..5"),
                       (lambda: m.harmonic_force(5, 6, 1.0, 1.0, 1.0, 1),
                        "harmonic force failed: assembly error: unsupported: harmonic_force_history: "
                        "comp 6 must be a DOF in 0..5 (full_dof would alias the next node)"),
                       (lambda: m.harmonic_force(1, 0, 1.0, 1.0, 1.0, 1),
                        "harmonic force failed: assembly error: unsupported: harmonic_force_history: "
                        "DOF (node 1, comp 0) is blocked")):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    for nsteps in (2**64 - 1, 2**62):
        with pytest.raises(MemoryError):
            m.harmonic_force(5, 1, 3.0, 2.0, 0.1, nsteps)


def full_layout(free_rows, n_nodes, blocked_nodes):
    out = []
    for row in free_rows:
        full = [0.0] * (6 * n_nodes)
        it = iter(row)
        for p in range(n_nodes):
            if p not in blocked_nodes:
                for k in range(6):
                    full[6 * p + k] = next(it)
        out.append(full)
    return out


def test_modal_time_history_matches_direct_integration():
    m = frame()
    modes = m.modal_analysis()
    ra, rb, dt = 0.4, 1e-4, 4e-3
    force = m.seismic_force(1, [math.sin(0.2 * k) for k in range(80)])
    u = m.time_history(dt, force, rayleigh=(ra, rb))[0]
    xis = [ra / (2 * w) + rb * w / 2 for w in modes.omegas()]
    full = full_layout(force, 12, {0, 1, 2, 3})
    mu = modes.time_history_modal(dt, full, xis)[0]
    expected = full_layout(u, 12, {0, 1, 2, 3})
    scale = max(abs(x) for row in u for x in row)
    assert all(abs(a - b) <= 1e-9 * scale for ra_, rb_ in zip(mu, expected) for a, b in zip(ra_, rb_))
    assert modes.time_history_modal(dt, full, xis, "HHT", 0.0)[0] == mu
    assert modes.time_history_modal(dt, full, xis, "Average_Acceleration")[0] == mu


def test_modal_time_history_refusals():
    modes = oscillator().modal_analysis()
    prefix = "modal time history failed: assembly error: unsupported: time_history_modal: "
    for args, text in (((0.01, [], []), "0 damping ratios for 1 modes"),
                       ((0.01, [[0.0] * 11], [0.02]), "force row 0 has 11 entries, expected 12 full DOFs"),
                       ((0.01, [], [float("nan")]), "xis[0] is non-finite"),
                       ((float("nan"), [], [0.02]), "dt = NaN must be finite"),
                       ((0.0, [], [0.02]), "dt = 0 must be > 0"),
                       ((0.01, [[0.0] * 11 + [math.inf]], [0.02]), "force[0][11] is non-finite")):
        with pytest.raises(ValueError) as e:
            modes.time_history_modal(*args)
        assert str(e.value) == prefix + text
    with pytest.raises(ValueError) as e:
        modes.time_history_modal(0.01, [], [0.02], "newmark")
    assert str(e.value) == "unknown scheme 'newmark'"
    d, v, a = modes.time_history_modal(0.01, [], [0.02])
    assert d == v == a == [[0.0] * 12]


def test_bar_force_history():
    m = frame()
    lc = m.load_case()
    lc.nodal_force(9, fx=1e4, fz=-2e4)
    res = m.solve()
    u_full = [res.node_disp(n, d) for n in range(5, 13) for d in ("dx", "dy", "dz", "rx", "ry", "rz")]
    rows = m.bar_force_history([u_full, u_full], 5)
    assert len(rows) == 2 and rows[0] == rows[1] and len(rows[0]) == 12
    n_static = res.bar_force_at(5, "N", 0.0)
    assert -rows[0][0] == pytest.approx(n_static, rel=1e-9, abs=1e-9)
    assert m.bar_force_history([], 5) == []
    # Only the free-DOF count is read: a shorter row, a longer one, and the full six-per-node layout
    # of the modal and spectral results (which used to give zero forces for this column) are refused.
    full = [0.0] * 24 + u_full
    prefix = "bar force history failed: assembly error: unsupported: bar_force_history: "
    for rows_in, text in (([u_full, u_full[:-1]], "step 1 has 47 entries, expected 48 free DOFs"),
                          ([u_full, u_full + [9.0]], "step 1 has 49 entries, expected 48 free DOFs"),
                          ([full], "step 0 has 72 entries, expected 48 free DOFs (72 is the full six-per-node "
                                   "layout; pass the free-DOF rows of time_history)")):
        with pytest.raises(ValueError) as e:
            m.bar_force_history(rows_in, 5)
        assert str(e.value) == prefix + text
    with pytest.raises(ValueError) as e:
        m.bar_force_history([u_full], 99)
    assert str(e.value) == "bar force history failed: assembly error: unsupported: bar_force_history: unknown bar 99"
