"""A converged material-nonlinear state with a fibre strained past its law's admissible strain is
refused, naming the bar, station, strain and limit; below the admissible strains the answer is
that of the same law without a limit. Propped cantilevers near their plastic collapse load."""

import re

import pytest

import kestrane

E, FY, L = 2e11, 5e8, 6.0
B, H, ROWS = 0.1, 0.2, 10
FIBRES = [(y, (j + 0.5) * H / ROWS - H / 2, B * H / ROWS / 2, 0) for j in range(ROWS) for y in (-B / 4, B / 4)]
# The hardening steel: k = 1.08, eps_uk = 0.05, eps_ud = 0.045; its stress at eps_ud.
K, EPS_UK, EPS_UD = 1.08, 0.05, 0.045
F_UD = FY + (K - 1) * FY * (EPS_UD - FY / E) / (EPS_UK - FY / E)


def collapse_load(f):
    """6·Mp/L with every fibre at the stress f: the fixed end and mid-span hinged."""
    return 6 * sum(f * a * abs(z) for _, z, a, _ in FIBRES) / L


def propped(law, p):
    m = kestrane.Model()
    for x in (0.0, L / 2, L):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=B * H, ix=0.0457 * B**3 * H, iy=B * H**3 / 12, iz=H * B**3 / 12)
    m.add_material(E, nu=0.3)
    for bar in (1, 2):
        m.add_bar(bar, bar + 1, 1, 1)
        m.add_fiber_bar(bar, FIBRES, [law])
    m.support(1, "dx dy dz rx ry rz")
    m.support(3, "dy dz rx rz")
    m.load_case("P").nodal_force(2, fz=-p)
    return m


def largest_strain(r):
    """(|strain|, bar, station) of the fibre strained most in a converged state."""
    return max((abs(eps0 + z * ty + y * tz), bar, s)
               for bar in (1, 2)
               for s, (_, (eps0, ty, tz), _) in enumerate(r.bar_section_states(bar))
               for y, z, _, _ in FIBRES)


REFUSAL = re.compile(r"^material-NL analysis failed: fiber bar (\d+): the converged state of substep 1/1 strains "
                     r"fibre (\d+) of station (\d+) \(xi = ([^)]+)\) to (\S+), beyond its law's admissible strain "
                     r"(\S+): the fibre has crushed or ruptured$")


# (law, its strain limit, the stress its collapse load is computed with, load / collapse load)
RUPTURES = [
    (kestrane.fiber_law_ec3_bilinear(E, FY, 0.01), 0.01, FY, 0.97),
    (kestrane.fiber_law_ec3_bilinear(E, FY, 0.01), 0.01, FY, 0.99),
    (kestrane.fiber_law_ec2_strain_hardening(E, FY, K, EPS_UK, EPS_UD), EPS_UD, F_UD, 0.99),
    (kestrane.fiber_law_ec2_strain_hardening(E, FY, K, EPS_UK, EPS_UD), EPS_UD, F_UD, 0.999),
]


@pytest.mark.parametrize("law, limit, f, ratio", RUPTURES)
def test_a_ruptured_fibre_is_refused_naming_it(law, limit, f, ratio):
    with pytest.raises(ValueError) as e:
        propped(law, ratio * collapse_load(f)).solve_material_nl()
    match = REFUSAL.match(str(e.value))
    assert match, str(e.value)
    bar, fibre, station, xi, strain, bound = match.groups()
    # The fixed end's station carries the largest curvature; its outer rows the largest strain.
    assert (bar, station, float(xi)) == ("1", "0", 0.0)
    assert abs(FIBRES[int(fibre)][1]) == pytest.approx(H / 2 - H / ROWS / 2)
    assert abs(float(bound)) == limit and float(strain) * float(bound) > limit**2
    # Seven digits: the last bits of the strain follow the BLAS kernel's rounding, the text not.
    assert re.fullmatch(r"-?\d\.\d{6}e-?\d+", strain), strain


@pytest.mark.parametrize("ratio", [0.9, 0.97, 0.99])
def test_the_refusal_reports_the_strain_of_the_unlimited_law(ratio):
    # The same bilinear law without a rupture strain reaches the same state: its largest
    # strain is the one refused, and below the limit both answers are the same.
    p = ratio * collapse_load(FY)
    free = propped(kestrane.fiber_law_ec3_bilinear(E, FY), p).solve_material_nl()
    strain, bar, station = largest_strain(free)
    try:
        limited = propped(kestrane.fiber_law_ec3_bilinear(E, FY, 0.01), p).solve_material_nl()
    except ValueError as e:
        assert strain > 0.01
        _, _, reported_station, _, reported, _ = REFUSAL.match(str(e)).groups()
        assert (bar, station) == (1, int(reported_station))
        assert abs(float(reported)) == pytest.approx(strain, rel=1e-6)
    else:
        assert strain <= 0.01
        assert limited.node_disp(2, "dz") == free.node_disp(2, "dz")
        assert limited.bar_section_states(1) == free.bar_section_states(1)


def arm(p, eps_u, reversed_, unit):
    """A cantilever arm of length L/2 as one bar, clamped at x = 0 (drawn from its tip when
    reversed), its tip load p down; lengths in metres times `unit`, forces in N."""
    stress = 1.0 / unit**2
    m = kestrane.Model()
    base, tip = m.add_node(0.0, 0.0, 0.0), m.add_node(L / 2 * unit, 0.0, 0.0)
    m.add_section(sx=B * H * unit**2, ix=0.0457 * B**3 * H * unit**4, iy=B * H**3 / 12 * unit**4,
                  iz=H * B**3 / 12 * unit**4)
    m.add_material(E * stress, nu=0.3)
    bar = m.add_bar(*((tip, base) if reversed_ else (base, tip)), 1, 1)
    m.add_fiber_bar(bar, [(y * unit, z * unit, a * unit**2, law) for y, z, a, law in FIBRES],
                    [kestrane.fiber_law_ec3_bilinear(E * stress, FY * stress, eps_u)])
    m.support(base, "dx dy dz rx ry rz")
    m.load_case("P").nodal_force(tip, fz=-p)
    return m


COLLAPSE_PROOF = ("the load exceeds the collapse load: a mechanism of the frame does more work under it than its fibre"
                  " sections can dissipate")


# Mp·2/L is the arm's exact first-order collapse load (Mp = fy·b·h²/4 of its rows). The steel
# holds fy past eps_u = 0.2, so above collapse the refusal proves it, as it does without eps_u.
@pytest.mark.parametrize("reversed_, unit", [(False, 1.0), (True, 1.0), (False, 1000.0)])
@pytest.mark.parametrize("ratio", [0.99, 1.01, 1.2, 2.0])
@pytest.mark.parametrize("eps_u", [0.2, None])
def test_the_arm_of_a_steel_that_holds_its_stress_gets_the_collapse_text(eps_u, ratio, reversed_, unit):
    mp = FY * B * H**2 / 4
    assert sum(FY * a * abs(z) for _, z, a, _ in FIBRES) == pytest.approx(mp, rel=1e-12)
    m = arm(ratio * mp / (L / 2), eps_u, reversed_, unit)
    if ratio < 1:
        r = m.solve_material_nl()
        # The clamped end's moment, at either end of the bar as drawn.
        _, _, _, _, my1, my2 = r.bar_basic_force(1)
        assert max(abs(my1), abs(my2)) / unit == pytest.approx(ratio * mp, rel=1e-9)
        return
    with pytest.raises(ValueError) as e:
        m.solve_material_nl()
    assert str(e.value).endswith(COLLAPSE_PROOF), str(e.value)
