"""Spectral wind from Python: turbulence spectra, coherence, cross-spectral matrices, the
buffeting force functions, the spectral-buffeting classes and `Model.spectral_buffeting`."""

import math

import pytest

import kestrane
from child_calls import same_output_on_thread_counts

NAN = float("nan")


def point(y=0.0, z=10.0, u=30.0):
    return kestrane.WindPoint((0.0, y, z), u, 3.0, 1.5, 100.0, 50.0)


def field(spectrum="von_karman", c_y=10.0, n_points=200, scales=((100, 0, 0), (0, 0, 0), (50, 0, 0))):
    return kestrane.TurbulenceField(kestrane.turbulence_constant(0.1), kestrane.turbulence_constant(0.05),
                                    scales, spectrum, c_y, 10.0, kestrane.FrequencyGrid(0.01, 10.0, n_points))


def deck(free="dy", iz=3e-5, rho=7850.0):
    """A 20 m bar along X at z = 10, clamped at node 1, node 2 free in one DOF only (one mode)."""
    m = kestrane.Model()
    a = m.add_node(0.0, 0.0, 10.0)
    b = m.add_node(20.0, 0.0, 10.0)
    sec = m.add_section(sx=0.01, ix=1.5e-5, iy=8e-5, iz=iz)
    mat = m.add_material(2.1e11, rho=rho)
    m.add_bar(a, b, sec, mat)
    m.support(a, "dx dy dz rx ry rz")
    m.support(b, " ".join(d for d in ("dx", "dy", "dz", "rx", "ry", "rz") if d != free))
    return m, b


def aero(cl_slope=0.0):
    sec = kestrane.aero_section_table(2.0, [(0.0, 1.5, 0.0, 0.0, 0.0, cl_slope, 0.0)])
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.0), (0.0, 1.0, 0.0), default_aero=sec)


def test_spectra_and_coherence_worked_values():
    assert kestrane.auto_spectrum("von_karman", "u", 0.1, 30, 3, 100) == 19.470671417619812
    assert kestrane.auto_spectrum("Von-Karman", "U", 0.1, 30, 3, 100) == 19.470671417619812
    assert kestrane.auto_spectrum("KAIMAL", "u", 0.1, 30, 3, 100) == 17.266687934145843
    assert kestrane.auto_spectrum("kaimal", "w", 0.1, 30, 3, 100) == 23.15452086935064
    assert kestrane.auto_spectrum("kaimal", "V", 0.1, -1, 3, 100) == 0.0
    assert kestrane.davenport_coherence(0.5, 10, 0, 30, 30, 10, 10) == 0.18887560283756183
    assert kestrane.davenport_coherence(0.0, 10, 3, 30, 20, 10, 10) == 1.0
    assert kestrane.davenport_coherence(2.0, 0, 0, 30, 20, 10, 10) == 1.0
    assert kestrane.FrequencyGrid(0.01, 1, 5).frequencies() == [
        0.01, 0.0316227766016838, 0.10000000000000002, 0.31622776601683805, 1.0000000000000004]


@pytest.mark.parametrize("n, to_en, to_von_karman", [(0.05, 1.0, 0.811), (0.12, 1.0, 0.939), (0.3, 1.0, 1.083)])
def test_kaimal_u_spectrum_keeps_its_integral_length_scale(n, to_en, to_von_karman):
    """The along-wind spectrum at 40 m/s on L = 150 m against EN 1991-1-4 (B.2) written out here,
    6.8 f / (1 + 10.2 f)^(5/3), and von Karman: Kaimal's surface-layer law with L read as its height
    gave 0.59, 0.45 and 0.39 of (B.2) and about 0.45 of von Karman. Checked again through the
    wind points of the cross-spectral matrix."""
    u, sigma, length = 40.0, 4.0, 150.0
    f = n * length / u
    en = sigma ** 2 * 6.8 * f / (1 + 10.2 * f) ** (5 / 3) / n
    von_karman = sigma ** 2 * 4 * f / (1 + 70.8 * f * f) ** (5 / 6) / n
    kaimal = kestrane.auto_spectrum("kaimal", "u", n, u, sigma, length)
    assert kaimal / en == pytest.approx(to_en, rel=1e-13)
    assert kaimal / von_karman == pytest.approx(to_von_karman, abs=1e-3)
    assert kestrane.auto_spectrum("von_karman", "u", n, u, sigma, length) == pytest.approx(von_karman, rel=1e-13)
    point = kestrane.WindPoint((0.0, 0.0, 60.0), u, sigma, 2.0, length, 60.0)
    assert kestrane.cross_spectral_velocity([point], "kaimal", 10, 10, n)[0][0] == kaimal


