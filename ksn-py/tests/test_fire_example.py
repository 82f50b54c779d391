"""The fire example of examples/fire_beam.py: it runs to completion as a script and prints its
summary, and its result answers physical checks."""

import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import PYTHON_DIR

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "fire_beam.py"


def test_the_example_runs_and_prints_its_summary():
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    run = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True, env=env, timeout=300)
    assert run.returncode == 0, run.stderr
    assert "after 60 min of ISO 834" in run.stdout
    assert "mid-span deflection:" in run.stdout and "hottest rebar stress near mid-span:" in run.stdout


def test_the_hot_beam_is_in_equilibrium_and_sags():
    spec = importlib.util.spec_from_file_location("fire_beam_example", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    result, state = module.run()
    assert result.reaction(1, "dy") + result.reaction(module.BARS + 1, "dy") == pytest.approx(
        module.SERVICE_LOAD * module.SPAN, rel=1e-9)
    assert result.node_disp(module.BARS // 2 + 1, "dy") < 0.0
    assert min(state.steel_stress()) > 0.0
    assert max(state.fiber_stress()) <= 0.0
    assert state.n == pytest.approx(0.0, abs=1e-6 * module.SERVICE_LOAD * module.SPAN)
