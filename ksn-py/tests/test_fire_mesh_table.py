"""A heated reinforced concrete beam (6 m simply supported, 0.3 × 0.5 m, 12 kN/m, three bars at
450 °C) cut into 24 to 800 bars, under an exponential temperature field and the fields of 60, 90
and 120 minutes of standard fire. The span is statically determinate: its moments are those of
statics whatever the heat does to its stiffness, and a finer mesh gives the fire loop no more to
settle, so every mesh converges in about the iterations of the coarse one. A fine mesh makes the
frame's stiffness ill-conditioned; the moments the loop reads must still be those of statics."""

import functools
import math

import pytest

import kestrane

SPAN, WIDTH, DEPTH, LOAD = 6.0, 0.3, 0.5, 12e3
SECTION = [(-DEPTH / 2, -WIDTH / 2), (DEPTH / 2, -WIDTH / 2), (DEPTH / 2, WIDTH / 2), (-DEPTH / 2, WIDTH / 2)]
REBARS = [(-DEPTH / 2 + 0.05, z) for z in (-0.1, 0.0, 0.1)]
MESHES = [24, 240, 400, 800]


def concrete():
    return kestrane.fire_material("siliceous", 1.5, 2400.0, 33.0e9, 30.0e6)


def exponential(mesh):
    """Heat falling off exponentially from the soffit and both sides (local y is the depth)."""
    return [min(1100.0, 20.0 + 900.0 * math.exp(-(y + DEPTH / 2) / 0.04) + 900.0 * math.exp(-(WIDTH / 2 - abs(z)) / 0.04))
            for y, z in mesh.germs()]


def standard_fire(minutes):
    """ISO 834 on the soffit and both sides, the top face covered."""
    def field(mesh):
        iso = kestrane.exposure_curve_standard()
        history = kestrane.fire_thermal_history(mesh, concrete(), [iso, None, iso, iso], [0.0] * 4, 0.7, 20.0, minutes)
        return history.final_temps()
    return field


FIELDS = {"exponential": exponential, "ISO 834, 60 min": standard_fire(60.0), "ISO 834, 90 min": standard_fire(90.0),
          "ISO 834, 120 min": standard_fire(120.0)}


@functools.lru_cache(maxsize=None)
def solved(field, bars):
    mesh = kestrane.fire_section_mesh(SECTION, 0.02)
    temps = FIELDS[field](mesh)
    steel = kestrane.steel_fire_reinforcing(200.0e9, 500.0e6, "N_hot")
    rebar = [kestrane.rebar_fiber(y, z, 3.14159e-4, steel, 450.0) for y, z in REBARS]
    m = kestrane.Model("plane")
    nodes = [m.add_node(SPAN * i / bars, 0.0, 0.0) for i in range(bars + 1)]
    m.add_section(sx=WIDTH * DEPTH, ix=0.196 * WIDTH**3 * DEPTH, iy=DEPTH * WIDTH**3 / 12, iz=WIDTH * DEPTH**3 / 12)
    m.add_material(33.0e9)
    ids = [m.add_bar(a, b, 1, 1) for a, b in zip(nodes, nodes[1:])]
    m.support(nodes[0], "dx dy")
    m.support(nodes[-1], "dy")
    case = m.load_case("fire")
    for bar in ids:
        case.bar_uniform(bar, wy=-LOAD)
    result = kestrane.fire_solve(m, [kestrane.fire_bar(bar, mesh, concrete(), temps, rebar) for bar in ids])
    return result, nodes, ids


@pytest.mark.parametrize("bars", MESHES)
@pytest.mark.parametrize("field", FIELDS)
def test_every_mesh_converges_to_statics_in_about_the_coarse_meshs_iterations(field, bars):
    result, nodes, ids = solved(field, bars)
    assert result.iterations <= 1.5 * solved(field, MESHES[0])[0].iterations
    for node in (nodes[0], nodes[-1]):
        assert result.reaction(node, "dy") == pytest.approx(LOAD * SPAN / 2, rel=1e-9)
    # The bars at a support, a quarter and the middle of the span, read where the loop reads
    # them: the frame's moment, and the converged section's, which the loop settles on the
    # frame's to its force tolerance (1e-9 of the section's axial stiffness times its largest
    # strain, over its depth: a few mN·m here).
    for k in (0, bars // 4, bars // 2):
        x = SPAN * (k + 0.5) / bars
        sagging = LOAD * x * (SPAN - x) / 2
        assert result.bar_force_at(ids[k], "Mz", 0.5) == pytest.approx(sagging, rel=1e-9)
        assert result.bar_state(ids[k]).mz == pytest.approx(-sagging, abs=1e-7 * LOAD * SPAN**2 / 8)
