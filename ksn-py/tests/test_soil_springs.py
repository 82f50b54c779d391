"""Nonlinear soil springs under rafts and strips: no-tension and capped springs against an own
semismooth Newton on an own beam model, the soil's forces as the reactions, the refusal of a
raft that tips over, and the refusal of springs that have nothing to act on."""

import math

import numpy as np
import pytest

import kestrane
from foundation_beam import beam_stiffness
from raft_strip import E_CONCRETE, IY, WIDTH, strip_model

MODULUS = 50e6  # N/m3


def raft(length, spacing, column_at, force, cap=math.inf):
    """A strip of `length` m on nodal springs every `spacing` m (the soil modulus over each
    node's tributary width), no tension, each spring's bearing capped at `cap` N/m of strip;
    one load case with a column force `force` (downward) at abscissa `column_at`."""
    m, n = strip_model(length, spacing)
    for i in range(n + 1):
        tributary = spacing / 2 if i in (0, n) else spacing
        m.elastic_support(i + 1, kz=MODULUS * WIDTH * tributary)
        m.soil_spring(i + 1, "dz", 0.0, cap * tributary)
    m.load_case().nodal_force(round(column_at / spacing) + 1, fz=-force)
    return m


def newton_reference(length, spacing, column_at, force, cap=math.inf):
    """Own semismooth Newton on the spring regimes: w (upward) of every node and the soil force
    of every spring, max(0, min(-k w, cap))."""
    n = round(length / spacing)
    xs = np.arange(n + 1) * spacing
    k_beam = beam_stiffness(xs, E_CONCRETE * IY)
    tributary = np.where((np.arange(n + 1) == 0) | (np.arange(n + 1) == n), spacing / 2, spacing)
    k_soil = MODULUS * WIDTH * tributary
    hi = cap * tributary
    f = np.zeros(2 * (n + 1))
    f[2 * round(column_at / spacing)] = -force
    w_dofs = np.arange(0, 2 * (n + 1), 2)
    u = np.linalg.solve(k_beam + np.diag(np.repeat(k_soil, 2) * np.tile([1, 0], n + 1)), f)
    for _ in range(100):
        r = -k_soil * u[w_dofs]
        elastic = (r >= 0) & (r <= hi)
        at_cap = r > hi
        k = k_beam.copy()
        k[w_dofs[elastic], w_dofs[elastic]] += k_soil[elastic]
        rhs = f.copy()
        rhs[w_dofs[at_cap]] += hi[at_cap]
        new = np.linalg.solve(k, rhs)
        r_new = -k_soil * new[w_dofs]
        if (((r_new >= 0) & (r_new <= hi)) == elastic).all() and ((r_new > hi) == at_cap).all():
            u = new
            break
        u = new
    else:
        raise AssertionError("reference Newton did not settle")
    soil = np.clip(-k_soil * u[w_dofs], 0.0, hi)
    return u[w_dofs], soil


@pytest.mark.parametrize("column_at", [10.0, 2.0, 1.0])
def test_no_tension_raft_converges_in_a_few_passes_to_the_newton_solution(column_at):
    m = raft(20.0, 0.25, column_at, 2e6)
    # A few passes suffice; the initial-stress iteration needed 1481 for the central column and
    # more than 2000 nearer the edge.
    r = m.solve_plastic_soil_capped(12)
    assert r.node_disp(1, "dz") == m.solve_plastic_soil().node_disp(1, "dz")
    w, soil = newton_reference(20.0, 0.25, column_at, 2e6)
    w_scale = np.abs(w).max()
    for i in range(len(w)):
        assert r.node_disp(i + 1, "dz") == pytest.approx(w[i], abs=1e-8 * w_scale), i
        assert r.reaction(i + 1, "dz") == pytest.approx(soil[i], abs=1e-9 * 2e6), i
    lifted = [i for i in range(len(w)) if w[i] > 0]
    if column_at < 10.0:
        assert lifted  # the far part of the strip lifts off and carries nothing
    for i in lifted:
        assert r.reaction(i + 1, "dz") == 0.0


