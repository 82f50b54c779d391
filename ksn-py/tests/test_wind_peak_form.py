"""The wind responses fluctuate about the mean-wind response: a field built in the peak form
(gust factor 1 + 7 I_v on the pressure) gives the same mean and extremes as its mean form."""

import pytest

import kestrane
import test_wind_spectral as spectral


def fields():
    profile = kestrane.wind_profile_power(30.0, 10.0, 0.0)
    section = kestrane.aero_section_table(2.0, [(0.0, 1.5, 0.0, 0.0, 0.0, 0.0, 0.0)])
    turbulence = kestrane.turbulence_constant(0.14)
    return (kestrane.WindField(profile, (0.0, 1.0, 0.0), default_aero=section),
            kestrane.WindField(profile, (0.0, 1.0, 0.0), peak=True, turbulence=turbulence, default_aero=section))


@pytest.mark.parametrize("run", [
    lambda m, aero: m.spectral_buffeting(m.modal_analysis(), spectral.field(), aero, 0.01),
    lambda m, aero: m.temporal_wind(spectral.field(), aero, 3, 0.05, 200,
                                    kestrane.TemporalWindOptions(2.0, 16, 0.1, 0.001, "average")),
])
def test_a_peak_form_field_gives_the_mean_form_response(run):
    m, tip = spectral.deck()
    mean_form, peak_form = fields()
    assert peak_form.velocity_pressure(10.0) == pytest.approx(1.98 * mean_form.velocity_pressure(10.0))
    a, b = run(m, mean_form), run(m, peak_form)
    assert a.mean_at(tip, 1) > 0.0
    assert b.mean_at(tip, 1) == a.mean_at(tip, 1)
    assert b.extremes_at(tip, 1) == a.extremes_at(tip, 1)
    # The mean is the static response to the mean-wind load case.
    m.wind_loadcase(mean_form)
    assert a.mean_at(tip, 1) == m.solve().node_disp(tip, "dy")
