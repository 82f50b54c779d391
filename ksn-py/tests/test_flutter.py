"""Flutter from Python: the sweep and derivative classes, `Model.flutter_speed` on a torsional
deck against its closed-form onset, and the refusals in order."""

import functools
import math

import numpy as np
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
    # The bar's two strips sit at 1/2 -+ 1/sqrt(6) of it, each over half of it, where the twist is
    # xi times the tip's: their mean square is 5/12 of the tip's square.
    a = modes.mode_shape(0)[6 + 3] * math.sqrt(5.0 / 12.0)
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


def flat_plate_section():
    """A 2 m flat plate (b = 1 m) of mass ratio 20, r^2 = 0.25 and frequency ratio 0.5 on heave and
    twist springs at both ends of a bar; the bar's own antisymmetric modes are seen by no strip."""
    mu, r2, sigma, omega_a = 20.0, 0.25, 0.5, 2 * math.pi
    m_len = mu * math.pi * 1.225
    m = kestrane.Model()
    a, c = m.add_node(0.0, 0.0, 10.0), m.add_node(2.0, 0.0, 10.0)
    m.add_bar(a, c, m.add_section(sx=1.0, ix=1e-4, iy=1e-5, iz=1.0), m.add_material(2.1e11, rho=1e-9))
    for n in (a, c):
        m.support(n, "dx dy ry rz")
        m.elastic_support(n, kz=m_len * (sigma * omega_a) ** 2, krx=r2 * m_len * omega_a ** 2)
    modes = m.modal_analysis([(n, [0.0, 0.0, m_len, r2 * m_len, 0.0, 0.0]) for n in (a, c)])
    return m, modes, (mu, r2, sigma, omega_a, 1.0)


def test_two_dof_flat_plate_matches_an_independent_k_method():
    import flat_plate_flutter

    m, modes, section = flat_plate_section()
    assert modes.n_modes() == 4 and modes.omegas()[2] > 40 * modes.omegas()[1]
    wind = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),
                              default_aero=kestrane.aero_section_constant(2.0, 1.0, 0.0, 0.0))
    u_ref, omega_ref = flat_plate_flutter.flutter_speed(*section)
    assert u_ref == pytest.approx(12.6003, rel=1e-4)
    # A tiny structural damping stands for the undamped section of the k-method.
    r = m.flutter_speed(modes, wind, kestrane.AeroDerivatives.flat_plate(), 1e-5, kestrane.FlutterSweep(1.0, 40.0, 40))
    assert r.u_cr == pytest.approx(u_ref, rel=1e-3)
    assert r.omega == pytest.approx(omega_ref, rel=1e-3)
    assert abs(r.damping_ratio) < 1e-6
    # Heave and twist share the critical root's strain energy nearly evenly: the mode named is the
    # heave, which carries the larger share, as an independent p-k settles the root.
    import pk_flutter

    omegas = np.array(modes.omegas())
    strip_set = pk_flutter.strips(modes, modes.n_modes(), [(0, 1)], [2.0])
    _, shape = pk_flutter.settle(omegas, 1e-5, strip_set, 2.0, 1.225, r.u_cr, complex(0.0, r.omega))
    shares = pk_flutter.strain_energy_shares(omegas, shape)
    assert r.mode == int(np.argmax(shares)) == 0
    assert 0.5 < shares[0] < 0.55 and shares[0] + shares[1] == pytest.approx(1.0, abs=1e-9)


def simply_supported_deck(n_bars, f_v=0.2, f_t=0.5, crest=0.0):
    """A simply supported 300 m flat-plate deck along X (first vertical and torsional modes f_v
    and f_t Hz, 2e4 kg/m, 2e6 kg m^2/m) at z = 10, raised by `crest` at mid-span on a parabola;
    lateral bending and axial motion are held, the ends carry vertical and torsional fork
    supports."""
    span, mass, inertia = 300.0, 2.0e4, 2.0e6
    iy = mass * (2 * math.pi * f_v * span * span / math.pi ** 2) ** 2 / 2.1e11
    ix = inertia * (2 * math.pi * f_t * span / math.pi) ** 2 / (2.1e11 / 2.6)
    m = kestrane.Model()
    sec = m.add_section(sx=1.0, ix=ix, iy=iy, iz=100 * iy, ipol=inertia / mass)
    mat = m.add_material(2.1e11, nu=0.3, rho=mass)
    nodes = [m.add_node(span * i / n_bars, 0.0, 10.0 + 4.0 * crest * i * (n_bars - i) / n_bars**2)
             for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    for i, n in enumerate(nodes):
        end = i in (0, n_bars)
        m.support(n, " ".join(["dx", "dy"] + ["dz", "rx"] * end + ["rz"]))
    return m, span / n_bars


def deck_wind():
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),
                              default_aero=kestrane.aero_section_constant(30.0, 1.0, 0.0, 0.0))


