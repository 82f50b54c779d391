"""Prestress inputs: the loss functions take every number and answer with their closed forms
(NaN back for NaN, zero losses for the edge values the laws give meaning), refuse only friction
that would add force and a negative steel modulus or creep coefficient that would turn a loss
into a gain, and name a loss that finite inputs overflow; tendons refuse a non-finite
eccentricity by name, traces store their vertices; the length a tendon's or trace's loads are
spread over is its host bar's, and a length beyond that bar (or infinite) is refused instead of
dropping the prestress."""

import decimal
import math

import pytest

import kestrane as k

NAN, INF = math.nan, math.inf


def shown(v):
    return {NAN: "NaN", INF: "inf", -INF: "-inf"}.get(v) or ("NaN" if math.isnan(v) else f"{v:g}")


# (callable, good positional arguments, {position: domain}) for every loss function.
ANY, NOT_NEGATIVE, REAL = "any number", "a number >= 0", "a number"
NAMES = {
    "friction_force": ("p0", "mu", "alpha", "k", "s"),
    "anchorage_setback": ("ep", "delta", "p_slope"),
    "anchorage_setback_bounded": ("ep", "delta", "p_slope"),
    "elastic_shortening_loss": ("ep", "ec", "sigma_c"),
    "thermal_prestress_loss": ("ep", "alpha_b", "dtheta", "lambda"),
    "deferred_loss": ("ep", "ec", "eps_shrinkage", "phi_creep", "sigma_c", "relaxation", "cf"),
    "principal_axis_angle": ("ei_zz", "ei_yz", "ei_yy"),
}
# The loss functions raise nothing of their own but the friction that adds force, a negative
# steel modulus or creep coefficient that turns a loss into a gain, a NaN modulus
# that would drop the creep term, a NaN slope that would pick a regime and a NaN the bounded
# set-back reads past its draw-in tests: every other number is
# the law's, NaN in, NaN out (test_number_meanings_staging.py holds the values).
ENTRIES = [
    ("friction_force", (1e6, 0.19, 0.2, 0.005, 20.0), [ANY, NOT_NEGATIVE, ANY, NOT_NEGATIVE, ANY]),
    ("anchorage_setback", (195000.0, 0.006, 2.0), [ANY, ANY, ANY]),
    ("anchorage_setback_bounded", (195000.0, 0.006, 2.0, 100.0), [REAL, REAL, REAL]),
    ("elastic_shortening_loss", (195000.0, 39000.0, 5.0), [NOT_NEGATIVE, ANY, ANY]),
    ("thermal_prestress_loss", (195000.0, 1e-5, 20.0, 0.25), [NOT_NEGATIVE, ANY, ANY, ANY]),
    ("deferred_loss", (195000.0, 39000.0, 3e-4, 2.0, 8.0, 50.0, 0.8),
     [NOT_NEGATIVE, REAL, ANY, NOT_NEGATIVE, ANY, ANY, ANY]),
    ("principal_axis_angle", (2.0, 1.0, 1.0), [ANY, ANY, ANY]),
]
ADMITS = {
    ANY: lambda v: True,
    NOT_NEGATIVE: lambda v: not v < 0.0,
    REAL: lambda v: not math.isnan(v),
}
CASES = [(name, good, i, domain, bad) for name, good, domains in ENTRIES for i, domain in enumerate(domains)
         for bad in (NAN, INF, -INF, -0.19, 1.5)]


@pytest.mark.parametrize("name, good, i, domain, value", CASES,
                         ids=[f"{c[0]}-{NAMES[c[0]][c[2]]}-{c[4]}" for c in CASES])
def test_each_loss_argument_is_refused_outside_its_domain_by_name(name, good, i, domain, value):
    args = list(good)
    args[i] = value
    call = getattr(k, name)
    refusal = f"{name}: {NAMES[name][i]} must be"
    if ADMITS[domain](value):
        # Taken: whatever else the call says (a draw-in on a tendon of negative length), it does
        # not refuse this argument's domain.
        try:
            call(*args)
        except ValueError as e:
            assert not str(e).startswith(refusal), str(e)
    else:
        with pytest.raises(ValueError) as e:
            call(*args)
        assert str(e.value) == f"{refusal} {domain}, got {shown(value)}"


