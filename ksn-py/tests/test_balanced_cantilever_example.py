"""The staged-construction example of examples/balanced_cantilever.py: it runs as a script and
prints its report; its prestress acts in the vertical plane, so the first transfer answers the
hand statics of a prestressed cantilever, and its final state carries the whole deck."""

import math
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import PYTHON_DIR, load_example

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "balanced_cantilever.py"


@pytest.fixture(scope="module")
def example():
    module = load_example(EXAMPLE, "balanced_cantilever")
    return module


@pytest.fixture(scope="module")
def first_transfer(example):
    """Both runs of the example (with and without prestress) and its model's ids."""
    m, base, pier_bar, table, pairs, left, right = example.build()
    concrete = example.kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)
    runs = [m.solve_phasage(concrete, 28.0, example.timeline(table, pairs, pier_bar, base, prestressed=p)).results()
            for p in (True, False)]
    return runs, table, pairs, right


def test_the_example_runs_and_prints_its_checks_and_report():
    env = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    run = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True, env=env, timeout=300)
    assert run.returncode == 0, run.stderr
    out = run.stdout
    assert "pair 4: tip deflection" in out and "without prestress" in out
    assert "pair 1 transfer: pier hogging moment 3.811 MN·m (w·L²/2 - P·e = 3.811 MN·m)" in out
    assert "tendon force over the pier 3.940 MN (P0·exp(-k·s) = 3.940 MN)" in out
    assert "a week later: the tip creeps -5.41 mm (the one_shot kernel would give -1.04 mm)" in out
    assert "10000 days: tip deflection" in out
    assert "# Balanced cantilever: construction and long term" in out


def test_the_pier_moment_at_transfer_is_the_weight_less_the_prestress(example, first_transfer):
    (r, _), table, pairs, _ = first_transfer
    arm = example.TABLE + example.SEG
    p_table = example.P0 * math.exp(-example.WOBBLE * (arm - example.TABLE / 2))
    hogging = -r.bar_force_at(table[1], "Mz", 0.0, 0)
    assert hogging == pytest.approx(example.W * arm**2 / 2 - p_table * example.ECC, rel=1e-9)
    # The prestress acts in the vertical plane only: no lateral moment anywhere on the arm.
    for bar in (table[1], pairs[0][1]):
        assert abs(r.bar_force_at(bar, "My", 0.0, 0)) < 1e-6 * hogging


def test_the_tendon_force_falls_with_friction_from_the_jack(example, first_transfer):
    (r, _), table, pairs, _ = first_transfer
    # Distances from the jack at the pair's tip (x = 10 m) to the middles of the bars it crosses.
    for bar, s in ((pairs[0][1], 2.5), (table[1], 7.5)):
        assert -r.bar_force_at(bar, "N", 0.5, 0) == pytest.approx(example.P0 * math.exp(-example.WOBBLE * s), rel=1e-12)


def test_the_prestress_lifts_the_tip_by_its_curvature(example, first_transfer):
    (r, r_bare), table, pairs, right = first_transfer
    # Each bar's tendon bends only its own bar, at the constant curvature P·e/EI; the uplift at
    # the tip (x = 10 m) sums curvature × length × lever arm from each bar's middle.
    ei = example.E * example.DECK["iz"]
    force = lambda s: example.P0 * math.exp(-example.WOBBLE * s)  # noqa: E731
    uplift = example.ECC / ei * (force(7.5) * 5.0 * 7.5 + force(2.5) * 5.0 * 2.5)
    tip = right[1]
    with_prestress, without = r.node_disp(tip, "dz", 0), r_bare.node_disp(tip, "dz", 0)
    assert without < 0.0 < uplift
    assert with_prestress - without == pytest.approx(uplift, rel=1e-6)


def test_the_final_state_carries_the_whole_deck(example):
    pier_axial = example.main()
    deck_length = 2 * (example.TABLE + example.PAIRS * example.SEG)
    assert pier_axial == pytest.approx(-example.W * deck_length, rel=1e-9)



FINISHES = 4.0e4  # N/m


# pairs: the tip's deflection a week after the last pair and, under finishes laid then, at
# 10000 days, one_shot's over the law's (kelvin_chain) less one, as the documentation quotes them.
ONE_SHOT_SHORT = {4: (-0.21, -0.15), 9: (-0.22, -0.17)}


@pytest.mark.parametrize("pairs", sorted(ONE_SHOT_SHORT))
def test_one_shot_leaves_the_cantilever_about_a_fifth_short(example, monkeypatch, pairs):
    monkeypatch.setattr(example, "PAIRS", pairs)
    m, base, pier_bar, table, segments, left, right = example.build()
    deck = [*table, *(b for pair in segments for b in pair)]
    concrete = example.kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)
    tips = {}
    for kernel in ("one_shot", "kelvin_chain"):
        states = []
        for finished in (False, True):
            tl = example.timeline(table, segments, pier_bar, base, prestressed=True)
            tl.date(28.0 + example.WEEK * pairs)
            if finished:
                loads = example.kestrane.PhaseLoads()
                for bar in deck:
                    loads.bar_uniform(bar, wz=-FINISHES)
                tl.charg(loads)
            tl.etat("a week later")
            tl.date(10000.0)
            r = m.solve_phasage(concrete, 28.0, tl, kernel=kernel).results()
            states.append((r.node_disp(right[-1], "dz", pairs), r.node_disp(right[-1], "dz", pairs + 1)))
        (week, bare), (_, finished) = states
        tips[kernel] = week, finished - bare
    week, finishes = ONE_SHOT_SHORT[pairs]
    assert tips["one_shot"][0] / tips["kelvin_chain"][0] - 1.0 == pytest.approx(week, abs=5e-3)
    assert tips["one_shot"][1] / tips["kelvin_chain"][1] - 1.0 == pytest.approx(finishes, abs=5e-3)


# kernel: how much less the tip deflects at 10000 days with one date after the week following
# the last pair than with 60 more between, in %, as the `solve_phasage` docstring quotes it.
DATES_SHORT = {"one_shot": 0.71, "volterra": 1.24, "kelvin_chain": 1.25}


@pytest.mark.parametrize("kernel", sorted(DATES_SHORT))
def test_a_single_long_date_takes_the_tendon_losses_once(example, kernel):
    """Tendon losses are taken once per date: cutting the years after the last pair into 61
    dates moves the tip by the quoted figure, and not at all without tendons."""
    concrete = example.kestrane.Concrete("ec2", 40.0, rh=70.0, h0=400.0)
    week = 28.0 + example.WEEK * example.PAIRS

    def tip(prestressed, extra):
        m, base, pier_bar, table, pairs, left, right = example.build()
        tl = example.timeline(table, pairs, pier_bar, base, prestressed=prestressed)
        tl.date(week)
        tl.etat("a week later")
        for k in range(1, extra + 1):
            tl.date(week + 10 ** (k * math.log10(10000.0 - week) / (extra + 1)))
        tl.date(10000.0)
        tl.etat("10000 days")
        r = m.solve_phasage(concrete, 28.0, tl, kernel=kernel).results()
        return r.node_disp(right[-1], "dz", example.PAIRS + 1)

    one, many = tip(True, 0), tip(True, 60)
    assert 100 * (1 - one / many) == pytest.approx(DATES_SHORT[kernel], abs=5e-3)
    assert tip(False, 0) == pytest.approx(tip(False, 60), rel=1e-11)
