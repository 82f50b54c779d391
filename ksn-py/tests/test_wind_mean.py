"""Mean wind from Python: the profile, turbulence and section builders, the wind field, the
wind frame and `Model.wind_loadcase` solved against closed forms."""

import math

import pytest

import kestrane
import ksn_py_probe as probe

E, I = 2.1e11, 1e-4
Q10 = 387.9441879600614  # mean q(10) of the EN profile below, rho = 1.225


def en_profile():
    return kestrane.wind_profile_en1991(25.0, 0.05, 2.0)


def cantilever(direction=(0.0, 1.0, 0.0), along=(5.0, 0.0, 0.0)):
    """A cantilever at z = 10 m from the origin, fixed at node 1; returns (model, tip node)."""
    m = kestrane.Model()
    root = m.add_node(0.0, 0.0, 10.0)
    tip = m.add_node(along[0], along[1], 10.0 + along[2])
    sec = m.add_section(sx=0.01, ix=2e-4, iy=I, iz=I)
    mat = m.add_material(E)
    m.add_bar(root, tip, sec, mat)
    m.support(root, "dx dy dz rx ry rz")
    return m, tip


def test_profiles_and_turbulence_worked_values():
    en = en_profile()
    assert en.mean_velocity(10.0) == 25.16700749110317
    assert en.mean_velocity(-10.0) == en.mean_velocity(2.0)
    assert en.min_height() == -math.inf
    log = kestrane.wind_profile_log(1.0, 0.05)
    assert log.mean_velocity(10.0) == 13.245793416370091
    assert log.mean_velocity(0.05) is None
    assert log.min_height() == 0.05
    assert kestrane.wind_profile_power(30.0, 10.0, 0.0).mean_velocity(123.0) == 30.0
    assert kestrane.wind_profile_power(30.0, 10.0, -0.2).mean_velocity(10.0) == 30.0
    turb = kestrane.turbulence_en1991(1.0, 1.0, 0.05, 2.0)
    assert turb.intensity(10.0) == 0.18873916581775485
    assert kestrane.WindField(en, (0.0, 1.0, 0.0)).velocity_pressure(10.0) == Q10
    peak = kestrane.WindField(en, (0.0, 1.0, 0.0), peak=True, turbulence=turb)
    assert peak.velocity_pressure(10.0) == 900.4860248960593
    assert peak.mean_velocity(10.0) == 25.16700749110317


def test_builder_defaults():
    # kappa 0.4; c_o 1.0 and z0_ii 0.05 give k_r = 0.19 at z0 = 0.05.
    assert kestrane.wind_profile_log(1.0, 0.05).mean_velocity(10.0) == kestrane.wind_profile_log(
        1.0, 0.05, 0.4).mean_velocity(10.0)
    assert en_profile().mean_velocity(10.0) == kestrane.wind_profile_en1991(
        25.0, 0.05, 2.0, c_o=1.0, z0_ii=0.05).mean_velocity(10.0)


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: kestrane.wind_profile_power(30.0, 10.0, math.nan),
         "wind: profile parameter 'alpha' is non-physical (got NaN); it must be finite and positive"),
        (lambda: kestrane.wind_profile_en1991(25.0, 0.05, 0.05),
         "wind: profile parameter 'z_min (must exceed z0)' is non-physical (got 0.05); it must be finite and positive"),
        (lambda: kestrane.wind_profile_en1991(25.0, 0.05, 0.01, z0_ii=-1.0),
         "wind: profile parameter 'z0_ii' is non-physical (got -1); it must be finite and positive"),
        (lambda: kestrane.turbulence_constant(-0.1),
         "wind: turbulence-intensity model invalid - constant intensity must be finite and >= 0 (got -0.1)"),
        (lambda: kestrane.aero_section_table(1.0, []),
         "wind: aerodynamic section invalid - coefficient table is empty"),
        (lambda: kestrane.aero_section_table(1.0, [(0.0,) * 7, (0.0,) * 7]),
         "wind: aerodynamic section invalid - incidence column must be strictly ascending "
         "(row 1 alpha 0 <= previous 0)"),
        (lambda: kestrane.aero_section_table(1.0, [(0.0,) * 7, (1.0,) * 7, (-1.0, math.inf, 0, 0, 0, 0, 0)]),
         "wind: aerodynamic section invalid - row 2 has a non-finite value"),
        (lambda: kestrane.aero_section_constant(0.0, 1.0, 0.0, 0.0),
         "wind: aerodynamic section invalid - b_ref must be finite and > 0 (got 0)"),
        (lambda: kestrane.WindField(en_profile(), (0.0, 0.0, 0.0)),
         "wind: mean-wind direction vector is degenerate (norm 0); supply a non-zero direction"),
        (lambda: kestrane.WindField(en_profile(), (0.0, 1.0, 0.0), rho=-1.0),
         "wind: air density rho must be finite and > 0 (got -1); q = 1/2 rho v^2 is otherwise meaningless"),
        (lambda: kestrane.WindField(en_profile(), (0.0, 1.0, 0.0), peak=True),
         "peak velocity pressure (peak=True) requires a turbulence model (pass turbulence=...)"),
    ],
)
def test_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_argument_shapes():
    with pytest.raises(TypeError) as e:
        kestrane.WindField(en_profile(), [0.0, 1.0, 0.0])
    assert "while processing 'direction'" in e.value.__notes__[0]
    with pytest.raises(TypeError):
        kestrane.aero_section_table(1.0, [[0.0] * 7])
    with pytest.raises(ValueError, match="expected tuple of length 7, but got tuple of length 6"):
        kestrane.aero_section_table(1.0, [(0.0,) * 6])
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        kestrane.aero_section_table(1.0, "rows")


