"""Flutter of a section whose modes mix heave and twist: its centre of mass off the bar axis, ahead
of it or behind it along the wind. The engine's flutter speed and frequency match the classical
flutter determinant of the typical section, which sets them apart by the side of the offset (the
mass behind the axis flutters far sooner); sections whose modes are pure heave or pure twist
cannot tell a sign slip in the coupling of lift to twist and of moment to heave."""

import math

import pytest

import kestrane
import typical_section_flutter

MU, R2, SIGMA, OMEGA_THETA, HALF_CHORD, SPAN = 50.0, 0.5, 0.8, 4 * math.pi, 1.0, 2.0


def section(x_theta):
    """A 2 m stiff bar along X on heave and twist springs at both ends, massless, carrying the
    section's mass as a point mass at each end offset by x_theta half-chords along +Y; the
    modes of the bar's own bending and twisting are left out."""
    m_len = MU * math.pi * 1.225 * HALF_CHORD ** 2
    inertia = R2 * m_len * HALF_CHORD ** 2
    offset = x_theta * HALF_CHORD
    m = kestrane.Model()
    ends = m.add_node(0.0, 0.0, 10.0), m.add_node(SPAN, 0.0, 10.0)
    m.add_bar(*ends, m.add_section(sx=1.0, ix=10.0, iy=10.0, iz=10.0), m.add_material(2.1e11, rho=1e-9))
    share = SPAN / 2
    block = kestrane.eccentric_point_mass(m_len * share, (0.0, offset, 0.0),
                                          ((inertia - m_len * offset ** 2) * share, 0.0, 0.0))
    for n in ends:
        m.support(n, "dx dy ry rz")
        m.elastic_support(n, kz=m_len * (SIGMA * OMEGA_THETA) ** 2 * share, krx=inertia * OMEGA_THETA ** 2 * share)
    return m, m.modal_analysis_full([(n, block) for n in ends]).leading(2)


@pytest.mark.parametrize("x_theta, wind_y", [(0.1, 1.0), (0.05, 1.0), (-0.05, 1.0), (0.05, -1.0)])
def test_offset_mass_section_flutters_at_the_classical_speed(x_theta, wind_y):
    """The wind along -Y sees the mass on the other side of the axis."""
    m, modes = section(x_theta)
    wind = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, wind_y, 0.0),
                              default_aero=kestrane.aero_section_constant(2 * HALF_CHORD, 1.0, 0.0, 0.0))
    u_ref, omega_ref = typical_section_flutter.flutter_speed(MU, R2, SIGMA, x_theta * wind_y, OMEGA_THETA,
                                                             HALF_CHORD)
    # A tiny structural damping stands for the undamped section of the determinant.
    r = m.flutter_speed(modes, wind, kestrane.AeroDerivatives.flat_plate(), 1e-9, kestrane.FlutterSweep(1.0, 60.0, 30))
    assert r.instability == "flutter"
    assert r.u_cr == pytest.approx(u_ref, rel=1e-5)
    assert r.omega == pytest.approx(omega_ref, rel=1e-5)


@pytest.mark.parametrize("x_theta", [0.1, -0.05])
def test_independent_pk_reads_the_twist_of_an_offset_mass_section(x_theta):
    """The independent p-k that the deck tests compare with lands on the determinant's speed too."""
    import numpy as np
    import pk_flutter

    _, modes = section(x_theta)
    strip_set = pk_flutter.strips(modes, 2, [(0, 1)], [SPAN])
    u = pk_flutter.flutter_speed(np.array(modes.omegas()), 1e-9, strip_set, 2 * HALF_CHORD, 1.225, 1.0, 60.0, 30,
                                 rel_tol=1e-9)
    u_ref, _ = typical_section_flutter.flutter_speed(MU, R2, SIGMA, x_theta, OMEGA_THETA, HALF_CHORD)
    assert u == pytest.approx(u_ref, rel=1e-5)