@pytest.mark.parametrize("call, text", [
    (lambda: kestrane.auto_spectrum("kaimal", "uw", 0.1, 30, 3, 100),
     "unknown velocity component 'uw' (use 'u', 'v' or 'w')"),
    (lambda: kestrane.auto_spectrum("karman", "uw", 0.1, 30, 3, 100),
     "unknown spectrum 'karman' (use 'kaimal' or 'von_karman')"),
    (lambda: kestrane.auto_spectrum("kaimal", "v", 0.0, 30, 3, 100),
     "wind: spectral wind point inconsistent - frequency n must be finite and > 0 (got 0)"),
    (lambda: kestrane.davenport_coherence(1.0, 0, 0, 0, 30, 1, 1),
     "wind: spectral wind point inconsistent - mean velocities must be finite and > 0 (got U_j=0, U_k=30)"),
    (lambda: kestrane.cross_spectral_velocity([kestrane.WindPoint((0.0, NAN, 10.0), 30, 3, 1, 100, 50)],
                                              "kaimal", 1, 1, 1),
     "wind: spectral wind point inconsistent - position must be finite (got [0.0, NaN, 10.0])"),
    (lambda: kestrane.buffeting_force_map([kestrane.BuffetingStation(point(), (1, 0, 0, 0, 0, 0), 0.0)], 1.0),
     "wind: aerodynamic section invalid - b_ref must be finite and > 0 (got 0)"),
    (lambda: kestrane.force_cross_psd([[1, 2, 3, 4]] * 3, [[1]]),
     "wind: spectral matrix dimensions mismatched - B_a must be square (got 3x4)"),
    (lambda: kestrane.force_cross_psd([[]], []),
     "wind: spectral matrix dimensions mismatched - B_a must be square (got 1x0)"),
    (lambda: kestrane.force_cross_psd([[1, 2], [3]], [[1], []]), "matrix rows must all have the same length"),
    (lambda: kestrane.force_cross_psd([[1]], [[1, 2], [3]]), "matrix rows must all have the same length"),
    (lambda: field(scales=((100, 0, 0), (0, 0, 0))), "expected a sequence of length 3 (got 2)"),
    (lambda: field(scales=((100, 0), (0, 0, 0), (50, 0, 0))), "expected a sequence of length 3 (got 2)"),
    (lambda: field(spectrum="vonkarmann"), "unknown spectrum 'vonkarmann' (use 'kaimal' or 'von_karman')"),
    (lambda: kestrane.BuffetingStation(point(), (1, 0, 0), 2.0),
     "expected tuple of length 6, but got tuple of length 3"),
    (lambda: field().wind_point(kestrane.wind_profile_log(1.0, 0.05), (0.0, 0.0, 0.01)),
     "wind: spectral wind point inconsistent - mean-velocity profile cannot be evaluated (or is <= 0) at z = 0.01"),
])
def test_refusals(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_matrices_as_rows():
    s = kestrane.cross_spectral_velocity([point(), point(y=10.0)], "kaimal", 10, 10, 0.5)
    assert len(s) == 6 and all(len(row) == 6 for row in s)
    su = kestrane.auto_spectrum("kaimal", "u", 0.5, 30, 3, 100)
    assert s[0][0] == su and s[1] == [0.0] * 6 and s[0][3] == su * 0.18887560283756183
    assert kestrane.cross_spectral_velocity([], "kaimal", 1, 1, 1) == []
    st = kestrane.BuffetingStation(kestrane.WindPoint((0.0, 0.0, 10.0), 20, 2, 1, 100, 50),
                                   (0.5, 0.1, 0.02, 0.0, 3.0, 0.5), 10.0)
    b = kestrane.buffeting_force_map([st], 0.3)
    assert b == [[122.5, 0.0, -12.25], [24.5, 0.0, 428.75], [49.0, 0.0, 612.5]]
    assert kestrane.force_cross_psd(b, [[4, 0, 0], [0, 0, 0], [0, 0, 1]])[0][0] == 60175.0625
    assert kestrane.force_cross_psd([], []) == []
    assert kestrane.buffeting_force_psd([st], "kaimal", 1, 1, 0.3) == kestrane.force_cross_psd(
        b, kestrane.cross_spectral_velocity([kestrane.WindPoint((0.0, 0.0, 10.0), 20, 2, 1, 100, 50)], "kaimal", 1,
                                            1, 0.3))
    with pytest.raises(TypeError):
        kestrane.buffeting_force_map("abc", 1.0)


def test_turbulence_field_and_station():
    f = field(scales=[[100, 0, 0], [0, 0, 0], [50, 0, 0]])
    assert f.length_scales_x() == (100.0, 50.0)
    log = kestrane.wind_profile_log(2.0, 0.05)
    p = f.wind_point(log, (1.0, 2.0, 10.0))
    assert isinstance(p, kestrane.WindPoint)
    u = log.mean_velocity(10.0)
    row = kestrane.cross_spectral_velocity([p], "von_karman", 1, 1, 0.1)
    assert row[0][0] == kestrane.auto_spectrum("von_karman", "u", 0.1, u, u * 0.1, 100.0)
    with pytest.raises(TypeError):
        f.wind_point(log, [1.0, 2.0, 10.0])
    with pytest.raises(TypeError):
        kestrane.BuffetingStation(point(), [1, 0, 0, 0, 0, 0], 2.0)
    # Built unchecked; refused where used.
    bad = kestrane.BuffetingStation(point(), (1, 0, 0, 0, 0, 0), 0.0)
    with pytest.raises(ValueError):
        kestrane.buffeting_force_map([bad], 1.0)


def test_spectral_buffeting_result():
    m, tip = deck()
    modes = m.modal_analysis()
    r = m.spectral_buffeting(modes, field(), aero(), 0.01)
    # The user's 200 points, and more around the mode's resonance.
    assert len(r.frequencies) > 200 and r.frequencies[0] == 0.01
    psd = r.psd_at(tip, 1)
    assert len(psd) == len(r.frequencies) and max(psd) > 0.0
    rms = r.rms_at(tip, 1)
    # Trapezoid integral of the PSD is the variance.
    f = r.frequencies
    integral = sum((f[k + 1] - f[k]) * 0.5 * (psd[k] + psd[k + 1]) for k in range(len(f) - 1))
    assert integral == pytest.approx(rms * rms, rel=1e-12)
    mean, peak = r.mean_at(tip, 1), r.peak_at(tip, 1)
    assert r.extremes_at(tip, 1) == (mean - peak, mean + peak)
    assert peak == rms * r.peak_factor_at(tip, 1)
    # The mean is the static solve of the mean-wind load case.
    m2, _ = deck()
    m2.wind_loadcase(aero())
    assert mean == m2.solve().node_disp(tip, "dy")
    for method in (r.psd_at, r.rms_at, r.mean_at, r.peak_at, r.peak_factor_at, r.extremes_at):
        assert method(tip, 6) is None and method(99, 0) is None
    assert r.rms_at(tip, 0) == 0.0 and r.extremes_at(tip, 0) == (r.mean_at(tip, 0), r.mean_at(tip, 0))
    # A gust period too short for one upcrossing: g = 0 and extremes = mean.
    short = m.spectral_buffeting(modes, field(), aero(), 0.01, gust_period=0.5)
    assert short.peak_factor_at(tip, 1) == 0.0 and short.extremes_at(tip, 1) == (mean, mean)
    same = m.spectral_buffeting_aeroelastic(modes, field(), aero(), 0.01, aeroelastic=False)
    assert same.psd_at(tip, 1) == psd
    assert m.spectral_buffeting_aeroelastic(modes, field(), aero(), 0.01).rms_at(tip, 1) == rms


def test_spectral_buffeting_refusals():
    m, _ = deck()
    modes = m.modal_analysis()
    with pytest.raises(ValueError) as e:
        m.spectral_buffeting(modes, field(c_y=-1.0), aero(), 0.01)
    assert str(e.value) == "wind: Davenport coherence coefficient invalid - C_y must be finite and >= 0 (got -1)"
    with pytest.raises(ValueError) as e:
        m.spectral_buffeting(modes, field(), aero(), 0.0)
    assert str(e.value) == ("wind: spectral-buffeting parameter invalid - modal damping zeta must be finite and > 0 "
                            "(got 0)")
    with pytest.raises(TypeError):
        m.spectral_buffeting(modes, aero(), aero(), 0.01)
    with pytest.raises(TypeError):
        m.spectral_buffeting(modes, field(), aero(), 0.01, None)
    with pytest.raises(TypeError):
        m.spectral_buffeting_aeroelastic(modes, field(), aero(), 0.01, 600.0, 1)


def test_results_do_not_depend_on_the_thread_count():
    assert same_output_on_thread_counts(
        "import test_wind_spectral as t; m, tip = t.deck(); "
        "r = m.spectral_buffeting(m.modal_analysis(), t.field(), t.aero(), 0.01); "
        "print(repr(r.psd_at(tip, 1)), repr(r.extremes_at(tip, 1)))")


def test_an_unholdable_response_table_raises_memory_error():
    m, _ = deck()
    huge = field(n_points=2**62)
    with pytest.raises(MemoryError):
        m.spectral_buffeting(m.modal_analysis(), huge, aero(), 0.01)


def drawn_deck(axis, n_bars=12, span=120.0, frame=None):
    """A deck of `n_bars` along the horizontal unit `axis` at z = 60, clamped at both ends, with
    lateral and axial motion held (restraints that do not depend on the axis, nor on the support
    frame turned by `frame` radians)."""
    m = kestrane.Model()
    sec = m.add_section(sx=1.0, ix=4.0, iy=2.0, iz=200.0, ipol=100.0)
    mat = m.add_material(2.1e11, nu=0.3, rho=2.0e4)
    nodes = [m.add_node(span * i / n_bars * axis[0], span * i / n_bars * axis[1], 60.0) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    for i, n in enumerate(nodes):
        m.support(n, "dx dy rz" + (" dz rx ry" if i in (0, n_bars) else ""), rot_alpha=frame)
    return m, nodes[n_bars // 2]


@pytest.mark.parametrize("turn", [90.0, 30.0, 135.0])
@pytest.mark.parametrize("skew", [0.0, 30.0])
def test_buffeting_does_not_depend_on_the_axis_the_deck_is_drawn_along(turn, skew):
    """The deck and its wind turned together about Z give the same mid-span response: coherence
    decays with the separation across the wind. Taken in global y and z, a deck along X under a
    wind along +Y was one fully coherent station (vertical 2.8x, torsion 3.0x here)."""
    sec = kestrane.aero_section_table(30.0, [(0.0, 0.1, 0.0, 0.0, 0.0, 5.0, 1.0)])
    grid = kestrane.FrequencyGrid(0.01, 2.0, 200)
    turb = kestrane.TurbulenceField(kestrane.turbulence_constant(0.1), kestrane.turbulence_constant(0.05),
                                    ((160, 0, 0), (0, 0, 0), (20, 0, 0)), "von_karman", 10.0, 10.0, grid)

    def response(angle):
        a, w = math.radians(angle), math.radians(angle + 90.0 + skew)
        m, mid = drawn_deck((math.cos(a), math.sin(a)))
        wind = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (math.cos(w), math.sin(w), 0.0),
                                  default_aero=sec)
        r = m.spectral_buffeting(m.modal_analysis(), turb, wind, 0.005)
        return r.rms_at(mid, 2), math.hypot(r.rms_at(mid, 3), r.rms_at(mid, 4))

    base, turned = response(0.0), response(turn)
    assert turned[0] == pytest.approx(base[0], rel=1e-6)
    assert turned[1] == pytest.approx(base[1], rel=1e-6)


@pytest.mark.parametrize("frame", [30.0, 90.0])
def test_buffeting_does_not_depend_on_the_support_frames(frame):
    """Support frames turned about Z that hold the same motions leave the response alone: the
    modes keep each node's frame axes, and the stations read their twist in global axes. Read as
    global components, a frame turned by 30 degrees took the twist as cos 30 of itself."""
    sec = kestrane.aero_section_table(30.0, [(0.0, 0.1, 0.0, 0.0, 0.0, 5.0, 1.0)])
    grid = kestrane.FrequencyGrid(0.01, 2.0, 100)
    turb = kestrane.TurbulenceField(kestrane.turbulence_constant(0.1), kestrane.turbulence_constant(0.05),
                                    ((160, 0, 0), (0, 0, 0), (20, 0, 0)), "von_karman", 10.0, 10.0, grid)
    wind = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0), default_aero=sec)

    def response(angle):
        m, mid = drawn_deck((1.0, 0.0), n_bars=6, frame=math.radians(angle))
        r = m.spectral_buffeting(m.modal_analysis(), turb, wind, 0.005)
        return r.rms_at(mid, 2), math.hypot(r.rms_at(mid, 3), r.rms_at(mid, 4))

    base, turned = response(0.0), response(frame)
    assert base[1] > 0.0
    assert turned[0] == pytest.approx(base[0], rel=1e-9)
    assert turned[1] == pytest.approx(base[1], rel=1e-9)


