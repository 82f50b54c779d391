"""Prestress loss functions with their relaxation classes, tendons, passage profiles and
cable traces: closed forms, words and refusal texts."""

import math

import pytest

import kestrane as k


def test_relaxation_closed_forms():
    s = 1500.0
    assert k.ec2_relaxation("1", 1000.0, s, s) == pytest.approx(43.12 * math.exp(6.7) * 1e-5 * s, rel=1e-14)
    assert k.ec2_relaxation("1", 1000.0, 2 * s, s) == pytest.approx(43.12 * math.exp(6.7) * 1e-5 * 2 * s, rel=1e-14)
    assert k.ec2_relaxation("1", 0.0, s, s) == 0.0
    assert k.ec2_relaxation("2", 500.0, 0.0, 1800.0) == 0.0 and k.ec2_relaxation("2", 500.0, 1400.0, 0.0) == 0.0
    sp, fpk = 1400.0, 1800.0
    for cls in ("1", "2", "3"):
        assert k.relaxation_increment(cls, sp, fpk, 0.0, 500.0) == k.ec2_relaxation(cls, 500.0, sp, fpk)
        assert k.relaxation_increment(cls, sp, fpk, 0.0, -3.0) == 0.0
    # A loss already at its 100-hour value does not grow past a 100-hour cap.
    at_cap = k.ec2_relaxation("2", 100.0, sp, fpk)
    assert k.relaxation_increment("2", sp, fpk, at_cap, 50.0, 100.0) == 0.0
    assert k.relaxation_increment("2", sp, fpk, at_cap, 50.0) > 0.0


@pytest.mark.parametrize("word, cls", [("LOW", "2"), ("Class2", "2"), ("low_relaxation", "2"), ("ordinary", "1"),
                                       ("BARS", "3"), ("class3", "3")])
def test_relaxation_words(word, cls):
    assert k.ec2_relaxation(word, 700.0, 1400.0, 1800.0) == k.ec2_relaxation(cls, 700.0, 1400.0, 1800.0)
    assert k.TendonLosses(relaxation=word, ap=150.0, fpk=1860.0).relaxation == cls


@pytest.mark.parametrize(
    "call, exc, text",
    [
        (lambda: k.ec2_relaxation("class 2", 1.0, 1.0, 1.0), ValueError,
         "unknown relaxation class 'class 2' (expected 1/2/3)"),
        (lambda: k.ec2_relaxation("4", 1.0, 1.0, 1.0), ValueError, "unknown relaxation class '4' (expected 1/2/3)"),
        (lambda: k.ec2_relaxation("", 1.0, 1.0, 1.0), ValueError, "unknown relaxation class '' (expected 1/2/3)"),
        (lambda: k.ec2_relaxation(2, 1.0, 1.0, 1.0), TypeError, None),
        (lambda: k.anchorage_setback_double_end(195000.0, 0.006, 2.0, 100.0, "OR"), ValueError,
         'unknown tensioning ends "OR" (expected one of "or", "ex", "or_ex", "ex_or")'),
        (lambda: k.anchorage_setback_double_end(195000.0, 0.006, 2.0, 100.0, 'o"r'), ValueError,
         'unknown tensioning ends "o\\"r" (expected one of "or", "ex", "or_ex", "ex_or")'),
    ],
)
def test_word_refusals(call, exc, text):
    with pytest.raises(exc) as e:
        call()
    if text is not None:
        assert str(e.value) == text


def test_conversions_come_before_the_class_word():
    with pytest.raises(TypeError) as e:
        k.ec2_relaxation("nonsense", 1000.0, 1500.0, "x")
    assert e.value.__notes__ == ["while processing 'fpk'"]


