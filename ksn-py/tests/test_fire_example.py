"""The fire example of examples/fire_beam.py: it runs to completion as a script and prints its
summary, and its result answers physical checks."""

import os
import pathlib
import subprocess
import sys

import pytest

from conftest import PYTHON_DIR, load_example

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "fire_beam.py"


def test_the_example_runs_and_prints_its_summary():
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    run = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True, env=env, timeout=300)
    assert run.returncode == 0, run.stderr
    assert "after 60 min of ISO 834" in run.stdout
    assert "mid-span deflection:" in run.stdout and "hottest rebar stress near mid-span:" in run.stdout


def test_the_hot_beam_is_in_equilibrium_and_sags():
    module = load_example(EXAMPLE, "fire_beam_example")
    result, state = module.run()
    assert result.reaction(1, "dy") + result.reaction(module.BARS + 1, "dy") == pytest.approx(
        module.SERVICE_LOAD * module.SPAN, rel=1e-9)
    assert result.node_disp(module.BARS // 2 + 1, "dy") < 0.0
    assert min(state.steel_stress()) > 0.0
    assert max(state.fiber_stress()) <= 0.0
    assert state.n == pytest.approx(0.0, abs=1e-6 * module.SERVICE_LOAD * module.SPAN)


def test_the_hot_beam_keeps_the_statics_of_a_simply_supported_span():
    # The span is statically determinate: heating changes its stiffness and deflection but not
    # its reactions or moments, so the frame and the converged section answer w·L/2 and
    # w·x·(L − x)/2 at the middle of the bar whose state is printed.
    module = load_example(EXAMPLE, "fire_beam_example")
    result, state = module.run()
    w, span = module.SERVICE_LOAD, module.SPAN
    for node in (1, module.BARS + 1):
        assert result.reaction(node, "dy") == pytest.approx(w * span / 2, rel=1e-9)
    x = span * (module.BARS // 2 - 0.5) / module.BARS
    sagging = w * x * (span - x) / 2
    assert result.bar_force_at(state.bar, "Mz", 0.5) == pytest.approx(sagging, rel=1e-9)
    assert state.mz == pytest.approx(-sagging, rel=1e-9)
