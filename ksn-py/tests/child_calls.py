"""Calls run in a fresh interpreter, for the tests that interrupt a call or limit the memory of
the process: what the call raised, and how long it took to end."""

import os
import select
import signal
import subprocess
import sys
import time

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
