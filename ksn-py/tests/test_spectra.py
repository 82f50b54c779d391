"""Response spectra and modal combinations from Python: code spectra, the one-DOF oscillator
through a spectrum, the combination functions and the refusals with their exact texts."""

import math
import re

import numpy as np
import pytest

import kestrane
from test_time_history import frame, oscillator

Spectrum = kestrane.Spectrum


def test_code_spectra():
    ec8 = Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, 1)
    assert [ec8.sa(t) for t in (0.1, 0.3, 1.0, 3.0)] == pytest.approx([7.2, 9.0, 4.5, 1.0], rel=1e-15)
    assert ec8.sa(0.0) == pytest.approx(3.6)
    # A negative period reads the analytical spectra at 0, a table at its first period.
    assert ec8.sa(-2.0) == ec8.sa(-math.inf) == ec8.sa(0.0)
    assert Spectrum.ec8_design(1, 1, 0.15, 0.5, 2, 1.5).sa(100.0) == 0.2
    assert Spectrum.ec8_design(1, 1, 0.15, 0.5, 2, 1.5, beta=0.0).sa(100.0) < 1e-3
    s2 = Spectrum.ps92(1.0, "S2", design=False)
    assert [s2.sa(t) for t in (0.0, 0.3, 0.6, 1.2)] == pytest.approx([0.9, 2.25, 2.25, 1.125], rel=1e-15)
    assert Spectrum.ps92(1.0, "S2", q=2.0).sa(0.0) == 1.125
    assert Spectrum.ps92(1.0, " s1 ", 1.5, False).sa(0.3) == Spectrum.ps92(1.0, "S1", 9.0, False).sa(0.3)
    table = Spectrum.table([(0.0, 1.0), (1.0, 3.0)])
    assert (table.sa(0.5), table.sa(0.0), table.sa(5.0)) == (2.0, 1.0, 3.0)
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
    v, per_mode, disp, rule = modes.response_spectrum(0, ec8, 0.05, "srss")
    assert v == pytest.approx(9000.0, rel=1e-13)
    assert per_mode == [v] and rule == "srss"
    assert disp[6] == pytest.approx(0.036475626111241596, rel=1e-13)
    assert modes.response_spectrum(0, ec8, 0.05, "CQC") == (v, per_mode, disp, "cqc")
    assert modes.response_spectrum(0, ec8) == (v, per_mode, disp, "srss")


def test_spectrum_analysis_rules_and_refusals():
    modes = frame().modal_analysis()
    n = modes.n_modes()
    ec8 = Spectrum.ec8_elastic(2.0, 1.0, 0.1, 0.4, 2.0, 1.0)
    srss = modes.response_spectrum(1, ec8, rule="srss")
    assert modes.response_spectrum_modal_damping(1, ec8, [0.3] * n, "srss") == srss
    cqc = modes.response_spectrum(1, ec8, 0.05, "cqc")
    assert cqc[1] == srss[1] and len(cqc[2]) == len(srss[2])
    assert cqc[0] == pytest.approx(modes.response_spectrum_modal_damping(1, ec8, [0.05] * n)[0], rel=1e-12)
    with pytest.raises(ValueError) as e:
        modes.response_spectrum(1, ec8, 0.05, " srss")
    assert str(e.value) == "unknown combination rule ' srss'"
    with pytest.raises(ValueError) as e:
        modes.response_spectrum(6, ec8, 0.05, "bogus")
    assert str(e.value) == "direction 6 must be a global DOF in 0..5"
    with pytest.raises(ValueError) as e:
        modes.response_spectrum_modal_damping(1, ec8, [0.05] * (n + 1), "bogus")
    assert str(e.value) == f"xis has {n + 1} ratios but there are {n} modes"
    with pytest.raises(ValueError) as e:
        modes.response_spectrum_modal_damping(1, ec8, [0.05] * n, "SRSS2")
    assert str(e.value) == "unknown combination rule 'srss2'"
    with pytest.raises(TypeError):
        modes.response_spectrum(1, "spectrum")


