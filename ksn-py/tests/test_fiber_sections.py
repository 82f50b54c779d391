"""Fibre laws and the fibre-section engine from Python: law tables, hysteretic stepping,
section closed forms, interaction and moment-curvature, and the refusal texts."""

import math

import pytest

import kestrane


def rect(b, h, n, m, law=0):
    dy, dz = b / n, h / m
    return [((i + 0.5) * dy - b / 2, (j + 0.5) * dz - h / 2, dy * dz, law) for i in range(n) for j in range(m)]


STEEL = kestrane.fiber_law_ec3_bilinear(2e11, 4e8)


@pytest.mark.parametrize(
    "law, eps, stress, tangent",
    [
        (kestrane.fiber_law_ec2_parabola_rectangle(3e7, 2e7), -0.002, -2e7, 0.0),
        (kestrane.fiber_law_ec2_parabola_rectangle(3e7, 2e7), -0.003, -2e7, 0.0),
        (kestrane.fiber_law_ec2_parabola_rectangle(3e7, 2e7), -0.004, 0.0, 0.0),
        (kestrane.fiber_law_ec2_parabola_rectangle(3e7, 2e7), 0.0, 0.0, 0.0),
        (kestrane.fiber_law_ec3_bilinear(2e11, 4e8, 0.01), 0.05, 4e8, 0.0),
        (kestrane.fiber_law_ec2_strain_hardening(2e11, 5e8, 1.08, 0.05, 0.045), 0.1,
         5e8 + 4e7 / 0.0475 * 0.0425, 0.0),
        (kestrane.fiber_law_tension_softening(2e7, 0.002, 0.0035, 2, 3e10, 3e6, 100, 0.1), 1e-4, 3e6, 3e10),
        (kestrane.fiber_law_ec2_sargin(3.8e7, 3.3e10, 0.0022, 0.0035), -0.0022, -3.8e7, None),
    ],
)
def test_law_table(law, eps, stress, tangent):
    assert law.stress(eps) == pytest.approx(stress, rel=1e-12)
    if tangent is not None:
        assert law.tangent(eps) == pytest.approx(tangent, rel=1e-12)


def test_law_queries():
    pr = kestrane.fiber_law_ec2_parabola_rectangle(3e7, 2e7)
    assert (pr.eps_min(), pr.eps_max(), pr.tangent_sup()) == (-0.0035, None, 2e10)
    steel = kestrane.fiber_law_ec3_bilinear(2e11, 4e8, eps_u=0.01)
    assert (steel.eps_min(), steel.eps_max(), steel.tangent_sup()) == (-0.01, 0.01, 2e11)
    assert STEEL.eps_min() is None
    soft = kestrane.fiber_law_tension_softening(2e7, 0.002, 0.0035, 2, 3e10, 3e6, 100, 0.1)
    eps_tu = 1e-4 + 2 * 100 / (3e6 * 0.1)
    assert soft.stress(eps_tu) == 0.0
    assert soft.stress((1e-4 + eps_tu) / 2) == pytest.approx(1.5e6)
    sargin = kestrane.fiber_law_ec2_sargin(3.8e7, 3.3e10, 0.0022, 0.0035)
    assert sargin.tangent(-1e-300) == pytest.approx(1.05 * 3.3e10, rel=1e-12)
    assert sargin.tangent_sup() == pytest.approx(1.05 * 3.3e10, rel=1e-12)


@pytest.mark.parametrize(
    "build, text",
    [
        (lambda: kestrane.fiber_law_ec2_parabola_rectangle(0, 2e7),
         "f_ck = 0 Pa is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]"),
        (lambda: kestrane.fiber_law_ec2_parabola_rectangle(9.1e7, 2e7),
         "f_ck = 91000000 Pa is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]"),
        (lambda: kestrane.fiber_law_ec2_parabola_rectangle(math.nan, math.nan), "fck must be finite"),
        (lambda: kestrane.fiber_law_ec3_bilinear(2e11, 4e8, 0.002), "eps_u must exceed the yield strain f_y/E"),
        (lambda: kestrane.fiber_law_ec3_bilinear(-0.0, 4e8), "e must be > 0"),
        (lambda: kestrane.fiber_law_tension_softening(2e7, 0.004, 0.0035, 2, 3e10, 3e6, 100, 0.1),
         "eps_cu2 must not be below eps_c2"),
        (lambda: kestrane.fiber_law_ec2_strain_hardening(2e11, 5e8, 1.08, 0.05, 0.06),
         "eps_ud must not exceed eps_uk (the inclined branch ends at eps_uk)"),
        (lambda: kestrane.fiber_law_ec2_sargin(3.8e7, 3.3e10, 0.004, 0.0035), "eps_cu1 must not be below eps_c1"),
        (lambda: kestrane.HystereticFiberLaw.steel_kinematic(2e11, 4e8, 1.0),
         "hardening ratio b = E_t/E must lie in [0, 1)"),
        (lambda: kestrane.HystereticFiberLaw.ec2_concrete_no_tension(0, 2e7, 3e10),
         "f_ck = 0 is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]"),
    ],
)
def test_law_refusals(build, text):
    with pytest.raises(ValueError) as e:
        build()
    assert str(e.value) == text


