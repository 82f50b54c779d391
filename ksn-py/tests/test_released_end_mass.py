"""The mass of a bar's released end: a pinned end turns with the bar's own deflection, so the
bar's mass follows its pinned shapes as its stiffness does. Frequencies of an arm pinned at its
propped tip and of a portal whose beam is pinned at both ends, drawn coarse and fine, both ways
and in N·m and kN·mm, against an own plane frame whose hinges are DOFs of their own; the refusal
of node rotations left with neither mass nor stiffness; and the analyses built on the modes (time
histories, spectra, HSLM sweeps, buffeting, flutter) on a deck pinned by releases against the same
deck on pins."""

import math

import numpy as np
import pytest

import kestrane

E, NU, RHO = 210e9, 0.3, 7850.0
# (area, torsion, iy, iz)
SECTION = (1e-2, 2e-6, 1e-4, 1e-4)
# Lengths in m, forces in N; kN·mm scales lengths by 1e3, moduli by 1e-9 and densities by 1e-15
# (a mass unit of 1e6 kg), which keeps the frequencies.
UNITS = {"N·m": (1.0, 1.0, 1.0), "kN·mm": (1e3, 1e-9, 1e-15)}


# ---------------------------------------------------------------------------------------------
# Own plane frame: Euler-Bernoulli bars with the consistent mass (axial, Hermite and rotary
# inertia), a hinged bar end given a rotation DOF of its own.


def own_matrices(nodes, members, held, n_el, rotary=True):
    """Stiffness and mass over the free DOFs of a plane frame, and which free DOFs are x
    translations. members: (a, b, hinge_a, hinge_b); held: {node: DOFs among 0 (x), 1 (y),
    2 (rotation)}; `rotary` keeps the bars' rotary inertia."""
    a_, _, _, i_ = SECTION
    ndof = 3 * len(nodes)
    node_dofs = [[3 * k, 3 * k + 1, 3 * k + 2] for k in range(len(nodes))]
    elements = []
    for a, b, hinge_a, hinge_b in members:
        pa, pb = np.array(nodes[a], float), np.array(nodes[b], float)
        ids = []
        for k in range(n_el + 1):
            if k in (0, n_el):
                d = list(node_dofs[a if k == 0 else b])
                if (hinge_a and k == 0) or (hinge_b and k == n_el):
                    d[2] = ndof
                    ndof += 1
            else:
                d = [ndof, ndof + 1, ndof + 2]
                ndof += 3
            ids.append(d)
        pts = [pa + (pb - pa) * k / n_el for k in range(n_el + 1)]
        elements += [(pts[k], pts[k + 1], ids[k] + ids[k + 1]) for k in range(n_el)]
    k_g, m_g = np.zeros((ndof, ndof)), np.zeros((ndof, ndof))
    for p, q, d in elements:
        length = float(np.linalg.norm(q - p))
        c, s = (q - p) / length
        r = np.array([[c, s, 0.0], [-s, c, 0.0], [0.0, 0.0, 1.0]])
        t = np.kron(np.eye(2), r)
        ln = length
        k, m = np.zeros((6, 6)), np.zeros((6, 6))
        k[np.ix_([0, 3], [0, 3])] = E * a_ / ln * np.array([[1, -1], [-1, 1]])
        bend = [1, 2, 4, 5]
        k[np.ix_(bend, bend)] = E * i_ / ln**3 * np.array(
            [[12, 6 * ln, -12, 6 * ln], [6 * ln, 4 * ln * ln, -6 * ln, 2 * ln * ln],
             [-12, -6 * ln, 12, -6 * ln], [6 * ln, 2 * ln * ln, -6 * ln, 4 * ln * ln]])
        mu = RHO * a_
        m[np.ix_([0, 3], [0, 3])] = mu * ln / 6 * np.array([[2, 1], [1, 2]])
        m[np.ix_(bend, bend)] = mu * ln / 420 * np.array(
            [[156, 22 * ln, 54, -13 * ln], [22 * ln, 4 * ln * ln, 13 * ln, -3 * ln * ln],
             [54, 13 * ln, 156, -22 * ln], [-13 * ln, -3 * ln * ln, -22 * ln, 4 * ln * ln]])
        if rotary:
            m[np.ix_([2, 5], [2, 5])] += RHO * i_ * ln / 6 * np.array([[2, 1], [1, 2]])
        k_g[np.ix_(d, d)] += t.T @ k @ t
        m_g[np.ix_(d, d)] += t.T @ m @ t
    fixed = {node_dofs[n][c] for n, cs in held.items() for c in cs}
    free = [i for i in range(ndof) if i not in fixed]
    along_x = {d[0] for d in node_dofs} | {d[k] for _, _, d in elements for k in (0, 3)}
    return k_g[np.ix_(free, free)], m_g[np.ix_(free, free)], np.array([1.0 if i in along_x else 0.0 for i in free])