@pytest.mark.parametrize("eta", [math.nan, math.inf])
def test_a_non_finite_spectrum_is_refused_not_combined_to_zero(eta):
    # eta = NaN used to give a CQC base shear of 0.0 (the clamp of a NaN sum) and an SRSS NaN; it is
    # now refused where the spectrum is built, naming eta.
    with pytest.raises(ValueError) as e:
        Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, eta)
    assert str(e.value) == ETA_REFUSAL.format("NaN" if math.isnan(eta) else "inf")
    # The same spectrum with a finite eta answers as before.
    modes = oscillator().modal_analysis()
    for rule in ("srss", "cqc"):
        assert modes.response_spectrum(0, Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, 1), 0.05, rule)[0] == \
            pytest.approx(9000.0, rel=1e-13)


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


# CQC of (1, 2): a frequency without bound correlates with no other, the SRSS √5, as one far beyond it
# does; a damping ratio without bound correlates r = 10/11 at 2√r / (1 + r), as a huge one does.
# Values of any finite size combine without overflow.
RHO_OVERDAMPED = 2.0 * math.sqrt(10.0 / 11.0) / (1.0 + 10.0 / 11.0)
LIMITS = [
    ("cqc, an infinite frequency", lambda: kestrane.cqc([1.0, 2.0], [10.0, math.inf], 0.05), math.sqrt(5.0)),
    ("cqc, a frequency 1e300 times the other", lambda: kestrane.cqc([1.0, 2.0], [10.0, 1e301], 0.05),
     pytest.approx(math.sqrt(5.0), rel=1e-15)),
    ("cqc, an infinite damping ratio", lambda: kestrane.cqc([1.0, 2.0], [10.0, 11.0], math.inf),
     pytest.approx(math.sqrt(5.0 + 4.0 * RHO_OVERDAMPED), rel=1e-15)),
    ("cqc, a damping ratio of 1e200", lambda: kestrane.cqc([1.0, 2.0], [10.0, 11.0], 1e200),
     pytest.approx(math.sqrt(5.0 + 4.0 * RHO_OVERDAMPED), rel=1e-15)),
    ("cqc, values of 1e200", lambda: kestrane.cqc([3e200, 4e200], [10.0, 1e6], 0.0), pytest.approx(5e200, rel=1e-15)),
    ("srss, values of 1e200", lambda: kestrane.srss([3e200, 4e200]), pytest.approx(5e200, rel=1e-15)),
    ("double sum, values of 1e200", lambda: kestrane.combine_double_sum([3e200, 4e200], [2.0, 5.0], [0.05] * 2, 0.0),
     pytest.approx(5e200, rel=1e-15)),
    ("ten percent, values of 1e200", lambda: kestrane.combine_ten_percent([3e200, 4e200], [10.0, 10.5]),
     pytest.approx(7e200, rel=1e-15)),
]


@pytest.mark.parametrize("label, call, expected", LIMITS, ids=[row[0] for row in LIMITS])
def test_combinations_take_their_limits_and_never_overflow(label, call, expected):
    assert call() == expected


def test_envelope_time_history():
    steps = [[1.0, 5.0], [1.0, 7.0], [1.0, 7.0], [1.0, -2.0]]
    assert kestrane.envelope_time_history(steps, 1) == ((7.0, 1, [1.0, 7.0]), (-2.0, 3, [1.0, -2.0]))
    assert kestrane.envelope_time_history([], 0) is None
    assert kestrane.envelope_time_history(steps, 5) == ((0.0, 0, [1.0, 5.0]), (0.0, 0, [1.0, 5.0]))
    # A NaN first value would stand as both extremes at step 0 whatever follows it.
    with pytest.raises(ValueError, match=r"^envelope_time_history: steps\[0\]\[0\] must be a number, got NaN$"):
        kestrane.envelope_time_history([[math.nan], [3.0]], 0)
    with pytest.raises(OverflowError):
        kestrane.envelope_time_history(steps, -1)


def ec8_elastic_sa(t, ag, s, tb, tc, td, eta):
    """EN 1998-1 (3.2)-(3.5), coded from the formulas."""
    if t <= tb:
        return ag * s * (1 + t / tb * (2.5 * eta - 1))
    if t <= tc:
        return ag * s * eta * 2.5
    if t <= td:
        return ag * s * eta * 2.5 * tc / t
    return ag * s * eta * 2.5 * tc * td / t**2