def test_hysteretic_steps():
    steel = kestrane.HystereticFiberLaw.steel_kinematic(2e11, 4e8, 0.0)
    s0 = steel.initial_state()
    assert (s0.eps, s0.sigma, s0.tangent, s0.plastic_strain) == (0.0, 0.0, 2e11, 0.0)
    sigma, tangent, s1 = steel.update(s0, 0.003)
    assert sigma == 4e8 and tangent == 0.0 and s1.plastic_strain == pytest.approx(0.001)
    sigma, _, _ = steel.update(s1, 0.0)
    assert sigma == pytest.approx(-2e8)
    assert s0.eps == 0.0 and s1.eps == 0.003
    concrete = kestrane.HystereticFiberLaw.concrete_no_tension(2e7, 0.002, 0.0035, 2, 3e10)
    assert concrete.tangent_sup() == 3e10
    _, _, c1 = concrete.update(concrete.initial_state(), -0.002)
    sigma, tangent, c2 = concrete.update(c1, 0.001)
    assert (sigma, tangent) == (0.0, 0.0)
    sigma, tangent, _ = concrete.update(c2, -0.0015)
    assert tangent == 3e10 and sigma == pytest.approx((-0.0015 - c1.plastic_strain) * 3e10)
    with pytest.raises(ValueError, match=r"^the supplied fibre state does not match the law"):
        concrete.update(s0, -0.001)
    with pytest.raises(ValueError, match="^eps must be finite$"):
        steel.update(s0, math.nan)
    with pytest.raises(TypeError):
        steel.update(0.0, 0.0)


def test_section_closed_forms():
    b, h, n, m, e = 0.3, 0.5, 6, 10, 2e11
    fibers = rect(b, h, n, m)
    s, k = kestrane.fiber_tangent_resultants(fibers, [STEEL], (0.0, 0.0, 0.0))
    assert s == [0.0, 0.0, 0.0]
    assert k[0][0] == pytest.approx(e * b * h)
    assert k[2][2] == pytest.approx(e * b * h**3 / 12 * (1 - 1 / m**2))
    assert k[1][1] == pytest.approx(e * h * b**3 / 12 * (1 - 1 / n**2))
    assert all(k[i][j] == k[j][i] for i in range(3) for j in range(3))
    eps0, nn, mz, my, it = kestrane.fiber_solve_axial(fibers, [STEEL], 0.0, 0.0, -3e7)
    assert eps0 == pytest.approx(-3e7 / (e * b * h), rel=1e-12)
    with pytest.raises(ValueError, match="^strain plane unreachable: axial bracket failed after 20 iterations$"):
        kestrane.fiber_solve_axial(fibers, [STEEL], 0.0, 0.0, 1e9)
    plastic = sum(4e8 * a * abs(z) for _, z, a, _ in fibers)
    kappa_inner = 4e8 / e / (h / (2 * m))
    rows = kestrane.fiber_m_kappa(fibers, [STEEL], 0.0, [(f * kappa_inner, 0.0) for f in (0.5, 1.0001, 3.0)])
    assert rows[0][5] < 0.999 * plastic
    assert [r[5] for r in rows[1:]] == pytest.approx([plastic, plastic], rel=1e-9)
    assert kestrane.fiber_m_kappa([], [], 0.0, []) == []


