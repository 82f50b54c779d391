"""How soon Ctrl-C stops a long call: each call of ksn-py/tests/test_interrupts.py is sent SIGINT
one second in, in a child interpreter on one thread, and the time from the signal to the end of
the call is printed beside the reference, the interval at which a call asks whether to stop
(0.1 s), and their ratio. Then the dense eigen analyses of a 10 x 10 x 10 frame (7,260 DOFs),
whose stages each run for seconds, are sent SIGINT at points spread over their whole run, so that
each stage is caught; the stop is printed against one second.

Usage: KSN_BUILD_DIR=build python3 bench/python_interrupt_bench.py
"""

import os
import pathlib
import sys

TESTS = pathlib.Path(__file__).resolve().parents[1] / "ksn-py" / "tests"
sys.path.insert(0, str(TESTS))

import conftest  # noqa: E402,F401  (puts the built module on sys.path)
from child_calls import FRAME, run_child  # noqa: E402
from test_interrupts import CASES  # noqa: E402

POLL_INTERVAL = 0.1

_FRAME_10 = "N = 10\n" + FRAME + """
roof = m.load_case('roof')
for i in range(N + 1):
    for j in range(N + 1):
        roof.nodal_force(ids[i, j, N], fz=-1e5)
"""
DENSE_CALLS = ("m.modal_frequencies()", "m.buckling_loads()", "m.modal_analysis()")
DENSE_DELAYS = (1.0, 4.0, 10.0, 20.0, 35.0, 50.0, 70.0, 95.0, 125.0)


def main():
    os.environ["KSN_NUM_THREADS"] = "1"
    print("%-48s %12s %12s %8s" % ("call", "stop (s)", "reference", "ratio"))
    for name, (setup, call) in CASES.items():
        ended = run_child(setup, call, interrupt_after=1.0)
        shown = "%.3f" % ended.seconds if ended.raised_inside else "ended first"
        print("%-48s %12s %12.3f %8.2f" % (name, shown, POLL_INTERVAL, ended.seconds / POLL_INTERVAL))
    print()
    print("%-48s %12s %12s %8s" % ("7,260 DOFs, SIGINT at", "stop (s)", "reference", "ratio"))
    for call in DENSE_CALLS:
        for delay in DENSE_DELAYS:
            ended = run_child(_FRAME_10, call, interrupt_after=delay, timeout=300)
            if not ended.raised_inside:
                print("%-48s %12s" % ("%s %.0f s" % (call, delay), "ended first"))
                break
            print("%-48s %12.3f %12.3f %8.2f" % ("%s %.0f s" % (call, delay), ended.seconds, 1.0, ended.seconds))


if __name__ == "__main__":
    main()
