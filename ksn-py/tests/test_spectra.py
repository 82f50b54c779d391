"""Response spectra and modal combinations from Python: code spectra, the one-DOF oscillator
through a spectrum, the combination functions and the refusals with their exact texts."""

import math

import pytest

import kestrane
from test_time_history import frame, oscillator

Spectrum = kestrane.Spectrum


def test_code_spectra():
    ec8 = Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, 1)
    assert [ec8.sa(t) for t in (0.1, 0.3, 1.0, 3.0)] == pytest.approx([7.2, 9.0, 4.5, 1.0], rel=1e-15)
    assert ec8.sa(-2.0) == pytest.approx(3.6)
    assert Spectrum.ec8_design(1, 1, 0.15, 0.5, 2, 1.5).sa(100.0) == 0.2
    assert Spectrum.ec8_design(1, 1, 0.15, 0.5, 2, 1.5, beta=0.0).sa(100.0) < 1e-3
    s2 = Spectrum.ps92(1.0, "S2", design=False)
    assert [s2.sa(t) for t in (0.0, 0.3, 0.6, 1.2)] == pytest.approx([0.9, 2.25, 2.25, 1.125], rel=1e-15)
    assert Spectrum.ps92(1.0, "S2", q=2.0).sa(0.0) == 1.125
    assert Spectrum.ps92(1.0, " s1 ", 1.5, False).sa(0.3) == Spectrum.ps92(1.0, "S1", 9.0, False).sa(0.3)
    table = Spectrum.table([(0.0, 1.0), (1.0, 3.0)])
    assert (table.sa(0.5), table.sa(-1.0), table.sa(5.0)) == (2.0, 1.0, 3.0)
    assert Spectrum.table([]).sa(1.0) == 0.0
    with pytest.raises(TypeError):
        Spectrum.table([[0.0, 1.0]])
    with pytest.raises(ValueError):
        Spectrum.table([(0.0, 1.0, 2.0)])
    for site in ("S01", "S5", ""):
        with pytest.raises(ValueError) as e:
            Spectrum.ps92(1.0, site)
        assert str(e.value) == f"unknown PS-92 site '{site}' (use S0..S3)"


def test_one_dof_oscillator_through_a_spectrum():
    modes = oscillator().modal_analysis()
    ec8 = Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, 1)
    v, per_mode, disp = modes.response_spectrum(0, ec8, 0.05, "srss")
    assert v == pytest.approx(9000.0, rel=1e-13)
    assert per_mode == [v]
    assert disp[6] == pytest.approx(0.036475626111241596, rel=1e-13)
    assert modes.response_spectrum(0, ec8, 0.05, "CQC") == (v, per_mode, disp)
    assert modes.response_spectrum(0, ec8) == (v, per_mode, disp)


def test_spectrum_analysis_rules_and_refusals():
    modes = frame().modal_analysis()
    n = modes.n_modes()
    ec8 = Spectrum.ec8_elastic(2.0, 1.0, 0.1, 0.4, 2.0, 1.0)
    srss = modes.response_spectrum(1, ec8)
    assert modes.response_spectrum_modal_damping(1, ec8, [0.3] * n, "srss") == srss
    cqc = modes.response_spectrum(1, ec8, 0.05, "cqc")
    assert cqc[1] == srss[1] and len(cqc[2]) == len(srss[2])
    assert cqc[0] == pytest.approx(modes.response_spectrum_modal_damping(1, ec8, [0.05] * n)[0], rel=1e-12)
    with pytest.raises(ValueError) as e:
        modes.response_spectrum(1, ec8, 0.05, " srss")
    assert str(e.value) == "unknown combination rule ' srss'"
    with pytest.raises(ValueError) as e:
        modes.response_spectrum(6, ec8, 0.05, "bogus")
    assert str(e.value) == "direction 6 must be a global DOF in 0..6"
    with pytest.raises(ValueError) as e:
        modes.response_spectrum_modal_damping(1, ec8, [0.05] * (n + 1), "bogus")
    assert str(e.value) == f"xis has {n + 1} ratios but there are {n} modes"
    with pytest.raises(ValueError) as e:
        modes.response_spectrum_modal_damping(1, ec8, [0.05] * n, "SRSS2")
    assert str(e.value) == "unknown combination rule 'srss2'"
    with pytest.raises(TypeError):
        modes.response_spectrum(1, "spectrum")


