"""Calls run in a fresh interpreter, for the tests that interrupt a call or limit the memory of
the process: what the call raised, whether it raised it itself, how long it took to end and how
much memory it touched."""

import ast
import collections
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

# Setup code: `m`, a fixed-base frame of N x N x N bays 4 m wide and high (one bar per member,
# concrete), and its nodes `ids[i, j, k]`.
FRAME = """
m = kestrane.Model()
mat = m.add_material(30e9, nu=0.2, rho=2500.0)
sec = m.add_section(sx=0.16, ix=3.6e-3, iy=2.1e-3, iz=2.1e-3)
ids = {}
for k in range(N + 1):
    for j in range(N + 1):
        for i in range(N + 1):
            ids[i, j, k] = m.add_node(4.0 * i, 4.0 * j, 4.0 * k)
for (i, j, k), a in ids.items():
    for b in (ids.get((i + 1, j, k)), ids.get((i, j + 1, k)), ids.get((i, j, k + 1))):
        if b is not None:
            m.add_bar(a, b, sec, mat)
    if k == 0:
        m.support(a, "dx dy dz rx ry rz")
"""

# Setup code: the frame of FRAME with a vertical load and some sway on its top storey, its free
# nodes `free`, and `disps(r)`: a result's displacements at them, the numbers whose bits tests compare.
FRAME_TOP = FRAME + """
case = m.load_case('top')
for i in range(N + 1):
    for j in range(N + 1):
        case.nodal_force(ids[i, j, N], fx=1e3, fz=-1e5)
free = [n for (i, j, k), n in ids.items() if k > 0]
DOFS = ('dx', 'dy', 'dz', 'rx', 'ry', 'rz')
def disps(r):
    return [r.node_disp(n, d) for n in free for d in DOFS]
"""

# Setup code: `m`, a cantilever girder of SEGMENTS 4 m segments cast at once, loaded by its own
# weight, its nodes `nodes`, and `tl`, its timeline of DATES dates a day (or STEP days) apart.
GIRDER_DATES = """
m = kestrane.Model()
m.add_material(36e9, nu=0.2, rho=2500.0)
m.add_section(sx=6.0, ix=9.0, iy=4.5, iz=20.0)
nodes = [m.add_node(4.0 * i, 0.0, 0.0) for i in range(SEGMENTS + 1)]
for a, b in zip(nodes, nodes[1:]):
    m.add_bar(a, b, 1, 1)
m.support(nodes[0], "dx dy dz rx ry rz")
tl = kestrane.Timeline()
tl.activate(bars=list(range(1, SEGMENTS + 1)), supports=[nodes[0]])
weight = kestrane.PhaseLoads()
weight.self_weight()
tl.charg(weight)
for day in range(DATES):
    tl.date(29.0 + STEP * day)
"""

# Setup code: `m`, a plane continuous beam of BARS heated reinforced-concrete bars 0.5 m long on
# supports every ten bars under nodal loads, and its fire bars `bars`: each section a 0.3 m square
# of 3,600 concrete fibres at 300 °C and four steel bars at 250 °C.
HEATED_BEAM = """
B = 0.3
m = kestrane.Model("plane")
nodes = [m.add_node(0.5 * i, 0.0, 0.0) for i in range(BARS + 1)]
m.add_section(sx=B * B, ix=0.141 * B**4, iy=B**4 / 12, iz=B**4 / 12)
m.add_material(30e9)
for a, b in zip(nodes, nodes[1:]):
    m.add_bar(a, b, 1, 1)
for k in range(0, BARS + 1, 10):
    m.support(nodes[k], "dx dy rz" if k == 0 else "dy")
case = m.load_case()
for n in nodes[1:-1]:
    case.nodal_force(n, fy=-2e3)
mesh = kestrane.fire_section_mesh([(-B / 2, -B / 2), (B / 2, -B / 2), (B / 2, B / 2), (-B / 2, B / 2)], 0.005)
concrete = kestrane.fire_material("siliceous", 1.5, 2400, 30e9, 30e6)
steel = kestrane.steel_fire_reinforcing(2e11, 5e8, "N_hot")
rebar = [kestrane.rebar_fiber(y, z, 3e-4, steel, 250.0) for y in (-0.1, 0.1) for z in (-0.1, 0.1)]
bars = [kestrane.fire_bar(b, mesh, concrete, [300.0] * len(mesh), rebar) for b in range(1, BARS + 1)]
"""

