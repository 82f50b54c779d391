"""Snapshots edited by hand: a document that passes both fingerprints but contradicts itself
or the model is refused by the resume and by the saved tangent alike, naming the field."""

import json

import pytest

import kestrane
from test_phasage import T0, concrete, two_span, uniform


def saved():
    """Bar 1 cast at t0 and prestressed with losses, bar 2 cast at day 60, creep to day 100."""
    tl = kestrane.Timeline()
    tl.activate(bars=[1], supports=[1, 2])
    tl.charg(uniform(bars=(1,)))
    tl.etat("span 1")
    tl.prestress_losses(kestrane.Tendon(1, 0.0, -0.1, 0.0, 1e6), ep=195e9, ap=1e-3, relaxation="2", fpk=1.86e9)
    tl.date(60.0)
    tl.activate(bars=[2], supports=[3])
    tl.charg(uniform(bars=(2,)))
    tl.date(100.0)
    tl.sauver("S")
    return json.loads(two_span().solve_phasage(concrete(), T0, tl).snapshot_json("S"))


def set_clock(doc, bar, t0):
    next(c for c in doc["bar_t0"] if c["bar"] == bar)["t0"] = t0


def swap_ledger_bars(doc):
    bars = doc["ledger_g"]["bar_forces"]
    bars[0], bars[1] = bars[1], bars[0]


def creep_term(doc):
    return doc["acc"]["bar_forces"][0]["span_terms"][0]


PREFIX = "assembly error: unsupported: phasing snapshot: "
EDITS = [
    ("clock before t0_start", lambda d: d.update(date=T0 - 1.0),
     "date 27 is before t0_start 28 — the run's clock never goes back before its start"),
    ("clock before a bar's casting", lambda d: d.update(date=50.0),
     "bar_t0 of bar 2 is 60, outside the run's clock from t0_start 28 to date 50"),
    ("bar clock after the snapshot date", lambda d: set_clock(d, 1, 150.0),
     "bar_t0 of bar 1 is 150, outside the run's clock from t0_start 28 to date 100"),
    ("bar clock before t0_start", lambda d: set_clock(d, 1, 10.0),
     "bar_t0 of bar 1 is 10, outside the run's clock"),
    ("ledger records out of model order", swap_ledger_bars,
     "ledger_g.bar_forces[0] is bar 2 but the model's bar at that position is 1"),
    ("an Etat naming a missing bar", lambda d: d["etats"][0]["state"]["bar_forces"][1].update(bar=99),
     "etats[0].bar_forces[1] is bar 99 but the model's bar at that position is 2"),
    ("a loss-tracked tendon with ap = -1", lambda d: d["live_tendons"][0]["losses"].update(ap=-1.0),
     "live_tendons[0] (bar 1) losses: a relaxation class needs the steel area ap > 0 (got ap = -1)"),
    ("a loss-tracked tendon with a negative steel modulus",
     lambda d: d["live_tendons"][0]["losses"].update(ep=-195e9),
     "live_tendons[0] (bar 1) losses: ep = -195000000000 is negative: a steel modulus is > 0"),
    ("a tendon tensioned after the date", lambda d: d["live_tendons"][0].update(t0=200.0),
     "live_tendons[0] (bar 1) is tensioned at t0 200, outside the run's clock"),
    ("a negative loss credit", lambda d: d["live_tendons"][0].update(manual_loss_credit=-5.0),
     "live_tendons[0] (bar 1) carries manual_loss_credit -5"),
    ("an active bar the model lacks", lambda d: d.update(active_bars=[1, 2, 7]),
     "active_bars names bar 7, which is not a bar of the model"),
    ("an active support the model lacks", lambda d: d.update(active_supports=[1, 2, 3, 4]),
     "active_supports names node 4, which carries no support of the model"),
    ("an active bar without its clock", lambda d: d.update(bar_t0=d["bar_t0"][:1]),
     "active bar 2 has no bar_t0 entry"),
    ("a negative rigidity", lambda d: d["acc"]["bar_forces"][0].update(eiy=-1.0),
     "acc.bar_forces[0] (bar 1) has eiy = -1 (a rigidity is >= 0)"),
    ("an in-span term outside its bar", lambda d: creep_term(d).update(a=0.5, b=0.2),
     "acc.bar_forces[0] (bar 1) span_terms[0] lies on [0.5, 0.2]"),
]


@pytest.mark.parametrize("name", [e[0] for e in EDITS])
def test_an_inconsistent_snapshot_is_refused_naming_the_field(name):
    _, edit, text = next(e for e in EDITS if e[0] == name)
    doc = saved()
    edit(doc)
    document = json.dumps(doc)
    with pytest.raises(ValueError) as e:
        two_span().resume_phasage(concrete(), document, kestrane.Timeline())
    assert str(e.value).startswith("resume failed: " + PREFIX + text), str(e.value)
    with pytest.raises(ValueError) as e:
        two_span().tangent_of_snapshot_json(document)
    assert str(e.value).startswith("staged tangent failed: " + PREFIX + text), str(e.value)


def test_the_shrinkage_applied_must_be_the_laws_at_the_date():
    doc = saved()
    doc["shr_prev"] *= 2.0
    with pytest.raises(ValueError) as e:
        two_span().resume_phasage(concrete(), json.dumps(doc), kestrane.Timeline())
    assert str(e.value).startswith("resume failed: " + PREFIX + "shr_prev ")
    assert "is not the concrete law's free shrinkage" in str(e.value)


@pytest.mark.parametrize("member, edit, found", [
    ("acc.u_full", lambda d: d["acc"]["u_full"].pop(), 17),
    ("acc.bar_forces", lambda d: d["acc"]["bar_forces"].pop(), 1),
    ("ledger_dp.reactions", lambda d: d["ledger_dp"]["reactions"].append(0.0), 19),
])
def test_vectors_that_do_not_fit_the_model_are_refused_by_resume_and_tangent(member, edit, found):
    doc = saved()
    edit(doc)
    required = 2 if member.endswith("bar_forces") else 18
    text = (f"phasing snapshot field {member} has length {found} but the model layout requires {required} — "
            "the snapshot does not fit this model")
    with pytest.raises(ValueError) as e:
        two_span().resume_phasage(concrete(), json.dumps(doc), kestrane.Timeline())
    assert str(e.value) == "resume failed: " + text
    with pytest.raises(ValueError) as e:
        two_span().tangent_of_snapshot_json(json.dumps(doc))
    assert str(e.value) == "staged tangent failed: " + text


def test_the_unedited_snapshot_resumes_and_linearises():
    document = json.dumps(saved())
    assert two_span().resume_phasage(concrete(), document, kestrane.Timeline()).resumed_from() is not None
    assert isinstance(two_span().tangent_of_snapshot_json(document), kestrane.TangentState)
