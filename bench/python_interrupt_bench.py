"""How soon Ctrl-C stops a long call: each call of ksn-py/tests/test_interrupts.py is sent SIGINT
one second in, in a child interpreter on one thread, and the time from the signal to the end of
the call is printed beside the reference, the interval at which a call asks whether to stop
(0.1 s), and their ratio. A dense eigen analysis asks between its stages only.

Usage: KSN_BUILD_DIR=build python3 bench/python_interrupt_bench.py
"""

import os
import pathlib
import sys

TESTS = pathlib.Path(__file__).resolve().parents[1] / "ksn-py" / "tests"
sys.path.insert(0, str(TESTS))

import conftest  # noqa: E402,F401  (puts the built module on sys.path)
from child_calls import run_child  # noqa: E402
from test_interrupts import CASES  # noqa: E402

POLL_INTERVAL = 0.1


def main():
    os.environ["KSN_NUM_THREADS"] = "1"
    print("%-48s %12s %12s %8s" % ("call", "stop (s)", "reference", "ratio"))
    for name, (setup, call) in CASES.items():
        ended = run_child(setup, call, interrupt_after=1.0)
        shown = "%.3f" % ended.seconds if ended.raised_inside else "ended first"
        print("%-48s %12s %12.3f %8.2f" % (name, shown, POLL_INTERVAL, ended.seconds / POLL_INTERVAL))


if __name__ == "__main__":
    main()