def cqc_rho(wi, wj, xi):
    """Der Kiureghian's equal-damping correlation."""
    r = wi / wj
    return 8 * xi**2 * (1 + r) * r**1.5 / ((1 - r * r) ** 2 + 4 * xi**2 * r * (1 + r) ** 2)


def cqc_sum(values, omegas, xi=0.05):
    return math.sqrt(sum(vi * cqc_rho(wi, wj, xi) * vj
                         for vi, wi in zip(values, omegas) for vj, wj in zip(values, omegas)))


EC8 = (3.0, 1.2, 0.15, 0.5, 2.0, 1.0)
PIER_E, PIER_RHO, PIER_D, PIER_H, PIER_TOP = 30e9, 2500.0, 2.0, 12.0, 4e5


def circular_pier():
    """One bar, D = 2 m, H = 12 m, fixed foot, 400 t on top: its two bending modes share one frequency."""
    area, inertia = math.pi * PIER_D**2 / 4, math.pi * PIER_D**4 / 64
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(0.0, 0.0, PIER_H)
    m.add_section(sx=area, ix=2 * inertia, iy=inertia, iz=inertia)
    m.add_material(PIER_E, rho=PIER_RHO)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    return m.modal_analysis(nodal_masses=[(2, [PIER_TOP] * 3 + [0.0] * 3)])


def pier_plane_modes():
    """The X-Z plane of the pier alone (the top's ux, ry): K = EI/H³ [12 -6H; -6H 4H²], consistent mass
    ρA H/420 [156 -22H; -22H 4H²] with the rotary inertia ρI H/3 on ry, the top mass on ux."""
    area, inertia, h = math.pi * PIER_D**2 / 4, math.pi * PIER_D**4 / 64, PIER_H
    k = PIER_E * inertia / h**3 * np.array([[12, -6 * h], [-6 * h, 4 * h * h]])
    mass = PIER_RHO * area * h / 420 * np.array([[156, -22 * h], [-22 * h, 4 * h * h]])
    mass += np.diag([PIER_TOP, PIER_RHO * inertia * h / 3])
    lower_inv = np.linalg.inv(np.linalg.cholesky(mass))
    lam, v = np.linalg.eigh(lower_inv @ k @ lower_inv.T)
    phi = lower_inv.T @ v
    return np.sqrt(lam), phi.T @ mass @ np.array([1.0, 0.0]), phi


def test_twin_modes_default_to_the_cqc_sum_the_split_cannot_change():
    modes = circular_pier()
    omegas, gammas, phi = pier_plane_modes()
    assert modes.omegas()[0] == pytest.approx(omegas[0], rel=1e-9)
    assert modes.omegas()[1] == pytest.approx(omegas[0], rel=1e-9)
    # The reference plane keeps all of its first mode's X mass in one mode; the model splits it over two
    # modes of one frequency (247,758 / 185,189 kg here), which CQC correlates fully.
    sa = [ec8_elastic_sa(2 * math.pi / w, *EC8) for w in omegas]
    shear = cqc_sum([g * g * s for g, s in zip(gammas, sa)], omegas)
    top_ux = cqc_sum([s / w**2 * g * p for s, w, g, p in zip(sa, omegas, gammas, phi[0])], omegas)
    spectrum = Spectrum.ec8_elastic(*EC8)
    v, per_mode, disp, rule = modes.response_spectrum(0, spectrum)
    assert rule == "cqc"
    assert v == pytest.approx(shear, rel=1e-9)
    assert disp[6] == pytest.approx(top_ux, rel=1e-9)
    assert modes.response_spectrum(0, spectrum, rule="cqc") == (v, per_mode, disp, "cqc")
    # An explicit SRSS keeps its meaning, and here loses what the split took from the first mode.
    v_srss, per_mode_srss, _, rule_srss = modes.response_spectrum(0, spectrum, 0.05, "SRSS")
    assert rule_srss == "srss" and per_mode_srss == per_mode
    assert v_srss == pytest.approx(math.sqrt(sum(x * x for x in per_mode)), rel=1e-15)
    assert v_srss < 0.9 * shear