def test_setback_functions():
    ep, delta = 195000.0, 0.006
    w = math.sqrt(585.0)
    assert k.anchorage_setback(ep, delta, 2.0) == pytest.approx((w, 4 * w))
    assert k.anchorage_setback(ep, delta, 0.0) == (0.0, 0.0)
    regime, omega, ds = k.anchorage_setback_bounded(ep, delta, 2.0, 100.0)
    assert regime == "wedge" and omega == pytest.approx(w) and ds == pytest.approx(4 * w)
    assert k.anchorage_setback_bounded(ep, delta, 2.0, 20.0) == ("full_length", 20.0, pytest.approx(98.5))
    assert k.anchorage_setback_bounded(ep, delta, 0.0, 50.0) == ("full_length", 50.0, pytest.approx(23.4))
    assert k.anchorage_setback_bounded(ep, 0.0, 2.0, 0.0) == ("wedge", 0.0, 0.0)
    single = k.anchorage_setback_double_end(ep, delta, 2.0, 100.0, "or")
    assert single == (pytest.approx(4 * w), pytest.approx(w), 0.0, 0.0, False)
    assert single[4] is False
    ex = k.anchorage_setback_double_end(ep, delta, 2.0, 100.0, "ex")
    assert ex == (0.0, 0.0, pytest.approx(4 * w), pytest.approx(w), False)


@pytest.mark.parametrize("l, shown", [(float("nan"), "NaN"), (0.0, "0"), (-1.0, "-1")])
@pytest.mark.parametrize("double_end", [False, True])
def test_drawin_on_a_tendon_without_length(l, shown, double_end):
    with pytest.raises(ValueError) as e:
        if double_end:
            k.anchorage_setback_double_end(195000.0, 0.006, 2.0, l, "or_ex")
        else:
            k.anchorage_setback_bounded(195000.0, 0.006, 2.0, l)
    assert str(e.value) == (f"anchorage set-back: draw-in delta = 0.006 requested on a tendon of non-positive length "
                            f"l = {shown} (no geometry to absorb the slip)")


def test_single_loss_functions():
    assert k.friction_force(1e6, 0.2, 0.3, 0.001, -5.0) == k.friction_force(1e6, 0.2, -0.3, 0.001, 0.0)
    assert k.friction_force(1e6, 0.2, 0.3, 0.001, 10.0) == pytest.approx(1e6 * math.exp(-(0.01 + 0.06)), rel=1e-15)
    assert k.elastic_shortening_loss(195000.0, 0.0, 5.0) == 0.0
    assert k.elastic_shortening_loss(195000.0, 39000.0, 5.0) == pytest.approx(25.0)
    assert k.thermal_prestress_loss(195000.0, 1e-5, 20.0, 1.0) == 0.0
    assert k.thermal_prestress_loss(195000.0, 1e-5, 20.0, 0.0) == pytest.approx(39.0)
    assert k.thermal_prestress_loss(195000.0, 1e-5, 20.0, 0.25) == pytest.approx(0.75 * 39.0)
    assert k.deferred_loss(195000.0, 0.0, 3e-4, 2.0, 8.0, 50.0, 0.8) == pytest.approx(50.0 * 0.8 + 3e-4 * 195000.0)
    assert k.deferred_loss(195000.0, 39000.0, 3e-4, 2.0, 8.0, 50.0, 0.8) == pytest.approx(
        40.0 + 58.5 + 5.0 * 2.0 * 8.0)


def test_tendon_closed_forms():
    t = k.Tendon(1, 0.0, -0.3, 0.0, 1e6)
    assert t.sag() == -0.3
    assert t.balancing_udl(10.0) == pytest.approx(24000.0)
    assert t.anchor_tangents(10.0) == pytest.approx((-0.12, 0.12))
    assert t.end_moments() == (0.0, 0.0)
    assert t.balancing_udl(0.0) == 0.0 and t.anchor_tangents(-1.0) == (0.0, 0.0)
    assert t.axial_force() == 1e6
    u = k.Tendon(3, 0.1, -0.2, 0.05, 2.0)
    assert u.e_at(0.0) == 0.1 and u.e_at(0.5) == pytest.approx(-0.2) and u.e_at(1.0) == pytest.approx(0.05)
    assert u.e_at(2.0) == pytest.approx(0.1 + (4 * -0.2 - 0.3 - 0.05) * 2 + 2 * (0.1 + 0.4 + 0.05) * 4)
    assert u.end_moments() == (0.2, 0.1)


