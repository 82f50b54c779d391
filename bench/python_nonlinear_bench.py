"""Cost of driving the co-rotational and second-order solves from Python, beside the solves.

Builds a generated 3-D building frame of about 1e4 nodes through the `kestrane` Python API
with one load case of nodal forces (a floor load on every upper node and wind along X on the
west facade), then runs `Model.solve_nonlinear` and `Model.solve_second_order` on it. The
time of each solve call is the engine's (its argument conversion and the wrapping of the
result are a few microseconds); beside it, the time of every Python read of the result:
`node_disp` of every node and component, `bar_deformations`, `residual_trace`, `results()`,
`trace()` and the `node_disp` of the second-order `Results`. Target: the Python reads cost
under 10 % of the engine's solve time.

Usage: PYTHONPATH=build/python python3 bench/python_nonlinear_bench.py [--nodes 1e4]
"""

import argparse

from python_frame import DOFS, build, timed

SHAPES = {10_000: (50, 20, 10)}


def read_nonlinear(r, nodes):
    total = 0.0
    node_disp = r.node_disp
    for node in nodes:
        for dof in DOFS:
            total += node_disp(node, dof)
    total += sum(len(d) for _, d in r.bar_deformations())
    total += sum(r.residual_trace)
    return total


def read_second_order(r, nodes):
    results = r.results()
    total = sum(a for a, _ in r.trace())
    node_disp = results.node_disp
    for node in nodes:
        for dof in DOFS:
            total += node_disp(node, dof, 0)
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nodes", default="1e4", help="target node count")
    target = int(float(parser.parse_args().nodes))
    shape = SHAPES.get(target) or (round(target ** (1 / 3)),) * 3
    model, nodes = build(*shape)
    print(f"{len(nodes)} nodes ({shape[0]} x {shape[1]} columns, {shape[2]} levels), {6 * len(nodes)} DOFs")
    met = True
    for name, solve, read in (
        ("co-rotational", lambda: model.solve_nonlinear(), read_nonlinear),
        ("second-order", lambda: model.solve_second_order(), read_second_order),
    ):
        result, t_engine = timed(solve)
        _, t_python = timed(lambda: read(result, nodes))
        ratio = t_python / t_engine
        met = met and ratio < 0.10
        print(f"  {name:<14} engine solve {t_engine:8.3f} s   Python reads {t_python:7.3f} s   "
              f"ratio {100 * ratio:5.2f} %  ({'met' if ratio < 0.10 else 'MISSED'}: < 10 %)")
    print(f"  target: {'met' if met else 'MISSED'}")


if __name__ == "__main__":
    main()