def own_modes(*frame, **kw):
    """Angular frequencies and M-orthonormal shapes of a plane frame, and its x influence vector."""
    k_f, m_f, r = own_matrices(*frame, **kw)
    l_inv = np.linalg.inv(np.linalg.cholesky(m_f))
    lam, y = np.linalg.eigh(l_inv @ k_f @ l_inv.T)
    return np.sqrt(lam), l_inv.T @ y, m_f @ r


def own_frame(*frame, **kw):
    return own_modes(*frame, **kw)[0]


def test_own_frame_meets_the_closed_forms():
    """Clamped-pinned and pinned-pinned beams (5 m) without rotary inertia: beta1 L = 3.9266 and
    pi."""
    a_, _, _, i_ = SECTION
    scale = math.sqrt(E * i_ / (RHO * a_)) / 25.0
    nodes = [(0.0, 0.0), (5.0, 0.0)]
    clamped_pinned = own_frame(nodes, [(0, 1, False, True)], {0: (0, 1, 2), 1: (1, 2)}, 64, rotary=False)
    assert clamped_pinned[0] == pytest.approx(3.926602312**2 * scale, rel=1e-7)
    pinned = own_frame(nodes, [(0, 1, True, True)], {0: (0, 1, 2), 1: (1, 2)}, 64, rotary=False)
    assert pinned[0] == pytest.approx(math.pi**2 * scale, rel=1e-7)


# ---------------------------------------------------------------------------------------------
# The same frames in kestrane, each member drawn as n bars.


def drawn(option, nodes, members, supports, n, units="N·m", reverse=False):
    """members: (a, b, released_a, released_b), the releases a list of "ry"/"rz"; supports:
    {node: text}. Reversed, every bar runs from its end to its start, its releases swapped."""
    length, modulus, density = UNITS[units]
    a_, ix, iy, iz = SECTION
    m = kestrane.Model(option)
    ids = [m.add_node(*(length * c for c in p)) for p in nodes]
    sec = m.add_section(sx=a_ * length**2, ix=ix * length**4, iy=iy * length**4, iz=iz * length**4)
    mat = m.add_material(E * modulus, nu=NU, rho=RHO * density)
    for a, b, rel_a, rel_b in members:
        pa, pb = np.array(nodes[a], float), np.array(nodes[b], float)
        chain = [ids[a]] + [m.add_node(*(length * (pa + (pb - pa) * k / n))) for k in range(1, n)] + [ids[b]]
        for k in range(n):
            flags = {}
            for r in rel_a if k == 0 else ():
                flags[f"{r}_{'ex' if reverse else 'or'}"] = True
            for r in rel_b if k == n - 1 else ():
                flags[f"{r}_{'or' if reverse else 'ex'}"] = True
            first, second = (chain[k + 1], chain[k]) if reverse else (chain[k], chain[k + 1])
            m.add_bar(first, second, sec, mat, **flags)
    for node, text in supports.items():
        m.support(ids[node], text)
    return m