def test_mean_form_discards_turbulence_unchecked():
    bad = kestrane.turbulence_constant(0.0)
    field = kestrane.WindField(en_profile(), (0.0, 1.0, 0.0), peak=False, turbulence=bad)
    assert field.velocity_pressure(10.0) == Q10


def test_section_interpolation_and_getter():
    s = kestrane.aero_section_table(0.5, [(-0.1, 1.0, 0, 0, 0, 0, 0), (0.1, 2.0, 0, 0, 0, 0, 0)])
    assert s.b_ref == 0.5
    assert s.coeffs_at(0.0)[0] == pytest.approx(1.5)
    assert s.coeffs_at(-1.0)[0] == 1.0
    assert s.coeffs_at(1.0)[0] == 2.0
    assert kestrane.aero_section_constant(2.0, 1.3, 0.2, 0.1).coeffs_at(7.0) == (1.3, 0.2, 0.1, 0.0, 0.0, 0.0)


def test_wind_frame():
    ex, oy, oz = (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)
    assert kestrane.wind_frame(ex, oy, oz, (0.0, 1.0, 0.0)) == (
        0.0, 1.0, [0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [1.0, 0.0, 0.0])
    assert kestrane.wind_frame(ex, oy, oz, ex) is None
    yaw = kestrane.wind_frame(ex, oy, oz, (math.sqrt(0.5), math.sqrt(0.5), 0.0))[1]
    assert yaw * yaw == pytest.approx(0.5)


def test_cantilever_tip_deflection_matches_wl4_over_8ei():
    m, tip = cantilever()
    cd, b = 1.3, 2.0
    field = kestrane.WindField(en_profile(), (0.0, 1.0, 0.0), default_aero=kestrane.aero_section_constant(b, cd, 0.0, 0.0))
    case = m.wind_loadcase(field, "W")
    assert case.id == 1
    w = cd * Q10 * b
    r = m.solve()
    assert r.node_disp(tip, "dy") == pytest.approx(w * 5.0**4 / (8 * E * I), rel=1e-12)
    assert r.node_disp(tip, "dz") == pytest.approx(0.0, abs=1e-15)


def test_lift_and_torque():
    m, tip = cantilever()
    b, cl, cm = 2.0, 0.4, 0.1
    field = kestrane.WindField(en_profile(), (0.0, 1.0, 0.0), default_aero=kestrane.aero_section_constant(b, 0.0, cl, cm))
    m.wind_loadcase(field)
    r = m.solve()
    w = cl * Q10 * b
    assert r.node_disp(tip, "dz") == pytest.approx(w * 5.0**4 / (8 * E * I), rel=1e-12)
    # Torque per length cm B^2 q over the 5 m bar: the root reaction carries all of it.
    assert r.reaction(1, "rx") == pytest.approx(-cm * b * b * Q10 * 5.0, rel=1e-12)


def test_bar_along_the_wind_gets_nothing():
    m, tip = cantilever(along=(0.0, 5.0, 0.0))
    field = kestrane.WindField(en_profile(), (0.0, 1.0, 0.0), default_aero=kestrane.aero_section_constant(1.0, 1.0, 1.0, 1.0))
    m.wind_loadcase(field)
    assert m.solve().node_disp(tip, "dy") == 0.0


def test_failed_call_consumes_no_id_and_leaves_the_model():
    m, _ = cantilever()
    good = kestrane.WindField(en_profile(), (0.0, 1.0, 0.0), default_aero=kestrane.aero_section_constant(1.0, 1.0, 0.0, 0.0))
    bare = kestrane.WindField(en_profile(), (0.0, 1.0, 0.0))
    fp = m.model_fingerprint()
    assert m.wind_loadcase(good).id == 1
    with pytest.raises(ValueError, match="wind: bar 1 has no aerodynamic section"):
        m.wind_loadcase(bare, "lost")
    assert m.model_fingerprint() == fp
    assert m.wind_loadcase(good).id == 2
    assert m.load_case().id == 3
    assert m.solve().node_disp(2, "dy") > 0.0
    with pytest.raises(TypeError):
        m.wind_loadcase(good, 5)


def test_set_bar_aero_replaces_and_is_checked_by_the_analysis():
    m, tip = cantilever()
    field = kestrane.WindField(en_profile(), (0.0, 1.0, 0.0))
    field.set_bar_aero(1, kestrane.aero_section_constant(1.0, 9.0, 0.0, 0.0))
    field.set_bar_aero(1, kestrane.aero_section_constant(1.0, 1.0, 0.0, 0.0))
    m.wind_loadcase(field)
    assert m.solve().node_disp(tip, "dy") == pytest.approx(Q10 * 5.0**4 / (8 * E * I), rel=1e-12)
    field.set_bar_aero(7, kestrane.aero_section_table(1.0, [(0.0,) * 7]))
    field.set_bar_aero(7, kestrane.aero_section_constant(1.0, 1.0, 0.0, 0.0))


def test_spectrum_words():
    for word in ["Von Karman", "von-karman", "vonKarman", "VON_KARMAN"]:
        assert probe.k_spectrum(word) == "VonKarman"
    assert probe.k_spectrum("kaimal ") == "Kaimal"
    with pytest.raises(ValueError) as e:
        probe.k_spectrum("karman")
    assert str(e.value) == "unknown spectrum 'karman' (use 'kaimal' or 'von_karman')"


def test_frequency_grid():
    assert kestrane.FrequencyGrid(0.01, 1.0, 5).frequencies() == [
        0.01, 0.0316227766016838, 0.10000000000000002, 0.31622776601683805, 1.0000000000000004]
    decreasing = kestrane.FrequencyGrid(1.0, 0.5, 3).frequencies()
    assert decreasing[0] == 1.0 and decreasing[0] > decreasing[1] > decreasing[2]
    assert kestrane.FrequencyGrid(2.0, 3.0, 0).frequencies() == [2.0]
    # A count that cannot be held is refused at once, nothing built.
    with pytest.raises(MemoryError):
        kestrane.FrequencyGrid(1.0, 2.0, 2**64 - 1).frequencies()
    with pytest.raises(OverflowError):
        kestrane.FrequencyGrid(1.0, 2.0, -1)


def test_wind_point_is_stored_unchecked():
    kestrane.WindPoint((0.0, 0.0, 10.0), -1.0, 1.0, 1.0, 100.0, 50.0)
    with pytest.raises(TypeError):
        kestrane.WindPoint([0.0, 0.0, 10.0], 1.0, 1.0, 1.0, 100.0, 50.0)


def offset_cantilever(ecc_ex):
    """The 5 m cantilever whose ends sit 0.5 m inside its nodes along X, the tip end moved
    further by `ecc_ex`; returns (model, tip node)."""
    m2 = kestrane.Model()
    root = m2.add_node(0.0, 0.0, 10.0)
    tip = m2.add_node(5.0, 0.0, 10.0)
    sec = m2.add_section(sx=0.01, ix=2e-4, iy=I, iz=I)
    mat = m2.add_material(E)
    m2.add_bar(root, tip, sec, mat, ecc_or=[0.5, 0.0, 0.0], ecc_ex=[-0.5 + ecc_ex[0], ecc_ex[1], 0.0])
    m2.support(root, "dx dy dz rx ry rz")
    return m2, tip


def test_wind_loads_an_offset_bar_along_the_axis_between_its_offset_ends():
    b, cd, cm = 2.0, 1.3, 0.1
    field = kestrane.WindField(en_profile(), (0.0, 1.0, 0.0), default_aero=kestrane.aero_section_constant(b, cd, 0.0, cm))
    m, _ = offset_cantilever((0.0, 0.0))
    m.wind_loadcase(field)
    r = m.solve()
    # Drag and torque both act over the 4 m between the offset ends.
    assert r.reaction(1, "dy") == pytest.approx(-cd * Q10 * b * 4.0, rel=1e-12)
    assert r.reaction(1, "rx") == pytest.approx(-cm * b * b * Q10 * 4.0, rel=1e-12)
    # The tip end moved 4 m back and 4 m across: the bar's axis runs along the wind.
    m, tip = offset_cantilever((-4.0, 4.0))
    m.wind_loadcase(field)
    assert m.solve().node_disp(tip, "dy") == 0.0