def test_passage_profile():
    p = k.PassageProfile([(2.0, 0.0), (5.0, -0.3), (8.0, 0.1)])
    assert p.x_range() == (2.0, 8.0)
    assert [p.e(x) for x in (2.0, 5.0, 8.0)] == pytest.approx([0.0, -0.3, 0.1])
    assert p.alpha(2.0) == 0.0
    assert p.alpha(100.0) == pytest.approx(abs(p.slope(8.0) - p.slope(2.0)))
    t = p.to_tendon(4, 1e5)
    assert (t.e_at(0.0), t.e_at(0.5), t.e_at(1.0)) == pytest.approx((p.e(2.0), p.e(5.0), p.e(8.0)))
    s = k.Tendon.from_passage_points(4, [(2.0, 0.0), (5.0, -0.3), (8.0, 0.1)], 1e5)
    assert s.sag() == t.sag() and s.axial_force() == 1e5
    # Several segments: slopes continuous, alpha the total change of slope.
    q = k.PassageProfile([(0.0, 0.0), (2.0, -0.2), (4.0, -0.1), (6.0, 0.0)])
    assert q.slope(4.0 - 1e-9) == pytest.approx(q.slope(4.0 + 1e-9), abs=1e-6)


@pytest.mark.parametrize(
    "points, text",
    [
        ([(0.0, 0.0), (1.0, 0.1)], "a passage-point profile needs at least 3 points (a parabola)"),
        ([(0.0, 0.0), (0.0, 0.1), (1.0, 0.0)], "passage-point abscissae must be strictly increasing along the bar"),
        ([(0.0, 0.0), (1.0, 0.2 + 1e-9), (2.0, 0.0)],
         "passage-point profile slope |e'| = 0.400000002 exceeds the small-slope limit (0.4); use a full curvilinear "
         "CableTrace for a steep duct"),
    ],
)
def test_passage_profile_refusals(points, text):
    with pytest.raises(ValueError) as e:
        k.PassageProfile(points)
    assert str(e.value) == text
    with pytest.raises(ValueError):
        k.Tendon.from_passage_points(1, points, 1.0)


def test_slope_of_exactly_the_limit_is_accepted():
    assert k.PassageProfile([(0.0, 0.0), (1.0, 0.2), (2.0, 0.0)]).slope(0.0) == pytest.approx(0.4)


def test_cable_trace():
    c = k.CableTrace(1, [(0.0, 0.0, 0.0), (5.0, -0.5, 0.0), (8.0, -0.2, 0.3), (10.0, 0.0, 0.0)], 1000.0)
    forces = c.deviation_forces()
    assert [f[0] for f in forces] == [(5.0, -0.5, 0.0), (8.0, -0.2, 0.3)]
    total = c.total_deviation()
    for i in range(3):
        assert sum(f[1][i] for f in forces) == pytest.approx(total[i], abs=1e-9)
    two = k.CableTrace(1, [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0)], 5.0)
    assert two.deviation_forces() == [] and two.total_deviation() == (0.0, 0.0, 0.0)
    repeated = k.CableTrace(1, [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 0.0, 0.0), (2.0, 0.0, 0.0)], 5.0)
    assert len(repeated.deviation_forces()) == 2


# --- pretension bond ---------------------------------------------------------------------

def test_bond_laws():
    lin = k.BondLaw.lineaire()
    assert [lin.developed_fraction(s, 1.0) for s in (0.25, 2.0, 0.0)] == [0.25, 1.0, 0.0]
    assert lin.developed_fraction(0.5, 0.0) == 0.0
    par = k.BondLaw.parabol()
    assert par.developed_fraction(0.5, 1.0) == 0.75 and par.shear_density(0.5, 1.0) == 1.0
    assert par.shear_density(1.0, 1.0) == 0.0
    bil = k.BondLaw.bilineaire(0.25, 0.5)
    assert [bil.developed_fraction(s, 0.75) for s in (0.125, 0.25, 0.5, 0.75)] == pytest.approx([0.25, 0.5, 0.75, 1.0])
    assert [bil.shear_density(s, 0.75) for s in (0.125, 0.25, 0.75)] == pytest.approx([2.0, 1.0, 0.0])
    assert (lin.name(), par.name(), bil.name()) == ("lineaire", "parabol", "bilineaire")


