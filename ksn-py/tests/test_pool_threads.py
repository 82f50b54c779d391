"""The worker threads in fresh interpreters: the import starts none; where the system lets only a
few threads start (a process limit) or the room holds only a few (an address-space limit drawn
before the import), a solve, a modal analysis and an influence sweep give the one-thread bits on
the threads that did start; the child of a fork builds its own pool at the count it is given. The
threads are counted in /proc/self/task."""

import ast
import concurrent.futures
import os
import resource
import subprocess
import sys

import pytest

from child_calls import FRAME_TOP

# A fixed-base frame of 4 x 4 x 4 bays under a top load with some sway; each call gives the
# numbers whose bits are compared.
_SETUP = "N = 4\n" + FRAME_TOP + """
def bits(values):
    return hashlib.sha1(''.join(float.hex(v) for v in values).encode()).hexdigest()
def threads():
    return len(os.listdir('/proc/self/task'))
def calls():
    r = m.solve()
    return {
        'solve': bits(disps(r)),
        'modal': bits(m.modal_analysis().omegas()),
        'influence': bits(m.influence_line('displacement', [ids[i, 2, 4] for i in range(5)],
                                           node=ids[2, 2, 4], comp=2).values),
    }
"""

_CHILD = """
import hashlib, os, sys
sys.path[:0] = {path!r}
import kestrane
at_import = len(os.listdir('/proc/self/task'))
{setup}
out = {call}
out['at_import'] = at_import
out['after'] = threads()
out['peak'] = next(int(l.split()[1]) * 1024 for l in open('/proc/self/status') if l.startswith('VmPeak:'))
print(repr(out))
"""

_NOBODY = 65534


def _run(threads, preexec=None, setup=_SETUP, call="calls()"):
    code = _CHILD.format(path=sys.path, setup=setup, call=call)
    env = dict(os.environ, KSN_NUM_THREADS=str(threads))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=300,
                          preexec_fn=preexec)
    assert done.returncode == 0 and done.stdout, "exited with %d: %s" % (done.returncode, done.stderr[-2000:])
    return ast.literal_eval(done.stdout.strip().splitlines()[-1])


def _bits(out):
    return {k: out[k] for k in ("solve", "modal", "influence")}


@pytest.fixture(scope="module")
def one_thread():
    return _run(1)


def test_import_starts_no_thread_and_the_first_parallel_loop_starts_them(one_thread):
    out = _run(8)
    assert out["at_import"] == 1
    assert out["after"] > 1
    assert _bits(out) == _bits(one_thread)
    assert one_thread["at_import"] == one_thread["after"] == 1


def _process_limit(processes):
    def apply():
        # The process limit binds an unprivileged user only.
        if os.getuid() == 0:
            os.setgid(_NOBODY)
            os.setuid(_NOBODY)
        resource.setrlimit(resource.RLIMIT_NPROC, (processes, processes))
    return apply


@pytest.mark.parametrize("threads", [8, 64])
def test_a_process_limit_leaves_the_calls_on_the_threads_that_start(one_thread, threads):
    limits = list(range(1, 17))
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as runs:
        ends = list(runs.map(lambda n: _run(threads, _process_limit(n)), limits))
    for processes, out in zip(limits, ends):
        assert out["at_import"] == 1, processes
        assert _bits(out) == _bits(one_thread), "%d processes: other bits" % processes
    # Under the tightest limits no worker started at all.
    assert ends[0]["after"] == 1


@pytest.mark.parametrize("threads", [8, 64])
def test_an_address_space_limit_drawn_before_import_runs_the_calls(one_thread, threads):
    limit = int(1.2 * one_thread["peak"])

    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    out = _run(threads, apply)
    assert _bits(out) == _bits(one_thread)


_FORKED = """
import ast
def child(count, parent):
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        if count is not None:
            os.environ['KSN_NUM_THREADS'] = str(count)
        seen = [threads()]
        same = calls() == parent
        seen.append(threads())
        os.write(write, repr((seen, same)).encode())
        os._exit(0)
    os.close(write)
    text = os.read(read, 4096).decode()
    os.waitpid(pid, 0)
    return ast.literal_eval(text)
def forked():
    parent = calls()
    return {'parent': threads(), 'given': child(3, parent), 'inherited': child(None, parent)}
"""


def test_a_forked_child_runs_at_the_thread_count_it_is_given():
    out = _run(2, setup=_SETUP + _FORKED, call="forked()")
    assert out["parent"] == 2
    # The parent's workers do not exist in the child, which starts its own at its count.
    assert out["given"] == ([1, 3], True)
    assert out["inherited"] == ([1, 2], True)