def independent_speed(modes, n_modes, n_bars, length, u_min, u_max, n_intervals):
    import pk_flutter

    strip_set = pk_flutter.strips(modes, n_modes, [(i, i + 1) for i in range(n_bars)], [length] * n_bars)
    omegas = np.array(modes.omegas()[:n_modes])
    return pk_flutter.flutter_speed(omegas, 0.005, strip_set, 30.0, 1.225, u_min, u_max, n_intervals)


def test_independent_pk_reproduces_the_flat_plate_section():
    """The independent p-k on the two-degree-of-freedom section lands on the k-method's speed."""
    import flat_plate_flutter
    import pk_flutter

    m, modes, section = flat_plate_section()
    strip_set = pk_flutter.strips(modes, 2, [(0, 1)], [2.0])
    u = pk_flutter.flutter_speed(np.array(modes.omegas()[:2]), 1e-5, strip_set, 2.0, 1.225, 1.0, 40.0, 40)
    assert u == pytest.approx(flat_plate_flutter.flutter_speed(*section)[0], rel=1e-3)


@functools.lru_cache(maxsize=None)
def deck_speed(n_bars):
    """(engine's u_cr, independent p-k speed over all modes, the modes) of the n_bars deck."""
    m, length = simply_supported_deck(n_bars)
    modes = m.modal_analysis()
    sweep = (5.0, 300.0, 59)
    r = m.flutter_speed(modes, deck_wind(), kestrane.AeroDerivatives.flat_plate(), 0.005,
                        kestrane.FlutterSweep(*sweep))
    return r.u_cr, independent_speed(modes, modes.n_modes(), n_bars, length, *sweep), modes


@pytest.mark.parametrize("n_bars", [4, 6, 8, 12])
def test_deck_flutters_at_the_independent_pk_speed_over_all_modes(n_bars):
    """Every mode of the deck enters; the speed matches an independent p-k over the same modes
    and strips (the polynomial route lost the low roots here: 54.8 m/s at 4 bars, "unstable at
    u_min" at 6)."""
    u_cr, u_ref, modes = deck_speed(n_bars)
    assert u_cr == pytest.approx(u_ref, rel=5e-3)
    if n_bars == 4:
        assert modes.n_modes() == 11
        # The first vertical and first torsional modes alone.
        pair = independent_speed(modes, 2, 4, 75.0, 5.0, 300.0, 59)
        assert u_cr == pytest.approx(pair, rel=1e-2)


def test_deck_flutter_speed_converges_with_the_mesh():
    speeds = [deck_speed(n)[0] for n in (4, 6, 8, 12)]
    steps = [abs(b - a) for a, b in zip(speeds, speeds[1:])]
    assert speeds == sorted(speeds, reverse=True)
    assert steps[2] < steps[0] and abs(speeds[3] - speeds[2]) < 0.015 * speeds[3]


