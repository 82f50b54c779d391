"""A Python signal handler that calls the module while a long call runs (the call's interrupt poll
runs it, with the call's locks as they stand): every 0.2 s a SIGALRM handler solves a small frame
and takes its modal frequencies (dense, on LAPACK) during a large solve, a dense modal analysis,
a buckling analysis and a staged run. The nested calls give their own bits, the long call then
gives its bits, and nothing hangs. Each run is a fresh interpreter with a generous time limit."""

import ast
import concurrent.futures
import os
import subprocess
import sys

import pytest

from child_calls import FRAME, FRAME_TOP, GIRDER_DATES

# The long calls, each a setup and an expression giving the numbers whose bits are compared: a
# fixed-base frame of N x N x N bays under a top load with some sway, and a cantilever girder cast
# at once then crept over many dates.
LONG_CALLS = {
    "solve": ("N = 20\n" + FRAME_TOP, "disps(m.solve())"),
    "modal_analysis": ("N = 6\n" + FRAME_TOP, "m.modal_analysis().omegas()"),
    "buckling_loads": ("N = 7\n" + FRAME_TOP, "m.buckling_loads()"),
    "solve_phasage": ("SEGMENTS, DATES, STEP = 400, 2000, 1.0\n" + GIRDER_DATES + """
def staged(ph):
    r = ph.results()
    last = len(ph.etat_labels())
    return [r.node_disp(n, d, last) for n in nodes[::10] for d in ('dx', 'dz', 'ry')]
""", "staged(m.solve_phasage(kestrane.Concrete('ec2', 40.0), 28.0, tl))"),
}

_CHILD = """
import hashlib, signal, sys
sys.path[:0] = {path!r}
import kestrane
{setup}
def bits(values):
    return hashlib.sha1(''.join(float.hex(v) for v in values).encode()).hexdigest()

# The handler's own model, a frame of one bay.
g = {{'kestrane': kestrane, 'N': 1}}
exec({frame!r}, g)
small, small_ids = g['m'], g['ids']
small.load_case('side').nodal_force(small_ids[1, 1, 1], fx=1e4)
def small_calls():
    r = small.solve()
    return bits([r.node_disp(small_ids[1, 1, 1], 'dx')] + list(small.modal_frequencies()))

small_alone = small_calls()
long_alone = bits({call})
inside = False
nested = []
def handler(signum, frame):
    if inside:
        nested.append(small_calls())
signal.signal(signal.SIGALRM, handler)
signal.setitimer(signal.ITIMER_REAL, 0.2, 0.2)
inside = True
long_with_handler = bits({call})
inside = False
signal.setitimer(signal.ITIMER_REAL, 0, 0)
print(repr((long_with_handler == long_alone, len(nested), all(b == small_alone for b in nested))))
"""


def _run(name):
    setup, call = LONG_CALLS[name]
    code = _CHILD.format(path=sys.path, setup=setup, call=call, frame=FRAME)
    try:
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=dict(os.environ),
                              timeout=600)
    except subprocess.TimeoutExpired:
        return "hung"
    if done.returncode != 0 or not done.stdout:
        return "exited with %d: %s" % (done.returncode, done.stderr[-2000:])
    return ast.literal_eval(done.stdout.strip().splitlines()[-1])


@pytest.fixture(scope="module")
def ends():
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as runs:
        return dict(zip(LONG_CALLS, runs.map(_run, LONG_CALLS)))


@pytest.mark.parametrize("name", LONG_CALLS)
def test_a_handler_calling_the_module_during_a_long_call_never_hangs(ends, name):
    end = ends[name]
    assert isinstance(end, tuple), end
    same_long, nested_calls, same_nested = end
    assert nested_calls >= 1, "the handler never ran inside the call"
    assert same_nested, "a nested call gave other bits"
    assert same_long, "the long call gave other bits beside its handler"
