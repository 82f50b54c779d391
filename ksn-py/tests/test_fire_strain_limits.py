"""A fire state that settles with a fibre past its hot law's admissible strain is the member's
failure, not an equilibrium: a heated tie (four bars and a strand in a concrete square) shares
its load with a cold spring, so that as it heats and weakens the spring takes the load over and
the tie stretches until the strand ruptures; squeezed, its concrete crushes. The references
solve the tie's equilibrium in the test along the loading path."""

import math
import re

import pytest

import kestrane
from test_fire_solve import B, L, SQUARE, bar_model, concrete

BAR_AREA, STRAND_AREA = 3e-4, 1.4e-4
BARS = [(y, z) for y in (-0.1, 0.1) for z in (-0.1, 0.1)]

CONCRETE = concrete()
REBAR = kestrane.steel_fire_reinforcing(200e9, 500e6, "N_hot")
STRAND = kestrane.steel_fire_prestressing(195e9, 1860e6, 0.9, "cw_B")


def tie(theta, load, spring):
    """Bar 1 from node 1 (fixed) to node 2, which slides along the bar on a spring."""
    m = bar_model(top="dy rz", cases=0)
    m.elastic_support(2, kx=spring)
    m.load_case().nodal_force(2, fx=load)
    mesh = kestrane.fire_section_mesh(SQUARE, 0.1)
    rebar = [kestrane.rebar_fiber(y, z, BAR_AREA, REBAR, theta) for y, z in BARS]
    rebar.append(kestrane.rebar_fiber(0.0, 0.0, STRAND_AREA, STRAND, theta))
    return m, [kestrane.fire_bar(1, mesh, CONCRETE, [theta] * len(mesh), rebar)]


def equilibrium_strain(theta, load, spring):
    """The tie's uniform total strain where its fibres and the spring carry the load, the first
    met going from zero towards the load."""
    eps_c = kestrane.fire_concrete_thermal_strain("siliceous", theta)

    def residual(eps):
        carried = (B * B * kestrane.fiber_stress(CONCRETE, theta, eps - eps_c)
                   + len(BARS) * BAR_AREA * REBAR.stress(theta, eps - REBAR.thermal_strain(theta))
                   + STRAND_AREA * STRAND.stress(theta, eps - STRAND.thermal_strain(theta)))
        return carried + spring * L * eps - load

    sign = math.copysign(1.0, load)
    hi = next(sign * 1e-4 * k for k in range(1, 3000) if sign * residual(sign * 1e-4 * k) > 0)
    lo = hi - sign * 1e-4
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if sign * residual(mid) > 0:
            hi = mid
        else:
            lo = mid
    return 0.5 * (lo + hi)


REFUSAL = re.compile(
    r"^fire bar 1: the converged state strains (concrete|reinforcement) fibre (\d+) \(xi = 0\.5\) to a mechanical "
    r"strain of (\S+), beyond its hot law's admissible strain (\S+): the fibre has (crushed|ruptured), so the member "
    r"has failed at the fire instant of these temperatures$")

# (temperature °C, load N, spring N/m, None within the limits or the fibre that fails with the
# limit it passes: the strand's tabulated ultimate strain, the concrete's crushing strain).
CASES = [
    (20.0, 1.07e6, 2e6, None),
    (500.0, 1.07e6, 2e6, None),
    (600.0, 1.07e6, 2e6, ("reinforcement", 4, 0.12, "ruptured")),
    (800.0, 1.07e6, 2e6, ("reinforcement", 4, 0.13, "ruptured")),
    (400.0, -8e6, 1e8, None),
    (200.0, -8e6, 1e8, ("concrete", None, -0.025, "crushed")),
]


@pytest.mark.parametrize("theta, load, spring, failure", CASES)
def test_heated_tie_fails_where_a_fibre_passes_its_admissible_strain(theta, load, spring, failure):
    m, bars = tie(theta, load, spring)
    eps = equilibrium_strain(theta, load, spring)
    if failure is None:
        state = kestrane.fire_solve(m, bars)
        assert state.node_disp(2, "dx") == pytest.approx(eps * L, rel=1e-7)
        return
    kind, fibre, limit, word = failure
    with pytest.raises(ValueError) as e:
        kestrane.fire_solve(m, bars)
    got = REFUSAL.match(str(e.value))
    assert got, str(e.value)
    assert got[1] == kind and got[5] == word
    if fibre is not None:
        assert int(got[2]) == fibre
    thermal = (STRAND.thermal_strain(theta) if kind == "reinforcement"
               else kestrane.fire_concrete_thermal_strain("siliceous", theta))
    assert float(got[3]) == pytest.approx(eps - thermal, rel=1e-7)
    assert float(got[4]) == limit
    assert abs(float(got[3])) > abs(limit)
