"""Cost of driving a staged-construction run from Python, beside the run itself.

Builds a girder of N segments (default 500) cast one after the other through the `kestrane`
Python API: per segment a placed activation, its self weight as one increment and, every
tenth segment, an Etat. Solves the timeline with `Model.solve_phasage` and reads the final
deflection of every node. Prints the wall-clock time of the Python calls (model and
timeline building, queries) beside the time of the solve, and whether the Python share
stays under 10 % of the solve.

Usage: PYTHONPATH=build/python python3 bench/python_phasage_bench.py [--segments 500]
"""

import argparse
import time

import kestrane

SEGMENT = 4.0


def build_model(n):
    m = kestrane.Model("spatiale")
    m.add_material(36e9, nu=0.2, rho=2500.0)
    m.add_section(sx=6.0, ix=9.0, iy=4.5, iz=20.0)
    nodes = [m.add_node(SEGMENT * i, 0.0, 0.0) for i in range(n + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, 1, 1)
    m.support(nodes[0], "dx dy dz rx ry rz")
    for node in nodes[10::10]:
        m.support(node, "dy dz")
    return m, nodes


def build_timeline(n, nodes):
    tl = kestrane.Timeline()
    tl.activate(supports=[nodes[0]])
    for bar in range(1, n + 1):
        supports = [nodes[bar]] if bar % 10 == 0 else []
        tl.activate_placed(bars=[bar], supports=supports)
        weight = kestrane.PhaseLoads()
        weight.self_weight()
        tl.charg(weight)
        if bar % 10 == 0:
            tl.etat(f"segment {bar}")
    return tl


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--segments", type=int, default=500, help="number of segments")
    n = parser.parse_args().segments

    t0 = time.perf_counter()
    m, nodes = build_model(n)
    t_model = time.perf_counter() - t0

    t0 = time.perf_counter()
    tl = build_timeline(n, nodes)
    t_timeline = time.perf_counter() - t0

    t0 = time.perf_counter()
    ph = m.solve_phasage(kestrane.Concrete("ec2", 40.0), 28.0, tl)
    t_solve = time.perf_counter() - t0

    t0 = time.perf_counter()
    r = ph.results()
    last = len(ph.etat_labels())
    deflections = [r.node_disp(node, "dz", last) for node in nodes]
    t_query = time.perf_counter() - t0

    t_python = t_model + t_timeline + t_query
    share = t_python / t_solve
    print(f"{n} segments, {tl.event_count()} events, min deflection {min(deflections):.4e} m")
    print(f"  model building    {t_model:9.4f} s")
    print(f"  timeline building {t_timeline:9.4f} s")
    print(f"  queries           {t_query:9.4f} s")
    print(f"  solve_phasage     {t_solve:9.4f} s")
    print(f"  Python share {100 * share:.2f} % of the solve; target (< 10 %): {'met' if share < 0.1 else 'MISSED'}")


if __name__ == "__main__":
    main()
