"""Wind responses do not depend on the direction a bar is drawn in: a deck with every other bar
reversed answers as the deck drawn one way (mean, spectral and temporal), and a vertical mast
takes no across-wind force from the vertical gust."""

import pytest

import kestrane

N_BARS, SPAN = 12, 300.0


def deck(alternate):
    """A 300 m deck along X at z = 40 m of 12 bars (71 modes), pinned at both ends with the twist
    held there; with `alternate`, every other bar runs from its right node to its left one."""
    m = kestrane.Model()
    sec = m.add_section(sx=0.5, ix=2.0, iy=3.0, iz=40.0)
    mat = m.add_material(2.1e11, nu=0.3, rho=8000.0)
    nodes = [m.add_node(SPAN * i / N_BARS, 0.0, 40.0) for i in range(N_BARS + 1)]
    for i, (a, b) in enumerate(zip(nodes, nodes[1:])):
        m.add_bar(*((b, a) if alternate and i % 2 else (a, b)), sec, mat)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    return m, nodes[N_BARS // 2]


def aero():
    # One row: the same coefficients and slopes at every incidence.
    section = kestrane.aero_section_table(20.0, [(0.0, 0.8, -0.2, 0.05, 0.3, 3.5, 0.9)])
    return kestrane.WindField(kestrane.wind_profile_power(35.0, 10.0, 0.12), (0.0, 1.0, 0.0), default_aero=section)


def turbulence():
    return kestrane.TurbulenceField(kestrane.turbulence_constant(0.12), kestrane.turbulence_constant(0.06),
                                    ((150, 0, 0), (0, 0, 0), (60, 0, 0)), "kaimal", 10.0, 10.0,
                                    kestrane.FrequencyGrid(0.01, 5.0, 200))


def options():
    return kestrane.TemporalWindOptions(2.0, 32, 0.0, 0.0, "average")


RESPONSES = [
    ("spectral", lambda m, modes: m.spectral_buffeting(modes, turbulence(), aero(), 0.01)),
    ("aeroelastic", lambda m, modes: m.spectral_buffeting_aeroelastic(modes, turbulence(), aero(), 0.01)),
    ("temporal", lambda m, modes: m.temporal_wind(turbulence(), aero(), 7, 0.1, 600, options())),
]


@pytest.mark.parametrize("name, run", RESPONSES)
def test_alternating_bar_directions_give_the_deck_drawn_one_way(name, run):
    drawn, mid = deck(False)
    alternating, _ = deck(True)
    modes = drawn.modal_analysis()
    assert modes.n_modes() == 71
    a = run(drawn, modes)
    b = run(alternating, alternating.modal_analysis())
    for comp in ("dy", "dz", "rx"):
        c = ("dx", "dy", "dz", "rx").index(comp)
        assert a.rms_at(mid, c) > 0.0 and a.mean_at(mid, c) != 0.0, comp
        assert b.mean_at(mid, c) == pytest.approx(a.mean_at(mid, c), rel=1e-12), comp
        assert b.rms_at(mid, c) == pytest.approx(a.rms_at(mid, c), rel=1e-12), comp
        assert b.extremes_at(mid, c) == pytest.approx(a.extremes_at(mid, c), rel=1e-12), comp


def mast():
    """A 60 m circular steel mast on a fixed base 2 m above ground, in six bars drawn downwards."""
    m = kestrane.Model()
    sec = m.add_section(sx=0.05, ix=0.02, iy=0.01, iz=0.01)
    mat = m.add_material(2.1e11, nu=0.3, rho=7850.0)
    nodes = [m.add_node(0.0, 0.0, 2.0 + 10.0 * i) for i in range(7)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(b, a, sec, mat)
    m.support(nodes[0], "dx dy dz rx ry rz")
    return m, nodes[-1]


MAST_RESPONSES = [
    ("spectral", lambda m, field: m.spectral_buffeting(m.modal_analysis(), turbulence(), field, 0.01)),
    ("temporal", lambda m, field: m.temporal_wind(turbulence(), field, 7, 0.1, 600, options())),
]


@pytest.mark.parametrize("name, run", MAST_RESPONSES)
def test_a_vertical_mast_takes_no_across_wind_force_from_the_vertical_gust(name, run):
    m, top = mast()
    field = kestrane.WindField(kestrane.wind_profile_power(35.0, 10.0, 0.12), (0.0, 1.0, 0.0),
                               default_aero=kestrane.aero_section_constant(1.0, 1.2, 0.0, 0.0))
    r = run(m, field)
    along, across = r.rms_at(top, 1), r.rms_at(top, 0)
    assert along > 0.0
    # The drag's along-wind gust drives the along-wind bending only; the two bending families are
    # degenerate, so the across-wind rms is the rounding of their mixed mode shapes (the vertical
    # gust taken as a lift gave 0.44 of the along-wind rms).
    assert across < 1e-6 * along
