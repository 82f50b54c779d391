"""A rigid deck section on heave and twist springs carrying a light, stiff cantilever arm at each
node, lying along the wind: the arms' own modes sit many orders of magnitude above the deck's, and
the deck's frequencies, flutter and divergence must not depend on how light the arms are or on how
the same model is drawn."""

import math

import pytest

import kestrane
import flat_plate_flutter

B, MASS, INERTIA, F_H, F_T, RHO = 20.0, 1.0e4, 1.0e6, 0.15, 0.40, 1.225
SPAN, ARM = 100.0, 2.0
# (plan angle in degrees, bars drawn reversed, bars, force unit in N)
DRAWINGS = [(0.0, False, 1, 1.0), (90.0, True, 4, 1e6), (0.0, True, 4, 1.0), (90.0, False, 1, 1e6)]
ARM_MASSES = [10.0 ** -e for e in range(-1, 10)]


def deck_with_arms(arm_mass, angle, reverse, n_bars, unit, heave_held=False):
    """The section drawn at `angle` in plan with forces in `unit` N (masses in unit kg, lengths in m).
    The arms' mass and their inertia about the deck axis are taken off the deck's own, so the whole
    carries MASS kg/m and INERTIA kg m^2/m. Returns the model and the wind across the deck."""
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    arms_per_length = (n_bars + 1) / SPAN
    deck_mass = MASS - arm_mass * ARM * arms_per_length
    deck_inertia = INERTIA - arm_mass * ARM ** 3 / 3 * arms_per_length
    m = kestrane.Model()
    deck_sec = m.add_section(sx=1.0, ix=10.0, iy=10.0, iz=10.0, ipol=deck_inertia / deck_mass)
    deck_mat = m.add_material(2.1e11 / unit, nu=0.3, rho=deck_mass / unit)
    arm_sec = m.add_section(sx=1.0, ix=1e-4, iy=1e-4, iz=1e-4)
    arm_mat = m.add_material(2.1e11 / unit, nu=0.3, rho=arm_mass / unit)
    along = [SPAN * i / n_bars for i in range(n_bars + 1)]
    nodes = [m.add_node(x * c, x * s, 10.0) for x in along]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(*((b, a) if reverse else (a, b)), deck_sec, deck_mat)
    alpha = math.radians(angle)
    for i, (x, n) in enumerate(zip(along, nodes)):
        share = SPAN / n_bars / (2 if i in (0, n_bars) else 1)
        m.support(n, "dx dy ry rz" + " dz" * heave_held, rot_alpha=alpha)
        springs = dict(krx=INERTIA * (2 * math.pi * F_T) ** 2 * share / unit)
        if not heave_held:
            springs["kz"] = MASS * (2 * math.pi * F_H) ** 2 * share / unit
        m.elastic_support(n, rot_alpha=alpha, **springs)
        tip = m.add_node(x * c - ARM * s, x * s + ARM * c, 10.0)
        m.add_bar(n, tip, arm_sec, arm_mat)
    return m, (-s, c, 0.0)


def wind(direction, unit):
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), direction, rho=RHO / unit,
                              default_aero=kestrane.aero_section_constant(B, 1.0, 0.0, 0.0))


def section_flutter():
    """Theodorsen's flat plate (b = B / 2, no static unbalance) by the k-method."""
    b = B / 2
    return flat_plate_flutter.flutter_speed(MASS / (math.pi * RHO * b * b), INERTIA / (MASS * b * b), F_H / F_T,
                                            2 * math.pi * F_T, b)[0]


def divergence_closed_form():
    """The twist spring against the still plate's moment slope pi/2 on B^2: no mass enters."""
    return math.sqrt(INERTIA * (2 * math.pi * F_T) ** 2 / (0.5 * RHO * B * B * math.pi / 2))


@pytest.mark.parametrize("drawing", DRAWINGS)
@pytest.mark.parametrize("arm_mass", ARM_MASSES)
def test_light_arms_leave_the_deck_modes_alone(arm_mass, drawing):
    """Heave and twist stay at their springs' frequencies, and the flutter speed at the section's,
    from 10 kg/m arms to 1e-9 kg/m (11 orders of magnitude between the arms' modes and the deck's).
    Reduced by the factor of the mass alone, arms of 1e-6 kg/m gave 0.14987-0.15020 Hz, 0.39715-0.40099
    Hz and 89.9-91.0 m/s depending on the drawing."""
    m, direction = deck_with_arms(arm_mass, *drawing)
    modes = m.modal_analysis()
    f = modes.frequencies()
    assert f[0] == pytest.approx(F_H, rel=1e-6)
    assert f[1] == pytest.approx(F_T, rel=1e-6)
    r = m.flutter_speed(modes, wind(direction, drawing[3]), kestrane.AeroDerivatives.flat_plate(), 1e-6,
                        kestrane.FlutterSweep(40.0, 120.0, 8))
    assert r.instability == "flutter"
    assert r.u_cr == pytest.approx(section_flutter(), rel=1e-4)


@pytest.mark.parametrize("drawing", DRAWINGS)
@pytest.mark.parametrize("arm_mass", ARM_MASSES)
def test_light_arms_leave_the_divergence_alone(arm_mass, drawing):
    """Heave held: the twisting section diverges at the closed form, which involves no mass
    (127.20-128.43 m/s with 1e-6 kg/m arms before)."""
    m, direction = deck_with_arms(arm_mass, *drawing, heave_held=True)
    modes = m.modal_analysis()
    assert modes.frequencies()[0] == pytest.approx(F_T, rel=1e-6)
    r = m.flutter_speed(modes, wind(direction, drawing[3]), kestrane.AeroDerivatives.flat_plate(), 0.005,
                        kestrane.FlutterSweep(40.0, 200.0, 8))
    assert r.instability == "divergence"
    assert r.u_cr == pytest.approx(divergence_closed_form(), rel=1e-6)