# A column (4 m, clamped foot) carrying a 5 m arm pinned at its propped tip; the tip node's
# rotation is held (nothing else turns it).
ARM_NODES = [(0.0, 0.0, 0.0), (0.0, 4.0, 0.0), (5.0, 4.0, 0.0)]
ARM = [(0, 1, [], []), (1, 2, [], ["rz"])]
ARM_OWN = own_frame([p[:2] for p in ARM_NODES], [(0, 1, False, False), (1, 2, False, True)],
                    {0: (0, 1, 2), 2: (1, 2)}, 128)

# A plane portal, two 4 m columns clamped at their feet and a 6 m beam pinned at both ends.
PORTAL_NODES = [(0.0, 0.0, 0.0), (0.0, 4.0, 0.0), (6.0, 4.0, 0.0), (6.0, 0.0, 0.0)]
PORTAL = [(0, 1, [], []), (1, 2, ["rz"], ["rz"]), (3, 2, [], [])]
PORTAL_OWN = own_frame([p[:2] for p in PORTAL_NODES],
                       [(0, 1, False, False), (1, 2, True, True), (3, 2, False, False)],
                       {0: (0, 1, 2), 3: (0, 1, 2)}, 128)

DRAWINGS = [(units, reverse) for units in UNITS for reverse in (False, True)]


@pytest.mark.parametrize("units, reverse", DRAWINGS)
def test_an_arm_pinned_at_its_propped_tip_as_one_bar_meets_the_continuum(units, reverse):
    """One bar per member: the sway of the column with the arm swinging on its pin within 0.3 %
    of the own frame's continuum (0.10 %; 0.61 % when the released end kept the clamped shapes'
    mass); finer drawings close on it."""
    first = []
    for n in (1, 2, 8):
        m = drawn("plane", ARM_NODES, ARM, {0: "dx dy rz", 2: "dy rz"}, n, units, reverse)
        omegas = m.modal_frequencies()
        first.append(omegas[0])
        assert omegas[0] == pytest.approx(ARM_OWN[0], rel=3e-3)
        if n == 8:
            assert omegas[:2] == pytest.approx(ARM_OWN[:2], rel=2e-4)
    assert abs(first[2] - ARM_OWN[0]) < abs(first[0] - ARM_OWN[0])


@pytest.mark.parametrize("units, reverse", DRAWINGS)
def test_a_beam_pinned_at_both_ends_leaves_its_columns_their_own_mass(units, reverse):
    m1, m2, m64 = (drawn("plane", PORTAL_NODES, PORTAL, {0: "dx dy rz", 3: "dx dy rz"}, n, units, reverse)
                   for n in (1, 2, 64))
    w64 = m64.modal_frequencies()
    assert w64[:4] == pytest.approx(PORTAL_OWN[:4], rel=1e-5)
    assert m1.modal_frequencies()[0] == pytest.approx(PORTAL_OWN[0], rel=1e-3)
    assert m2.modal_frequencies()[:2] == pytest.approx(PORTAL_OWN[:2], rel=1e-2)


REFUSAL = ("modal: the DOFs without mass ({}) have no stiffness of their own to follow the masses statically; "
           "give them mass or restrain them")


@pytest.mark.parametrize("option, releases, names", [("plane", ["rz"], "node 3 rz"),
                                                     ("spatiale", ["ry", "rz"], "node 3 ry, node 3 rz")])
