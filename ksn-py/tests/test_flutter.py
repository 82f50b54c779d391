"""Flutter from Python: the sweep and derivative classes, `Model.flutter_speed` on a torsional
deck against its closed-form onset, and the refusals in order."""

import pytest

import kestrane
import test_wind_spectral

B, ZETA, RHO = 10.0, 0.01, 1.225


def deck(free="rx"):
    return test_wind_spectral.deck(free)[0]


def aero():
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),
                              default_aero=kestrane.aero_section_constant(B, 1.0, 0.0, 0.0))


def a2_table(a2_star):
    """Only A2, linear in K and changing sign: the torsional damping vanishes at K = 1."""
    return kestrane.AeroDerivatives.tabulated([(0.25, 0, 0, 0, 0, 0, 2.5 * a2_star, 0, 0),
                                               (1.75, 0, 0, 0, 0, 0, -0.5 * a2_star, 0, 0)])


def test_torsional_onset_matches_the_closed_form():
    m = deck()
    modes = m.modal_analysis()
    omega = modes.omegas()[0]
    a = modes.mode_shape(0)[6 + 3] * 0.5
    a2_star = 4.0 * ZETA / (RHO * 20.0 * B ** 4 * a * a)
    u_cr = B * omega
    r = m.flutter_speed(modes, aero(), a2_table(a2_star), ZETA, kestrane.FlutterSweep(0.5 * u_cr, 2 * u_cr, 10))
    assert r.u_cr == pytest.approx(u_cr, rel=1e-9)
    assert r.omega == pytest.approx(omega, rel=1e-6)
    assert r.freq == r.omega / 6.283185307179586
    assert r.mode == 0 and isinstance(r.mode, int)
    assert abs(r.damping_ratio) < 1e-9


def test_stable_sweep_and_flat_plate():
    m = deck("dz")
    with pytest.raises(ValueError) as e:
        m.flutter_speed(m.modal_analysis(), aero(), kestrane.AeroDerivatives.flat_plate(), ZETA,
                        kestrane.FlutterSweep(5, 80, 15))
    assert str(e.value).startswith("wind: no flutter (no modal-damping zero-crossing) in the swept range [5, 80] m/s")


@pytest.mark.parametrize("derivs, sweep, zeta, text", [
    (lambda: kestrane.AeroDerivatives.flat_plate(), (10, 5, 0), ZETA,
     "wind: flutter wind-speed sweep invalid - u_max must be finite and > u_min (got u_max = 5, u_min = 10)"),
    (lambda: kestrane.AeroDerivatives.flat_plate(), (5, 10, 0), ZETA,
     "wind: flutter wind-speed sweep invalid - n_intervals must be >= 1"),
    (lambda: kestrane.AeroDerivatives.flat_plate(), (5, 10, 2), 0.0,
     "wind: spectral-buffeting parameter invalid - modal damping zeta must be finite and > 0 (got 0)"),
])
def test_flutter_refusals(derivs, sweep, zeta, text):
    m = deck()
    with pytest.raises(ValueError) as e:
        m.flutter_speed(m.modal_analysis(), aero(), derivs(), zeta, kestrane.FlutterSweep(*sweep))
    assert str(e.value) == text


def test_derivative_tables():
    prefix = "wind: Scanlan flutter-derivative table invalid - "
    with pytest.raises(ValueError) as e:
        kestrane.AeroDerivatives.tabulated([])
    assert str(e.value) == prefix + "flutter-derivative table is empty"
    with pytest.raises(ValueError) as e:
        kestrane.AeroDerivatives.tabulated([(1.0,) + (0,) * 8, (0.5,) + (0,) * 8])
    assert str(e.value) == prefix + "reduced-frequency column must be strictly ascending (row 1 K = 0.5 <= previous 1)"
    with pytest.raises(ValueError) as e:
        kestrane.AeroDerivatives.tabulated([(0.0,) + (0,) * 8])
    assert str(e.value) == prefix + "row 0 reduced frequency K = 0 must be > 0"
    with pytest.raises(ValueError):
        kestrane.AeroDerivatives.tabulated([(1.0,) * 8])
    with pytest.raises(TypeError):
        kestrane.AeroDerivatives.tabulated([[1.0] * 9])
    with pytest.raises(TypeError):
        kestrane.AeroDerivatives.tabulated("abc")
    with pytest.raises(OverflowError):
        kestrane.FlutterSweep(5, 10, -1)
    with pytest.raises(TypeError):
        kestrane.FlutterResult()
    m = deck()
    with pytest.raises(TypeError):
        m.flutter_speed(m.modal_analysis(), aero(), kestrane.AeroDerivatives.flat_plate(), ZETA,
                        kestrane.AeroDerivatives.flat_plate())
