"""Admitted numbers that leave the range of a double inside a computation: each is refused
naming the argument or the term it made, where it once came back as NaN results, as a
mechanism or as a zero-length bar; the same call just inside the range gives its closed form."""

import decimal
import math

import pytest

import kestrane
from oscillator import oscillator

E, I, A, L, F = 30e9, 2e-3, 0.1, 10.0, 1e3
MODEL = "analysis failed: model error: "


def plain(v):
    """A number as the engine's texts print it: the shortest digits that read back, no exponent."""
    return format(decimal.Decimal(repr(v)).normalize(), "f")


def beam(e=E, area=A, inertia=I, far=None):
    """A simply supported 10 m beam of two bars in the XY plane, 1 kN down at mid-span; `far`
    moves its last node."""
    m = kestrane.Model("plane")
    for x in (0.0, L / 2, far if far is not None else L):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=area, ix=2 * I, iy=inertia, iz=inertia)
    m.add_material(e)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy")
    m.support(3, "dy")
    m.load_case("p").nodal_force(2, fy=-F)
    return m


@pytest.mark.parametrize(
    "model, text",
    [
        # Its square overflowed: once "bar 1 has zero length".
        (lambda: beam(far=1e160),
         "node 3 coordinate x must be at most 10^153 in magnitude, where the squares of the model's lengths stay "
         f"within the range of a double (got {plain(1e160)})"),
        # The bending flexibility L/(3 E I) squared to 0, or E·A to inf: once a mechanism.
        (lambda: beam(e=1e300),
         f"bar 1 stiffness term (L/(3·E·Iy))² (E = {plain(1e300)} of material 1, Iy = 0.002 of section 1, L = 5) "
         "must be within the range of a double (got 0)"),
        (lambda: beam(area=1e300),
         f"bar 1 stiffness term E·A (E = 30000000000 of material 1, A = {plain(1e300)} of section 1, L = 5) must be "
         "within the range of a double (got inf)"),
        (lambda: beam(inertia=1e300),
         f"bar 1 stiffness term E·Iy (E = 30000000000 of material 1, Iy = {plain(1e300)} of section 1, L = 5) must be "
         "within the range of a double (got inf)"),
    ],
)
def test_a_model_number_whose_terms_overflow_is_refused_naming_it(model, text):
    with pytest.raises(ValueError) as e:
        model().solve()
    assert str(e.value) == MODEL + text


@pytest.mark.parametrize("e", [E, 1e150])
def test_a_huge_but_representable_modulus_gives_the_closed_form(e):
    assert beam(e=e).solve().node_disp(2, "dy") == pytest.approx(-F * L**3 / (48 * e * I), rel=1e-9)


def test_a_modal_history_whose_step_overflows_is_refused_naming_dt():
    modes = oscillator().modal_analysis()
    force = [[0.0] * 6 + [1e3] + [0.0] * 5] * 3
    with pytest.raises(ValueError) as e:
        modes.time_history_modal(1e300, force, [0.02])
    assert str(e.value) == (
        "modal time history failed: assembly error: unsupported: time_history_modal: the effective modal stiffness "
        "1 + gamma (1 + alpha) dt 2 xi w + beta (1 + alpha) dt^2 w^2 of mode 0 overflows: "
        f"dt = {plain(1e300)} s is too large for this model")
    d, v, a = modes.time_history_modal(1e-3, force, [0.02])
    assert all(math.isfinite(x) for rows in (d, v, a) for row in rows for x in row)


def test_a_modal_history_that_grows_past_the_largest_number_is_refused():
    # A damping ratio of -2 grows the motion as e^(2 ω t), ω = 15.7 rad/s: past 1.8e308 within
    # some 20 s, where the history once went on as NaN.
    modes = oscillator().modal_analysis()
    with pytest.raises(ValueError) as e:
        modes.time_history_modal(0.01, [[0.0] * 6 + [1e3] + [0.0] * 5] * 2000, [-2.0])
    text = str(e.value)
    head = ("modal time history failed: assembly error: unsupported: time_history_modal: the state of mode 0 "
            "overflows at step ")
    assert text.startswith(head), text
    assert text.endswith(" s): the response grows past the largest number; check the damping, the scheme and dt")
    assert 1000 < int(text[len(head):].split(" ")[0]) < 2000


@pytest.mark.parametrize("z1, w1, z2, w2", [(0.05, 1e300, 0.02, math.nextafter(1e300, math.inf)),
                                             (0.05, 1e-320, 0.05, 2e-320)])
def test_rayleigh_coefficients_out_of_range_are_refused_naming_the_frequencies(z1, w1, z2, w2):
    with pytest.raises(ValueError) as e:
        kestrane.rayleigh_from_damping(z1, w1, z2, w2)
    assert str(e.value).startswith(
        f"rayleigh_from_damping: the frequencies w1 = {plain(w1)} and w2 = {plain(w2)} take the coefficients out of "
        "the range of a double (alpha = "), str(e.value)


# Once NaN (w2 = 1e300) and a lost alpha (frequencies near 1e-150).
@pytest.mark.parametrize("w1, w2", [(10.0, 20.0), (10.0, 1e300), (1e-150, 2e-150)])
def test_rayleigh_coefficients_in_range_give_the_two_ratios_back(w1, w2):
    alpha, beta = kestrane.rayleigh_from_damping(0.05, w1, 0.02, w2)
    for w, z in ((w1, 0.05), (w2, 0.02)):
        assert alpha / (2 * w) + beta * w / 2 == pytest.approx(z, rel=1e-12)


@pytest.mark.parametrize("disp, at", [
    ([0.0, 0.1, 1e300], 2),
    # The huge sample first: its force is finite, the work of the step after it is not, and it is
    # that sample, not the small one closing the step, that takes the work past the largest number.
    ([-1e300, -0.05, 0.05], 0),
    ([0.05, 1e300, 0.05], 1),
])
def test_a_bearing_history_whose_force_overflows_is_refused_naming_the_sample(disp, at):
    b = kestrane.bilinear_lrb(1e7, 1e6, 1e5)
    with pytest.raises(ValueError) as e:
        b.history(disp, 1e5)
    assert str(e.value) == (f"seismic-isolation device: required parameter disp[{at}] = {plain(disp[at])} "
                            "(displacement path sample) takes the force or the work along the path past the largest "
                            "number")


def test_a_bearing_history_in_range_keeps_its_figures():
    b = kestrane.bilinear_lrb(1e7, 1e6, 1e5)
    forces, q, area = b.history([0.0, 1e100])
    assert forces[1] == pytest.approx(1e6 * 1e100 + 1e5) and q[1] == 1e5 and math.isfinite(area)
    with pytest.raises(ValueError) as e:
        b.edc(1e306)
    assert str(e.value) == ("seismic-isolation device: required parameter D (cyclic amplitude) for EDC takes the "
                            "dissipated energy past the largest number")
