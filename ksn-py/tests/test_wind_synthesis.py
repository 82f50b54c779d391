"""Stochastic wind from Python: synthesis, the spectrum check, the periodogram, the temporal
options and `Model.temporal_wind`."""

import math

import pytest

import kestrane
import test_wind_spectral as spectral
from child_calls import same_output_on_thread_counts


def field(points=None, n_up=1.0, n_freq=8, spectrum="von_karman"):
    return kestrane.StochasticWindField(points if points is not None else [spectral.point()], spectrum, 10.0, 10.0,
                                        n_up, n_freq)


def test_exact_second_moment_and_check():
    f = field()
    h = kestrane.synthesize_wind(f, 0, 0.125, 64)
    assert h.n_steps == 64 and h.dt == 0.125 and h.n_stations() == 1 and h.time(100) == 12.5
    target = sum(kestrane.auto_spectrum("von_karman", "u", fk, 30, 3, 100) * f.dn() for fk in f.frequencies())
    ms = sum(x * x for x in h.u[0]) / 64
    assert ms == pytest.approx(target, rel=1e-12)
    c = kestrane.check_synthesized_psd(h, f)
    assert c.max_rel_error_u(0, 0.0) < 1e-12 and c.max_rel_error_w(0, 0.0) < 1e-12
    assert c.variance_ratio_u(0) == pytest.approx(1.0, rel=1e-12)
    assert c.max_rel_error_u(0, 1e9) == 0.0
    assert h.u == kestrane.synthesize_wind(f, 0, 0.125, 64).u


def test_psd_check_station_out_of_range():
    f = field([spectral.point(), spectral.point(y=5.0)])
    c = kestrane.check_synthesized_psd(kestrane.synthesize_wind(f, 1, 0.1, 16), f)
    calm = kestrane.StochasticWindField([kestrane.WindPoint((0.0, 0.0, 10.0), 30, 3, 0, 100, 50)], "kaimal", 1, 1,
                                        1.0, 4)
    assert kestrane.check_synthesized_psd(kestrane.synthesize_wind(calm, 1, 0.1, 16), calm).variance_ratio_w(0) == 0.0
    for call in (lambda j: c.max_rel_error_u(j, 0.0), lambda j: c.max_rel_error_w(j, 0.0), c.variance_ratio_u,
                 c.variance_ratio_w):
        for j in (2, 2**64 - 1):
            with pytest.raises(ValueError) as e:
                call(j)
            assert str(e.value) == f"station {j} out of range (the check has 2 station(s))"
    with pytest.raises(OverflowError):
        c.variance_ratio_u(-1)
    with pytest.raises(ValueError) as e:
        kestrane.check_synthesized_psd(kestrane.synthesize_wind(f, 1, 0.1, 4),
                                       field([spectral.point(), spectral.point(y=5.0), spectral.point(y=9.0)]))
    assert str(e.value) == ("wind: temporal-synthesis grid invalid - history station count (u 2, w 2) does not match "
                            "the field (3)")


def test_field_and_refusals():
    f = field(n_up=2.0, n_freq=0, spectrum="von-Karman")
    assert f.frequencies() == [] and f.dn() == math.inf
    with pytest.raises(ValueError) as e:
        kestrane.synthesize_wind(f, 0, 0.1, 10)
    assert str(e.value) == "wind: temporal-synthesis grid invalid - n_freq (number of frequency intervals) must be >= 1"
    with pytest.raises(ValueError) as e:
        kestrane.synthesize_wind(field([]), 0, 0.0, 0)
    assert str(e.value) == "wind: temporal-synthesis grid invalid - at least one wind station (point) is required"
    with pytest.raises(ValueError) as e:
        kestrane.synthesize_wind(field(), 0, 0.1, 0)
    assert str(e.value) == "wind: temporal-synthesis grid invalid - n_steps must be >= 1"
    with pytest.raises(MemoryError):
        kestrane.synthesize_wind(field([spectral.point()] * 4), 0, 0.1, 2**62)
    with pytest.raises(TypeError):
        field("abc")
    with pytest.raises(OverflowError):
        kestrane.synthesize_wind(field(), -1, 0.1, 10)


