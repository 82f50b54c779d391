"""Simply supported reinforced-concrete beam after 60 minutes of standard fire.

A 6 m beam of 0.3 m width and 0.5 m depth, reinforced by three 20 mm bars 50 mm above its
soffit, is exposed to the ISO 834 fire on its soffit and both sides (its top face is covered
by a slab and stays adiabatic). The section is cut into Voronoi fibres, the transient heat
conduction gives the fibre temperatures after 60 minutes, and the fire Newton loop solves the
beam under its service load with the hot concrete and steel laws. The script prints the
temperatures reached, the mid-span deflection and the stress of the hottest bar.

Each bar takes the temperature at its own position, interpolated between the centres of the
cells around it (the mesh's germs lie on a grid of the mesh spacing). The spacing of 20 mm puts
every bar at the centre of a cell, so it reads that cell. Taking the nearest germ instead reads a
cell beside the bar wherever the bar sits on a cell corner, as it does on a 25 mm grid, where the
corner cell towards the two heated faces is some 135 °C hotter than the bar.

Units are SI (m, N, Pa); the printout is in °C, mm and MPa. The beam runs along global X in
the plane model; the section's local y is its depth (upwards) and local z its width.

The fibre coordinates of the mesh and of the bars are measured from the bar axis, the line through
the nodes where the frame's forces act, so the section is drawn about its centre. Drawn from a
corner, its centroid would stand off the axis and the frame's axial force would act off it.
"""

import kestrane

SPAN = 6.0
BARS = 4
WIDTH, DEPTH = 0.3, 0.5
COVER_TO_AXIS = 0.05
BAR_AREA = 3.14159e-4
SERVICE_LOAD = 12.0e3
FIRE_MINUTES = 60.0
MESH_SPACING = 0.02

# Section polygon (y = depth, z = width) about the bar axis, counter-clockwise; edge 0 is the side z = -b/2,
# edge 1 the top face, edge 2 the side z = +b/2 and edge 3 the soffit.
SECTION = [(-DEPTH / 2, -WIDTH / 2), (DEPTH / 2, -WIDTH / 2), (DEPTH / 2, WIDTH / 2), (-DEPTH / 2, WIDTH / 2)]
REBAR_POSITIONS = [(-DEPTH / 2 + COVER_TO_AXIS, z) for z in (-0.1, 0.0, 0.1)]


def temperature_at(mesh, temps, point, spacing):
    """Bilinear interpolation between the cell centres within one spacing of `point`, each weighted
    by (1 - |dy|/s)(1 - |dz|/s); near a face, where fewer centres surround the point, the weights
    are scaled to a sum of 1."""
    total = weight_sum = 0.0
    for (y, z), t in zip(mesh.germs(), temps):
        w = max(0.0, 1.0 - abs(y - point[0]) / spacing) * max(0.0, 1.0 - abs(z - point[1]) / spacing)
        total += w * t
        weight_sum += w
    return total / weight_sum


def run():
    concrete = kestrane.fire_material("siliceous", 1.5, 2400.0, 33.0e9, 30.0e6)
    steel = kestrane.steel_fire_reinforcing(200.0e9, 500.0e6, "N_hot")
    mesh = kestrane.fire_section_mesh(SECTION, MESH_SPACING)

    iso = kestrane.exposure_curve_standard()
    history = kestrane.fire_thermal_history(
        mesh, concrete, [iso, None, iso, iso], [0.0] * 4, 0.7, 20.0, FIRE_MINUTES)
    temps = history.final_temps()
    rebar_temps = [temperature_at(mesh, temps, p, MESH_SPACING) for p in REBAR_POSITIONS]
    rebar = [kestrane.rebar_fiber(y, z, BAR_AREA, steel, t) for (y, z), t in zip(REBAR_POSITIONS, rebar_temps)]

    model = kestrane.Model("plane")
    nodes = [model.add_node(SPAN * i / BARS, 0.0, 0.0) for i in range(BARS + 1)]
    model.add_section(sx=WIDTH * DEPTH, ix=0.196 * WIDTH**3 * DEPTH, iy=DEPTH * WIDTH**3 / 12, iz=WIDTH * DEPTH**3 / 12)
    model.add_material(33.0e9)
    bars = [model.add_bar(a, b, 1, 1) for a, b in zip(nodes, nodes[1:])]
    model.support(nodes[0], "dx dy")
    model.support(nodes[-1], "dy")
    case = model.load_case("fire situation")
    for bar in bars:
        case.bar_uniform(bar, wy=-SERVICE_LOAD)

    fire_bars = [kestrane.fire_bar(bar, mesh, concrete, temps, rebar) for bar in bars]
    result = kestrane.fire_solve(model, fire_bars)

    mid = nodes[BARS // 2]
    hottest = max(range(len(rebar_temps)), key=lambda i: rebar_temps[i])
    state = result.bar_state(bars[BARS // 2 - 1])
    print(f"Reinforced-concrete beam {SPAN:g} m, {WIDTH:g} x {DEPTH:g} m, after {FIRE_MINUTES:g} min of ISO 834")
    print(f"fibres: {len(mesh)}, outer steps: {history.n_steps}, sub-steps: {history.total_substeps}")
    print(f"concrete temperatures: {min(temps):.0f} to {max(temps):.0f} °C")
    print(f"rebar temperatures: {', '.join(f'{t:.0f}' for t in rebar_temps)} °C")
    print(f"fire Newton iterations: {result.iterations}")
    print(f"mid-span deflection: {-result.node_disp(mid, 'dy') * 1e3:.1f} mm")
    print(f"hottest rebar stress near mid-span: {state.steel_stress()[hottest] / 1e6:.1f} MPa at {rebar_temps[hottest]:.0f} °C")
    return result, state


if __name__ == "__main__":
    run()