@pytest.mark.parametrize("n_bars", [6, 8])
def test_a_low_heave_deck_flutters_where_its_torsional_root_turns_undamped(n_bars):
    """The first vertical mode (0.1 Hz) far below the torsional one (0.94 Hz): the critical speed
    is where the torsional branch's damping crosses zero (Theodorsen's section 256 m/s); following
    each mode's p-k root from its own frequency lost that branch and gave 389 m/s, at a vertical
    root damped -0.48, and a sweep to 320 m/s found no flutter."""
    import flat_plate_flutter
    import pk_flutter

    m, length = simply_supported_deck(n_bars, 0.1, 0.9378)
    modes = m.modal_analysis()
    f = modes.frequencies()
    quarter = 6 * (n_bars // 4 if n_bars % 4 == 0 else n_bars // 2)
    torsion = next(k for k in range(modes.n_modes()) if abs(modes.mode_shape(k)[quarter + 3]) > 1e-6)
    mu, r2 = 2.0e4 / (math.pi * 1.225 * 15.0 ** 2), 2.0e6 / (2.0e4 * 15.0 ** 2)
    u_section, _ = flat_plate_flutter.flutter_speed(mu, r2, f[0] / f[torsion], 2 * math.pi * f[torsion], 15.0)
    strip_set = pk_flutter.strips(modes, modes.n_modes(), [(i, i + 1) for i in range(n_bars)], [length] * n_bars)
    u_vg, w_vg = pk_flutter.vg_flutter_speed(np.array(modes.omegas()), 0.005, strip_set, 30.0, 1.225, n_k=1000)
    for sweep in ((20.0, 400.0, 38), (20.0, 320.0, 30)):
        r = m.flutter_speed(modes, deck_wind(), kestrane.AeroDerivatives.flat_plate(), 0.005,
                            kestrane.FlutterSweep(*sweep))
        assert r.u_cr == pytest.approx(u_section, rel=0.05)
        assert r.u_cr == pytest.approx(u_vg, rel=0.01)
        assert r.omega == pytest.approx(w_vg, rel=0.02)
        assert abs(r.damping_ratio) < 0.02
        assert r.mode == torsion


def test_a_truncated_basis_keeps_the_critical_speed():
    """The modes up to 2 Hz (7 of 17) carry the flutter of the low-heave deck."""
    m, _ = simply_supported_deck(6, 0.1, 0.9378)
    modes = m.modal_analysis()
    kept = modes.up_to_frequency(2.0)
    assert kept.n_modes() < modes.n_modes()
    full, cut = (m.flutter_speed(b, deck_wind(), kestrane.AeroDerivatives.flat_plate(), 0.005,
                                 kestrane.FlutterSweep(20.0, 400.0, 38)) for b in (modes, kept))
    assert cut.u_cr == pytest.approx(full.u_cr, rel=0.01)
    assert cut.mode == full.mode


def test_every_strip_sees_the_speed_under_test_whatever_the_profile():
    """A deck rising from 10 m at its ends to a 3 m crest: power-law exponents 0, 0.16 and 0.4
    (the last 10 % more wind at the crest than at the ends) and a logarithmic profile give one
    critical speed to the bit, the uniform speed every strip sees. A bar whose mid height lies at
    or below a logarithmic profile's z0 is refused, naming it."""
    m, _ = simply_supported_deck(8, crest=3.0)
    modes = m.modal_analysis()

    def u_cr(profile):
        wind = kestrane.WindField(profile, (0.0, 1.0, 0.0),
                                  default_aero=kestrane.aero_section_constant(30.0, 1.0, 0.0, 0.0))
        return m.flutter_speed(modes, wind, kestrane.AeroDerivatives.flat_plate(), 0.005,
                               kestrane.FlutterSweep(5.0, 1000.0, 199)).u_cr

    profiles = [kestrane.wind_profile_power(30.0, 10.0, a) for a in (0.0, 0.16, 0.4)]
    assert profiles[2].mean_velocity(13.0) / profiles[2].mean_velocity(10.0) > 1.1
    speeds = [u_cr(p) for p in profiles + [kestrane.wind_profile_log(2.0, 0.05)]]
    assert speeds[1:] == speeds[:-1]
    with pytest.raises(ValueError) as e:
        u_cr(kestrane.wind_profile_log(2.0, 10.7))
    assert str(e.value) == ("wind: bar 1 mid height z = 10.65625 is out of the profile's valid range (must exceed "
                            "10.7); the mean-velocity profile cannot be evaluated there")


LONG_SPAN, LONG_MASS, LONG_INERTIA, LONG_F_V, LONG_F_T = 800.0, 2.0e4, 2.0e6, 0.2, 0.33
ARM_RHO = 100.0


def long_deck(angle=0.0, reverse=False, heave_held=True, upwind=0.0, n_bars=40, arm=6.0):
    """An 800 m flat-plate deck (first vertical and torsional modes 0.2 and 0.33 Hz, 2e4 kg/m,
    2e6 kg m^2/m) drawn at `angle` degrees in plan, its bars from either end, clamped at both ends,
    lateral and axial motion held; heave held at every node or free. `upwind` kg/m of its mass hang
    on stiff arms (100 kg/m) `arm` m upwind. Returns the model, its nodal masses and the wind across it."""
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    iy = LONG_MASS * (2 * math.pi * LONG_F_V * LONG_SPAN ** 2 / math.pi ** 2) ** 2 / 2.1e11
    m = kestrane.Model()
    mass, inertia = LONG_MASS - upwind, LONG_INERTIA - upwind * arm * arm
    sec = m.add_section(sx=1.0, ix=long_deck_ix(), iy=iy, iz=100 * iy, ipol=inertia / mass)
    mat = m.add_material(2.1e11, nu=0.3, rho=mass)
    along = [LONG_SPAN * i / n_bars for i in range(n_bars + 1)]
    nodes = [m.add_node(x * c, x * s, 10.0) for x in along]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(*((b, a) if reverse else (a, b)), sec, mat)
    masses = []
    if upwind:
        arm_sec = m.add_section(sx=1.0, ix=1.0, iy=1.0, iz=1.0)
        arm_mat = m.add_material(2.1e11, nu=0.3, rho=ARM_RHO)
        for i, (x, n) in enumerate(zip(along, nodes)):
            tip = m.add_node(x * c + arm * s, x * s - arm * c, 10.0)
            m.add_bar(n, tip, arm_sec, arm_mat)
            share = upwind * LONG_SPAN / n_bars / (2 if i in (0, n_bars) else 1)
            masses.append((tip, [share, share, share, 0.0, 0.0, 0.0]))
    for i, n in enumerate(nodes):
        m.support(n, "dx dy dz rx ry rz" if i in (0, n_bars) else "dx dy rz" + " dz" * heave_held)
    return m, masses, (-s, c, 0.0)


def long_deck_ix():
    return LONG_INERTIA * (2 * LONG_F_T * LONG_SPAN) ** 2 / (2.1e11 / 2.6)


def divergence_closed_form():
    """The clamped deck's static divergence, U_d = (pi / L) sqrt(G J / (rho B^2 pi / 4)): its first
    twist sin(pi x / L) against the still plate's moment slope pi/2 on B^2; no mass enters."""
    return math.pi / LONG_SPAN * math.sqrt(2.1e11 / 2.6 * long_deck_ix() / (RHO * 30.0 ** 2 * math.pi / 4))


def own_divergence(modes, n_bars=40):
    """The lowest speed where the modal stiffness less the flat plate's aerodynamic stiffness at a
    vanishing frequency (the independent p-k's matrices at w = 1e-9 rad/s) turns singular: the sign
    change of its determinant, bisected. For a deck along X under wind along Y."""
    import pk_flutter

    strip_set = pk_flutter.strips(modes, modes.n_modes(), [(i, i + 1) for i in range(n_bars)],
                                  [LONG_SPAN / n_bars] * n_bars)
    omegas = np.array(modes.omegas())

    def det(u):
        k_mat, _ = pk_flutter.matrices(omegas, 0.005, strip_set, 30.0, RHO, u, 1e-9)
        return np.linalg.slogdet(k_mat)[0]

    lo, hi = 20.0, 20.0
    while det(hi) > 0:
        lo, hi = hi, hi * 1.05
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if det(mid) > 0 else (lo, mid)
    return hi


@functools.lru_cache(maxsize=None)
def long_deck_modes(angle, reverse, heave_held, upwind):
    m, masses, wind = long_deck(angle, reverse, heave_held, upwind)
    return m, m.modal_analysis(masses), wind


def long_deck_wind(direction):
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), direction,
                              default_aero=kestrane.aero_section_constant(30.0, 1.0, 0.0, 0.0))


