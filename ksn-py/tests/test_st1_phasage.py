"""MATERIAU, PREC, CABLE and PHASAGE blocks read by import_st1_file: the timeline section of
the script, and PHASAGE names that cannot break out of it."""

import math

import pytest

import kestrane
from st1_scripts import convert_file, import_calls, run_script

_DECK = (
    "TITRE 'Staged beam'\nNOEUD 1 0 0\nNOEUD 2 10 0\nNOEUD 3 20 0\nBARRE 1 1 2\nBARRE 2 2 3\n"
    "CONS 1 E 3E10 NU 0.2\nCARA TOUT SX 0.5 IZ 0.05\nAPPUI 1 DX DY\nAPPUI 3 DY\n"
    "MATERIAU 1 'C35'\nE EC2\nFCK 35 CIMENT R\nRH 70 H 300\nFIN\n"
    "PREC 1\nSECTION 1.5E-4 E 1.95E11 R1000 2.5 TENSION 1.4E9\nFIN\n"
    "CABLE 1\nPREC 1\nBARRE 1, 2\nTRACE\nX 0 Y 0\nX 10 Y -0.2\nX 20 Y 0\nFIN\n"
    "PHASAGE 1 'erection'\nACTIVER BARRE TOUT\nDATE 7\nTENDRE CABLE 1\nETAT tension\n"
    "DATE 28\nCHARG\nBARRE 1, 2 UNI FY -5\nFIN\nETAT final\nFIN\n"
)


def test_staged_deck_timeline_section(tmp_path):
    script = convert_file(tmp_path, _DECK)
    compile(script, "<st1>", "exec")
    expected = [
        'concretes[1] = kestrane.Concrete("ec2", 35, cement="rapid", rh=70, h0=300, material=1)\n',
        "tendons[1] = [kestrane.Tendon(bars[1], 0, -0.1, -0.2, 1400000000 * 0.00015), "
        "kestrane.Tendon(bars[2], -0.2, -0.1, 0, 1400000000 * 0.00015)]\n",
        "# ===== PHASAGE 1 (erection) construction staging (manual ch.9) =====\n",
        "tl.activate(bars=[bars[1], bars[2]], supports=[nodes[1], nodes[3]])\n",
        "# NOTE: PREC 1 R1000 2.5 gives a relaxation class but no RG (the steel's strength fpk) -- relaxation not "
        "lowered for this tendon.\n",
        "tl.prestress_losses(tendons[1][0], ep=195000000000, ap=0.00015, sigma_pi=1400000000)\n",
        'tl.etat("tension")\n',
        "tl.date(28)\n",
        "ld_0.bar_uniform(bars[1], wy=-5)\n",
        "tl.charg(ld_0)\n",
        'tl.etat("final")\n',
        "phs = m.solve_phasage(concretes[1], 7, tl)\n",
        'print("PHASAGE 1 solved; etats:", phs_labels)\n',
    ]
    positions = [script.index(line) for line in expected]
    assert positions == sorted(positions)
    assert "not a recognized EC2 relaxation class" not in script
    # The model, concretes and tendons ahead of the timeline build.
    _, scope = run_script(script[: script.index("# ===== PHASAGE")])
    assert scope["concretes"][1].modulus(28) > 0
    assert len(scope["tendons"][1]) == 2


def test_phasage_names_stay_in_their_comment(tmp_path):
    deck = (
        "NOEUD 1 0 0\nNOEUD 2 1 0\nBARRE 1 1 2\nCONS 1 E 3E10 NU 0.2\nCARA 1 SX 0.1 IZ 0.001\nAPPUI 1 DX DY RZ\n"
        "PHASAGE 1 'a\n__import__(\"os\").system(\"echo pwned\")'\nFIN\n"
    )
    script = convert_file(tmp_path, deck)
    assert import_calls(script) == []
    assert "pwned" not in run_script(script[: script.index("tl = kestrane.Timeline()")])[0]