def test_cross_spectra_read_the_separation_across_the_wind():
    along_x = [kestrane.WindPoint((x, 0.0, 10.0), 30.0, 3.0, 1.5, 100.0, 50.0) for x in (0.0, 10.0)]
    along_y = [point(0.0), point(10.0)]
    across = kestrane.cross_spectral_velocity(along_x, "kaimal", 10.0, 10.0, 0.5, (0.0, 2.0, 0.0))
    assert across == kestrane.cross_spectral_velocity(along_y, "kaimal", 10.0, 10.0, 0.5)
    assert across[0][3] == pytest.approx(across[0][0] * 0.18887560283756183, rel=1e-15)
    # Along the wind the points are fully coherent.
    assert kestrane.cross_spectral_velocity(along_x, "kaimal", 10.0, 10.0, 0.5)[0][3] == across[0][0]
    with pytest.raises(ValueError, match="mean-wind direction vector is degenerate"):
        kestrane.cross_spectral_velocity(along_x, "kaimal", 10.0, 10.0, 0.5, (0.0, 0.0, 0.0))


def test_the_spectrum_ratios_the_docstrings_quote():
    """Kaimal (B.2) over von Karman for u: 0.8 to 1.23 at f >= 0.05, 1.7 as f -> 0; von Karman's
    w spectrum over the Busch-Panofsky shape the module takes: 2.3 at f = 0.05, 1.8 at 0.1."""
    u, sigma, length = 30.0, 2.0, 50.0

    def reduced(component, spectrum, f):
        n = f * u / length
        return n * kestrane.auto_spectrum(spectrum, component, n, u, sigma, length) / sigma**2

    def von_karman_u(f):
        return 4 * f / (1 + 70.8 * f * f) ** (5 / 6)

    def von_karman_w(f):
        return 4 * f * (1 + 755.2 * f * f) / (1 + 283.2 * f * f) ** (11 / 6)

    fs = [0.05 * 1.02**k for k in range(400)]
    ratios = [reduced("u", "kaimal", f) / von_karman_u(f) for f in fs]
    assert min(ratios) == pytest.approx(0.8, abs=0.05)
    assert max(ratios) == pytest.approx(1.23, abs=5e-3)
    assert reduced("u", "kaimal", 1e-7) / von_karman_u(1e-7) == pytest.approx(1.7, rel=1e-4)
    for f, quoted in ((0.05, 2.3), (0.1, 1.8)):
        for spectrum in ("von_karman", "kaimal"):
            assert von_karman_w(f) / reduced("w", spectrum, f) == pytest.approx(quoted, abs=0.05)


