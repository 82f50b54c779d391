"""Requests too large for the process are refused before they allocate: MemoryError (or the
ValueError of a documented cap) under a 3 GiB address-space limit, in a child interpreter, the
call's peak resident size within 64 MiB of the setup's (whatever the machine's speed, a call that
fills memory until the limit stops it grows it by gigabytes); a result the interpreter cannot hold
is MemoryError, never PanicException."""

import pytest

import kestrane
from child_calls import BEAM_3D, run_child

GIB = 1 << 30


_FIELD = """
import test_wind_spectral as spectral
def field(n_freq):
    return kestrane.StochasticWindField([spectral.point()], "von_karman", 10.0, 10.0, 1.0, n_freq)
"""

REFUSED = {
    "harmonic force of 3e7 steps": ("NODES = 3\n" + BEAM_3D, "m.harmonic_force(ns[2], 2, 1.0, 1.0, 0.01, 30_000_000)",
                                    "MemoryError"),
    "moving convoy force of 3e7 steps": ("NODES = 3\n" + BEAM_3D,
                                         "m.moving_convoy_force([(ns[0], 0.0), (ns[2], 1.0)], [(0.0, 1.0)], [],"
                                         " 1.0, 2, 0.0, 0.01, 30_000_000)", "MemoryError"),
    "wind synthesis of 3e8 steps": (_FIELD, "kestrane.synthesize_wind(field(8), 0, 0.01, 300_000_000)",
                                    "MemoryError"),
    "1e8 wind frequencies": (_FIELD, "field(10**8).frequencies()", "MemoryError"),
    # 2.4 GB of fibres: refused as too many, or as too large where the limit leaves less room.
    "10,000 x 10,000 rc fibres": ("s = kestrane.RcSection()", "s.set_concrete_rectangle(0.3, 0.5, 10_000, 10_000)",
                                  ("MemoryError", "ValueError")),
    "flutter sweep of 1e12 intervals": ("", "kestrane.FlutterSweep(1, 200, 10**12)", "ValueError"),
    "flutter sweep of 1e9 intervals": ("", "kestrane.FlutterSweep(1, 200, 10**9)", "ValueError"),
    "dense modal analysis of 20,004 DOFs": ("NODES = 3335\n" + BEAM_3D, "m.modal_analysis()", "MemoryError"),
}


@pytest.mark.parametrize("name", list(REFUSED))
def test_refused_at_once_under_a_3_gib_limit(name):
    setup, call, error = REFUSED[name]
    ended = run_child(setup, call, limit=3 * GIB)
    assert ended.outcome in (error if isinstance(error, tuple) else (error,))
    assert ended.peak_growth < 64 << 20, ended
    # Every refusal says what it sized and the bytes it needed.
    assert ended.outcome != "MemoryError" or " needs " in ended.message, ended


@pytest.mark.parametrize("setup, call, text", [
    ("NODES = 2\n" + BEAM_3D, "m.harmonic_force(ns[1], 2, 1.0, 1.0, 0.01, 3_000_000)",
     ("the Python objects of the result needs ", "out of memory: ")),
    # The trace is sized with its Python rows before it is computed, naming its count.
    ("import test_fiber_sections as t\nfibers = t.rect(0.3, 0.5, 2, 2)",
     "kestrane.fiber_m_kappa(fibers, [t.STEEL], 0.0, [(1e-6, 0.0)] * 10_000_000)",
     ("fiber_m_kappa: a moment-curvature trace of 10000000 curvature pairs needs ",)),
])
def test_a_result_python_cannot_hold_is_memory_error(setup, call, text, monkeypatch):
    # The engine's result fits in 1 GiB, its Python objects do not; on one thread, since the pool's
    # threads take their stacks and heaps at import, out of that room.
    monkeypatch.setenv("KSN_NUM_THREADS", "1")
    ended = run_child(setup, call, limit=GIB)
    assert ended.outcome == "MemoryError"
    assert ended.message.startswith(text), ended


def test_ordinary_sizes_are_unchanged():
    s = kestrane.RcSection()
    s.set_concrete_rectangle(0.3, 0.5, 100, 100)
    assert kestrane.FlutterSweep(1, 200, 10**6) is not None
    with pytest.raises(ValueError) as e:
        kestrane.FlutterSweep(1, 200, 10**6 + 1)
    assert str(e.value) == ("wind: flutter wind-speed sweep invalid - n_intervals must be <= 1000000 "
                            "(got 1000001)")
    with pytest.raises(ValueError) as e:
        s.set_concrete_rectangle(0.3, 0.5, 10_001, 1000)
    assert str(e.value) == "set_concrete_rectangle: ny x nz = 10001 x 1000 fibres exceeds the limit of 10000000"


_ROOM_OF_40_MIB = """
import collections.abc, os, resource
def mapped():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
class Understated:
    '''A sequence of ten million numbers that reports three.'''
    def __len__(self):
        return 3
    def __getitem__(self, i):
        if i >= 10_000_000:
            raise IndexError(i)
        return 1.0
collections.abc.Sequence.register(Understated)
listed = [1.0] * 10_000_000
understated = Understated()
limit = mapped() + (40 << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
"""


@pytest.mark.parametrize("argument, text", [
    # Its length is known: refused before the copy is made.
    ("listed", "periodogram: x: a list of 10000000 items needs 80000000 bytes, more than the "),
    # Its length is not what it says: refused when the copy runs out, naming what was read.
    ("understated", "periodogram: x: a list of "),
])
def test_an_argument_list_too_long_for_the_room_left_is_named(argument, text):
    ended = run_child(_ROOM_OF_40_MIB, f"kestrane.periodogram({argument}, 0.01)")
    assert ended.outcome == "MemoryError", ended
    assert ended.message.startswith(text), ended
    assert argument == "listed" or ended.message.endswith(" bytes; memory ran out while it was built"), ended
