"""Exposure curves, edge conditions and the thermal solver from Python: curve values, the
refusal texts in their order, one outer step, histories and their sample counts."""

import math

import pytest

import kestrane

SQUARE = [(0.0, 0.0), (0.2, 0.0), (0.2, 0.2), (0.0, 0.2)]


def concrete():
    return kestrane.fire_material("siliceous", 1.5, 2400, 30e9, 30e6)


def test_curves():
    iso = kestrane.exposure_curve_standard()
    assert iso.gas_temperature_c(0) == 20.0 and iso.gas_temperature_c(-3) == 20.0
    # Before ignition the gas is at ambient; a time that is no number is refused, not read as 20 °C,
    # and an endless fire reads the curve's end.
    with pytest.raises(ValueError) as e:
        iso.gas_temperature_c(math.nan)
    assert str(e.value) == "gas_temperature_c: t_min must be a number, got NaN"
    assert iso.gas_temperature_c(math.inf) == math.inf
    assert iso.gas_temperature_c(30) == 841.7958796883296
    assert iso.gas_temperature_c(60) == 945.340051348972
    assert iso.gas_temperature_c(90) == 1005.987666328203
    assert iso.gas_temperature_c(120) == 1049.039568745648
    assert kestrane.exposure_curve_hydrocarbon().gas_temperature_c(60) == 1099.9843801662266
    for curve, limit, alpha in [
        (kestrane.exposure_curve_external(), 680, 25.0),
        (kestrane.exposure_curve_hydrocarbon(), 1100, 50.0),
        (kestrane.exposure_curve_modified_hydrocarbon(), 1300, 50.0),
    ]:
        assert curve.gas_temperature_c(0) == pytest.approx(20, abs=1e-12)
        assert curve.gas_temperature_c(1e4) == pytest.approx(limit)
        assert curve.alpha_conv() == alpha
    table = kestrane.exposure_curve_table([(0, 20), (10, 500)], 35)
    assert [table.gas_temperature_c(t) for t in (0, 5, 10, 60)] == [20.0, 260.0, 500.0, 500.0]
    assert table.alpha_conv() == 35
    assert kestrane.exposure_curve_constant(-272.9).alpha_conv() == 25.0
    assert iso.edge_bc(30, 2.0, 0.0) == (iso.gas_temperature_c(30), 25.0, 2.0, 0.0)
    kestrane.edge_bc_gas(*iso.edge_bc(30, 0.7, 0.0))
    kestrane.edge_bc_gas(900, -5, 0.7)
    assert kestrane.protection_layer_resistance(0.0, 0.2) == 0.0
    assert kestrane.protection_layer_resistance(0.02, 0.1) == 0.02 / 0.1


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: kestrane.exposure_curve_table([], -1), "a user exposure table needs at least one knot"),
        (lambda: kestrane.exposure_curve_table([(0, 20)], -1), "convection coefficient -1 must be finite and >= 0"),
        (lambda: kestrane.exposure_curve_table([(0, -273)], 25), "exposure table knot 0 is non-finite"),
        (lambda: kestrane.exposure_curve_table([(0, 20), (0, 30)], 25),
         "exposure table time at knot 1 is not strictly increasing"),
        (lambda: kestrane.exposure_curve_constant(-273), "constant temperature -273 must be finite and above absolute zero"),
        (lambda: kestrane.protection_layer_resistance(-0.01, 1), "protection layer thickness must be finite and >= 0, got -0.01"),
        (lambda: kestrane.protection_layer_resistance(0.01, 0), "protection layer conductivity must be finite and > 0, got 0"),
        (lambda: kestrane.protection_layer_resistance(math.inf, 1), "protection layer thickness must be finite and >= 0, got inf"),
    ],
)
def test_curve_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_argument_shapes():
    with pytest.raises(TypeError):
        kestrane.exposure_curve_table([[0, 20]], 25)
    with pytest.raises(TypeError):
        kestrane.edge_bc_wall(20, None)
    with pytest.raises(TypeError):
        kestrane.EdgeBc()


def test_thermal_step():
    mesh = kestrane.fire_section_mesh(SQUARE, 0.05)
    m = concrete()
    field = [20.0] * len(mesh)
    wall = [kestrane.edge_bc_wall(20.0)] * 4
    new, substeps = kestrane.fire_thermal_step(mesh, m, wall, field, 600)
    assert new == field and substeps >= 1
    hot = [kestrane.edge_bc_gas(*kestrane.exposure_curve_standard().edge_bc(30, 0.7, 0.0))] + [
        kestrane.edge_bc_adiabatic()
    ] * 3
    heated, _ = kestrane.fire_thermal_step(mesh, m, hot, field, 600)
    assert min(heated) >= 20.0 and max(heated) > 20.0


