"""The example analysis of examples/girder.py: it runs to completion as a script and prints
its summary and calculation report, and its model answers physical checks."""

import os
import pathlib
import subprocess
import sys

import pytest

from conftest import PYTHON_DIR, load_example

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "girder.py"


@pytest.fixture(scope="module")
def girder():
    module = load_example(EXAMPLE, "girder_example")
    model = module.Girder()
    return module, model, model.model.solve()


def test_the_example_runs_and_prints_its_summary_and_report():
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    run = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True, env=env, timeout=300)
    assert run.returncode == 0, run.stderr
    out = run.stdout
    assert "Three-span box girder" in out
    for case in ("self weight", "traffic span 2", "traffic spans 1+2", "settlement pier 1", "thermal gradient"):
        assert f"\n{case} " in out
    assert "Equilibrium: vertical reactions balance the applied load" in out
    assert "# Three-span box girder 30 + 40 + 30 m: calculation report" in out
    assert "| Quantity | Value | Entity | Clause | Verdict |" in out
    assert "| M_Ed hogging |" in out and "| deflection span 2 |" in out


# (case, expected sum of the vertical reactions as a function of the example's data)
EQUILIBRIUM = [
    ("self weight", lambda m: m.RHO_CONCRETE * m.G * (m.DECK["sx"] * sum(m.SPANS) + 2 * m.PIER["sx"] * m.PIER_HEIGHT)),
    ("traffic span 2", lambda m: m.TRAFFIC_LINE_LOAD * m.SPANS[1]),
    ("traffic spans 1+2", lambda m: m.TRAFFIC_LINE_LOAD * (m.SPANS[0] + m.SPANS[1])),
    ("settlement pier 1", lambda m: 0.0),
    ("thermal gradient", lambda m: 0.0),
]


@pytest.mark.parametrize("case, total", EQUILIBRIUM, ids=[c for c, _ in EQUILIBRIUM])
def test_vertical_reactions_balance_the_applied_load(girder, case, total):
    module, model, results = girder
    position = model.cases[case]
    reactions = [results.reaction(node, "dz", position) for _, node in model.supports()]
    expected = total(module)
    assert sum(reactions) == pytest.approx(expected, rel=1e-9, abs=1e-3)


def test_the_settled_pier_carries_the_deck_down_and_sheds_load(girder):
    module, model, results = girder
    settle = model.cases["settlement pier 1"]
    # The deck over each pier follows its footing, plus the pier's own axial stretch.
    for pier, settlement in ((0, module.SETTLEMENT), (1, 0.0)):
        tension = results.bar_force_at(model.pier_bars[pier][0], "N", 0.5, settle)
        assert tension == pytest.approx(-results.reaction(model.footings[pier], "dz", settle), rel=1e-9)
        stretch = tension * module.PIER_HEIGHT / (module.E_CONCRETE * module.PIER["sx"])
        assert results.node_disp(model.pier_tops[pier], "dz", settle) == pytest.approx(-settlement + stretch, rel=1e-9)
    # The settled support loses load to its neighbours and sags the deck above it.
    assert results.reaction(model.footings[0], "dz", settle) < 0.0
    assert results.reaction(model.abutments[0], "dz", settle) > 0.0
    assert results.bar_force_at(model.deck_bars[9][0], "My", 1.0, settle) < 0.0


def test_symmetric_self_weight_gives_symmetric_reactions(girder):
    _, model, results = girder
    case = model.cases["self weight"]
    a, p1, p2, b = (results.reaction(node, "dz", case) for _, node in model.supports())
    assert a == pytest.approx(b, rel=1e-9)
    assert p1 == pytest.approx(p2, rel=1e-9)