def test_solve_resultants_and_two_fibres():
    two = [(0, 0.1, 0.01, 0), (0, -0.1, 0.01, 0)]
    assert kestrane.fiber_resultants(two, [STEEL], 1e-3, 0, 0) == (4e6, 0.0, 0.0)
    assert kestrane.fiber_resultants(two, [STEEL], 0, 1e-3, 0)[2] == pytest.approx(4e4)
    _, k = kestrane.fiber_tangent_resultants(two, [STEEL], (0, 0, 0))
    assert k == [[4e9, 0, 0], [0, 0, 0], [0, 0, pytest.approx(4e7)]]
    with pytest.raises(ValueError, match="^sup-tangent section matrix is singular"):
        kestrane.fiber_solve_resultants(two, [STEEL], (1.0, 0.0, 0.0))
    concrete = kestrane.fiber_law_ec2_parabola_rectangle(3e7, 2e7)
    fibers = rect(0.3, 0.5, 6, 10) + [(y, z, 5e-4, 1) for y in (-0.1, 0.1) for z in (-0.2, 0.2)]
    targets = (-1.2e6, 3e4, -9e4)
    eps0, ty, tz, s, it = kestrane.fiber_solve_resultants(fibers, [concrete, STEEL], targets)
    assert s == pytest.approx(list(targets), rel=1e-11)
    assert kestrane.fiber_resultants(fibers, [concrete, STEEL], eps0, ty, tz) == tuple(s)
    with pytest.raises(ValueError, match=r"^bad engine options: max_iterations must be >= 1$"):
        kestrane.fiber_solve_resultants(fibers, [concrete, STEEL], targets, max_iterations=0)
    with pytest.raises(TypeError):
        kestrane.fiber_solve_resultants(fibers, [concrete, STEEL], list(targets))


def test_interaction():
    bounded = kestrane.fiber_law_ec3_bilinear(2e11, 4e8, 0.01)
    fibers = rect(0.2, 0.4, 4, 8)
    rows = kestrane.fiber_interaction(fibers, [bounded], 0.0, [0.3, 0.3 + math.pi, math.pi / 2])
    assert rows[0][1] == pytest.approx(rows[1][1], rel=1e-9)
    assert rows[0][4] == pytest.approx(-rows[1][4], rel=1e-6)
    assert rows[2][1] == pytest.approx(0.01 / (0.2 - 0.025), rel=1e-9)
    with pytest.raises(ValueError, match="^interaction capacity needs at least one fiber with a strain-limited law$"):
        kestrane.fiber_interaction(fibers, [STEEL], 0.0, [0.0])


def test_engine_refusals():
    with pytest.raises(ValueError, match="^fiber engine needs at least one fiber$"):
        kestrane.fiber_resultants([], [STEEL], 0, 0, 0)
    with pytest.raises(ValueError, match="^fiber 0 references law 1, but only 1 laws were supplied$"):
        kestrane.fiber_resultants([(0, 0, 1, 1)], [STEEL], 0, 0, 0)
    with pytest.raises(ValueError, match="^strain plane must be finite$"):
        kestrane.fiber_tangent_resultants([(0, 0, 1, 0)], [STEEL], (math.nan, 0, 0))
    with pytest.raises(ValueError) as e:
        kestrane.fiber_resultants([(0, 0, 1)], [STEEL], 0, 0, 0)
    assert str(e.value) == "expected tuple of length 4, but got tuple of length 3"
    with pytest.raises(TypeError):
        kestrane.fiber_resultants([(0, 0, 1, 0)], [object()], 0, 0, 0)


def test_fiber_bar_accepts_laws():
    m = kestrane.Model()
    m.add_fiber_bar(1, [(0, 0, 1, 0)], [STEEL])


# The RC rectangle of the moment-curvature trace: 0.3 x 0.5 m, 3 bars of 20 mm at 0.05 m
# above the bottom face, parabola-rectangle concrete (fcd 20 MPa) and bilinear steel.
RC_B, RC_H, RC_FCD, RC_FYD, RC_ES = 0.3, 0.5, 2e7, 5e8 / 1.15, 2e11
RC_AS, RC_ZS = 3 * math.pi * 0.01**2, -0.2
RC_EC2, RC_ECU2 = 0.002, 0.0035


def rc_concrete_stress(eps):
    if eps >= 0.0 or eps < -RC_ECU2:
        return 0.0
    if eps <= -RC_EC2:
        return -RC_FCD
    return -RC_FCD * (1.0 - (1.0 + eps / RC_EC2) ** 2)