@pytest.mark.parametrize("eta", [math.nan, math.inf])
@pytest.mark.parametrize("rule", ["srss", "cqc"])
def test_a_non_finite_spectrum_is_refused_not_combined_to_zero(eta, rule):
    # eta = NaN used to give a CQC base shear of 0.0 (the clamp of a NaN sum) and an SRSS NaN.
    modes = oscillator().modal_analysis()
    period = modes.periods()[0]
    spectrum = Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, eta)
    text = (f"response spectrum: the spectral acceleration of mode 0 (period {period!r} s) is "
            f"{'NaN' if math.isnan(eta) else 'inf'}, not a finite value (check the spectrum's parameters)")
    for call in (lambda: modes.response_spectrum(0, spectrum, 0.05, rule),
                 lambda: modes.response_spectrum_modal_damping(0, spectrum, [0.05], rule)):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    # The same spectrum with a finite eta answers as before.
    assert modes.response_spectrum(0, Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, 1), 0.05, rule)[0] == pytest.approx(
        9000.0, rel=1e-13)


def test_combination_functions():
    assert kestrane.srss((3, 4)) == 5.0 and kestrane.srss([]) == 0.0
    assert kestrane.cqc([-2.5], [7.0], 0.05) == 2.5
    assert kestrane.cqc([1.0, 1.0], [10.0, 10.0], 0.05) == pytest.approx(2.0)
    assert kestrane.cqc([3.0, 4.0], [5.0, 9.0], 0.0) == 5.0
    with pytest.raises(ValueError) as e:
        kestrane.cqc([1.0, 2.0], [1.0, 2.0, 3.0], 0.05)
    assert str(e.value) == "cqc: omegas (len 3) must have the same length as vals (len 2)"
    assert kestrane.combine_ten_percent([3, 4], [10, 10.5]) == 7.0
    assert kestrane.combine_ten_percent([3, 4], [10, 11.5]) == 5.0
    with pytest.raises(ValueError) as e:
        kestrane.combine_ten_percent([3, 4], [10])
    assert str(e.value) == "combine_ten_percent: omegas must match vals length"
    assert kestrane.combine_directional_30pct([1, 2, 3]) == pytest.approx(3.9)
    assert kestrane.combine_directional_srss([3.0, 4.0]) == 5.0
    assert kestrane.combine_double_sum([3, 4, 12], [2, 5, 9], [0.05] * 3, 0.0) == 13.0
    assert kestrane.combine_double_sum([3, 4, 12], [2, 5, 9], [0.05] * 3, 5.0) > 13.0
    with pytest.raises(ValueError) as e:
        kestrane.combine_double_sum([1, 2, 3], [1, 2, 3], [0.05, 0.05], 1.0)
    assert str(e.value) == "combine_double_sum: omegas and xis must match vals length"


def test_envelope_time_history():
    steps = [[1.0, 5.0], [1.0, 7.0], [1.0, 7.0], [1.0, -2.0]]
    assert kestrane.envelope_time_history(steps, 1) == ((7.0, 1, [1.0, 7.0]), (-2.0, 3, [1.0, -2.0]))
    assert kestrane.envelope_time_history([], 0) is None
    assert kestrane.envelope_time_history(steps, 5) == ((0.0, 0, [1.0, 5.0]), (0.0, 0, [1.0, 5.0]))
    nan_first = kestrane.envelope_time_history([[math.nan], [3.0]], 0)
    assert math.isnan(nan_first[0][0]) and nan_first[0][1] == 0 and nan_first[1][1] == 0
    with pytest.raises(OverflowError):
        kestrane.envelope_time_history(steps, -1)