def rolled_column(period_ratio, roll):
    """A massless column with a 100 t, 1e4 kg m² top, rolled by `roll`: its principal inertias I and
    I·ratio² give two bending periods in the ratio `period_ratio` (ω² ∝ I for a fixed mass)."""
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(0.0, 0.0, 8.0)
    m.add_section(sx=0.5, ix=0.1, iy=0.05, iz=0.05 * period_ratio**2)
    m.add_material(30e9)
    m.add_bar(1, 2, 1, 1, beta=roll)
    m.support(1, "dx dy dz rx ry rz")
    return m.modal_analysis(nodal_masses=[(2, [1e5] * 3 + [1e4] * 3)])


@pytest.mark.parametrize("period_ratio, roll, rule", [
    (0.95, math.pi / 6, "cqc"),
    (0.91, math.pi / 6, "cqc"),
    (0.89, math.pi / 6, "srss"),
    (0.7, math.pi / 6, "srss"),
    # Principal axes along X and Y: only one of the two close modes carries X mass.
    (0.95, 0.0, "srss"),
])
def test_the_default_rule_follows_the_separation_of_the_modes_carrying_mass(period_ratio, roll, rule):
    modes = rolled_column(period_ratio, roll)
    periods = modes.periods()
    assert periods[1] / periods[0] == pytest.approx(period_ratio, rel=1e-9)
    spectrum = Spectrum.ec8_elastic(*EC8)
    result = modes.response_spectrum(0, spectrum)
    assert result[3] == rule
    assert result == modes.response_spectrum(0, spectrum, rule=rule)


def free_deck(longitudinal):
    """A 30 m deck of six bars on two bearings; without `longitudinal` nothing holds it along X."""
    m = kestrane.Model()
    for k in range(7):
        m.add_node(5.0 * k, 0.0, 0.0)
    m.add_section(sx=5.0, ix=2.0, iy=1.5, iz=20.0)
    m.add_material(30e9, rho=2500.0)
    for k in range(6):
        m.add_bar(k + 1, k + 2, 1, 1)
    m.support(1, "dx dy dz rx" if longitudinal else "dy dz rx")
    m.support(7, "dy dz")
    return m.modal_analysis()


RIGID_X = re.compile(
    r"response spectrum in X: mode 0 has zero frequency \(ω = [0-9.]+ rad/s, within the eigen solution's rounding "
    r"bound [0-9.]+ rad/s\) and carries 100\.00 % of the X mass: the structure is free to move as a rigid body "
    r"\(translation along X: 100\.00 % of the X mass\); add the support or spring that restrains it \(its "
    r"spectral response would read as zero\)")


@pytest.mark.parametrize("longitudinal, direction, refused", [
    (False, 0, True),
    # The free sliding carries no Y or Z mass: those directions are answered.
    (False, 1, False),
    (False, 2, False),
    (True, 0, False),
])
def test_a_rigid_body_mode_carrying_the_excited_mass_is_refused(longitudinal, direction, refused):
    modes = free_deck(longitudinal)
    spectrum = Spectrum.ec8_elastic(*EC8)
    calls = (lambda: modes.response_spectrum(direction, spectrum),
             lambda: modes.response_spectrum(direction, spectrum, rule="srss"),
             lambda: modes.response_spectrum_modal_damping(direction, spectrum, [0.05] * modes.n_modes()))
    for call in calls:
        if refused:
            with pytest.raises(ValueError) as e:
                call()
            assert RIGID_X.fullmatch(str(e.value)), str(e.value)
        else:
            assert call()[0] > 0.0


ETA_REFUSAL = ("EN 1998-1 elastic spectrum: eta = {} lies outside [0.55, 1.4142135623730951]; eta is the damping "
               "correction sqrt(10 / (5 + xi)) with xi in %, >= 0.55 (1 at 5 % damping), not the damping ratio")


