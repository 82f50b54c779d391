"""The one RuntimeWarning about OpenBLAS's generic kernel: given at the end of the first call
that factorises when OpenBLAS reports its generic kernel (Prescott) on a CPU with AVX2 and FMA or
AVX-512, naming the kernel to choose; never before a factorisation, never twice, never for
another kernel, a kernel chosen through OPENBLAS_CORETYPE or a CPU without those units. The
kernel's name and the CPU's units are faked through the binding core's seam in the probe module;
the module itself is run once on this machine's own report."""

import os
import subprocess
import sys
import warnings

import pytest

import ksn_py_probe as probe
from conftest import PYTHON_DIR


def warnings_of(call):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        call()
    return [str(w.message) for w in seen if w.category is RuntimeWarning]


@pytest.mark.parametrize("core, chosen, avx2_fma, avx512, kernel", [
    ("Prescott", False, True, True, "SkylakeX"),
    ("Prescott", False, True, False, "Haswell"),
    ("Prescott", True, True, True, None),
    ("Prescott", False, False, False, None),
    ("Sandybridge", False, True, True, None),
    ("Haswell", False, True, True, None),
])
def test_the_generic_kernel_is_told_once_at_the_first_factorisation(core, chosen, avx2_fma, avx512, kernel):
    probe.f_fake_blas_kernel(core, chosen, avx2_fma, avx512)
    assert warnings_of(probe.f_seven) == []
    told = warnings_of(lambda: probe.f_factorise(4.0))
    if kernel is None:
        assert told == []
    else:
        assert len(told) == 1
        assert told[0].startswith(f"OpenBLAS does not know this CPU and runs its generic kernel ({core}) on a CPU with ")
        assert told[0].endswith(f"set OPENBLAS_CORETYPE={kernel} before Python starts")
    assert warnings_of(lambda: probe.f_factorise(4.0)) == []


def test_a_failed_factorisation_keeps_its_error_beside_the_warning():
    probe.f_fake_blas_kernel("Prescott", False, True, True)
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        with pytest.raises(ValueError):
            probe.f_factorise(-1.0)
    assert [w.category for w in seen] == [RuntimeWarning]


def test_a_warning_made_an_error_fails_that_call_alone():
    probe.f_fake_blas_kernel("Prescott", False, True, True)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning):
            probe.f_factorise(4.0)
        assert probe.f_factorise(4.0) == 4.0


def test_a_kernel_chosen_through_the_environment_is_not_told():
    script = (f"import sys, warnings; sys.path.insert(0, {str(PYTHON_DIR)!r})\n"
              "warnings.simplefilter('error')\n"
              "import kestrane\n"
              "m = kestrane.Model()\n"
              "m.add_node(0.0, 0.0, 0.0); m.add_node(1.0, 0.0, 0.0)\n"
              "m.add_section(sx=0.01, ix=1e-5, iy=1e-5, iz=1e-5); m.add_material(2e11)\n"
              "m.add_bar(1, 2, 1, 1); m.support(1, 'dx dy dz rx ry rz')\n"
              "m.load_case().nodal_force(2, fz=-1.0)\n"
              "print(m.solve().node_disp(2, 'dz') < 0.0)\n")
    env = dict(os.environ, OPENBLAS_CORETYPE="Prescott")
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60, env=env)
    assert out.returncode == 0, out.stderr
    assert out.stdout == "True\n"