def rc_resultants(eps0, kappa):
    """(N, My) of the continuous section, top face compressed by `kappa`: the concrete by
    3-point Gauss-Legendre between the strains where the law changes branch (exact there)."""
    theta = -kappa
    cuts = [-RC_H / 2, RC_H / 2]
    for e in (0.0, -RC_EC2, -RC_ECU2):
        z = (e - eps0) / theta
        if -RC_H / 2 < z < RC_H / 2:
            cuts.append(z)
    cuts.sort()
    nodes = ((-math.sqrt(0.6), 5 / 9), (0.0, 8 / 9), (math.sqrt(0.6), 5 / 9))
    n = m = 0.0
    for a, b in zip(cuts, cuts[1:]):
        for t, w in nodes:
            z = (a + b) / 2 + t * (b - a) / 2
            f = RC_B * rc_concrete_stress(eps0 + theta * z) * w * (b - a) / 2
            n += f
            m += f * z
    eps_s = eps0 + theta * RC_ZS
    fs = RC_AS * max(-RC_FYD, min(RC_FYD, RC_ES * eps_s))
    return n + fs, m + fs * RC_ZS


def rc_balance(kappa):
    """eps0 with N = 0 on the loading branch (top strain not past -eps_cu2); None beyond."""
    lo, hi = -RC_ECU2 + kappa * RC_H / 2, 0.05
    if rc_resultants(lo, kappa)[0] > 0.0:
        return None
    for _ in range(200):
        mid = (lo + hi) / 2
        if rc_resultants(mid, kappa)[0] > 0.0:
            hi = mid
        else:
            lo = mid
    return lo


def test_m_kappa_stays_on_its_branch_up_to_the_ultimate_curvature():
    layers = 2000
    fibers = rect(RC_B, RC_H, 1, layers) + [(0.0, RC_ZS, RC_AS, 1)]
    laws = [kestrane.fiber_law_ec2_parabola_rectangle(3e7, RC_FCD), kestrane.fiber_law_ec3_bilinear(RC_ES, RC_FYD)]
    step = 2e-4
    kappas = [step * (i + 1) for i in range(250)]
    rows = kestrane.fiber_m_kappa(fibers, laws, 0.0, [(-k, 0.0) for k in kappas])
    # The ultimate curvature of the continuous section: top face at -eps_cu2 with N = 0.
    lo, hi = 0.01, 0.1
    for _ in range(200):
        mid = (lo + hi) / 2
        if rc_balance(mid) is None:
            hi = mid
        else:
            lo = mid
    kappa_u = lo
    # Closed form: the yielded bars balance the parabola-rectangle block, of mean stress
    # (1 - eps_c2 / (3 eps_cu2))·fcd over the depth x = eps_cu2 / kappa_u.
    x = RC_AS * RC_FYD / ((1 - RC_EC2 / (3 * RC_ECU2)) * RC_FCD * RC_B)
    assert kappa_u == pytest.approx(RC_ECU2 / x, rel=1e-9)
    last = -rows[-1][0]
    assert kappa_u - step < last < kappa_u + step
    assert len(rows) < len(kappas)
    for theta_y, _, eps0, n, _, my in rows:
        kappa = -theta_y
        if kappa > kappa_u:
            continue
        ref_eps0 = rc_balance(kappa)
        assert my == pytest.approx(rc_resultants(ref_eps0, kappa)[1], rel=1e-4), kappa
        assert abs(n) < 1e-6 * RC_AS * RC_FYD
    # Next to the ultimate curvature the moment stays on the loading branch (no spurious drop).
    near = [r for r in rows if abs(-r[0] - 0.0412) < 1e-9][0]
    assert -near[5] == pytest.approx(170.09e3, rel=1e-3)
    assert near[2] - 0.0412 * (RC_H / 2 - RC_H / layers / 2) == pytest.approx(-3.46e-3, abs=2e-5)
    moments = [-r[5] for r in rows]
    assert all(b >= a - 1e-9 * abs(a) for a, b in zip(moments[10:], moments[11:]))


def fibre_section_balance(fibers, kappa, n_target):
    """The discrete section's axial force N(eps0) - n_target at curvature kappa (top face
    compressed), with the concrete crushed past -eps_cu2 as the law has it."""
    def n_of(eps0):
        n = 0.0
        for _, z, area, law in fibers:
            eps = eps0 - kappa * z
            if law == 0:
                n += area * rc_concrete_stress(eps)
            else:
                n += area * max(-RC_FYD, min(RC_FYD, RC_ES * eps))
        return n - n_target
    return n_of