@pytest.mark.parametrize("angle, reverse", [(0.0, False), (90.0, False), (30.0, False), (30.0, True)])
@pytest.mark.parametrize("u_max", [105.0, 150.0, 250.0])
def test_a_twisting_deck_diverges_at_the_closed_form_speed(angle, reverse, u_max):
    """Heave held, only the twist is left: the still deck diverges where its torsional stiffness
    meets the plate's moment slope. Every sweep that ends above it reports the divergence, in any
    plan direction and from either end; a strip adds nothing at zero frequency, so these sweeps
    found no flutter or stopped at an unrefined grid speed at frequency 0 and damping -1."""
    m, modes, wind = long_deck_modes(angle, reverse, True, 0.0)
    u_ref = own_divergence(long_deck_modes(0.0, False, True, 0.0)[1])
    assert u_ref == pytest.approx(divergence_closed_form(), rel=1e-6)
    r = m.flutter_speed(modes, long_deck_wind(wind), kestrane.AeroDerivatives.flat_plate(), 0.005,
                        kestrane.FlutterSweep(20.0, u_max, 10))
    assert r.instability == "divergence"
    assert r.u_cr == pytest.approx(u_ref, rel=1e-7)
    assert (r.omega, r.freq, r.damping_ratio) == (0.0, 0.0, 0.0)
    # The first torsional mode dominates the divergence shape.
    assert modes.frequencies()[r.mode] == pytest.approx(LONG_F_T, rel=2e-3)


