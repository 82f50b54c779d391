"""A large sparse factorisation under an address-space limit, in a child interpreter: it ends,
with the bits of an unlimited run where the limit leaves room for what the solve takes on the
calling thread (none for a second thread's stack, heap and BLAS buffer), and refused at once with
a MemoryError naming the BLAS work buffer where the limit leaves no room for that buffer.
Timeouts only guard against a hang. The children run on one thread: each pool thread reserves a
heap arena of its own, as many as the allocator sees fit, which would move the room left."""

from child_calls import FRAME, run_child

MIB = 1 << 20

# 7,260 equations, well above 1e8 operations of factorisation (its last separator alone, 726
# equations, takes 1.3e8); the BLAS buffer is mapped by this solve.
_FRAME_10 = "N = 10\n" + FRAME + "m.load_case('wind').nodal_force(ids[10, 10, 10], fx=1e3)\n" + """
def mapped():
    return int(open('/proc/self/statm').read().split()[0]) * 4096
def mapped_peak():
    line = next(l for l in open('/proc/self/status') if l.startswith('VmPeak:'))
    return int(line.split()[1]) * 1024
"""

_BITS = "''.join(float.hex(r.node_disp(n, d)) for n in ids.values() for d in ('dx', 'dy', 'dz', 'rx', 'ry', 'rz'))"


def _limited(room):
    """Setup that limits the child's address space to what it has mapped and `room` more."""
    return _FRAME_10 + "limit = mapped() + %d\nresource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n" % room


def test_a_limit_with_room_for_the_solve_alone_gives_the_unlimited_bits(monkeypatch):
    monkeypatch.setenv("KSN_NUM_THREADS", "1")
    # How much address space the solve takes, and its result, without a limit.
    free = run_child(_FRAME_10 + "before, peak_before = mapped(), mapped_peak()\n", "r = m.solve()", timeout=300,
                     after="print(mapped_peak() > peak_before, mapped_peak() - before, %s)" % _BITS)
    assert free.outcome == "returned", free
    raised_peak, taken, bits = free.after.split()
    assert raised_peak == "True", "the solve did not set the peak it is measured by"
    # 24 MiB more: no room for a second thread's stack (8 MiB), heap arena (64 MiB) and BLAS
    # buffer (128 MiB).
    limited = run_child(_limited(int(taken) + 24 * MIB), "r = m.solve()", timeout=300, after="print(%s)" % _BITS)
    assert limited.outcome == "returned", limited
    assert limited.after == bits


def test_a_limit_without_room_for_the_blas_buffer_refuses_it_at_once(monkeypatch):
    monkeypatch.setenv("KSN_NUM_THREADS", "1")
    ended = run_child(_limited(100 * MIB), "r = m.solve()", timeout=300)
    assert ended.outcome == "MemoryError", ended
    assert ended.message.startswith("the BLAS work buffer needs 135266304 bytes, more than the "), ended
    assert ended.message.endswith(" bytes this process may still take"), ended