@pytest.mark.parametrize("n_target, step", [(0.0, 5e-4), (0.0, 2e-4), (0.0, 1e-4), (0.0, 3e-5),
                                            (-0.5e6, 5e-4), (-0.5e6, 1e-4), (-1e6, 2e-4), (-1e6, 3e-5)])
def test_m_kappa_ends_within_one_step_of_the_ultimate_curvature(n_target, step):
    layers = 100
    fibers = rect(RC_B, RC_H, 1, layers) + [(0.0, RC_ZS, RC_AS, 1)]
    laws = [kestrane.fiber_law_ec2_parabola_rectangle(3e7, RC_FCD), kestrane.fiber_law_ec3_bilinear(RC_ES, RC_FYD)]
    # The fibre section's ultimate curvature: its top fibre at -eps_cu2 while N meets the
    # target; below it that fibre is less compressed at the balancing eps0 (N rises with eps0).
    z_top = max(z for _, z, _, law in fibers if law == 0)
    lo, hi = 1e-4, 0.2
    for _ in range(100):
        mid = (lo + hi) / 2
        if fibre_section_balance(fibers, mid, n_target)(-RC_ECU2 + mid * z_top) <= 0.0:
            lo = mid
        else:
            hi = mid
    kappa_u = lo
    kappas = [step * (i + 1) for i in range(int(1.5 * kappa_u / step))]
    rows = kestrane.fiber_m_kappa(fibers, laws, n_target, [(-k, 0.0) for k in kappas])
    last = -rows[-1][0]
    assert kappa_u - step < last <= kappa_u
    # The last row is on the loading branch: no fibre crushed, N met, M that of the reference.
    theta_y, _, eps0, n, _, my = rows[-1]
    assert eps0 - last * z_top >= -RC_ECU2
    assert n == pytest.approx(n_target, abs=1e-6 * RC_AS * RC_FYD)
    f = fibre_section_balance(fibers, last, n_target)
    assert abs(f(eps0)) <= 1e-6 * RC_AS * RC_FYD


# The column and the beam of the interaction checks: parabola-rectangle concrete (fcd 20 MPa),
# bilinear steel (fyd 500/1.15 MPa) without a strain bound, bars of 20 mm.
IX_FCD, IX_FYD, IX_BAR = 2e7, 5e8 / 1.15, math.pi * 0.01**2
IX_LAWS = [kestrane.fiber_law_ec2_parabola_rectangle(3e7, IX_FCD), kestrane.fiber_law_ec3_bilinear(RC_ES, IX_FYD)]
COLUMN = rect(0.4, 0.4, 10, 10) + [(y, z, IX_BAR, 1) for y in (-0.15, 0, 0.15) for z in (-0.15, 0, 0.15)
                                   if (y, z) != (0, 0)]
BEAM = rect(0.3, 0.6, 10, 20) + [(y, z, IX_BAR, 1) for y in (-0.1, 0, 0.1) for z in (-0.25, 0.25)]


def own_stress(law, eps):
    """The two laws of the interaction checks, each fibre held at its bound when its strain
    reaches it (the plane that sets the limit puts a fibre exactly there)."""
    if law == 0:
        eps = max(eps, -RC_ECU2)
        if eps >= 0.0:
            return 0.0
        return -IX_FCD if eps <= -RC_EC2 else -IX_FCD * (1.0 - (1.0 + eps / RC_EC2) ** 2)
    return max(-IX_FYD, min(IX_FYD, RC_ES * eps))


def own_resultants(fibers, eps0, theta_y, theta_z):
    n = mz = my = 0.0
    for y, z, area, law in fibers:
        f = area * own_stress(law, eps0 + theta_z * y + theta_y * z)
        n, mz, my = n + f, mz + f * y, my + f * z
    return n, mz, my


def own_interaction(fibers, n_target, alpha):
    """Largest curvature along alpha with a plane that balances n_target and keeps the concrete
    within -eps_cu2: N rises with eps0, so one exists when N at the least eps0 the concrete admits
    is at most the target (the steel, unbounded, yields in tension above it). Bisection on the
    curvature, then on eps0."""
    s, c = math.sin(alpha), math.cos(alpha)

    def least_eps0(k):
        return max(-RC_ECU2 - k * (c * y + s * z) for y, z, _, law in fibers if law == 0)

    def admissible(k):
        return own_resultants(fibers, least_eps0(k), k * s, k * c)[0] <= n_target

    lo, hi = 0.0, 1e-3
    while admissible(hi):
        lo, hi = hi, 2 * hi
    for _ in range(100):
        lo, hi = ((lo + hi) / 2, hi) if admissible((lo + hi) / 2) else (lo, (lo + hi) / 2)
    e_lo, e_hi = least_eps0(lo), 1.0
    for _ in range(100):
        mid = (e_lo + e_hi) / 2
        e_lo, e_hi = (mid, e_hi) if own_resultants(fibers, mid, lo * s, lo * c)[0] <= n_target else (e_lo, mid)
    return lo, e_lo