@pytest.mark.parametrize(
    "law, l_bt, text",
    [
        (k.BondLaw.lineaire(), 0.0, "pretension transmission length l_bt = 0 is not strictly positive"),
        (k.BondLaw.parabol(), -0.0, "pretension transmission length l_bt = -0 is not strictly positive"),
        (k.BondLaw.lineaire(), float("inf"), "pretension transmission length l_bt = inf is not strictly positive"),
        (k.BondLaw.bilineaire(1.2, 0.5), 1.0, "bilinear bond breakpoint lg1 = 1.2 must lie in (0, l_bt = 1)"),
        (k.BondLaw.bilineaire(0.2, 1.5), 1.0, "bilinear bond ratio alpha = 1.5 must lie in [0, 1]"),
    ],
)
def test_bond_validation_texts(law, l_bt, text):
    with pytest.raises(ValueError) as e:
        law.validate(l_bt)
    assert str(e.value) == text
    with pytest.raises(ValueError) as e:
        k.PretensionBond(law, l_bt).validate()
    assert str(e.value) == text


def test_bond_validation_passes():
    assert k.BondLaw.bilineaire(0.2, 0.5).validate(1.0) is None
    assert k.PretensionBond(k.BondLaw.parabol(), 0.6).validate() is None


def test_pretension_bond_profile():
    free = k.PretensionBond(k.BondLaw.lineaire(), 1.0, origin_transfer=True, extremity_transfer=True)
    assert [free.fraction_at(x, 1.0) for x in (0.25, 0.5, 0.75)] == [0.25, 0.5, 0.25]
    assert [free.shear_density_at(x, 1.0) for x in (0.25, 0.5, 0.75)] == [1.0, 1.0, -1.0]
    bonded = k.PretensionBond(k.BondLaw.lineaire(), 1.0)
    assert all(bonded.fraction_at(x, 3.0) == 1.0 and bonded.shear_density_at(x, 3.0) == 0.0 for x in (0.0, 1.0, 2.5))
    assert bonded.state.name() == "transferred" and not bonded.state.is_on_bench()
    on = k.PretensionBond(k.BondLaw.bilineaire(0.2, 0.5), 0.9, k.BenchState.on_bench(), True, 0.1, False, 0.3)
    assert (on.l_bt, on.origin_transfer, on.origin_offset, on.extremity_transfer, on.extremity_offset) == (
        0.9, True, 0.1, False, 0.3)
    assert on.state.is_on_bench() and on.law.name() == "bilineaire" and on.law is not on.law
    assert repr(k.BenchState.on_bench()) == "BenchState.on_bench"
    assert repr(k.BenchState.transferred()) == "BenchState.transferred"
    with pytest.raises(TypeError) as e:
        k.PretensionBond(k.BondLaw.lineaire(), 1.0, state=3)
    assert e.value.__notes__ == ["while processing 'state'"]


# --- TendonLosses -------------------------------------------------------------------------

def test_tendon_losses_defaults_and_derived_values():
    t = k.TendonLosses()
    assert [t.p0, t.mu, t.alpha, t.k, t.s, t.delta, t.ep, t.ap, t.sigma_pi, t.fpk] == [0.0] * 10
    assert t.bonded is True and t.relaxation is None and t.pretension is None
    assert t.jacking_force(1.5e6) == 1.5e6
    assert k.TendonLosses(p0=2e6).jacking_force(1.5e6) == 2e6
    assert k.TendonLosses(p0=-0.0).jacking_force(1.5e6) == 1.5e6
    # At the anchor the deviation has not begun: the wobble alone sets the slope, 1000 x 0.01.
    assert k.TendonLosses(mu=0.3, k=0.01).anchor_stress_slope(1000.0) == 10.0
    slope = k.TendonLosses(mu=0.25, alpha=-0.5, k=0.125, s=4.0).anchor_stress_slope(1000.0)
    assert slope == 156.25


