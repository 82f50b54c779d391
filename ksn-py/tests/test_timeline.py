"""Staged-construction timelines: the event count, what a failed call leaves, splicing,
the word rules of the event methods and the order in which arguments and words fail."""

import pytest

import kestrane


def notes(e):
    return getattr(e.value, "__notes__", [])


def test_event_count_grows_by_one_per_call_and_not_on_failure():
    tl = kestrane.Timeline()
    assert tl.event_count() == 0
    tl.activate(bars=[1, 2])
    tl.date(float("nan"))
    tl.etat("")
    assert tl.event_count() == 3
    with pytest.raises(ValueError):
        tl.jack(1, "dx", 0.01, mode="up")
    assert tl.event_count() == 3


def test_splice_copies_the_group_and_refuses_itself_and_strangers():
    group = kestrane.Timeline()
    group.activate(bars=[1])
    group.charg(kestrane.PhaseLoads())
    tl = kestrane.Timeline()
    tl.splice(group)
    tl.splice(group)
    group.etat("later")
    assert tl.event_count() == 4
    assert group.event_count() == 3
    with pytest.raises(RuntimeError) as e:
        tl.splice(tl)
    assert str(e.value) == "Already mutably borrowed"
    assert notes(e) == ["while processing 'group'"]
    with pytest.raises(TypeError) as e:
        tl.splice([1, 2])
    assert "'Timeline'" in str(e.value)
    assert notes(e) == ["while processing 'group'"]
    assert tl.event_count() == 4


def _jack_mode(word):
    kestrane.Timeline().jack(3, "dz", 0.01, mode=word)


def _order_kind(word):
    kestrane.Timeline().tension_cables([(1, word, 1.0)])


def _pretension(word):
    kestrane.Timeline().prestress_losses(kestrane.Tendon(1, 0.0, -0.2, 0.0, 1e6), pretension=word)


WORDS = [
    (lambda w: kestrane.Timeline().activate_placed(mode=w), "rel", "REL",
     "unknown placement mode 'REL' (expected 'rel' or 'abs')"),
    (lambda w: kestrane.Timeline().activate_placed(rule=w), "pcp_compat", "Rigid_Lever",
     "unknown repercussion rule 'Rigid_Lever' (expected 'rigid_lever' or 'pcp_compat')"),
    (lambda w: kestrane.Timeline().place_hinge(7, w), "extremity", "Origin",
     "unknown bar end 'Origin' (expected 'origin' or 'extremity')"),
    (lambda w: kestrane.Timeline().close_hinge(7, w), "origin", "o",
     "unknown bar end 'o' (expected 'origin' or 'extremity')"),
    (lambda w: kestrane.Timeline().set_regime(w), "second_order", "Linear",
     "unknown analysis regime 'Linear' (expected 'linear', 'second_order' or 'corotational')"),
    (_order_kind, "t2", "H", "unknown tension order kind 'H' (expected 'l0', 'h', 't1' or 't2')"),
    (_jack_mode, "fois", "ABSOLU", "unknown jack mode 'ABSOLU' (expected absolu / relatif / fois)"),
    (lambda w: kestrane.Timeline().jack(3, w, 0.01), "DZ", "Uz", "unknown DOF 'uz'"),
    (lambda w: kestrane.Timeline().jack_reaction_to_zero(3, w), "Rx", "q", "unknown DOF 'q'"),
    (_pretension, "PARABOLE", "Cubic",
     "unknown pretension bond law 'cubic' (expected lineaire / parabol / bilineaire)"),
]


@pytest.mark.parametrize("call, good, bad, text", WORDS)
def test_words(call, good, bad, text):
    call(good)
    with pytest.raises(ValueError) as e:
        call(bad)
    assert str(e.value) == text
    assert notes(e) == []


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda tl: tl.prestress_losses(kestrane.Tendon(1, 0, 0, 0, 1.0), relaxation="4", pretension="cubic"),
         "unknown relaxation class '4' (expected 1/2/3)"),
        (lambda tl: tl.jack(3, "dq", 0.01, mode="x"), "unknown DOF 'dq'"),
        (lambda tl: tl.activate_placed(mode="x", rule="y"), "unknown placement mode 'x' (expected 'rel' or 'abs')"),
        (lambda tl: tl.replace_support(3, "dz ux"), "unknown DOF 'ux'"),
    ],
)
def test_the_first_bad_word_is_reported_and_nothing_is_appended(call, text):
    tl = kestrane.Timeline()
    with pytest.raises(ValueError) as e:
        call(tl)
    assert str(e.value) == text
    assert tl.event_count() == 0


