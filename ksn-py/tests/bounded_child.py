"""Runs a snippet of Python in a child process under an address-space limit and a timeout, so
that an input which would take gigabytes or block for ever fails the test instead of the
machine. The child imports kestrane from the same build as the tests."""

import os
import pathlib
import resource
import subprocess
import sys

from conftest import PYTHON_DIR

TESTS_DIR = pathlib.Path(__file__).resolve().parent

MIB = 1 << 20


def run_bounded(code, memory_mib, timeout_s):
    """The child's printed text, or a failure naming how it ended (timed out, or exited with an
    error, as when the limit refused an allocation)."""

    def limit():
        size = memory_mib * MIB
        resource.setrlimit(resource.RLIMIT_AS, (size, size))

    path = os.pathsep.join([str(PYTHON_DIR), str(TESTS_DIR)])
    env = dict(os.environ, PYTHONPATH=path, KSN_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    try:
        done = subprocess.run([sys.executable, "-c", code], preexec_fn=limit, env=env,
                              capture_output=True, text=True, timeout=timeout_s)
    except subprocess.TimeoutExpired:
        return f"timed out after {timeout_s} s"
    if done.returncode != 0:
        return f"exited with {done.returncode}: {done.stderr[-2000:]}"
    return done.stdout.strip()


def outcome_of(call):
    """A child snippet that prints "ok" after `call` (an expression using `kestrane`), or the
    ValueError's text."""
    return (
        "import kestrane\n"
        "try:\n"
        f"    {call}\n"
        "    print('ok')\n"
        "except ValueError as e:\n"
        "    print(str(e))\n"
    )