def fork_deck(bars, span=300.0, mass=2.0e4, inertia=2.0e6):
    """A deck of `bars` along X at z = 60 on fork supports, 2e4 kg/m and 2e6 kg m²/m: first
    vertical and torsional modes 0.1 and 0.94 Hz."""
    m = kestrane.Model()
    e = 2.1e11
    iy = mass * (2 * math.pi * 0.1 * span**2 / math.pi**2) ** 2 / e
    ix = inertia * (2 * math.pi * 0.94 * span / math.pi) ** 2 / (e / 2.6)
    m.add_section(sx=1.0, ix=ix, iy=iy, iz=100 * iy, ipol=inertia / mass)
    m.add_material(e, nu=0.3, rho=mass)
    nodes = [m.add_node(span * i / bars, 0.0, 60.0) for i in range(bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, 1, 1)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz rx")
    return m, nodes[bars // 2]


def test_a_coarse_deck_reads_its_buffeting_torsion_high_as_quoted():
    """Each bar is one fully coherent station: the 300 m deck's mid-span torsion from 30 bars
    against the limit of the refined meshes (Richardson's extrapolation of 30, 60 and 120 bars
    at the order they show)."""
    sec = kestrane.aero_section_table(30.0, [(0.0, 0.1, 0.0, 0.0, 0.0, 5.0, 1.0)])
    turb = kestrane.TurbulenceField(kestrane.turbulence_constant(0.1), kestrane.turbulence_constant(0.05),
                                    ((160, 0, 0), (0, 0, 0), (20, 0, 0)), "von_karman", 10.0, 10.0,
                                    kestrane.FrequencyGrid(0.01, 2.0, 200))
    wind = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0), default_aero=sec)
    torsion = []
    for bars in (30, 60, 120):
        m, mid = fork_deck(bars)
        torsion.append(m.spectral_buffeting(m.modal_analysis().up_to_frequency(3.0), turb, wind, 0.005).rms_at(mid, 3))
    coarse, middle, fine = torsion
    # On the safe side and converging: each halving of the bars takes off a shrinking share.
    assert coarse > middle > fine and (coarse - middle) > 2.5 * (middle - fine)
    order = math.log2((coarse - middle) / (middle - fine))
    limit = fine - (middle - fine) / (2**order - 1)
    assert fine / limit - 1.0 < 0.025
    assert coarse / limit - 1.0 == pytest.approx(0.22, abs=5e-3)


