"""The verdicts, refusal texts and labels of a battery of jobs (`kernel_battery`) are the same on
every OpenBLAS kernel this CPU can run (the generic Prescott, SandyBridge, Haswell, SkylakeX and
Zen) at four threads and on the generic one at one thread: each set runs in its own child
interpreter, side by side (about 4 s of one core each)."""

import json
import os
import subprocess
import sys

from conftest import PYTHON_DIR

BATTERY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kernel_battery.py")

# The CPU flags each kernel needs: OpenBLAS is not asked for a kernel this CPU cannot run.
KERNELS = {
    "Prescott": (),
    "SandyBridge": ("avx",),
    "Haswell": ("avx2", "fma"),
    "Zen": ("avx2", "fma"),
    "SkylakeX": ("avx512f", "avx512bw", "avx512dq", "avx512vl"),
}


def cpu_flags():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("flags"):
                return set(line.split(":", 1)[1].split())
    return set()


def test_every_kernel_gives_the_same_verdicts_texts_and_labels():
    flags = cpu_flags()
    runs = [("Prescott", 1)] + [(kernel, 4) for kernel, needs in KERNELS.items() if flags.issuperset(needs)]
    children = {}
    for kernel, threads in runs:
        env = dict(os.environ, OPENBLAS_CORETYPE=kernel, KSN_NUM_THREADS=str(threads), OPENBLAS_NUM_THREADS="1",
                   PYTHONPATH=os.pathsep.join([str(PYTHON_DIR), os.path.dirname(BATTERY)]))
        children[kernel, threads] = subprocess.Popen([sys.executable, BATTERY], env=env, stdout=subprocess.PIPE,
                                                     stderr=subprocess.PIPE, text=True)
    texts = {}
    for run, child in children.items():
        out, err = child.communicate(timeout=600)
        assert child.returncode == 0, "%s: %s" % (run, err[-2000:])
        texts[run] = json.loads(out)
    reference = texts["Prescott", 1]
    differing = ["%s at %d threads, %s: %s (Prescott: %s)" % (kernel, threads, job, got[job], reference[job])
                 for (kernel, threads), got in texts.items() for job in reference if got[job] != reference[job]]
    assert not differing, "\n".join(differing)
