"""The fire example of examples/fire_beam.py: it runs to completion as a script and prints its
summary, its bars take the temperatures an own finite-difference conduction gives at their
positions, and its result answers physical checks."""

import math
import os
import re
import pathlib
import subprocess
import sys

import numpy as np
import pytest

from conftest import PYTHON_DIR, load_example

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "fire_beam.py"


def test_the_example_runs_and_prints_its_summary():
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    run = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True, env=env, timeout=300)
    assert run.returncode == 0, run.stderr
    assert "after 60 min of ISO 834" in run.stdout
    assert "mid-span deflection:" in run.stdout and "hottest rebar stress near mid-span:" in run.stdout


def conduction(width, depth, minutes, points, step=0.01, dt=5.0):
    """Temperatures at `points` (height above the soffit, distance from the nearer side, on the grid) of a
    rectangular section whose soffit and sides see ISO 834 (convection 25 W/m²K, emissivity 0.7)
    under an adiabatic top face: explicit node-centred finite differences over the half section,
    the mid-plane adiabatic, in siliceous concrete of 2400 kg/m³ with 1.5 % moisture (the lower
    conductivity limit, the specific heat with its moisture peak of 1470 J/kgK, the density as the
    concrete dries)."""
    ny, nz = round(depth / step) + 1, round(width / 2 / step) + 1
    temps = np.full((ny, nz), 20.0)

    def conductivity(t):
        return 1.36 - 0.136 * (t / 100) + 0.0057 * (t / 100) ** 2

    def heat_capacity(t):
        c = np.interp(t, [20, 100, 115, 200, 400, 1200], [900, 900, 1470, 1000, 1100, 1100])
        return 2400.0 * np.interp(t, [20, 115, 200, 400, 1200], [1, 1, 0.98, 0.95, 0.88]) * c

    def halves(n):
        w = np.ones(n)
        w[0] = w[-1] = 0.5
        return w

    # Node areas: halves on the faces, quarters at the corners.
    area = step * step * np.outer(halves(ny), halves(nz))
    for k in range(round(minutes * 60 / dt)):
        gas = 20 + 345 * math.log10(8 * (k + 0.5) * dt / 60 + 1)
        heat = np.zeros_like(temps)
        up = conductivity((temps[1:] + temps[:-1]) / 2) * (temps[1:] - temps[:-1]) * halves(nz)[None, :]
        heat[:-1] += up
        heat[1:] -= up
        across = conductivity((temps[:, 1:] + temps[:, :-1]) / 2) * (temps[:, 1:] - temps[:, :-1]) * halves(ny)[:, None]
        heat[:, :-1] += across
        heat[:, 1:] -= across

        def flux(t):
            return 25.0 * (gas - t) + 0.7 * 5.67e-8 * ((gas + 273.15) ** 4 - (t + 273.15) ** 4)

        heat[0] += flux(temps[0]) * step * halves(nz)
        heat[:, 0] += flux(temps[:, 0]) * step * halves(ny)
        temps = temps + dt * heat / (heat_capacity(temps) * area)
    return [temps[round(y / step), round(z / step)] for y, z in points]


def test_the_bars_take_the_temperatures_at_their_positions():
    module = load_example(EXAMPLE, "fire_beam_temperatures")
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    run = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True, env=env, timeout=300)
    printed = re.search(r"^rebar temperatures: (.+) °C$", run.stdout, re.M)
    assert printed, run.stdout
    points = [(y + module.DEPTH / 2, module.WIDTH / 2 - abs(z)) for y, z in module.REBAR_POSITIONS]
    reference = conduction(module.WIDTH, module.DEPTH, module.FIRE_MINUTES, points)
    assert [float(t) for t in printed[1].split(", ")] == pytest.approx(reference, rel=0.05)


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