def test_tensioning_an_undefined_cable_is_a_note_and_the_script_runs(tmp_path):
    deck = _DECK.replace("TENDRE CABLE 1\n", "TENDRE CABLE 1\nTENDRE CABLE 11\n")
    script = convert_file(tmp_path, deck)
    assert "# NOTE: TENDRE names cable 11 but the deck defines no such CABLE; nothing is tensioned.\n" in script
    assert "tendons[11]" not in script
    run_script(script)
    without = _DECK[: _DECK.index("PREC 1")] + _DECK[_DECK.index("PHASAGE"):]
    script = convert_file(tmp_path, without.replace("TENDRE CABLE 1\n", "TENDRE CABLE 11\n"))
    assert "tendons" not in script
    run_script(script)
    # The strict reader has no timeline blocks: it refuses the deck rather than convert it.
    with pytest.raises(ValueError, match="command `materiau` is not handled by the strict reader"):
        kestrane.import_st1(deck)


@pytest.mark.parametrize("fpk", [None, 1.86e9])
def test_staged_deck_in_pascals_takes_the_concrete_modulus_in_pascals(tmp_path, fpk):
    # The deck is in N and m (E 3E10 Pa): the concrete law's modulus, in MPa, is converted.
    deck = _DECK if fpk is None else _DECK.replace("TENSION 1.4E9", "TENSION 1.4E9 RG 1.86E9")
    script = convert_file(tmp_path, deck)
    assert "mats[1] = m.add_material(E=concretes[1].modulus(28) * 1e6, nu=0.2)\n" in script
    assert ("# NOTE: material 1 takes the modulus of its MATERIAU concrete; the concrete law gives it in MPa, and "
            "the deck's elastic moduli are in Pa, so it is converted to Pa (x 1e6).\n") in script
    assert ('relaxation="2"' in script) == (fpk is not None)
    run_script(script)


def _ec2_relaxation(rho_1000, sigma_pi, fpk, hours):
    """EN 1992-1-1 (3.29), class 2: the relaxation loss after `hours` from the initial stress."""
    mu = sigma_pi / fpk
    return sigma_pi * 0.66 * rho_1000 * math.exp(9.1 * mu) * (hours / 1000.0) ** (0.75 * (1.0 - mu)) * 1e-5


@pytest.mark.parametrize("fpk", [None, 1.86e9])
def test_staged_deck_loses_the_hand_computed_prestress(tmp_path, fpk):
    deck = _DECK if fpk is None else _DECK.replace("TENSION 1.4E9", "TENSION 1.4E9 RG 1.86E9")
    _, scope = run_script(convert_file(tmp_path, deck))
    phs, concrete = scope["phs"], scope["concretes"][1]
    # The deck: SECTION, E and TENSION of PREC 1, CARA SX and IZ, the trace 0.1 below the axis at
    # each bar's mid-span; tensioned at 7 days, the Date at 28 days.
    ap, ep, sigma_pi, area, inertia, e = 1.5e-4, 1.95e11, 1.4e9, 0.5, 0.05, -0.1
    p = sigma_pi * ap
    # Simply supported: the prestress moment is P·e, so the concrete at the tendon carries
    # -P/A - P·e²/I (Pa).
    sigma_c = -p / area - p * e * e / inertia
    # Creep strains refer to the tangent modulus Ec = 1.05 Ecm (EN 1992-1-1 3.1.4(2)); the deck is
    # in Pa, the law's modulus in MPa.
    ec = 1.05 * concrete.modulus(28) * 1e6
    creep = ep / ec * (concrete.creep_coefficient(28, 7) - concrete.creep_coefficient(7, 7)) * -sigma_c
    shrinkage = ep * (concrete.shrinkage(28) - concrete.shrinkage(7))
    # The staged run books 5/6 of the steel's own relaxation, the usual allowance for its
    # interaction with the creep and shrinkage losses.
    relaxation = 0.0 if fpk is None else 5.0 / 6.0 * _ec2_relaxation(2.5, sigma_pi, fpk, 21 * 24)
    hand = ap * (creep + shrinkage + relaxation)
    results, ledgers = phs.results(), phs.ledgers()
    for bar in (1, 2):
        assert results.bar_force_at(bar, "N", 0.5, 0) == pytest.approx(-p, rel=1e-12)
        assert results.bar_force_at(bar, "Mz", 0.5, 0) == pytest.approx(p * e, rel=1e-12)
        # The deferred loss, booked as S(DeltaP), is the whole change of the tendon force.
        assert ledgers.bar_force_at(bar, "N", 0.5, 2) == pytest.approx(hand, rel=0.02)
        assert results.bar_force_at(bar, "N", 0.5, 1) == pytest.approx(-p + hand, rel=1e-3)


