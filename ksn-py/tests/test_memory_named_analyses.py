"""Analyses whose memory grows with the model size what they will hold before they take it: in a
child interpreter whose address space is limited to what it has mapped and some room more, each
call is refused at once with a MemoryError naming what it sized and the bytes it needed when that
room falls a little short of them, and runs to the end when the room holds them with some to
spare. The children run on one thread, so that no pool thread's stack or heap moves the room, and
solve the model once before the limit, so that the BLAS work buffer is already mapped."""

import re

import pytest

from child_calls import FRAME, HEATED_BEAM, run_child

MIB = 1 << 20

# A 6 x 6 x 6 frame (1764 free DOFs, 882 bars) whose top storey carries a vertical load, solved
# once before the limit.
_FRAME_6 = "N = 6\n" + FRAME + """
case = m.load_case('top')
for i in range(N + 1):
    for j in range(N + 1):
        case.nodal_force(ids[i, j, N], fx=1e3, fz=-1e5)
m.solve()
def mapped():
    return int(open('/proc/self/statm').read().split()[0]) * 4096
"""

# A beam of 100 heated bars of 3,604 fibres each, its frame solved once before the limit.
_HEATED_100 = "BARS = 100\n" + HEATED_BEAM + """
m.solve()
def mapped():
    return int(open('/proc/self/statm').read().split()[0]) * 4096
"""

# The setup, the call, what its refusal names, and a room short of what it needs.
CALLS = {
    "buckling_loads": (_FRAME_6, "m.buckling_loads()", "the dense 1764 x 1764 matrices of 1764 free DOFs", 64 * MIB),
    "buckling_modes": (_FRAME_6, "m.buckling_modes()", "the dense 1764 x 1764 matrices of 1764 free DOFs", 64 * MIB),
    "solve_nonlinear": (_FRAME_6, "m.solve_nonlinear()", "the co-rotational model of 882 bars over 1764 free DOFs",
                        4 * MIB),
    "solve_second_order": (_FRAME_6, "m.solve_second_order()", "the second-order tangent of 1764 equations and ",
                           12 * MIB),
    "fire_solve": (_HEATED_100, "kestrane.fire_solve(m, bars)", "the fibre states of 360400 fibres in 100 heated bars",
                   16 * MIB),
}

# What a run takes besides the sized blocks: the factors of a 1764-equation system, the solve's
# records, the eigen solver's work and the Python objects of up to 1764 mode shapes.
_SPARE = 256 * MIB


def _run(setup, call, room):
    limit = "limit = mapped() + %d\nresource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n" % room
    return run_child(setup + limit, "r = " + call, timeout=300)


def _needed(message, what):
    found = re.fullmatch(re.escape(what) + r".* needs (\d+) bytes, more than the \d+ bytes this process may still take",
                         message)
    assert found, message
    return int(found.group(1))


@pytest.mark.parametrize("name", list(CALLS))
def test_refused_short_of_what_it_sized_and_run_with_room_to_spare(name, monkeypatch):
    monkeypatch.setenv("KSN_NUM_THREADS", "1")
    setup, call, what, short = CALLS[name]
    refused = _run(setup, call, short)
    assert refused.outcome == "MemoryError", refused
    needed = _needed(refused.message, what)
    # Just short of the figure it named: the same refusal, with the same figure.
    again = _run(setup, call, needed - 2 * MIB)
    assert again.outcome == "MemoryError", again
    assert _needed(again.message, what) == needed
    ran = _run(setup, call, needed + _SPARE)
    assert ran.outcome == "returned", ran


# The pack buffers of the products that factor and reduce the pencil: 256 deep, over the order and
# over 128 rows.
_PACKS = 256 * (1764 + 128) * 8


@pytest.mark.parametrize("name, held", [("buckling_loads", 4), ("buckling_modes", 6)])
def test_the_dense_pencil_is_sized_by_the_matrices_it_holds(name, held, monkeypatch):
    monkeypatch.setenv("KSN_NUM_THREADS", "1")
    setup, call, what, short = CALLS[name]
    assert _needed(_run(setup, call, short).message, what) == held * 1764 * 1764 * 8 + _PACKS


# The fire solve checks every heated bar before it sizes their fibres: short of room, a bar named
# twice or absent from the model is still refused for what it is.
@pytest.mark.parametrize("extra, text", [("bars[-1]", "bar 100 appears twice in the fire set"),
                                         ("kestrane.fire_bar(101, mesh, concrete, [300.0] * len(mesh), rebar)",
                                          "fire bar 101 does not exist in the model")])
def test_the_fire_solve_checks_its_bars_before_their_room(extra, text, monkeypatch):
    monkeypatch.setenv("KSN_NUM_THREADS", "1")
    setup, call, _, short = CALLS["fire_solve"]
    refused = _run(setup, call.replace("bars)", "bars + [%s])" % extra), short)
    assert (refused.outcome, refused.message) == ("ValueError", text), refused