@pytest.mark.parametrize("drawn", ["as is", "reversed"])
def test_a_symmetric_column_has_one_interaction_curvature_in_its_four_directions(drawn):
    # Fibres at the ultimate plane lie on the concrete's bound only to rounding; along y the
    # search once read the row there as crushed and stopped 5 % short.
    fibers = COLUMN[::-1] if drawn == "reversed" else COLUMN
    alphas = [0.0, math.pi / 2, math.pi, 3 * math.pi / 2]
    rows = kestrane.fiber_interaction(fibers, IX_LAWS, -1e6, alphas)
    kappas = [r[1] for r in rows]
    assert max(kappas) - min(kappas) <= 1e-6 * max(kappas)
    ref, _ = own_interaction(fibers, -1e6, 0.0)
    assert kappas[0] == pytest.approx(ref, rel=1e-9)
    for alpha, kappa, eps0, n, mz, my in rows:
        assert n == pytest.approx(-1e6, rel=1e-9)
        moment = math.hypot(mz, my)
        assert moment == pytest.approx(math.hypot(*own_resultants(COLUMN, eps0, 0.0, kappa)[1:]), rel=1e-6)
        assert (mz * math.sin(alpha) - my * math.cos(alpha)) == pytest.approx(0.0, abs=1e-9 * moment)


@pytest.mark.parametrize("n_target, alpha", [(0.0, math.pi / 4), (-5e5, math.pi / 4), (0.0, 3 * math.pi / 4),
                                             (-5e5, 5 * math.pi / 4), (0.0, 0.0), (-5e5, math.pi / 2)])
def test_interaction_points_are_the_sections_own_limit_in_equilibrium(n_target, alpha):
    ((_, kappa, eps0, n, mz, my),) = kestrane.fiber_interaction(BEAM, IX_LAWS, n_target, [alpha])
    ref_kappa, ref_eps0 = own_interaction(BEAM, n_target, alpha)
    assert kappa == pytest.approx(ref_kappa, rel=1e-9)
    ref = own_resultants(BEAM, ref_eps0, ref_kappa * math.sin(alpha), ref_kappa * math.cos(alpha))
    assert n == pytest.approx(n_target, abs=1e-9 * 2e6)
    assert (mz, my) == pytest.approx(ref[1:], rel=1e-6, abs=1e-6 * 3e5)
    # The point's own plane, its strains summed as the engine sums them: every concrete fibre
    # within its bound, the most compressed on it.
    theta_y, theta_z = kappa * math.sin(alpha), kappa * math.cos(alpha)
    strains = [y * theta_z + eps0 + z * theta_y for y, z, _, law in BEAM if law == 0]
    assert min(strains) >= -RC_ECU2 and min(strains) == pytest.approx(-RC_ECU2, rel=1e-9)


def test_a_layout_without_a_curvature_limit_is_refused():
    # Three strips across the width: bent about z the outer strip alone is compressed, the bars
    # yield across the rest, and N = 0 holds at every curvature. With a strain bound on the steel
    # the mirror directions agree.
    strips = rect(0.3, 0.6, 3, 20) + [(y, z, IX_BAR, 1) for y in (-0.1, 0, 0.1) for z in (-0.25, 0.25)]
    for alpha in (0.0, math.pi):
        with pytest.raises(ValueError) as e:
            kestrane.fiber_interaction(strips, IX_LAWS, 0.0, [alpha])
        assert str(e.value) == "strain plane unreachable: interaction upper bound failed after 25 iterations"
    bounded = [IX_LAWS[0], kestrane.fiber_law_ec3_bilinear(RC_ES, IX_FYD, 0.01)]
    rows = kestrane.fiber_interaction(strips, bounded, 0.0, [0.0, math.pi])
    assert rows[0][1] == pytest.approx(rows[1][1], rel=1e-9)
    assert [abs(r[3]) for r in rows] == pytest.approx([0.0, 0.0], abs=1e-9 * 2e6)