def test_an_unbounded_tendon_takes_the_wedge_set_back_and_no_friction_spreads_over_it():
    omega, loss = k.anchorage_setback(195000.0, 0.006, 2.0)
    assert k.anchorage_setback_bounded(195000.0, 0.006, 2.0, INF) == ("wedge", omega, loss)
    # Without friction the loss spreads over the whole tendon: 0·inf + ep·delta/inf, which the
    # infinite length makes NaN, handed back as the law computes it.
    regime, reach, loss = k.anchorage_setback_bounded(195000.0, 0.006, 0.0, INF)
    assert (regime, reach) == ("full_length", INF) and math.isnan(loss)


@pytest.mark.parametrize("mu, kw, s", [(0.19, 0.005, 20.0), (0.0, 0.0, 20.0), (0.19, 0.005, -5.0), (3.0, 1.0, 1e3)])
def test_the_friction_force_never_exceeds_the_jacking_force(mu, kw, s):
    p = k.friction_force(1e6, mu, 0.2, kw, s)
    assert p == pytest.approx(1e6 * math.exp(-(kw * max(s, 0.0) + mu * 0.2)), rel=1e-15)
    assert 0.0 <= p <= 1e6


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: k.anchorage_setback(1e300, 1e300, 1e-300),
         "anchorage_setback: the inputs take the result out of the range of a double (got inf)"),
        (lambda: k.elastic_shortening_loss(1e300, 1e-300, 5.0),
         "elastic_shortening_loss: the inputs take the result out of the range of a double (got inf)"),
        (lambda: k.deferred_loss(1e300, 1e-10, 0.0, 1e10, 8.0, 0.0, 0.0),
         "deferred_loss: the inputs take the result out of the range of a double (got inf)"),
    ],
)
def test_a_loss_its_finite_inputs_overflow_is_refused(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_the_elastic_shortening_and_thermal_losses_keep_their_signs():
    # A steel modulus refused below 0 (the table above), the loss keeps the concrete's sign: a
    # cooling (negative dtheta) is a gain of (1 - lambda)·ep·alpha·|dtheta|, a tension a gain.
    assert k.thermal_prestress_loss(195000.0, 1e-5, -30.0, 0.5) == pytest.approx(-29.25, rel=1e-15)
    assert k.elastic_shortening_loss(195000.0, 35000.0, -10.0) == pytest.approx(-55.714285714285715, rel=1e-15)
    assert k.elastic_shortening_loss(0.0, 35000.0, 10.0) == 0.0


@pytest.mark.parametrize("p_slope", [INF, 1e300])
def test_an_unbounded_friction_slope_takes_the_wedge_to_its_limit(p_slope):
    # The zone shrinks as ep·delta/p under the root and the loss 2·sqrt(ep·delta·p) grows without
    # bound: at 1e300 it is 6.8e151, at inf the limit (0, inf), not the NaN of inf·0.
    omega, loss = k.anchorage_setback(195000.0, 0.006, p_slope)
    wedge = 2.0 * math.sqrt(195000.0 * 0.006 * p_slope)
    assert omega == pytest.approx(math.sqrt(195000.0 * 0.006 / p_slope), rel=1e-15) and loss == pytest.approx(wedge)
    assert k.anchorage_setback_bounded(195000.0, 0.006, p_slope, 100.0) == ("wedge", omega, loss)
    assert k.anchorage_setback_double_end(195000.0, 0.006, p_slope, 100.0, "or_ex") == (loss, omega, loss, omega,
                                                                                        False)


@pytest.mark.parametrize("losses, name, value", [
    (dict(p0=1e6, mu=-0.2, alpha=0.3, k=0.001, s=20.0, ap=1000.0), "mu", "-0.2"),
    (dict(p0=1e6, mu=0.2, alpha=0.3, k=-0.001, s=20.0, ap=1000.0), "k", "-0.001"),
    (dict(p0=1e6, mu=0.2, alpha=0.3, k=-INF, s=0.0, ap=1000.0), "k", "-inf"),
])
def test_the_anchor_slope_refuses_friction_that_adds_stress(losses, name, value):
    with pytest.raises(ValueError) as e:
        k.TendonLosses(**losses).anchor_stress_slope(1000.0)
    assert str(e.value) == f"anchor_stress_slope: {name} must be a number >= 0, got {value}"
    # With the coefficients' signs right: 1000·(0.2·0.3 + 0.001·20)/20 MPa/m.
    sound = dict(losses, mu=0.2, k=0.001)
    assert k.TendonLosses(**sound).anchor_stress_slope(1000.0) == pytest.approx(
        4.0 if sound["s"] else 1.0, rel=1e-15)


def test_tendon_losses_store_friction_that_adds_force_for_the_run_to_refuse():
    # The loss function refuses it (the table above); the record keeps it as given, and the run
    # that tensions the tendon names it (test_tendon_loss_inputs.py).
    assert k.TendonLosses(mu=-0.19).mu == -0.19 and k.TendonLosses(k=-0.005).k == -0.005
    assert k.TendonLosses(mu=0.0, k=0.0).mu == 0.0


# --- tendon and trace geometry -----------------------------------------------------------

# The tendon's numbers reach the engine's check whatever they are; the profile's points are
# judged after their count and order, which refuse a NaN abscissa by their own text.
GEOMETRY = [
    (lambda v: k.Tendon(1, v, -0.2, 0.0, 1e6), "Tendon on bar 1: e_start = {} is not finite", [NAN, INF, -INF]),
    (lambda v: k.Tendon(1, 0.0, v, 0.0, 1e6), "Tendon on bar 1: e_mid = {} is not finite", [NAN, INF, -INF]),
    (lambda v: k.Tendon(1, 0.0, -0.2, v, 1e6), "Tendon on bar 1: e_end = {} is not finite", [NAN, INF, -INF]),
    (lambda v: k.PassageProfile([(0.0, 0.0), (5.0, v), (10.0, 0.0)]), "passage point 1 (x = 5, e = {}) is not finite",
     [NAN, INF, -INF]),
    (lambda v: k.Tendon.from_passage_points(3, [(0.0, 0.0), (5.0, -0.2), (10.0, v)], 1e6),
     "passage point 2 (x = 10, e = {}) is not finite", [NAN, INF, -INF]),
]
GEOMETRY_CASES = [(make, text, v) for make, text, values in GEOMETRY for v in values]


@pytest.mark.parametrize("make, text, value", GEOMETRY_CASES,
                         ids=[f"{c[1].split(':')[0]}-{c[2]}" for c in GEOMETRY_CASES])
def test_a_non_finite_eccentricity_or_vertex_is_refused_by_name(make, text, value):
    with pytest.raises(ValueError) as e:
        make(value)
    assert str(e.value) == text.format(shown(value))
    make(-0.2)


@pytest.mark.parametrize("value", [NAN, INF, -INF])
def test_a_trace_vertex_that_is_not_finite_is_refused_naming_it(value):
    # An infinite vertex turns the segments beside it into directions mixing NaN with finite
    # components: deviation loads that would read as real.
    with pytest.raises(ValueError) as e:
        k.CableTrace(2, [(0.0, 0.0, 0.0), (5.0, value, 0.0), (10.0, 0.0, 0.0)], 1e6)
    assert str(e.value) == f"CableTrace: points[1][1] must be a finite number, got {shown(value)}"


def test_an_infinite_passage_abscissa_is_refused_by_name():
    with pytest.raises(ValueError) as e:
        k.PassageProfile([(0.0, 0.0), (5.0, -0.2), (INF, 0.0)])
    assert str(e.value) == "passage point 2 (x = inf, e = 0) is not finite"


def plain(v):
    """A number as the engine's texts print it: the shortest digits that read back, no exponent."""
    return format(decimal.Decimal(repr(v)).normalize(), "f")


@pytest.mark.parametrize(
    "call, name, value, got",
    [
        (lambda t, v: t.e_at(v), "e_at: xi", 1e200, "inf"),
        (lambda t, v: t.balancing_udl(v), "balancing_udl: length", 1e-200, "inf"),
        (lambda t, v: t.anchor_tangents(v), "anchor_tangents: length", 1e-320, "-inf"),
    ],
)
def test_a_tendon_quantity_that_overflows_is_refused_naming_its_argument(call, name, value, got):
    t = k.Tendon(1, 0.0, -0.2, 0.0, 1e6)
    with pytest.raises(ValueError) as e:
        call(t, value)
    assert str(e.value) == f"{name} = {plain(value)} takes the result out of the range of a double (got {got})"
    assert math.isfinite(t.e_at(1e100)) and t.balancing_udl(1e-100) > 0.0


# --- the length a tendon's loads are spread over ----------------------------------------

E, I, A, P, SAG = 30e9, 2e-3, 0.1, 1e6, 0.2


def beam():
    """A 10 m simply supported beam of two 5 m bars along X, bending in the XY plane."""
    m = k.Model("plane")
    for x in (0.0, 5.0, 10.0):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=A, ix=2 * I, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy")
    m.support(3, "dy")
    return m


def midspan_deflection(add):
    m = beam()
    add(m.load_case())
    return m.solve().node_disp(2, "dy")


def test_a_tendon_on_its_host_bar_gives_the_closed_form_deflection():
    # A parabola sagging 0.2 m over bar 1 pushes it up with w = 8 P sag / 5²; a uniform load on
    # half of a simply supported span deflects its middle by half that of the whole span.
    w = 8 * P * SAG / 25.0
    expected = 5 * w * 10.0**4 / (768 * E * I)
    assert midspan_deflection(lambda c: c.add_tendon_loads(k.Tendon(1, 0.0, -SAG, 0.0, P), 5.0)) == pytest.approx(
        expected, rel=1e-9)
    # The V-shaped trace kinks at 2.5 m: F = 2 P sin(atan(0.2 / 2.5)), deflecting mid-span by
    # F a (L - x)(2 L x - x² - a²) / (6 L E I) with a = 2.5, x = 5.
    f = 2 * P * SAG / math.hypot(2.5, SAG)
    trace = k.CableTrace(1, [(0.0, 0.0, 0.0), (2.5, -SAG, 0.0), (5.0, 0.0, 0.0)], P)
    assert midspan_deflection(lambda c: c.add_cable_trace_loads(trace, 5.0)) == pytest.approx(
        f * 2.5 * 5.0 * (100.0 - 25.0 - 6.25) / (60.0 * E * I), rel=1e-9)


@pytest.mark.parametrize("method", ["add_tendon_loads", "add_cable_trace_loads"])
@pytest.mark.parametrize("length", [INF, 1e300, 5.001])
def test_a_length_beyond_the_host_bar_is_refused_not_dropped(method, length):
    m = beam()
    case = m.load_case()
    prestress = (k.Tendon(1, 0.0, -SAG, 0.0, P) if method == "add_tendon_loads"
                 else k.CableTrace(1, [(0.0, 0.0, 0.0), (2.5, -SAG, 0.0), (5.0, 0.0, 0.0)], P))
    with pytest.raises(ValueError) as e:
        getattr(case, method)(prestress, length)
    if length == INF:
        assert str(e.value) == f"{method}: length must be a finite number, got inf"
    else:
        assert str(e.value) == (f"{method}: length = {plain(length)} exceeds the length 5 of the host bar 1: "
                                "`length` is the host bar's length")
    # Nothing was appended; the host bar's own length, to its last digits, is taken.
    assert m.solve().node_disp(2, "dy") == 0.0
    getattr(case, method)(prestress, 5.0 * (1 + 1e-12))
    assert m.solve().node_disp(2, "dy") > 0.0


def test_a_length_on_a_bar_the_model_does_not_hold_yet_is_left_to_the_analysis():
    m = beam()
    m.load_case().add_tendon_loads(k.Tendon(9, 0.0, -SAG, 0.0, P), 7.0)
    with pytest.raises(ValueError, match="references missing bar 9"):
        m.solve()
    # A length that rounds the balancing load to nothing is refused whatever bar it names.
    with pytest.raises(ValueError) as e:
        m.load_case().add_tendon_loads(k.Tendon(9, 0.0, -SAG, 0.0, P), 1e300)
    assert str(e.value) == (f"add_tendon_loads: length = {plain(1e300)} takes the balancing load −8·P·sag/length² "
                            "out of the range of a double")
