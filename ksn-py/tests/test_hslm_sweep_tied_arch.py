"""Model.hslm_resonance_sweep with its default step on a 120 m tied arch (12 bars to the tie,
12 to the arch, 11 hangers) under train A1, undamped: around the first resonance of its second
vertical mode and the second-harmonic resonance of its third, against a modal integration
written here (every mode that moves the tie vertically, each integrated exactly for a load linear
over steps twenty times finer than the default's)."""

import math

import pytest

import kestrane
from convoy_modal import free_dof, modal_peak

L, BARS, RISE = 120.0, 12, 20.0
E, RHO_TIE, RHO_STEEL = 2.1e11 * 2.33, 30000.0, 7850.0
PATH = [(k + 1, L * k / BARS) for k in range(BARS + 1)]
MID = BARS // 2 + 1


def tied_arch(reverse=False):
    """The tie along X (or -X, every bar drawn from its far end) on a pin and a roller, a
    parabolic arch of 20 m rise springing from its ends, one hanger at each inner tie node; held
    out of its plane."""
    sign = -1.0 if reverse else 1.0
    m = kestrane.Model("spatiale")
    for k in range(BARS + 1):
        m.add_node(sign * L * k / BARS, 0.0, 0.0)
    for k in range(1, BARS):
        x = L * k / BARS
        m.add_node(sign * x, 0.0, 4 * RISE * x * (L - x) / L ** 2)
    tie = m.add_section(sx=0.5, ix=1.0, iy=1.0, iz=5.0)
    rib = m.add_section(sx=0.3, ix=1.0, iy=0.5, iz=2.0)
    hanger = m.add_section(sx=0.005, ix=1e-6, iy=1e-6, iz=1e-6)
    heavy, steel = m.add_material(E, rho=RHO_TIE), m.add_material(E, rho=RHO_STEEL)

    def bar(a, b, section, material):
        m.add_bar(*((b, a) if reverse else (a, b)), section, material)

    for k in range(1, BARS + 1):
        bar(k, k + 1, tie, heavy)
    crown = [1] + [BARS + 1 + k for k in range(1, BARS)] + [BARS + 1]
    for a, b in zip(crown, crown[1:]):
        bar(a, b, rib, steel)
    for k in range(1, BARS):
        bar(k + 1, BARS + 1 + k, hanger, steel)
    m.support(1, "dx dy dz rx rz")
    m.support(BARS + 1, "dy dz rx rz")
    for n in list(range(2, BARS + 1)) + list(range(BARS + 2, 2 * BARS + 1)):
        m.support(n, "dy rx rz")
    return m


def travel(axles):
    lead, trail = max(o for o, _ in axles), min(o for o, _ in axles)
    return lead - trail + L, PATH[0][1] - lead


def arch_peak(m, axles, v, n_cross, tail):
    """Largest |w| at MID over the crossing of the default start and `tail` s after it, undamped."""
    length, r0 = travel(axles)
    return modal_peak(m, PATH, MID, axles, v, r0, length, n_cross, tail)


@pytest.fixture(scope="module")
def train():
    axles_kn, segments = kestrane.hslm_a(1)
    assert segments == []
    _, coach, _, _ = kestrane.hslm_a_params(1)
    return [(o, -1000.0 * p) for o, p in axles_kn], coach


# (mode, harmonic i, speed offset): the flanks and the peak of the second mode's first resonance and
# of the third mode's second-harmonic one, where 47 steps per period of the third mode read 2.4 % off.
CASES = [(1, 1, -0.01), (1, 1, 0.0), (2, 2, -0.02), (2, 2, 0.0), (2, 2, 0.01), (2, 2, 0.015)]


@pytest.mark.parametrize("reverse", [False, True], ids=["along X", "reversed"])
@pytest.mark.parametrize("mode, i, offset", CASES)
def test_default_step_reads_the_arch_resonances_within_one_percent(mode, i, offset, reverse, train):
    axles, coach = train
    m = tied_arch(reverse)
    f = m.modal_analysis().frequencies()
    # The vertical modes the cases name: 2.70, 2.87 and 6.15 Hz; the third lies beyond an octave of
    # the first.
    assert f[:3] == pytest.approx([2.7036, 2.8708, 6.1466], rel=1e-3)
    v = f[mode] * coach / i * (1 + offset)
    peak = m.hslm_resonance_sweep(PATH, axles, [], 2, free_dof(m, MID), [v])[0][1]
    assert peak == pytest.approx(arch_peak(m, axles, v, 20000, 2 / f[0]), rel=0.01)


def test_steps_resolving_an_octave_read_the_second_harmonic_resonance_off(train):
    # The former default: 100 steps per period of the highest vertical mode within an octave of the
    # fundamental (the second, 2.87 Hz), which leaves the third 47.
    axles, coach = train
    m = tied_arch()
    f = m.modal_analysis().frequencies()
    v = f[2] * coach / 2 * 0.98
    length, _ = travel(axles)
    n = math.ceil(100 * length / v * f[1])
    peak = m.hslm_resonance_sweep(PATH, axles, [], 2, free_dof(m, MID), [v], nsteps_per_crossing=n)[0][1]
    exact = arch_peak(m, axles, v, 20000, 2 / f[0])
    assert peak / exact - 1 == pytest.approx(0.024, abs=0.001)