@pytest.mark.parametrize(
    "bcs, temps, dt, text",
    [
        (3, 16, 1.0, "expected one boundary condition per polygon edge (4), got 3"),
        ("emissivity", 16, 0.0, "invalid boundary condition on edge 2: resultant emissivity must be in [0, 1]"),
        (4, 3, 0.0, "time step must be finite and > 0"),
        (4, 3, 1.0, "temperature field has 3 entries for a mesh of 16 fibers"),
        (4, "cold", 1.0, "temperature of fiber 5 is non-finite or below absolute zero"),
    ],
)
def test_thermal_step_refusals(bcs, temps, dt, text):
    mesh = kestrane.fire_section_mesh(SQUARE, 0.05)
    if bcs == "emissivity":
        edge_bcs = [kestrane.edge_bc_adiabatic()] * 2 + [kestrane.edge_bc_gas(900, 25, 1.5)] + [kestrane.edge_bc_adiabatic()]
    else:
        edge_bcs = [kestrane.edge_bc_adiabatic()] * bcs
    field = [20.0] * 16
    if temps == "cold":
        field[5] = -273.0
    else:
        field = [20.0] * temps
    with pytest.raises(ValueError) as e:
        kestrane.fire_thermal_step(mesh, concrete(), edge_bcs, field, dt)
    assert str(e.value) == text


def test_history_counts():
    mesh = kestrane.fire_section_mesh(SQUARE, 1.0)
    m = concrete()
    h = kestrane.fire_thermal_history(mesh, m, [None] * 4, [0.0] * 4, 5.0, 20.0, 60.0)
    assert (h.n_steps, h.num_samples, h.dt) == (400, 68, 9.0)
    assert h.sample_times_min()[-1] == 60.0 and h.final_temps() == [20.0]
    assert h.sample_field(0) == [20.0] and h.sample_field(h.num_samples - 1) == h.final_temps()
    with pytest.raises(ValueError, match="^sample 68 out of range$"):
        h.sample_field(68)
    assert kestrane.fire_thermal_history(mesh, m, [None] * 4, [0.0] * 4, 0.7, 20.0, 60.0, 0).num_samples == 2
    zero = kestrane.fire_thermal_history(mesh, m, [None] * 4, [0.0] * 4, 0.7, 20.0, 0.0)
    assert (zero.n_steps, zero.dt, zero.num_samples, zero.total_substeps) == (0, 0.0, 1, 0)
    with pytest.raises(TypeError):
        kestrane.fire_thermal_history(mesh, m, [None] * 4, [0.0] * 4, 0.7, 20.0, 60.0, 64.0)


def test_history_of_a_heated_section():
    mesh = kestrane.fire_section_mesh(SQUARE, 0.04)
    m = concrete()
    iso = kestrane.exposure_curve_standard()
    h = kestrane.fire_thermal_history(mesh, m, [iso, None, None, None], [0.0] * 4, 0.7, 20.0, 30.0)
    final = h.final_temps()
    assert max(final) > 200 and max(final) < iso.gas_temperature_c(30)
    assert h.dt * h.n_steps == pytest.approx(1800.0)
    again = kestrane.fire_thermal_history(mesh, m, [iso, None, None, None], [0.0] * 4, 0.7, 20.0, 30.0)
    assert again.final_temps() == final


@pytest.mark.parametrize(
    "curves, resistances, emissivity, initial, duration, text",
    [
        ([None] * 4, [0.0] * 3, 0.7, 20.0, 60.0, "edge_curves and edge_resistances must have the same length"),
        ([None] * 3, [0.0] * 3, 0.7, 20.0, 60.0, "expected one boundary condition per polygon edge (4), got 3"),
        ("iso", [0.0] * 4, 1.5, 20.0, 60.0, "invalid boundary condition on edge 0: resultant emissivity must be in [0, 1]"),
        ([None] * 4, [0.0] * 4, 0.7, -273.0, 60.0, "temperature of fiber 0 is non-finite or below absolute zero"),
        ([None] * 4, [0.0] * 4, 0.7, 20.0, math.inf, "duration_min must be a finite number of minutes, got inf"),
        ([None] * 4, [0.0] * 4, 0.7, 20.0, math.nan, "duration_min must be a number of minutes, got NaN"),
        ([None] * 4, [0.0] * 4, 0.7, -273.0, math.nan, "temperature of fiber 0 is non-finite or below absolute zero"),
        ("iso", [0.0] * 4, 1.5, 20.0, math.nan, "invalid boundary condition on edge 0: resultant emissivity must be in [0, 1]"),
    ],
)
def test_history_refusals(curves, resistances, emissivity, initial, duration, text):
    mesh = kestrane.fire_section_mesh(SQUARE, 0.1)
    if curves == "iso":
        curves = [kestrane.exposure_curve_standard()] + [None] * 3
    with pytest.raises(ValueError) as e:
        kestrane.fire_thermal_history(mesh, concrete(), curves, resistances, emissivity, initial, duration)
    assert str(e.value) == text
