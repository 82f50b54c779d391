"""The direct integration's own guards: HHT alpha within [-1/3, 0] in the engine (whatever route
the scheme comes by), an effective matrix that overflows refused naming dt and the damping, and a
state that overflows refused naming its step, never returned as a NaN history; a negative
damping stays accepted below that, growing as its closed form says."""

import math

import pytest

import kestrane
from oscillator import K, oscillator

DIRECT = "time history failed: assembly error: unsupported: time_integrate: "
ALPHA_TEXT = "hht alpha must lie in [-1/3, 0] (unconditionally stable, second-order accurate), got "


@pytest.mark.parametrize("alpha", [0.5, 1e-12, -0.34, -1.0, math.nan, math.inf, -math.inf, 1e300])
def test_an_hht_alpha_outside_its_range_is_refused(alpha):
    with pytest.raises(ValueError) as e:
        oscillator().time_history(1e-3, [[0.0]] * 3, u0=[0.01], scheme="hht", alpha=alpha)
    # Only "hht" reads alpha, and it refuses a NaN as it refuses any value outside its range.
    assert str(e.value).startswith("time_history: alpha must be a finite number in [-1/3, 0], got ")


@pytest.mark.parametrize("alpha, shown", [(0.5, "0.5"), (-0.34, "-0.34"), (1e-9, "0.000000001")])
def test_the_wind_integrator_refuses_the_same_alpha(alpha, shown):
    with pytest.raises(ValueError) as e:
        kestrane.TemporalWindOptions(2.0, 64, 0.05, 0.002, f"hht:{alpha!r}")
    assert str(e.value) == ALPHA_TEXT + shown


@pytest.mark.parametrize("alpha", [-1.0 / 3.0, -0.1, 0.0, -0.0])
def test_alphas_within_the_range_are_accepted_and_dissipate(alpha):
    # Free vibration over ten periods: HHT dissipates only for alpha < 0, and never amplifies.
    u = oscillator().time_history(1e-2, [[0.0]] * 401, u0=[0.01], scheme="hht", alpha=alpha)[0]
    peak = max(abs(r[0]) for r in u[-40:])
    assert peak <= 0.01 * (1.0 + 1e-9)
    if alpha == 0.0:
        assert peak == pytest.approx(0.01, rel=2e-3)


@pytest.mark.parametrize(
    "dt, rayleigh, text",
    [
        (1e300, (0.0, 0.0), "dt = 1" + "0" * 300 + " s and Rayleigh a = 0, b = 0"),
        (1e-3, (0.0, 1e308), "dt = 0.001 s and Rayleigh a = 0, b = 1" + "0" * 308),
        (1e-3, (1e308, 0.0), "dt = 0.001 s and Rayleigh a = 1" + "0" * 308 + ", b = 0"),
    ],
)
def test_an_effective_matrix_that_overflows_is_refused(dt, rayleigh, text):
    with pytest.raises(ValueError) as e:
        oscillator().time_history(dt, [[0.0]] * 3, u0=[0.01], rayleigh=rayleigh)
    assert str(e.value) == (DIRECT + "the effective matrix M + gamma (1 + alpha) dt C + beta (1 + alpha) dt^2 K "
                            "overflows: " + text + " are too large for this model")


@pytest.mark.parametrize("reverse", [False, True])
def test_negative_damping_grows_as_its_closed_form_then_is_refused_when_it_overflows(reverse):
    # C = a M with a < 0: u grows as exp(-a t / 2) under the oscillation; the average-acceleration
    # rule keeps amplitudes to O((omega dt)^2).
    a = -1.0
    m = oscillator(reverse)
    u = m.time_history(1e-3, [[0.0]] * 2001, u0=[0.01], rayleigh=(a, 0.0))[0]
    omega = 2.0 * math.pi / 0.4
    wd = math.sqrt(omega**2 - (a / 2) ** 2)
    exact = 0.01 * math.exp(-a / 2 * 2.0) * (math.cos(wd * 2.0) + (a / 2) / wd * math.sin(wd * 2.0))
    assert u[2000][0] == pytest.approx(exact, rel=1e-3)
    # At a = -100 the response grows by orders of magnitude per second and passes the largest
    # double within 20 s.
    with pytest.raises(ValueError) as e:
        m.time_history(1e-2, [[0.0]] * 2001, u0=[0.01], rayleigh=(-100.0, 0.0))
    text = str(e.value)
    assert text.startswith(DIRECT + "the state overflows at step ")
    assert text.endswith(" s): the response grows past the largest number; check the damping, the scheme and dt")
    step = int(text[len(DIRECT + "the state overflows at step "):].split(" ")[0])
    assert 100 < step < 2000
    assert f"at step {step} (t = " in text