@pytest.mark.parametrize("make, text", [
    (lambda: Spectrum.table([]),
     "table spectrum: no (period, acceleration) rows; an empty table would read 0 at every period"),
    (lambda: Spectrum.table([(2.0, 1.0), (1.0, 2.0), (0.5, 3.0)]),
     "table spectrum: row 1 period 1 s does not exceed row 0's 2 s; periods must ascend strictly"),
    (lambda: Spectrum.table([(0.0, 1.0), (1.0, 2.0), (1.0, 3.0)]),
     "table spectrum: row 2 period 1 s does not exceed row 1's 1 s; periods must ascend strictly"),
    (lambda: Spectrum.table([(0.0, 1.0), (math.nan, 2.0)]), "table spectrum: row 1 period is NaN, not finite"),
    (lambda: Spectrum.table([(0.0, 1.0), (1.0, -2.0)]),
     "table spectrum: row 1 acceleration = -2 must be finite and >= 0"),
    # A damping ratio typed as eta, and the doubles either side of [0.55, sqrt(2)].
    (lambda: Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, 0.05), ETA_REFUSAL.format("0.05")),
    (lambda: Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, 0.5499999999999999), ETA_REFUSAL.format("0.5499999999999999")),
    (lambda: Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, 1.4142135623730954), ETA_REFUSAL.format("1.4142135623730954")),
    (lambda: Spectrum.ec8_elastic(-3, 1.2, 0.15, 0.5, 2, 1),
     "EN 1998-1 elastic spectrum: ag = -3 must be finite and >= 0"),
    (lambda: Spectrum.ec8_elastic(3, 0, 0.15, 0.5, 2, 1), "EN 1998-1 elastic spectrum: s = 0 must be finite and > 0"),
    (lambda: Spectrum.ec8_elastic(3, 1.2, 0, 0.5, 2, 1), "EN 1998-1 elastic spectrum: tb = 0 must be finite and > 0"),
    (lambda: Spectrum.ec8_design(3, 1.2, 0.5, 0.15, 2, 1.5),
     "EN 1998-1 design spectrum: tc = 0.15 must be finite and >= 0.5"),
    (lambda: Spectrum.ec8_design(3, 1.2, 0.15, 0.5, math.inf, 1.5),
     "EN 1998-1 design spectrum: td = inf must be finite and >= 0.5"),
    (lambda: Spectrum.ec8_design(3, 1.2, 0.15, 0.5, 2, 0.5), "EN 1998-1 design spectrum: q = 0.5 must be finite and >= 1"),
    (lambda: Spectrum.ec8_design(3, 1.2, 0.15, 0.5, 2, 1.5, beta=-0.2),
     "EN 1998-1 design spectrum: beta = -0.2 must be finite and >= 0"),
    (lambda: Spectrum.ps92(1.0, "S1", q=0.5), "PS-92 spectrum: q = 0.5 must be finite and >= 1"),
    (lambda: Spectrum.ps92(math.nan, "S1"), "PS-92 spectrum: ag = NaN must be finite and >= 0"),
])
def test_spectrum_slips_are_refused_naming_the_argument(make, text):
    with pytest.raises(ValueError) as e:
        make()
    assert str(e.value) == text


def test_spectra_at_the_edges_of_their_ranges_are_built():
    # eta from xi = 28 % floors at 0.55, xi = 0 gives sqrt(2) exactly as the formula computes it.
    for eta in (0.55, math.sqrt(10 / (5 + 0)), 1.0):
        assert Spectrum.ec8_elastic(3, 1.2, 0.15, 0.5, 2, eta).sa(0.3) == pytest.approx(3 * 1.2 * 2.5 * eta)
    # The elastic PS-92 spectrum does not read q.
    assert Spectrum.ps92(1.0, "S1", q=0.5, design=False).sa(0.3) == 2.5
    # Ascending periods interpolate between their neighbours: 2.5 at 0.75 s.
    assert Spectrum.table([(0.5, 3.0), (1.0, 2.0), (2.0, 1.0)]).sa(0.75) == 2.5
    assert Spectrum.table([(0.5, 3.0)]).sa(9.0) == 3.0