def test_a_sweep_just_short_of_the_divergence_is_stable():
    """Both sides of the verdict: a sweep ending a thousandth below the divergence finds no
    instability, one ending a thousandth above reports it, one starting above it is unstable at
    its lower bound."""
    m, modes, wind = long_deck_modes(0.0, False, True, 0.0)
    u_d = own_divergence(modes)
    for u_max, verdict in ((0.999 * u_d, None), (1.001 * u_d, "divergence")):
        sweep = kestrane.FlutterSweep(20.0, u_max, 10)
        if verdict is None:
            with pytest.raises(ValueError, match="no flutter"):
                m.flutter_speed(modes, long_deck_wind(wind), kestrane.AeroDerivatives.flat_plate(), 0.005, sweep)
        else:
            r = m.flutter_speed(modes, long_deck_wind(wind), kestrane.AeroDerivatives.flat_plate(), 0.005, sweep)
            assert r.instability == verdict and r.u_cr == pytest.approx(u_d, rel=1e-7)
    with pytest.raises(ValueError, match="already aeroelastically unstable at the sweep lower bound"):
        m.flutter_speed(modes, long_deck_wind(wind), kestrane.AeroDerivatives.flat_plate(), 0.005,
                        kestrane.FlutterSweep(1.001 * u_d, 2 * u_d, 10))


def test_a_deck_with_its_mass_upwind_diverges_before_it_flutters():
    """Every DOF free and 8 t/m of the mass on arms 6 m upwind: the still deck's stiffness does not
    depend on its mass, so it diverges at the twisting deck's speed, below its flutter speed (the
    speed reported was flutter at 16 % above the divergence)."""
    m, modes, wind = long_deck_modes(0.0, False, False, 8000.0)
    u_d = own_divergence(modes)
    assert u_d == pytest.approx(divergence_closed_form(), rel=1e-6)
    r = m.flutter_speed(modes, long_deck_wind(wind), kestrane.AeroDerivatives.flat_plate(), 0.005,
                        kestrane.FlutterSweep(20.0, 150.0, 13))
    assert r.instability == "divergence"
    assert r.u_cr == pytest.approx(u_d, rel=1e-7)


FRAMED_SPAN, FRAMED_MASS, FRAMED_INERTIA, FRAMED_F_V, FRAMED_F_T = 800.0, 2.0e4, 2.4e6, 0.12, 0.30