@pytest.mark.parametrize("reverse", [False, True])
def test_a_tip_turned_by_nothing_but_released_ends_is_refused_by_name(option, releases, names, reverse):
    """The arm's tip rotation, reached by its released end alone, has neither mass nor stiffness:
    every modal entry point names it (the static solve refuses it as a mechanism); held, it solves."""
    arm = [(0, 1, [], []), (1, 2, [], releases)]
    free_tip = drawn(option, ARM_NODES, arm, {0: "dx dy dz rx ry rz", 2: "dx dy dz"}, 2, reverse=reverse)
    for call in (free_tip.modal_frequencies, free_tip.modal_analysis, lambda: free_tip.modal_analysis_full([])):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value).endswith(REFUSAL.format(names))
    with pytest.raises(ValueError) as e:
        free_tip.time_history(1e-3, [])
    assert str(e.value).endswith(f"time_integrate: mass matrix not positive-definite: the DOFs ({names}) carry a "
                                 "motion with neither mass nor stiffness; give them mass or restrain them")
    held = drawn(option, ARM_NODES, arm, {0: "dx dy dz rx ry rz", 2: "dx dy dz " + " ".join(releases)}, 2,
                 reverse=reverse)
    assert held.modal_analysis().omegas()[0] > 0.0
    assert len(held.time_history(1e-3, [])[0]) == 1


# The portal in space, in the X-Z plane: its beam pinned at both ends about both of its axes.
SPACE_PORTAL_NODES = [(0.0, 0.0, 0.0), (0.0, 0.0, 4.0), (6.0, 0.0, 4.0), (6.0, 0.0, 0.0)]
SPACE_PORTAL = [(0, 1, [], []), (1, 2, ["ry", "rz"], ["ry", "rz"]), (3, 2, [], [])]
CLAMPED = "dx dy dz rx ry rz"


def space_portal(n, units="N·m", reverse=False):
    return drawn("spatiale", SPACE_PORTAL_NODES, SPACE_PORTAL, {0: CLAMPED, 3: CLAMPED}, n, units, reverse)


@pytest.mark.parametrize("units, reverse", DRAWINGS)
def test_a_space_portal_keeps_its_first_frequency_from_one_bar_to_many(units, reverse):
    """The pinned beam's rotary mass no longer hangs on the columns' twist. The first mode sways
    the columns across the portal, where the beam's own pinned frequency (141.7 rad/s) lies only
    2.6 times above: one bar, rigid between its pins, reads it 5.0 % high (56.29 against 53.59
    rad/s), two bars 0.11 %; the in-plane sway, which moves the beam along its axis, holds to
    0.06 % with one bar."""
    fine = space_portal(64, units, reverse).modal_frequencies()
    assert fine[:4] == pytest.approx(space_portal(64).modal_frequencies()[:4], rel=1e-9)
    assert fine[0] == pytest.approx(53.589, rel=1e-4)
    for n, first, second in ((1, 6e-2, 1e-3), (2, 2e-3, 1e-3)):
        coarse = space_portal(n, units, reverse).modal_frequencies()
        assert coarse[0] == pytest.approx(fine[0], rel=first)
        assert coarse[1] == pytest.approx(fine[1], rel=second)


# ---------------------------------------------------------------------------------------------
# The analyses built on the modes, on a deck whose ends are pinned by releases (its end nodes'
# rotations held) against the same deck on pins (its end nodes free to turn): the two draw one
# structure, and four bars show the difference the released ends' mass made (the first
# frequency 1.7 % high when the released ends kept the mass of clamped shapes).

SPAN, NBARS = 20.0, 4


def deck(pinned_by_releases, span=SPAN, rho_a=15000.0, ei=6.0e10, gj=1.0e11, inertia=0.0, lateral=True,
         height=0.0):
    """A simply supported deck along X, NBARS bars, forked against torsion at its ends, ten times
    stiffer across than vertically."""
    m = kestrane.Model()
    nodes = [m.add_node(span * i / NBARS, 0.0, height) for i in range(NBARS + 1)]
    sec = m.add_section(sx=rho_a / RHO, ix=gj / (E / (2 * (1 + NU))), iy=ei / E, iz=10 * ei / E,
                        ipol=(inertia / rho_a) if inertia > 0.0 else None)
    mat = m.add_material(E, nu=NU, rho=RHO)
    turns = "ry rz" if lateral else "ry"
    for k, (a, b) in enumerate(zip(nodes, nodes[1:])):
        flags = {}
        if pinned_by_releases and k == 0:
            flags = {f"{r}_or": True for r in turns.split()}
        if pinned_by_releases and k == NBARS - 1:
            flags = {f"{r}_ex": True for r in turns.split()}
        m.add_bar(a, b, sec, mat, **flags)
    held = "" if lateral else " dy rz"
    for i, n in enumerate(nodes):
        end = i in (0, NBARS)
        text = ("dx " if i == 0 else "") + ("dy dz rx" if end else "") + held
        if end and pinned_by_releases:
            text += " " + turns
        if text.strip():
            m.support(n, " ".join(dict.fromkeys(text.split())))
    return m, nodes


