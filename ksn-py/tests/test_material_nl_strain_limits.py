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
