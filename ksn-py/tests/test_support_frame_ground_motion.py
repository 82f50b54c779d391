"""Ground motion at nodes whose support frame is turned (`rot_alpha`): a bearing guided along an axis
at angle α takes m cos²α of the X mass and m sin²α of the Y mass, in the participation, the total and
effective masses, the spectral response and the seismic force histories."""

import math

import pytest

import kestrane
from test_spectra import EC8, ec8_elastic_sa

MASS, HEIGHT, E, INERTIA, X0 = 1e5, 6.0, 30e9, 0.05, 3.0
K_GUIDE = 12 * E * INERTIA / HEIGHT**3  # a column fixed at its foot whose top slides without turning


def guided_bearing(alpha, masses=(MASS, MASS, MASS)):
    """A massless circular column at x = 3 m whose top slides only along the guide at `alpha` about Z,
    carrying lumped masses (mx, my, mz) given in global axes."""
    m = kestrane.Model()
    m.add_node(X0, 0.0, 0.0)
    m.add_node(X0, 0.0, HEIGHT)
    m.add_section(sx=0.8, ix=2 * INERTIA, iy=INERTIA, iz=INERTIA)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    m.support(2, "dy dz rx ry rz", rot_alpha=alpha)
    return m, [(2, list(masses) + [0.0, 0.0, 0.0])]


# (direction, the guide's share of a unit ground motion): X and Y translations, and the rotation about
# Z through the origin, which moves the top (x = 3 m) by 3 m per radian along Y.
SHARES = [(0, math.cos), (1, math.sin), (5, lambda a: X0 * math.sin(a))]


@pytest.mark.parametrize("alpha", [math.pi / 6, math.pi / 4, -math.pi / 3, 0.0], ids=["30", "45", "-60", "0"])
@pytest.mark.parametrize("direction, share", SHARES, ids=["X", "Y", "RZ"])
def test_the_guide_takes_its_share_of_the_ground_motion(alpha, direction, share):
    m, nodal = guided_bearing(alpha)
    modes = m.modal_analysis(nodal_masses=nodal)
    omega = math.sqrt(K_GUIDE / MASS)
    assert modes.omegas() == pytest.approx([omega], rel=1e-12)
    c = share(alpha)
    assert modes.total_mass(direction) == pytest.approx(MASS * c * c, rel=1e-12, abs=1e-6)
    assert modes.effective_mass(direction) == pytest.approx([MASS * c * c], rel=1e-12, abs=1e-6)
    assert modes.missing_mass(direction) == pytest.approx(0.0, abs=1e-6)
    # One free DOF: the force history is -m c a_g on it.
    rows = m.seismic_force(direction, [0.0, 2.0], nodal_masses=nodal)
    assert len(rows) == 2 and rows[0] == [0.0]
    assert rows[1] == pytest.approx([-2.0 * MASS * c], rel=1e-12, abs=1e-6)
    v = modes.response_spectrum(direction, kestrane.Spectrum.ec8_elastic(*EC8))[0]
    assert v == pytest.approx(MASS * c * c * ec8_elastic_sa(2 * math.pi / omega, *EC8), rel=1e-12, abs=1e-6)


def test_lumped_masses_given_in_global_axes_turn_with_the_guide():
    # 200 t along X and 50 t along Y: the guide at 30° moves mx cos²α + my sin²α = 162.5 t.
    alpha, mx, my = math.pi / 6, 2e5, 5e4
    m, nodal = guided_bearing(alpha, (mx, my, 1e5))
    moved = mx * math.cos(alpha) ** 2 + my * math.sin(alpha) ** 2
    modes = m.modal_analysis(nodal_masses=nodal)
    assert modes.omegas() == pytest.approx([math.sqrt(K_GUIDE / moved)], rel=1e-12)
    assert modes.total_mass(0) == pytest.approx(moved * math.cos(alpha) ** 2, rel=1e-12)
    blocks = [(node, [[v if r == c else 0.0 for c in range(6)] for r, v in enumerate(masses)])
              for node, masses in nodal]
    assert m.modal_analysis_full(nodal_blocks=blocks).omegas() == pytest.approx(modes.omegas(), rel=1e-12)
    assert m.seismic_force(1, [1.0], nodal_masses=nodal)[0] == pytest.approx([-moved * math.sin(alpha)], rel=1e-12)