def test_tendon_losses_pretension_is_a_copy():
    bond = k.PretensionBond(k.BondLaw.parabol(), 0.7, origin_transfer=True, origin_offset=0.2)
    t = k.TendonLosses(pretension=bond, bonded=False)
    first, second = t.pretension, t.pretension
    assert first is not second and first is not bond
    assert (first.l_bt, first.origin_transfer, first.origin_offset, first.law.name()) == (0.7, True, 0.2, "parabol")
    assert t.bonded is False


def test_tendon_losses_relaxation_word_is_read_after_every_conversion():
    with pytest.raises(TypeError) as e:
        k.TendonLosses(relaxation="class 9", bonded=1)
    assert e.value.__notes__ == ["while processing 'bonded'"]
    with pytest.raises(ValueError) as e:
        k.TendonLosses(relaxation="class 9")
    assert str(e.value) == "unknown relaxation class 'class 9' (expected 1/2/3)"
    with pytest.raises(TypeError) as e:
        k.TendonLosses(pretension=k.BondLaw.lineaire())
    assert e.value.__notes__ == ["while processing 'pretension'"]


# --- BPEL serviceability shear check ------------------------------------------------------

def test_bpel_admissible_shear():
    c = k.BpelElsLimits(2.5, 30.0)
    assert c.tau_admissible(0.0) == 1.5811388300841898
    assert c.tau_admissible(-1.0, 0.0) == 1.5811388300841898
    assert c.tau_admissible(18.5) is None
    check = c.shear_check(1.0, 18.5)
    assert (check.tau, check.tau_admissible, check.delta_tau, check.passed) == (1.0, None, -1e40, False)
    tau_max = c.tau_admissible(5.0, 1.0)
    assert c.shear_check(tau_max, 5.0, 1.0).delta_tau == 0.0 and c.shear_check(-tau_max, 5.0, 1.0).passed
    over = c.shear_check(1.2 * tau_max, 5.0, 1.0)
    assert over.delta_tau == pytest.approx(-0.2 * tau_max) and over.passed is False
    half = k.BpelElsLimits(2.5, 30.0, 0.5).shear_check(0.0, 0.0)
    assert half.delta_tau == pytest.approx(0.5 * 1.5811388300841898)


@pytest.mark.parametrize(
    "args, text",
    [
        ((2.5, 10.0), "TAULIMITE BPELELS: compression strength f_cj = 10 must exceed 4*f_tj = 10 (manual §12.9: v2 > 4*v1)"),
        ((0.0, "x"), None),
        ((0.0, 30.0), "TAULIMITE BPELELS: tension strength f_tj = 0 must be > 0"),
        ((2.5, 30.0, 0.0), "TAULIMITE BPELELS: reduction coefficient k = 0 must be > 0"),
    ],
)
def test_bpel_limits_refusals(args, text):
    with pytest.raises(TypeError if text is None else ValueError) as e:
        k.BpelElsLimits(*args)
    if text is not None:
        assert str(e.value) == text
    assert k.BpelElsLimits(2.5, 10.000001) is not None


def render(row):
    section = k.Section("BPEL")
    section.add_row(row)
    report = k.Report("check")
    report.add_section(section)
    return report.render()


@pytest.mark.parametrize("tau, verdict", [(0.5, "pass"), (3.0, "fail")])
def test_bpel_report_row(tau, verdict):
    check = k.BpelElsLimits(2.5, 30.0).shear_check(tau, 0.0)
    expected = k.ReportRow("delta_tau (BPEL ELS adm. shear)", check.delta_tau, "MPa", "bar 7",
                           citation="BPEL 91 art. 7.2.2", verdict=verdict, margin=check.delta_tau)
    assert render(check.report_row("bar 7")) == render(expected)
    assert "BPEL 91 art. 7.2.2" in render(check.report_row("bar 7", "kPa"))