def test_soil_reactions_are_the_soil_forces_and_balance_the_load():
    # A 10 m strip under 400 kN 4 m from its end, the soil's bearing capped at 60 kN/m.
    m = raft(10.0, 0.5, 4.0, 400e3, cap=60e3)
    r = m.solve_plastic_soil()
    w, soil = newton_reference(10.0, 0.5, 4.0, 400e3, cap=60e3)
    reactions = [r.reaction(i + 1, "dz") for i in range(len(w))]
    assert sum(reactions) == pytest.approx(400e3, rel=1e-9)
    for i, (got, want) in enumerate(zip(reactions, soil)):
        tributary = 0.25 if i in (0, len(w) - 1) else 0.5
        assert -1e-9 <= got <= 60e3 * tributary * (1 + 1e-12), i
        assert got == pytest.approx(want, abs=1e-6 * 60e3), i
    assert max(reactions) == pytest.approx(30e3, rel=1e-12)  # some springs at their cap
    assert min(reactions) == 0.0  # some lifted


def test_a_raft_loaded_at_its_very_edge_tips_over_and_is_refused():
    with pytest.raises(ValueError) as e:
        raft(20.0, 0.25, 0.0, 2e6).solve_plastic_soil()
    assert str(e.value) == (
        "plastic-soil analysis failed: load case 1: the soil springs leave no unique equilibrium: with 80 of "
        "the 81 springs lifted off or at their caps the structure can tip or slide freely on the springs "
        "still bearing (node 1 dz)")


@pytest.mark.parametrize(
    "m",
    [
        raft(20.0, 0.25, 10.0, -2e6),  # pulled up
        # 2 m from the end, a capped soil can hold at most 60 kN/m over 4 m about the load.
        raft(10.0, 0.5, 2.0, 400e3, cap=60e3),
    ],
)
def test_loads_the_soil_cannot_carry_are_refused(m):
    with pytest.raises(ValueError) as e:
        m.solve_plastic_soil()
    assert str(e.value) == (
        "plastic-soil analysis failed: load case 1: the soil springs cannot carry the loads: lifting off or "
        "reaching their caps, they leave the structure free to move")


CANTILEVER_EI, CANTILEVER_L = 2.1e11 * 1e-4, 4.0


def cantilever(fz=100e3):
    """A cantilever of two bars clamped at node 1, its tip (node 3) loaded by `fz`."""
    m = kestrane.Model("spatiale")
    for x in (0.0, CANTILEVER_L / 2, CANTILEVER_L):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=0.01, ix=1e-4, iy=1e-4, iz=1e-4)
    m.add_material(2.1e11)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.load_case().nodal_force(3, fz=fz)
    return m


SOIL = "plastic-soil analysis failed: model error: unsupported feature: "


@pytest.mark.parametrize(
    "declare, text",
    [
        # A rigid support under the spring: nothing to clamp, the support would keep pulling.
        (lambda m: (m.support(3, "dz"), m.soil_spring(3, "dz")),
         "soil spring 0 (node 3, dof dz): a support blocks that DOF, so the spring carries nothing"),
        # No elastic support at all: the spring would add a constant force f_lo.
        (lambda m: m.soil_spring(3, "dz", 50e3),
         "soil spring 0 (node 3, dof dz): no elastic support spring on that DOF for the soil to clamp "
         "(declare one with elastic_support)"),
        # An elastic support without a spring on that DOF.
        (lambda m: (m.elastic_support(3, kx=1e6), m.soil_spring(3, "dz")),
         "soil spring 0 (node 3, dof dz): no elastic support spring on that DOF for the soil to clamp "
         "(declare one with elastic_support)"),
        (lambda m: (m.elastic_support(3, kz=1e6), m.soil_spring(3, "dz"), m.soil_spring(3, "DZ", f_hi=5.0)),
         "soil spring 1: duplicate spring on node 3 dof dz (no silent overwrite)"),
    ],
)
def test_springs_with_nothing_to_act_on_are_refused(declare, text):
    m = cantilever()
    declare(m)
    with pytest.raises(ValueError) as e:
        m.solve_plastic_soil()
    assert str(e.value) == SOIL + text


def test_stacked_elastic_supports_clamp_their_total_force():
    m = cantilever(-100e3)
    m.elastic_support(3, kz=1e6)
    m.elastic_support(3, kz=2e6)
    m.soil_spring(3, "dz", 0.0, 20e3)
    r = m.solve_plastic_soil()
    # Elastic, the two springs together would take 3/(3 + 0.98) of the load; capped, they carry
    # 20 kN and the cantilever the rest.
    tip_stiffness = 3 * CANTILEVER_EI / CANTILEVER_L**3
    assert r.reaction(3, "dz") == pytest.approx(20e3, rel=1e-12)
    assert r.node_disp(3, "dz") == pytest.approx(-80e3 / tip_stiffness, rel=1e-9)
