"""SAUVER snapshots from Python: the stored JSON text, the file written from it and read
back, and their refusals."""

import os

import pytest

import kestrane
from test_phasage import T0, concrete, two_span, uniform


def saved_run():
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.charg(uniform())
    tl.sauver("S")
    return two_span().solve_phasage(concrete(), T0, tl)


def test_snapshot_json_is_the_canonical_document():
    ph = saved_run()
    text = ph.snapshot_json("S")
    assert text.startswith('{\n  "schema_version": 2,\n  "provenance": {\n    "generator": "ksn-py 1.2.1",\n'
                           '    "note": "S"\n  },\n  "label": "S",')
    assert text.endswith("}") and text == saved_run().snapshot_json("S")
    assert kestrane.SNAPSHOT_SCHEMA_VERSION == 2


def test_write_then_read_gives_the_same_bytes(tmp_path):
    ph = saved_run()
    path = tmp_path / "s.json"
    path.write_text("old")
    ph.write_snapshot("S", str(path))
    assert path.read_bytes() == ph.snapshot_json("S").encode()
    assert kestrane.read_snapshot(str(path)) == ph.snapshot_json("S")
    assert os.listdir(tmp_path) == ["s.json"]


def test_refusals(tmp_path):
    ph = saved_run()
    with pytest.raises(ValueError) as e:
        ph.snapshot_json("T")
    assert str(e.value) == "no SAUVER snapshot labelled 'T'"
    missing = str(tmp_path / "no" / "s.json")
    with pytest.raises(ValueError) as e:
        ph.write_snapshot("S", missing)
    assert str(e.value).startswith(f"write_snapshot failed for {missing}: read error: ")
    assert not os.path.exists(tmp_path / "no")
    bad = tmp_path / "bad.json"
    bad.write_text("{}")
    with pytest.raises(ValueError) as e:
        kestrane.read_snapshot(str(bad))
    assert str(e.value) == (f"read_snapshot failed for {bad}: "
                            "JSON error: missing field `schema_version` at line 1 column 2")


def nan_strength_save_point():
    """A loss-tracked tendon whose steel strength is infinite, then a save point."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.prestress_losses(kestrane.Tendon(1, 0.0, 0.0, 0.0, 1e5), fpk=float("inf"))
    tl.sauver("n")
    return tl


@pytest.mark.parametrize("solve", [
    lambda m, tl: m.solve_phasage(concrete(), T0, tl),
    lambda m, tl: m.solve_phasage_chain(concrete(), T0, [kestrane.Timeline(), tl]),
    lambda m, tl: m.solve_phasage_variants(concrete(), T0, kestrane.Timeline(), [tl]),
])
def test_a_save_point_that_cannot_be_written_fails_the_solve(solve):
    with pytest.raises(ValueError) as e:
        solve(two_span(), nan_strength_save_point())
    assert str(e.value) == ("snapshot serialization failed: model error: snapshot contains a non-finite value "
                            "(NaN/Inf) — JSON cannot carry it losslessly, and a non-finite phasing state is not "
                            "resumable")


def test_the_same_run_without_the_save_point_solves():
    tl = kestrane.Timeline()
    tl.activate(bars=[1, 2], supports=[1, 2, 3])
    tl.prestress_losses(kestrane.Tendon(1, 0.0, 0.0, 0.0, 1e5), fpk=float("inf"))
    ph = two_span().solve_phasage(concrete(), T0, tl)
    assert ph.regime_stamps()[0] == ("prestress", "linear")
    assert ph.results().reaction(1, "dx", 0) == pytest.approx(0.0, abs=1e-6)
