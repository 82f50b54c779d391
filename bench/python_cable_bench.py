"""Cost of driving the cable statics from Python, beside the solve.

Builds a generated 3-D frame of about 1e4 nodes through the `kestrane` Python API (50 x 20
column lines, 10 levels, beams both ways at every level, columns clamped at their bases) with
200 catenary cables hung between neighbouring roof nodes (1 % longer than their 6 m chords,
weighing 50 N/m) and one load case of nodal forces (a floor load on every upper node and wind
along X on the west facade). Then it runs `Model.solve_cable_static`. The time of that call is
the engine's (its argument conversion and the wrapping of the result are microseconds); beside
it, the time of every Python read of the result: every `cable_forces()` row, `u_full()`,
`results()` and the `node_disp` of every node and component. Target: the Python reads cost
under 10 % of the engine's solve time.

Usage: PYTHONPATH=build/python python3 bench/python_cable_bench.py
"""


from python_frame import DOFS, SPACING_X, build, timed

NX, NY, LEVELS, CABLES = 50, 20, 10, 200


def hang_cables(m, ids):
    """Cables between neighbouring roof nodes along X, 1 % longer than their chords."""
    roof = LEVELS - 1
    placed = 0
    for j in range(NY):
        for i in range(NX - 1):
            if placed < CABLES:
                m.add_cable_element(ids[i, j, roof], ids[i + 1, j, roof], 1.01 * SPACING_X, 1e8, 50.0)
                placed += 1


def read(r, nodes):
    total = 0.0
    for row in r.cable_forces():
        total += row[3] + row[4] + row[5] + row[1][2] + row[2][2]
    total += sum(r.u_full())
    node_disp = r.results().node_disp
    for node in nodes:
        for dof in DOFS:
            total += node_disp(node, dof, 0)
    return total


def main():
    model, nodes = build(NX, NY, LEVELS, hang_cables)
    print(f"{len(nodes)} nodes, {CABLES} cables, {6 * len(nodes)} DOFs")
    result, t_engine = timed(lambda: model.solve_cable_static())
    _, t_python = timed(lambda: read(result, nodes))
    ratio = t_python / t_engine
    print(f"  cable statics  engine solve {t_engine:8.3f} s ({result.iterations} iterations)   Python reads "
          f"{t_python:7.3f} s   ratio {100 * ratio:5.2f} %  ({'met' if ratio < 0.10 else 'MISSED'}: < 10 %)")


if __name__ == "__main__":
    main()
