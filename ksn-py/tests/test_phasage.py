"""Staged construction from Python: timelines solved on small beams against closed forms,
the load lists of increments, the creep-kernel words and the queries of the result."""

import math

import pytest

import kestrane

E, I, A, L, Q, P = 30e9, 2e-3, 0.1, 5.0, 1.0e4, 2.0e4
T0 = 28.0


def concrete():
    return kestrane.Concrete("ec2", 30.0)


def beam(xs, supports, sections=1, rho=None):
    """Bars along X between consecutive nodes, supports as (node, dofs)."""
    m = kestrane.Model()
    nodes = [m.add_node(x, 0.0, 0.0) for x in xs]
    for _ in range(sections):
        m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E, rho=rho)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, 1, 1)
    for node, dofs in supports:
        m.support(node, dofs)
    return m


def two_span():
    return beam([0.0, L, 2 * L], [(1, "dx dy dz rx"), (2, "dy dz"), (3, "dy dz")])


def uniform(q=Q, bars=(1, 2)):
    loads = kestrane.PhaseLoads()
    for bar in bars:
        loads.bar_uniform(bar, wz=-q)
    return loads


def prop_removal():
    """Both spans loaded while propped, then the middle prop removed; an Etat after each."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.charg(uniform())
    tl.etat("propped")
    tl.deactivate(supports=[2])
    tl.etat("removed")
    return tl


def test_prop_removal_on_a_two_span_beam():
    ph = two_span().solve_phasage(concrete(), T0, prop_removal())
    r = ph.results()
    assert ph.etat_labels() == ["propped", "removed"]
    assert [r.reaction(n, "dz", 0) for n in (1, 2, 3)] == pytest.approx([3 * Q * L / 8, 5 * Q * L / 4, 3 * Q * L / 8])
    assert [r.reaction(n, "dz", 1) for n in (1, 3)] == pytest.approx([Q * L, Q * L])
    assert r.node_disp(2, "dz", 1) == pytest.approx(-5 * Q * (2 * L) ** 4 / (384 * E * I))
    # The final state is the last case and equals the last Etat.
    assert r.node_disp(2, "dz", 2) == r.node_disp(2, "dz", 1)
    assert ph.regime_stamps() == [("charg", "linear"), ("deactivate-release", "linear")]
    assert ph.resumed_from() is None
    assert ph.placements() == [] and ph.section_stages() == []


def test_ledgers_and_weighted_state():
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.charg(uniform())
    ph = two_span().solve_phasage(concrete(), T0, tl)
    ledgers = ph.ledgers()
    assert ph.ledger_labels() == ["S(G)", "S(Po)", "S(DeltaP)"]
    assert ph.ledger_note() is None
    assert [ledgers.reaction(2, "dz", c) for c in range(3)] == [ph.results().reaction(2, "dz", 0), 0.0, 0.0]
    assert ph.weighted(1.0, 1.0, 1.0).reaction(2, "dz") == ph.results().reaction(2, "dz", 0)
    assert ph.weighted(1.35, 1.02, 0.8).reaction(1, "dz") == pytest.approx(1.35 * 3 * Q * L / 8)
    with pytest.raises(ValueError) as e:
        ph.weighted(float("nan"), 1.0, 1.0)
    assert str(e.value).startswith("weighted state failed: weighted phasing state: weight w_g = NaN is not finite")
    with pytest.raises(TypeError) as e:
        ph.weighted(1.0, "x", 1.0)
    assert e.value.__notes__ == ["while processing 'w_po'"]


def test_jack_lifts_the_middle_support_by_the_closed_form_force():
    delta = 1e-3
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.jack(2, "DZ", delta)
    r = two_span().solve_phasage(concrete(), T0, tl).results()
    assert r.node_disp(2, "dz", 0) == pytest.approx(delta)
    assert abs(r.reaction(2, "dz", 0)) == pytest.approx(6 * E * I * delta / L**3)


def test_placed_segment_takes_the_lever_of_its_carrier():
    m = beam([0.0, L, 2 * L], [(1, "dx dy dz rx ry rz")])
    tip = kestrane.PhaseLoads()
    tip.nodal_force(2, fz=-P)
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.charg(tip)
    tl.etat("cantilever")
    tl.activate_placed(bars=[2])
    ph = m.solve_phasage(concrete(), T0, tl)
    r = ph.results()
    w2, ry2 = r.node_disp(2, "dz", 0), r.node_disp(2, "ry", 0)
    assert w2 == pytest.approx(-P * L**3 / (3 * E * I))
    [(node, mode, rule, offset, carrier)] = ph.placements()
    assert (node, mode, rule, carrier) == (3, "rel", "rigid_lever", 2)
    assert offset[2] == pytest.approx(w2 - ry2 * L)
    assert offset[4] == pytest.approx(ry2)


def test_section_swap_is_listed_with_its_locked_state():
    m = beam([0.0, L], [(1, "dx dy dz rx ry rz")], sections=2)
    tip = kestrane.PhaseLoads()
    tip.nodal_force(2, fz=-P)
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1])
    tl.charg(tip)
    tl.modify_section(1, 2)
    # A bar under the run's time-dependent law keeps its section.
    with pytest.raises(ValueError) as e:
        m.solve_phasage(concrete(), T0, tl)
    assert str(e.value).startswith("phasage failed: ")
    other_material = kestrane.Concrete("ec2", 30.0, material=2)
    [(bar, old, new, date, f_local, d_local)] = m.solve_phasage(other_material, T0, tl).section_stages()
    assert (bar, old, new, date) == (1, 1, 2, T0)
    assert f_local[2] == pytest.approx(P) or f_local[2] == pytest.approx(-P)
    assert len(d_local) == 12


def simply_supported(rho=None):
    return beam([0.0, L], [(1, "dx dy dz rx"), (2, "dy dz")], rho=rho)


def midspan_reaction(m, loads):
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1, 2])
    tl.charg(loads)
    return m.solve_phasage(concrete(), T0, tl).results().reaction(1, "dz", 0)


def test_phase_loads_reach_the_increment_as_built_when_charg_was_called():
    rho = 2500.0
    m = simply_supported(rho)
    weight = kestrane.PhaseLoads()
    weight.self_weight()
    assert midspan_reaction(m, weight) == pytest.approx(rho * A * 9.81 * L / 2)
    later = kestrane.PhaseLoads()
    later.bar_concentrated(1, 0.25, fz=-P)
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1, 2])
    tl.charg(later)
    later.nodal_force(2, fz=-P)
    r = m.solve_phasage(concrete(), T0, tl).results()
    assert r.reaction(1, "dz", 0) == pytest.approx(0.75 * P)
    with pytest.raises(TypeError) as e:
        kestrane.PhaseLoads().self_weight(gz=None)
    assert e.value.__notes__ == ["while processing 'gz'"]
    with pytest.raises(TypeError) as e:
        kestrane.PhaseLoads().bar_uniform(4, local=1)
    assert e.value.__notes__ == ["while processing 'local'"]


def test_projected_wins_over_local():
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(3.0, 0.0, 4.0)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(2, "dy dz")

    def reaction(**frame):
        loads = kestrane.PhaseLoads()
        loads.bar_uniform(1, wz=-Q, **frame)
        return midspan_reaction(m, loads)

    both = reaction(local=True, projected=True)
    assert both == reaction(projected=True)
    assert both != reaction(local=True)


@pytest.mark.parametrize("word", ["one_shot", "OneShot", "VOLTERRA", "Kelvin", "KELVIN_CHAIN"])
def test_kernel_words(word):
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.charg(uniform())
    r = two_span().solve_phasage(concrete(), T0, tl, kernel=word).results()
    assert r.reaction(2, "dz", 0) == pytest.approx(5 * Q * L / 4)


@pytest.mark.parametrize("word, quoted", [("Kelvin-Chain", "kelvin-chain"), (" one_shot", " one_shot"), ("", "")])
def test_unknown_kernel_words_are_refused_before_the_run(word, quoted):
    m = two_span()
    with pytest.raises(ValueError) as e:
        m.solve_phasage(concrete(), T0, kestrane.Timeline(), kernel=word)
    assert str(e.value) == f"unknown creep kernel '{quoted}' (expected one_shot / volterra / kelvin_chain)"


def test_sauver_under_a_hereditary_kernel_is_refused_with_the_prefix():
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.sauver("s")
    with pytest.raises(ValueError) as e:
        two_span().solve_phasage(concrete(), T0, tl, kernel="volterra")
    assert str(e.value).startswith(
        "phasage failed: SAUVER on a phasage run with the hereditary 'volterra' creep kernel: ")


def test_solve_arguments_and_engine_refusals():
    m = two_span()
    with pytest.raises(TypeError) as e:
        m.solve_phasage(concrete(), T0, [])
    assert "'Timeline'" in str(e.value) and e.value.__notes__ == ["while processing 'timeline'"]
    with pytest.raises(TypeError) as e:
        m.solve_phasage(concrete(), T0, kestrane.Timeline(), kernel=None)
    assert e.value.__notes__ == ["while processing 'kernel'"]
    tl = kestrane.Timeline()
    tl.set_regime("second_order")
    tl.jack(2, "dz", 0.01)
    with pytest.raises(ValueError) as e:
        m.solve_phasage(concrete(), T0, tl)
    assert str(e.value).startswith("phasage failed: ")
    # A timeline is only read: solving it twice gives the same states.
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.charg(uniform())
    a = m.solve_phasage(concrete(), T0, tl).results()
    b = m.solve_phasage(concrete(), T0, tl).results()
    assert a.node_disp(1, "ry", 0) == b.node_disp(1, "ry", 0)
    assert tl.event_count() == 2


def test_envelope_over_etat_states():
    ph = two_span().solve_phasage(concrete(), T0, prop_removal())
    env = ph.envelope()
    assert env.reaction(1, "dz", 0) == pytest.approx(3 * Q * L / 8)
    assert env.reaction(1, "dz", 1) == pytest.approx(Q * L)
    assert ph.envelope(["removed"]).reaction(1, "dz", 0) == ph.envelope(["removed"]).reaction(1, "dz", 1)
    with pytest.raises(ValueError) as e:
        ph.envelope(["missing"])
    assert str(e.value) == "no ETAT labelled 'missing' in this phasage run"
    with pytest.raises(ValueError) as e:
        ph.envelope(comb=True)
    assert str(e.value).startswith("ENV COMB over phasing states is rejected")
    assert str(e.value).endswith("(comb=False), which reads each staged state as-is")
    with pytest.raises(ValueError) as e:
        ph.results().combine([(0, 1.0), (1, 1.0)])
    empty = two_span().solve_phasage(concrete(), T0, kestrane.Timeline())
    assert empty.results().node_disp(1, "dz", 0) == 0.0
    with pytest.raises(ValueError) as e:
        empty.envelope()
    assert str(e.value) == ("phasage envelope failed: phasage envelope selection is empty: no ETAT state to "
                            "envelope (an envelope of zero states has no extreme)")


def test_envelope_over_etat_states_holds_the_least_and_greatest_internal_forces():
    # Propped, the middle support hogs by qL²/8; removed, the beam spans 2L and sags by qL²/2
    # there, and at a quarter of the long span by 3qL²/8 (against qL²/16 while propped).
    ph = two_span().solve_phasage(concrete(), T0, prop_removal())
    env = ph.envelope()
    cases = [
        (2, "My", 0.0, -Q * L**2 / 2, Q * L**2 / 8),
        (1, "My", 1.0, -Q * L**2 / 2, Q * L**2 / 8),
        (1, "My", 0.5, -3 * Q * L**2 / 8, -Q * L**2 / 16),
        (2, "Tz", 0.0, -5 * Q * L / 8, 0.0),
    ]
    for bar, comp, xi, least, greatest in cases:
        got = (env.bar_force_at(bar, comp, xi, 0), env.bar_force_at(bar, comp, xi, 1))
        assert got == pytest.approx((least, greatest), abs=1e-9 * Q * L**2), (bar, comp, xi)
    lo, hi = (dict(env.table("contr", k, "origin").rows())["bar 2"] for k in (0, 1))
    assert (lo[4], hi[4]) == pytest.approx((-Q * L**2 / 2, Q * L**2 / 8))
    # Mid-span of the first span: the deflection each Etat state reads, not the enveloped ends
    # bent by the first state's span load.
    dz = (env.bar_disp_at(1, "dz", 0.5, 0), env.bar_disp_at(1, "dz", 0.5, 1))
    own = [ph.results().bar_disp_at(1, "dz", 0.5, k) for k in (0, 1)]
    assert dz == (min(own), max(own))


def test_the_plastic_soil_staged_run_is_refused_after_its_arguments():
    m = two_span()
    with pytest.raises(TypeError) as e:
        m.solve_phasage_pse(1.0, T0, kestrane.Timeline())
    assert e.value.__notes__ == ["while processing 'concrete'"]
    with pytest.raises(ValueError) as e:
        m.solve_phasage_pse(concrete(), T0, kestrane.Timeline())
    assert str(e.value).startswith("EXEC PHASAGE PSE (staged construction on a PLASTIC/yielding soil bed) is not "
                                   "implemented: ")
    assert str(e.value).endswith("runs correctly through the plain EXEC PHASAGE (solve_phasage)")


def test_a_spliced_group_runs_as_the_same_calls_inline():
    group = kestrane.Timeline()
    group.charg(uniform())
    group.etat("loaded")
    spliced = kestrane.Timeline()
    spliced.activate(bars=[1, 2], supports=[1, 2, 3])
    spliced.splice(group)
    spliced.splice(group)
    inline = kestrane.Timeline()
    inline.activate(bars=[1, 2], supports=[1, 2, 3])
    for _ in range(2):
        inline.charg(uniform())
        inline.etat("loaded")
    a = two_span().solve_phasage(concrete(), T0, spliced)
    b = two_span().solve_phasage(concrete(), T0, inline)
    assert a.etat_labels() == b.etat_labels() == ["loaded", "loaded"]
    for case in range(3):
        assert a.results().bar_force_at(1, "My", 0.5, case) == b.results().bar_force_at(1, "My", 0.5, case)
    assert a.results().reaction(2, "dz", 1) == pytest.approx(2 * 5 * Q * L / 4)


@pytest.mark.parametrize("dofs, middle", [("", 0.0), (" dz  DY\tdz ", 5 * Q * L / 4), ("dz\u3000rx dy", 5 * Q * L / 4)])
def test_replace_support_blocks_the_listed_dofs(dofs, middle):
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.replace_support(2, dofs)
    tl.charg(uniform())
    r = two_span().solve_phasage(concrete(), T0, tl).results()
    assert r.reaction(2, "dz", 0) == pytest.approx(middle, abs=1e-6)
    assert r.reaction(1, "dz", 0) + r.reaction(3, "dz", 0) + r.reaction(2, "dz", 0) == pytest.approx(2 * Q * L)