def framed_deck(angle, reverse, unit=1.0, n_bars=40):
    """The 800 m flat-plate deck (B = 30 m, 2e4 kg/m, 2.4e6 kg m^2/m, 0.12 / 0.30 Hz) drawn at
    `angle` degrees in plan in `n_bars` bars, clamped at both ends, with heave and bending rotation
    held at every inner node by a support frame turned with the deck; forces in `unit` N. Returns
    the model and the wind across the deck."""
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    g = 2.1e11 / 2.6
    iy = FRAMED_MASS * (2 * math.pi * FRAMED_F_V * FRAMED_SPAN ** 2 / math.pi ** 2) ** 2 / 2.1e11
    ix = FRAMED_INERTIA * (2 * FRAMED_F_T * FRAMED_SPAN) ** 2 / g
    m = kestrane.Model()
    sec = m.add_section(sx=1.0, ix=ix, iy=iy, iz=100 * iy, ipol=FRAMED_INERTIA / FRAMED_MASS)
    mat = m.add_material(2.1e11 / unit, nu=0.3, rho=FRAMED_MASS / unit)
    nodes = [m.add_node(FRAMED_SPAN * i / n_bars * c, FRAMED_SPAN * i / n_bars * s, 10.0) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(*((b, a) if reverse else (a, b)), sec, mat)
    for i, n in enumerate(nodes):
        end = i in (0, n_bars)
        m.support(n, "dx dy dz rx ry rz" if end else "dz ry", rot_alpha=math.radians(angle))
    return m, (-s, c, 0.0)


def framed_divergence(n_bars):
    """(U_d of the continuous deck, U_d of the deck drawn in n_bars). The first twist sin(pi x / L)
    meets the plate's moment slope pi/2 on B^2 at U_d = 2 pi f_t sqrt(4 I / (rho pi B^2)); no mass
    enters, as G J = I (2 f_t L)^2. Drawn in bars of length h with linear twist, the nodes keep
    sin(pi x_i / L); the stiffness 2 GJ (1 - cos p) / h, p = pi / n_bars, meets the strips' two
    points per bar, whose sum over a chain is (h / 6) (5 + cos p) for a linear twist, so the drawn
    speed is U_d sqrt(6 (2 - 2 cos p) / (p^2 (5 + cos p))) = U_d (1 - p^4 / 480 + ...)."""
    u_d = 2 * math.pi * FRAMED_F_T * math.sqrt(4 * FRAMED_INERTIA / (RHO * math.pi * 30.0 ** 2))
    p = math.pi / n_bars
    return u_d, u_d * math.sqrt(6 * (2 - 2 * math.cos(p)) / (p * p * (5 + math.cos(p))))


def framed_speed(angle, reverse, unit, u_max, n_bars=40):
    m, wind = framed_deck(angle, reverse, unit, n_bars)
    modes = m.modal_analysis()
    field = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), wind, rho=RHO / unit,
                               default_aero=kestrane.aero_section_constant(30.0, 1.0, 0.0, 0.0))
    r = m.flutter_speed(modes, field, kestrane.AeroDerivatives.flat_plate(), 0.005,
                        kestrane.FlutterSweep(20.0, u_max, 10))
    assert r.instability == "divergence"
    # The first twist, the lowest mode, carries the divergence.
    assert r.mode == 0 and modes.frequencies()[0] == pytest.approx(FRAMED_F_T, rel=5e-3)
    return r.u_cr


@pytest.mark.parametrize("angle, reverse, unit", [(0.0, False, 1.0), (30.0, False, 1.0), (90.0, False, 1.0),
                                                  (30.0, True, 1e6), (90.0, True, 1.0)])
@pytest.mark.parametrize("u_max", [105.0, 150.0])
def test_divergence_does_not_depend_on_the_plan_direction_of_framed_supports(angle, reverse, unit, u_max):
    """The supports turned with the deck hold its heave in their own frame: the modes keep the
    frames' axes, and the strips read their twist about the deck's axis. Reading the frame
    components as global ones gave 114.65 m/s at 30 degrees (1 / cos 30 too high, so a sweep to
    105 m/s found no flutter) and no divergence at all along Y. One strip per bar at the mean of
    its end twists gave 99.2878 m/s, 5.1e-4 above the continuous deck's 99.2367."""
    u_d, u_drawn = framed_divergence(40)
    assert u_d == pytest.approx(99.2367, abs=5e-5)
    u_cr = framed_speed(angle, reverse, unit, u_max)
    assert u_cr == pytest.approx(u_drawn, rel=1e-7)
    assert u_cr == pytest.approx(u_d, rel=1e-6)


def test_divergence_converges_as_the_fourth_power_of_the_bar_length():
    """10, 20 and 40 bars: each at the drawn deck's own speed, and the error against the continuous
    deck falling sixteenfold with each halving (2.0e-5, 1.3e-6, 7.9e-8)."""
    errors = []
    for n_bars in (10, 20, 40):
        u_d, u_drawn = framed_divergence(n_bars)
        u_cr = framed_speed(30.0, False, 1.0, 150.0, n_bars)
        assert u_cr == pytest.approx(u_drawn, rel=1e-7)
        errors.append(u_cr / u_d - 1)
    assert errors[0] == pytest.approx(-2.0e-5, rel=0.03)
    assert errors[2] == pytest.approx(-7.9e-8, rel=0.03)
    for coarse, fine in zip(errors, errors[1:]):
        assert coarse / fine == pytest.approx(16.0, rel=0.02)