def test_the_aeroelastic_damping_reads_the_profile_at_the_bar():
    """Unlike flutter's uniform speed, the aerodynamic damping (and the buffeting) read the
    profile's mean wind at the bar's mid height: two profiles that give 30 m/s there answer alike,
    one that gives 2^0.16 times more does not."""
    m, tip = deck("dz")
    modes = m.modal_analysis()
    section = kestrane.aero_section_table(2.0, [(0.0, 1.5, 0.0, 0.0, 0.0, 5.0, 0.0)])

    def rms(profile, aeroelastic=True):
        wind = kestrane.WindField(profile, (0.0, 1.0, 0.0), default_aero=section)
        return m.spectral_buffeting_aeroelastic(modes, field(), wind, 0.01, aeroelastic=aeroelastic).rms_at(tip, 2)

    at_bar = rms(kestrane.wind_profile_power(30.0, 10.0, 0.0))
    assert rms(kestrane.wind_profile_power(30.0 / 2**0.16, 5.0, 0.16)) == pytest.approx(at_bar, rel=1e-12)
    faster = kestrane.wind_profile_power(30.0, 5.0, 0.16)
    assert abs(rms(faster) / at_bar - 1.0) > 1e-2
    # The damping itself moves: the aeroelastic run over the plain one differs between the speeds.
    plain = rms(kestrane.wind_profile_power(30.0, 10.0, 0.0), False)
    assert abs(rms(faster) / rms(faster, False) - at_bar / plain) > 1e-3