def free_dof(m, node, comp):
    """The free-DOF index of a node's component, read off a unit harmonic force."""
    row = m.harmonic_force(node, comp, 1.0, math.pi / 2, 1.0, 1)[1]
    return row.index(1.0)


def test_the_deck_pinned_by_releases_is_the_deck_on_pins():
    w_closed = (math.pi / SPAN) ** 2 * math.sqrt(6.0e10 / 15000.0)
    pins, released = (deck(p)[0].modal_frequencies() for p in (False, True))
    assert released[0] == pytest.approx(pins[0], rel=1e-4)
    assert released[0] == pytest.approx(w_closed, rel=2e-3)


def rayleigh_2pct(omega):
    """Mass and stiffness factors giving 2 % on the deck's first and third vertical modes."""
    w1, w3 = omega, 9.0 * omega
    return 2 * 0.02 * w1 * w3 / (w1 + w3), 2 * 0.02 / (w1 + w3)


def direct_history(pinned):
    m, nodes = deck(pinned)
    mid = nodes[NBARS // 2]
    w = (math.pi / SPAN) ** 2 * math.sqrt(6.0e10 / 15000.0)
    dt = 2 * math.pi / w / 40
    force = m.harmonic_force(mid, 2, 1e5, 0.9 * w, dt, 800)
    u = m.time_history(dt, force, rayleigh=rayleigh_2pct(w))[0]
    dof = free_dof(m, mid, 2)
    return max(abs(row[dof]) for row in u)


def hslm_peaks(pinned):
    m, nodes = deck(pinned)
    axles_kn, segments = kestrane.hslm_a(1)
    axles = [(o, -1000.0 * p) for o, p in axles_kn]
    _, coach, _, _ = kestrane.hslm_a_params(1)
    f0 = m.modal_frequencies()[0] / (2 * math.pi)
    path = [(n, SPAN * k / NBARS) for k, n in enumerate(nodes)]
    speeds = [f0 * coach / 2 * (1 + 0.02 * k) for k in range(-2, 3)]
    dof = free_dof(m, nodes[NBARS // 2], 2)
    return [p for _, p in m.hslm_resonance_sweep(path, axles, segments, 2, dof, speeds,
                                                 rayleigh=rayleigh_2pct(2 * math.pi * f0))]


def wind():
    sec = kestrane.aero_section_table(20.0, [(0.0, 1.2, 0.0, 0.0, 0.0, 3.0, 0.0)])
    return kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0), default_aero=sec)


def turbulence():
    return kestrane.TurbulenceField(kestrane.turbulence_constant(0.1), kestrane.turbulence_constant(0.05),
                                    ((100, 0, 0), (0, 0, 0), (50, 0, 0)), "von_karman", 10.0, 10.0,
                                    kestrane.FrequencyGrid(0.01, 20.0, 400))


def wind_deck(pinned):
    """A 300 m deck (2e4 kg/m, 2e6 kg m²/m) held laterally, its first vertical and torsional
    modes at 0.50 and 0.82 Hz."""
    span, mass, inertia = 300.0, 2.0e4, 2.0e6
    ei = mass * (2 * math.pi * 0.5 * span * span / math.pi**2) ** 2
    gj = inertia * (2 * math.pi * 0.5 * span / math.pi) ** 2
    return deck(pinned, span, mass, ei, gj, inertia, lateral=False, height=10.0)


def buffeting_rms(pinned):
    m, nodes = wind_deck(pinned)
    return m.spectral_buffeting(m.modal_analysis(), turbulence(), wind(), 0.01).rms_at(nodes[NBARS // 2], 2)


def flutter_speed(pinned):
    m, _ = wind_deck(pinned)
    flat = kestrane.WindField(kestrane.wind_profile_power(30.0, 10.0, 0.1), (0.0, 1.0, 0.0),
                              default_aero=kestrane.aero_section_constant(30.0, 1.0, 0.0, 0.0))
    return m.flutter_speed(m.modal_analysis(), flat, kestrane.AeroDerivatives.flat_plate(), 0.005,
                           kestrane.FlutterSweep(5.0, 300.0, 59)).u_cr


@pytest.mark.parametrize("analysis, tol", [(direct_history, 2e-3), (hslm_peaks, 5e-4),
                                           (buffeting_rms, 2e-4), (flutter_speed, 3e-3)],
                         ids=["time history", "hslm sweep", "buffeting", "flutter"])
def test_analyses_on_the_modes_read_the_deck_pinned_by_releases_as_on_pins(analysis, tol):
    """With the mass of clamped shapes on the released ends the midspan peak of the direct time
    history came out 11 % low, the HSLM peaks 0.24 %, the buffeting rms 0.29 % and the flutter
    speed 0.83 %."""
    assert analysis(True) == pytest.approx(analysis(False), rel=tol)


RISING = [(0.0, 1.0), (0.05, 1.0), (0.2, 5.0), (1.0, 5.0)]


@pytest.mark.parametrize("n", [1, 2])
@pytest.mark.parametrize("reverse", [False, True])
def test_a_spectrum_reads_the_pinned_portal_as_the_own_frame_drawn_alike(n, reverse):
    """The sway's share of the base shear along X, on a spectrum rising through its period: the
    same mesh in the own frame gives the same share of the mass at the same period (the supports
    take their share of the columns' mass alike)."""
    m = drawn("plane", PORTAL_NODES, PORTAL, {0: "dx dy rz", 3: "dx dy rz"}, n, reverse=reverse)
    share = m.modal_analysis().response_spectrum(0, kestrane.Spectrum.table(RISING), 0.05, "cqc")[1][0]
    w, phi, mr = own_modes([p[:2] for p in PORTAL_NODES],
                           [(0, 1, False, False), (1, 2, True, True), (3, 2, False, False)],
                           {0: (0, 1, 2), 3: (0, 1, 2)}, n)
    sa = float(np.interp(2 * math.pi / w[0], *zip(*RISING)))
    assert share == pytest.approx(sa * float(phi[:, 0] @ mr) ** 2, rel=1e-4)


def test_a_slanted_tip_turned_by_released_ends_alone_is_refused_by_name():
    """Off the global axes the tip's idle turn is no single DOF: the node's DOFs it moves are named."""
    m = kestrane.Model()
    m.add_node(0.0, 0.0, 0.0)
    m.add_node(1.0, 2.0, 3.0)
    m.add_section(sx=SECTION[0], ix=SECTION[1], iy=SECTION[2], iz=SECTION[3])
    m.add_material(E, nu=NU, rho=RHO)
    m.add_bar(1, 2, 1, 1, ry_ex=True, rz_ex=True)
    m.support(1, CLAMPED)
    m.support(2, "dx dy dz")
    idle = "the DOFs (node 2 rx, node 2 ry, node 2 rz) carry a motion with neither mass nor stiffness; give them " \
           "mass or restrain them"
    for call, prefix in ((m.modal_frequencies, "modal: "), (m.modal_analysis, "modal: "),
                         (lambda: m.time_history(1e-3, []), "time_integrate: mass matrix not positive-definite: ")):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value).endswith(prefix + idle)
