"""The staged-construction example of examples/balanced_cantilever.py: it runs as a script,
prints its report, and its final state answers the statics of a balanced cantilever."""

import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import PYTHON_DIR

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "balanced_cantilever.py"


def test_the_example_runs_and_its_final_state_balances():
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    run = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True, env=env, timeout=300)
    assert run.returncode == 0, run.stderr
    out = run.stdout
    assert "pair 4: tip deflection" in out and "10000 days: tip deflection" in out
    assert "# Balanced cantilever: construction and long term" in out

    spec = importlib.util.spec_from_file_location("balanced_cantilever", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    pier_axial = module.main()
    # The pier carries the whole deck weight: pier table and four segment pairs.
    deck_length = 2 * (module.TABLE + module.PAIRS * module.SEG)
    weight = module.RHO * module.G * module.DECK["sx"] * deck_length
    assert pier_axial == pytest.approx(-weight, rel=1e-9)