@pytest.mark.parametrize(
    "call, exc, text, note",
    [
        (lambda tl: tl.tension_cables([(1, "h", 1.0), (2, "x", 1.0), (3, 5, 1.0)]), TypeError, "'str'", "orders"),
        (lambda tl: tl.tension_cables([(1, "h")]), ValueError,
         "expected tuple of length 3, but got tuple of length 2", "orders"),
        (lambda tl: tl.tension_cables([[1, "h", 2.0]]), TypeError, "'tuple'", "orders"),
        (lambda tl: tl.place_hinge(7, "origin", ry=1), TypeError, "'bool'", "ry"),
        (lambda tl: tl.place_hinge(7, "Origin", rz=0), TypeError, "'bool'", "rz"),
        (lambda tl: tl.activate(bars=None), TypeError, "'Sequence'", "bars"),
        (lambda tl: tl.activate(bars="12"), TypeError, "Can't extract `str` to `Vec`", "bars"),
        (lambda tl: tl.charg([]), TypeError, "'PhaseLoads'", "loads"),
        (lambda tl: tl.prestress(None), TypeError, "'Tendon'", "tendon"),
        (lambda tl: tl.prestress_losses(kestrane.Tendon(1, 0, 0, 0, 1.0), bonded=1), TypeError, "'bool'", "bonded"),
        (lambda tl: tl.prestress_with_losses(kestrane.Tendon(1, 0, 0, 0, 1.0), 3), TypeError, "'TendonLosses'",
         "losses"),
        (lambda tl: tl.cable_thermal([3], "hot", 1e-5), TypeError, "", "dt"),
        (lambda tl: tl.jack(3, "dz", "x"), TypeError, "", "value"),
    ],
)
def test_arguments_are_extracted_before_words_are_read(call, exc, text, note):
    tl = kestrane.Timeline()
    with pytest.raises(exc) as e:
        call(tl)
    assert text in str(e.value)
    assert notes(e) == [f"while processing '{note}'"]
    assert tl.event_count() == 0


def test_builders_accept_what_only_a_run_can_judge():
    tl = kestrane.Timeline()
    tendon = kestrane.Tendon(4, 0.0, -0.3, 0.0, 2e6)
    tl.activate(bars=(99999,))
    tl.activate_placed(carrier=None)
    tl.activate_placed(bars=[1], supports=[2], mode="abs", rule="pcp_compat", carrier=5)
    tl.replace_support(3, "dz  RX\tdz")
    tl.replace_support(3, "")
    tl.replace_support(3, "dz\u3000rx")
    tl.place_hinge(7, "origin")
    tl.replace_hinge(7, "extremity", ry=True, rz=True)
    tl.modify_section(7, 7)
    tl.jack_to_zero(2)
    tl.date(-5)
    tl.sauver("s")
    tl.prestress(tendon)
    tl.prestress_losses(tendon, on_bench=True)
    tl.prestress_with_losses(tendon, kestrane.TendonLosses(p0=1e6))
    tl.prestress_loss_ratio([4], 1.5)
    tl.detension([])
    tl.grout([4])
    tl.release_bench([4])
    tl.activate_cables([])
    tl.tension_cables([])
    tl.tension_cables([(1, "h", 2.5e6), (2, "l0", 101.3)])
    tl.cable_thermal([3], -20.0, 1.2e-5)
    assert tl.event_count() == 23



@pytest.mark.parametrize("cls", ["Timeline", "PhaseLoads", "Stage"])
def test_constructors_take_no_argument(cls):
    assert getattr(kestrane, cls).__text_signature__ == "()"
    with pytest.raises(TypeError):
        getattr(kestrane, cls)(1)