@pytest.mark.parametrize("edit, note", [
    (("BARRE 1, 2\nTRACE", "BARRE 1, 2, 9\nTRACE"), "line 21: CABLE: cable 1 names undefined bar 9"),
    (("ACTIVER BARRE TOUT", "ACTIVER BARRE 1, 2, 99"), "line 28: ACTIVER: an activation names undefined bar 99"),
])
def test_a_cable_or_activation_on_an_undefined_bar_leaves_it_out_and_the_script_runs(tmp_path, edit, note):
    script = convert_file(tmp_path, _DECK.replace(*edit))
    assert f"# NOTE: {note}; it is left out of the converted model\n" in script
    _, scope = run_script(script)
    (tmp_path / "clean").mkdir()
    _, clean = run_script(convert_file(tmp_path / "clean", _DECK))
    assert len(scope["tendons"][1]) == 2
    assert scope["phs_labels"] == clean["phs_labels"]


_WEIGHED_BEAM = (
    "NOEUD 1 0 0\nNOEUD 2 8 0\nNOEUD 3 16 0\nBARRE 1 1 2\nBARRE 2 2 3\n"
    "CONS 1 E 3E10 NU 0.25 RO 25000\nCONS 2 E 3.5E10 NU 0.2 RO 25000\nCARA TOUT SX 0.5 IZ 0.05\n"
    "APPUI 1 DX DY\nAPPUI 3 DY\nMATERIAU 1 'C35'\nE EC2\nFCK 35{rows}\nFIN\n"
    "CHARG 1 'self weight'\nPOIDS PROPRE\nFIN\nEXEC\n"
)


@pytest.mark.parametrize("rows, ro_1, note", [
    ("", 25000.0, None),
    ("\nRO 24000", 24000.0, "# NOTE: MATERIAU 1 replaces the RO 25000 that the deck gave material 1 by 24000.\n"),
    ("\nRO 25000", 25000.0, None),
])
def test_a_materiau_block_keeps_what_it_does_not_replace(tmp_path, rows, ro_1, note):
    script = convert_file(tmp_path, _WEIGHED_BEAM.format(rows=rows))
    assert ("replaces the RO" in script) == (note is not None)
    assert note is None or note in script
    _, scope = run_script(script)
    res, nodes = scope["res"], scope["nodes"]
    # Self weight of the two 8 m bars of 0.5 m2: 200 kN when both keep RO 25000 N/m3.
    weight = 0.5 * 8.0 * (ro_1 + 25000.0)
    total = res.reaction(nodes[1], "dy", 0) + res.reaction(nodes[3], "dy", 0)
    assert total == pytest.approx(weight, rel=1e-12)
    # The block gives no Poisson ratio: the deck's stays.
    assert "mats[1] = m.add_material(E=concretes[1].modulus(28) * 1e6, nu=0.25, rho=" in script


