"""Calls run in a fresh interpreter, for the tests that interrupt a call or limit the memory of
the process: what the call raised, and how long it took to end."""

import os
import select
import signal
import subprocess
import sys
import time

# Setup code: `m`, a straight 3D cantilever of NODES nodes 0.5 m apart at z = 10, and its nodes `ns`.
BEAM_3D = """
m = kestrane.Model()
sec = m.add_section(sx=0.01, ix=1.5e-5, iy=8e-5, iz=3e-5)
mat = m.add_material(2.1e11, rho=7850.0)
ns = [m.add_node(0.5 * i, 0.0, 10.0) for i in range(NODES)]
for a, b in zip(ns, ns[1:]):
    m.add_bar(a, b, sec, mat)
m.support(ns[0], "dx dy dz rx ry rz")
"""

_CHILD = """
import resource, sys, time
sys.path[:0] = {path!r}
if {limit!r}:
    resource.setrlimit(resource.RLIMIT_AS, ({limit!r}, {limit!r}))
import kestrane
{setup}
print("start", flush=True)
t0 = time.monotonic()
try:
    {call}
    outcome = "returned"
except BaseException as e:
    outcome = type(e).__name__
print(outcome, time.monotonic() - t0, flush=True)
"""


def _line(child, timeout):
    """The child's next output line, or "" when none comes within `timeout` seconds."""
    ready, _, _ = select.select([child.stdout], [], [], timeout)
    return child.stdout.readline() if ready else ""


def run_child(setup, call, *, limit=None, interrupt_after=None, timeout=120):
    """Runs `setup`, then `call`, in a child interpreter under an address-space limit of `limit`
    bytes (none when None). With `interrupt_after`, SIGINT is sent that many seconds after the
    call starts. Returns (outcome, seconds): the name of the exception the call raised (or
    "returned") and the time from the call's start, or from SIGINT, to its end."""
    code = _CHILD.format(path=sys.path, limit=limit, setup=setup, call=call)
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    try:
        first = _line(child, timeout)
        if first != "start\n":
            child.kill()
            raise AssertionError("the setup failed: " + first + child.stderr.read())
        sent = None
        if interrupt_after is not None:
            time.sleep(interrupt_after)
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
        line = _line(child, timeout)
        ended = time.monotonic()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert line, "the call did not end within %s s" % timeout
    outcome, seconds = line.split()
    return outcome, (ended - sent if sent is not None else float(seconds))