def test_periodogram():
    assert kestrane.periodogram([1, 1, 1, 1], 0.5)[0] == (0.0, 2.0)
    assert [f for f, _ in kestrane.periodogram([1, 1, 1, 1], 0.5)] == [0.0, 0.5, 1.0]
    assert kestrane.periodogram([1, -1, 1, -1], 1.0)[2][1] == pytest.approx(4.0)
    assert kestrane.periodogram([], 1.0) == []
    assert all(math.isnan(s) for _, s in kestrane.periodogram([1.0, math.nan], 1.0))
    x = [math.sin(0.7 * i) for i in range(9)]
    assert sum(s for _, s in kestrane.periodogram(x, 0.25)) / (9 * 0.25) == pytest.approx(sum(v * v for v in x) / 9)
    with pytest.raises(TypeError):
        kestrane.periodogram("abc", 1.0)


@pytest.mark.parametrize("word, text", [
    ("hht:", "bad hht alpha ''"),
    ("hht:x", "bad hht alpha 'x'"),
    ("Newmark", "unknown integrator 'newmark' (use 'average', 'linear' or 'hht:<alpha>')"),
    ("HHT", "unknown integrator 'hht' (use 'average', 'linear' or 'hht:<alpha>')"),
    ("hht:1e", "bad hht alpha '1e'"),
])
def test_integrator_words(word, text):
    with pytest.raises(ValueError) as e:
        kestrane.TemporalWindOptions(2.0, 16, 0.0, 0.0, word)
    assert str(e.value) == text


def options(integrator="average"):
    return kestrane.TemporalWindOptions(2.0, 16, 0.1, 0.001, integrator)


def test_temporal_wind():
    m, tip = spectral.deck()
    one = m.temporal_wind(spectral.field(), spectral.aero(), 3, 0.05, 1, options())
    mean = one.mean_at(tip, 1)
    assert one.rms_at(tip, 1) == 0.0 and one.extremes_at(tip, 1) == (mean, mean)
    assert one.dt == 0.05 and one.n_steps == 1
    m2, _ = spectral.deck()
    m2.wind_loadcase(spectral.aero())
    assert mean == m2.solve().node_disp(tip, "dy")
    r = m.temporal_wind(spectral.field(), spectral.aero(), 3, 0.05, 200, options("Average"))
    lo, hi = r.fluct_range_at(tip, 1)
    assert r.rms_at(tip, 1) > 0.0 and lo <= 0.0 <= hi
    assert r.extremes_at(tip, 1) == (mean + lo, mean + hi)
    assert r.rms_at(tip, 0) == 0.0 and r.mean_at(tip, 6) is None and r.fluct_range_at(99, 0) is None
    hht = m.temporal_wind(spectral.field(), spectral.aero(), 3, 0.05, 200, options("HHT:-0.1"))
    assert hht.rms_at(tip, 1) != r.rms_at(tip, 1)
    assert hht.rms_at(tip, 1) == m.temporal_wind(spectral.field(), spectral.aero(), 3, 0.05, 200,
                                                 options("hht:-1e-1")).rms_at(tip, 1)
    assert m.temporal_wind(spectral.field(), spectral.aero(), 3, 0.05, 200, options("hht:+0")).rms_at(tip, 1) == \
        r.rms_at(tip, 1)
    with pytest.raises(TypeError):
        m.temporal_wind(spectral.field(), spectral.aero(), 3, 0.05, 20, spectral.aero())


def test_results_do_not_depend_on_the_thread_count():
    assert same_output_on_thread_counts(
        "import test_wind_synthesis as t; f = t.field([t.spectral.point(y=float(y)) for y in range(6)], 2.0, 16); "
        "print(repr(kestrane.synthesize_wind(f, 5, 0.05, 64).u))")


@pytest.mark.parametrize("spectrum", ["kaimal", "von_karman"])
def test_synthesised_histories_carry_the_given_standard_deviations(spectrum):
    # One full period (64 s at dt = 1/128 s) over frequencies up to 64 Hz: the grid holds all but
    # a few percent of each spectrum's variance, so the histories' standard deviations come out
    # at the sigma_u and sigma_w the point was given, for either spectrum model.
    sigma_u, sigma_w = 3.0, 1.5
    point = kestrane.WindPoint((0.0, 0.0, 10.0), 30.0, sigma_u, sigma_w, 4.0, 20.0)
    f = kestrane.StochasticWindField([point], spectrum, 10.0, 10.0, 64.0, 4096)
    h = kestrane.synthesize_wind(f, 3, 1.0 / 128.0, 8192)

    def std(xs):
        mean = sum(xs) / len(xs)
        return math.sqrt(sum((x - mean) ** 2 for x in xs) / len(xs))

    assert std(h.u[0]) == pytest.approx(sigma_u, rel=0.03)
    assert std(h.w[0]) == pytest.approx(sigma_w, rel=0.03)