# Two 20 m spans built span by span: span 1 cast and loaded with w = 100 kN/m (ETAT S1), then
# span 2 cast and loaded alike (ETAT S2), with no DATE between. Span 1 alone carries no pier
# moment; the continuous beam then takes span 2's load, a pier moment of wL^2/16 (where casting
# both at once gives wL^2/8) and a left reaction of wL/2 - wL/16. Bars drawn either way.
_W, _SPAN = 100e3, 20.0


def _span_by_span(forward):
    bars = ("BARRE 1 1 2\nBARRE 2 2 3\n" if forward else "BARRE 1 2 1\nBARRE 2 3 2\n")
    return (
        f"NOEUD 1 0 0\nNOEUD 2 {_SPAN!r} 0\nNOEUD 3 {2 * _SPAN!r} 0\n{bars}CONS TOUT E 3E10 NU 0.2\n"
        "CARA TOUT SX 0.5 IZ 0.05\nAPPUI 1 DX DY\nAPPUI 2 DY\nAPPUI 3 DY\n"
        "MATERIAU 1 'C35'\nE EC2\nFCK 35 CIMENT R\nRH 70 H 300\nFIN\n"
        f"PHASAGE 1 'span by span'\nACTIVER BARRE 1\nCHARG\nBARRE 1 UNI FY {-_W!r}\nFIN\nETAT S1\n"
        f"ACTIVER BARRE 2\nCHARG\nBARRE 2 UNI FY {-_W!r}\nFIN\nETAT S2\nFIN\n"
    )


def _pier_moment_reference(forward):
    """The pier moment of span 1 (internal Mz at its pier end) in each stage, from numpy frames:
    span 1 alone under its load, then both spans under span 2's load."""
    from numpy_frame import Frame

    sec = {"A": 0.5, "Iz": 0.05, "Iy": 0.05, "J": 0.05}
    moments = []
    for spans, loaded in ((1, 0), (2, 1)):
        frame = Frame(3e10, 0.2)
        nodes = [frame.node(i * _SPAN, 0.0, 0.0) for i in range(spans + 1)]
        for i in range(spans):
            ends = (nodes[i], nodes[i + 1]) if forward else (nodes[i + 1], nodes[i])
            frame.bar(*ends, sec, q=(0.0, -_W if i == loaded else 0.0, 0.0))
        for n in nodes:
            frame.support(n, (1, 2, 3, 4))
        frame.support(nodes[0], (0,))
        f = frame.end_forces(0, frame.solve())
        # The internal moment at an end is the end force on the bar at the extremity, and its
        # opposite at the origin.
        moments.append(f[11] if forward else -f[5])
    return moments


@pytest.mark.parametrize("forward", [True, False], ids=["drawn left to right", "drawn right to left"])
def test_a_span_by_span_phasage_is_solved_stage_by_stage(tmp_path, forward):
    script = convert_file(tmp_path, _span_by_span(forward))
    assert "tl.activate(bars=[bars[1]], supports=[nodes[1], nodes[2]])\n" in script
    assert "tl.activate(bars=[bars[2]], supports=[nodes[3]])\n" in script
    results = run_script(script)[1]["phs"].results()
    pier_end = 1.0 if forward else 0.0
    s1, s2 = _pier_moment_reference(forward)
    assert s1 == pytest.approx(0.0, abs=1e-9 * _W * _SPAN**2)
    assert abs(s2) == pytest.approx(_W * _SPAN**2 / 16, rel=1e-9)
    moment_scale = _W * _SPAN**2
    for stage, reference in enumerate((s1, s2)):
        got = results.bar_force_at(1, "Mz", pier_end, stage)
        assert got == pytest.approx(reference, rel=1e-9, abs=1e-9 * moment_scale), stage
    left = (_W * _SPAN / 2, _W * _SPAN / 2 - _W * _SPAN / 16)
    for stage, reaction in enumerate(left):
        assert results.reaction(1, "dy", stage) == pytest.approx(reaction, rel=1e-9), stage
