"""Long calls under an address-space limit stepped from what the built model has mapped up to what
the call takes: at every step each call gives the bits of an unlimited run or a MemoryError naming
what it sized and its bytes, never a panic, a killed interpreter or a ValueError. Each run is a
fresh interpreter whose call is the first of the process, on four threads (the reference runs on
one, so the bits also hold across thread counts)."""

import ast
import concurrent.futures
import os
import re
import subprocess
import sys

import pytest

from child_calls import FRAME_TOP, GIRDER_DATES, HEATED_BEAM

MIB = 1 << 20

_CHILD = """
import hashlib, resource, sys
sys.path[:0] = {path!r}
import kestrane
{setup}
def mapped():
    return int(open('/proc/self/statm').read().split()[0]) * 4096
def peak():
    line = next(l for l in open('/proc/self/status') if l.startswith('VmPeak:'))
    return int(line.split()[1]) * 1024
room = {room!r}
before = mapped()
if room is not None:
    resource.setrlimit(resource.RLIMIT_AS, (before + room, before + room))
try:
    values = {call}
    out = ('returned', hashlib.sha1(''.join(float.hex(v) for v in values).encode()).hexdigest())
except BaseException as e:
    out = (type(e).__name__, str(e))
print(repr(out + (peak() - before,)))
"""

# A fixed-base frame of 4 x 4 x 4 bays (600 free DOFs, 300 bars) whose top storey carries a vertical
# load with some sway, and the free nodes whose displacements make a result's bits.
_FRAME_4 = "N = 4\n" + FRAME_TOP

# The same frame with a sway load alone, light enough for the co-rotational solves to stay elastic
# and stable; and a 2 x 2 x 2 frame under a heavy top load for the ruin-load bracket.
_FRAME_4_SWAY = _FRAME_4.replace("fz=-1e5", "fz=0.0")
_FRAME_2 = _FRAME_4.replace("N = 4", "N = 2").replace("fx=1e3, fz=-1e5", "fx=1e5, fz=-1e7")

# A cantilever girder of 20 segments cast at once under its own weight, then 20 dates.
_GIRDER = "SEGMENTS, DATES, STEP = 20, 20, 10.0" + GIRDER_DATES + """
def staged(ph):
    r = ph.results()
    last = len(ph.etat_labels())
    return [r.node_disp(n, d, last) for n in nodes for d in ('dx', 'dz', 'ry')]
"""

# Each call, on its setup, as an expression giving the numbers whose bits are compared.
CALLS = {
    "solve": (_FRAME_4, "disps(m.solve())"),
    "influence_line": (_FRAME_4, "m.influence_line('displacement', [ids[i, 2, 4] for i in range(5)], "
                                 "node=ids[2, 2, 4], comp=2).values"),
    "solve_second_order": (_FRAME_4, "disps(m.solve_second_order().results())"),
    "buckling_loads": (_FRAME_4, "m.buckling_loads()"),
    "modal_frequencies": (_FRAME_4, "m.modal_frequencies()"),
    "modal_analysis": (_FRAME_4, "m.modal_analysis().omegas()"),
    "solve_nonlinear": (_FRAME_4_SWAY, "disps(m.solve_nonlinear())"),
    "arc_length_trace": (_FRAME_4_SWAY, "m.arc_length_trace(1e-3, max_steps=3).lambdas()"),
    "ruin_load": (_FRAME_2, "[(r := m.ruin_load(lambda_tol_rel=1e-3)).lambda_lower, r.lambda_upper]"),
    "solve_phasage": (_GIRDER, "staged(m.solve_phasage(kestrane.Concrete('ec2', 40.0), 28.0, tl))"),
    "fire_solve": ("BARS = 10\n" + HEATED_BEAM,
                   "[v for k in range(1, 11) for v in kestrane.fire_solve(m, bars).bar_state(k).fiber_strain()[::97]]"),
}

# The rooms tried: a few just above the built model, where a call takes its first blocks; steps of
# an eighth of what it takes; and a few just short of that, where its last blocks are taken.
_LOW = [0, MIB, 4 * MIB, 16 * MIB]
_EIGHTHS = [k / 8 for k in range(1, 8)]
_SHORT = [MIB, 2 * MIB, 4 * MIB, 8 * MIB, 16 * MIB]
_SPARE = 64 * MIB


def _rooms(need):
    return sorted({r for r in _LOW + [int(need * f) for f in _EIGHTHS] + [need - s for s in _SHORT] if 0 <= r < need})


_NAMED = re.compile(r".+ needs \d+ bytes[,;] .+")


def _run(setup, call, room, threads):
    code = _CHILD.format(path=sys.path, setup=setup, call=call, room=room)
    env = dict(os.environ, KSN_NUM_THREADS=str(threads))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=300)
    assert done.returncode == 0 and done.stdout, \
        "room %s: exited with %d: %s" % (room, done.returncode, done.stderr[-2000:])
    return ast.literal_eval(done.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("name", CALLS)
def test_every_room_gives_the_unlimited_bits_or_a_named_memory_error(name):
    setup, call = CALLS[name]
    outcome, bits, need = _run(setup, call, None, 1)
    assert outcome == "returned", bits
    rooms = _rooms(need)
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as runs:
        ends = list(runs.map(lambda room: _run(setup, call, room, 4), rooms + [need + _SPARE]))
    for room, (outcome, text, _) in zip(rooms, ends):
        if outcome == "returned":
            assert text == bits, "room %d: other bits" % room
        else:
            assert outcome == "MemoryError" and _NAMED.fullmatch(text), "room %d: %s: %s" % (room, outcome, text)
    assert ends[-1][:2] == ("returned", bits), "room %d: %s" % (need + _SPARE, ends[-1])