_CHILD = """
import resource, signal, sys, time
sys.path[:0] = {path!r}
if {limit!r}:
    resource.setrlimit(resource.RLIMIT_AS, ({limit!r}, {limit!r}))
import kestrane
{setup}
# SIGINT raises KeyboardInterrupt only until the call has ended, so a signal that lands later
# cannot end this interpreter before it reports.
armed = True
def interrupt(signum, frame):
    if armed:
        raise KeyboardInterrupt
signal.signal(signal.SIGINT, interrupt)
# How the last function of the extension called ended: "c_exception" when it raised itself
# (seeing a signal while it ran), "c_return" when it returned and anything raised came after.
ended = None
def watch(frame, event, arg):
    global ended
    if event in ("c_return", "c_exception"):
        ended = event
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print("start", flush=True)
t0 = time.monotonic()
try:
    try:
        sys.setprofile(watch)
        {call}
        outcome, text = "returned", ""
    except BaseException as e:
        outcome, text = type(e).__name__, str(e)
    finally:
        sys.setprofile(None)
        armed = False
except KeyboardInterrupt:
    outcome, text = "KeyboardInterrupt", ""
seconds = time.monotonic() - t0
grown = max(0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - peak) * 1024
print(outcome, seconds, ended, grown, repr(text), flush=True)
{after}
"""


def _line(child, timeout):
    """The child's next output line, or "" when none comes within `timeout` seconds."""
    ready, _, _ = select.select([child.stdout], [], [], timeout)
    return child.stdout.readline() if ready else ""


Ended = collections.namedtuple("Ended", "outcome seconds raised_inside peak_growth message after")
Ended.__doc__ = """How a child's call ended: the name of the exception it raised (or "returned"); the
time from its start, or from SIGINT when one was sent, to its end; whether the extension's
function raised it itself, so that any signal landed while the call still ran; how many
bytes the call raised the process's peak resident size by; the exception's text; and the line the
`after` code printed ("" without one)."""


def run_child(setup, call, *, limit=None, interrupt_after=None, timeout=120, after=""):
    """Runs `setup`, then `call`, in a child interpreter under an address-space limit of `limit`
    bytes (none when None). With `interrupt_after`, SIGINT is sent that many seconds after the
    call starts. Then runs `after`, code that prints one line. Returns how the call ended
    (`Ended`)."""
    code = _CHILD.format(path=sys.path, limit=limit, setup=setup, call=call, after=after)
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
        later = _line(child, timeout) if after else ""
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert line, "the call did not end within %s s" % timeout
    outcome, seconds, how, grown, text = line.split(maxsplit=4)
    assert later or not after, "the code after the call printed nothing: " + child.stderr.read()
    return Ended(outcome, ended - sent if sent is not None else float(seconds), how == "c_exception", int(grown),
                 ast.literal_eval(text), later.strip())


def same_output_on_thread_counts(statements, counts=(1, 4)):
    """Runs `statements` (which print; this folder is on sys.path) in a fresh interpreter at each
    worker-thread count: whether every run printed the same, non-empty text."""
    code = "import sys, kestrane; sys.path[:0] = [%r]; %s" % (os.path.dirname(os.path.abspath(__file__)), statements)
    outs = []
    for threads in counts:
        env = dict(os.environ, KSN_NUM_THREADS=str(threads), PYTHONPATH=os.pathsep.join(sys.path))
        outs.append(subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                                   check=True).stdout)
    return outs[0] != "" and all(out == outs[0] for out in outs)
