"""Cost of driving a linear static solve from Python, beside the solve itself.

Builds generated 3-D building frames through the `kestrane` Python API (about 1e4 and 1e5
nodes), adds several load cases, solves them and reads every node's six displacement
components in every case. Prints the wall-clock time of each kind of Python call (model
building, loads, queries) beside the time of `Model.solve`, and whether building plus
querying costs less than the solve.

Usage: PYTHONPATH=build/python python3 bench/python_static_bench.py [--sizes 1e4,1e5] [--cases 4]
       [--profile]   (adds a cProfile of the largest size's Python calls)
"""

import argparse
import cProfile
import io
import pstats
import time

import kestrane

DOFS = ("dx", "dy", "dz", "rx", "ry", "rz")
SPACING_X, SPACING_Y, STOREY = 6.0, 5.0, 3.5

# Plan grid (columns along X and Y) and number of node levels for each target node count:
# wide low-rise buildings, whose factorisation stays within a few gigabytes.
SHAPES = {10_000: (50, 20, 10), 100_000: (200, 50, 10)}


class Timer:
    """Accumulated wall-clock time and call count per kind of call."""

    def __init__(self):
        self.seconds = {}
        self.calls = {}

    def add(self, kind, seconds, calls):
        self.seconds[kind] = self.seconds.get(kind, 0.0) + seconds
        self.calls[kind] = self.calls.get(kind, 0) + calls


def build(shape, n_cases, timer):
    """A frame of columns on fixed bases and beams both ways at every floor. Load cases
    cycle through self weight, a floor load on every beam, and wind along X and Y on the
    facade nodes."""
    nx, ny, levels = shape
    m = kestrane.Model("spatiale")
    m.add_material(30e9, nu=0.2, rho=2500.0, alpha_temp=1e-5)
    column = m.add_section(sx=0.16, ix=3.6e-3, iy=2.1e-3, iz=2.1e-3)
    beam = m.add_section(sx=0.15, ix=2.0e-3, iy=3.1e-3, iz=1.1e-3)

    t0 = time.perf_counter()
    ids = {}
    for k in range(levels):
        for j in range(ny):
            for i in range(nx):
                ids[i, j, k] = m.add_node(SPACING_X * i, SPACING_Y * j, STOREY * k)
    timer.add("add_node", time.perf_counter() - t0, len(ids))

    t0 = time.perf_counter()
    beams = []
    for k in range(1, levels):
        for j in range(ny):
            for i in range(nx):
                m.add_bar(ids[i, j, k - 1], ids[i, j, k], column, 1)
                if i + 1 < nx:
                    beams.append(m.add_bar(ids[i, j, k], ids[i + 1, j, k], beam, 1))
                if j + 1 < ny:
                    beams.append(m.add_bar(ids[i, j, k], ids[i, j + 1, k], beam, 1))
    n_bars = (levels - 1) * nx * ny + len(beams)
    timer.add("add_bar", time.perf_counter() - t0, n_bars)

    t0 = time.perf_counter()
    for j in range(ny):
        for i in range(nx):
            m.support(ids[i, j, 0], "dx dy dz rx ry rz")
    timer.add("support", time.perf_counter() - t0, nx * ny)

    west = [ids[0, j, k] for k in range(1, levels) for j in range(ny)]
    south = [ids[i, 0, k] for k in range(1, levels) for i in range(nx)]
    t0 = time.perf_counter()
    calls = 0
    for c in range(n_cases):
        case = m.load_case(f"case {c + 1}")
        kind = c % 4
        if kind == 0:
            case.self_weight()
            calls += 1
        elif kind == 1:
            for bar in beams:
                case.bar_uniform(bar, wz=-15e3)
            calls += len(beams)
        else:
            for node in west if kind == 2 else south:
                case.nodal_force(node, **({"fx": 8e3} if kind == 2 else {"fy": 8e3}))
            calls += len(west if kind == 2 else south)
    timer.add("loads", time.perf_counter() - t0, calls)
    return m, list(ids.values()), n_bars


def query(results, nodes, n_cases, timer):
    """Every displacement component of every node in every case; returns their sum so the
    reads cannot be skipped."""
    t0 = time.perf_counter()
    total = 0.0
    node_disp = results.node_disp
    for case in range(n_cases):
        for node in nodes:
            for dof in DOFS:
                total += node_disp(node, dof, case)
    timer.add("node_disp", time.perf_counter() - t0, n_cases * len(nodes) * len(DOFS))
    return total


def run(target, n_cases, profile):
    shape = SHAPES.get(target) or (round(target ** (1 / 3)),) * 3
    timer = Timer()
    profiler = cProfile.Profile() if profile else None
    if profiler:
        profiler.enable()
    model, nodes, n_bars = build(shape, n_cases, timer)
    if profiler:
        profiler.disable()
    t0 = time.perf_counter()
    results = model.solve()
    t_solve = time.perf_counter() - t0
    if profiler:
        profiler.enable()
    query(results, nodes, n_cases, timer)
    if profiler:
        profiler.disable()

    t_python = sum(timer.seconds.values())
    print(f"{len(nodes)} nodes ({shape[0]} x {shape[1]} columns, {shape[2]} levels), {n_bars} bars, "
          f"{6 * len(nodes)} DOFs, {n_cases} load cases")
    for kind, seconds in timer.seconds.items():
        calls = timer.calls[kind]
        print(f"  {kind:<10} {calls:>9} calls {seconds:9.3f} s  {1e6 * seconds / max(calls, 1):7.2f} us/call")
    building = t_python - timer.seconds["node_disp"]
    print(f"  Python building {building:.3f} s + querying {timer.seconds['node_disp']:.3f} s = {t_python:.3f} s; "
          f"solve {t_solve:.3f} s; ratio {t_python / t_solve:.2f}")
    met = t_python < t_solve
    print(f"  target (building + querying < solve): {'met' if met else 'MISSED'}")
    if profiler:
        out = io.StringIO()
        pstats.Stats(profiler, stream=out).sort_stats("tottime").print_stats(8)
        print(out.getvalue())
    return met


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="1e4,1e5", help="target node counts, comma-separated")
    parser.add_argument("--cases", type=int, default=4, help="number of load cases")
    parser.add_argument("--profile", action="store_true", help="profile the Python calls of the largest size")
    args = parser.parse_args()
    sizes = [int(float(s)) for s in args.sizes.split(",")]
    for target in sizes:
        run(target, args.cases, args.profile and target == max(sizes))


if __name__ == "__main__":
    main()
