"""Participation factors, effective masses and spectral base shears count the mass on free DOFs
only: the mass a supported DOF carries moves with the ground. On a simply supported beam cut into
few bars the first mode's effective mass, and its base shear, read low against the continuum's
8/π² of the beam's mass; the figures the docstrings quote are recomputed here."""

import math

import pytest

import kestrane

SPAN, AREA, RHO, E, I = 10.0, 0.01, 7850.0, 210e9, 1e-4
MASS = SPAN * AREA * RHO
CONTINUUM = 8.0 / math.pi**2 * MASS
SA = 2.0


def first_vertical_mode(bars):
    """A 10 m steel beam of 785 kg on end bearings cut into `bars`: its modal result and the mode
    of largest Z effective mass."""
    m = kestrane.Model()
    nodes = [m.add_node(SPAN * k / bars, 0.0, 0.0) for k in range(bars + 1)]
    # Stiffer sideways: no twin of the vertical mode to share its mass with.
    m.add_section(sx=AREA, ix=2 * I, iy=I, iz=4 * I)
    m.add_material(E, rho=RHO)
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, 1, 1)
    m.support(nodes[0], "dx dy dz rx")
    m.support(nodes[-1], "dy dz")
    modal = m.modal_analysis()
    masses = modal.effective_mass(2)
    return modal, max(range(len(masses)), key=lambda i: masses[i])


# bars: the first mode's effective mass (kg) as the docstring writes it, half a unit of its last
# digit, and its shortfall against the continuum's.
@pytest.mark.parametrize("bars, effective, digit, short", [(4, 526.0, 0.5, 0.17), (16, 628.35, 0.005, 0.012)])
def test_the_first_mode_counts_only_the_mass_on_free_dofs(bars, effective, digit, short):
    modal, k = first_vertical_mode(bars)
    m_eff = modal.effective_mass(2)[k]
    assert modal.participation(2)[k] ** 2 == pytest.approx(m_eff, rel=1e-12)
    assert m_eff == pytest.approx(effective, abs=digit)
    assert round(CONTINUUM) == 636
    spectrum = kestrane.Spectrum.table([(0.0, SA), (10.0, SA)])
    _, shears, _, _ = modal.response_spectrum(2, spectrum)
    assert shears[k] == pytest.approx(m_eff * SA, rel=1e-12)
    assert round(1.0 - shears[k] / (CONTINUUM * SA), 3 if bars == 16 else 2) == short
    # The beam's own mass less its supported ends' shares is what the modes can carry.
    assert round(modal.total_mass(2)) == {4: 538, 16: 723}[bars]
    assert round(MASS) == 785
