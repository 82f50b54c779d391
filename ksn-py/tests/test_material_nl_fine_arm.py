"""The steel cantilever arm of the kernel battery cut into up to 128 bars, with the default
options: below its plastic collapse load it converges to the root moment of statics and the
curvature its fibres' own moment-curvature relation gives for it, however it is drawn and in
whatever units; above it the solve is refused as beyond collapse. A short bar's end forces
follow nodal displacements many times larger than its own deformations, so the residual they
leave at its nodes grows with the number of bars: the solve must not ask for less."""

import pytest

from kernel_battery import FY, E, L, steel_arm

ROWS = 20
# The fibre rows' lever arms and the area of each row (two fibres side by side).
LEVERS = [abs((j + 0.5) * 0.2 / ROWS - 0.1) for j in range(ROWS)]
ROW_AREA = 0.02 / ROWS
MP = sum(FY * ROW_AREA * z for z in LEVERS)

# (metres times, newtons times): N·m and kN·mm.
UNITS = {"N m": (1.0, 1.0), "kN mm": (1000.0, 1e-3)}


def section_moment(kappa):
    """The moment of the elastic-perfectly plastic fibres at curvature kappa (1/m), N·m."""
    return sum(ROW_AREA * z * min(E * kappa * z, FY) for z in LEVERS)


def section_curvature(moment):
    """The curvature (1/m) at which the fibres carry `moment` below MP, by bisection (the
    moment rises with the curvature)."""
    lo, hi = 0.0, 1.0
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if section_moment(mid) < moment else (lo, mid)
    return (lo + hi) / 2


def root_station(bars, backwards):
    """The bar and station at the support: the first bar's first station, or drawn from the
    tip, the last bar's last station."""
    return (bars, -1) if backwards else (1, 0)


@pytest.mark.parametrize("units", UNITS)
@pytest.mark.parametrize("backwards", [False, True])
@pytest.mark.parametrize("share", [0.9, 0.99, 0.999])
@pytest.mark.parametrize("bars", [1, 4, 16, 64, 128])
def test_below_collapse_the_arm_converges_to_its_section_law(bars, share, backwards, units):
    length, force = UNITS[units]
    r = steel_arm(share, bars, ROWS, backwards, length, force).solve_material_nl()
    bar, station = root_station(bars, backwards)
    _, plane, (_, _, moment) = r.bar_section_states(bar)[station]
    moment_unit = force * length
    assert abs(moment) / moment_unit == pytest.approx(share * MP, rel=1e-9)
    # Two rows within a thousandth of the yield strain make the curvature a steep function
    # of the moment near the last rows' yield: compared through the moment it carries.
    assert section_moment(abs(plane[1]) * length) == pytest.approx(share * MP, rel=1e-9)
    assert abs(plane[1]) * length == pytest.approx(section_curvature(share * MP), rel=1e-6)


@pytest.mark.parametrize("units", UNITS)
@pytest.mark.parametrize("backwards", [False, True])
@pytest.mark.parametrize("bars", [1, 16, 64])
def test_above_collapse_the_arm_is_refused_as_beyond_it(bars, backwards, units):
    length, force = UNITS[units]
    with pytest.raises(ValueError) as e:
        steel_arm(1.01, bars, ROWS, backwards, length, force).solve_material_nl()
    text = str(e.value)
    assert text.startswith("material-NL analysis failed: material-NL Newton: no convergence in substep 1/1 after ")
    # The steel holds its stress: no law softens, and the refusal speaks of collapse only.
    assert text.endswith(("the load exceeds the collapse load: a mechanism of the frame does more work under it"
                          " than its fibre sections can dissipate",
                          "the tangent stiffness is no longer positive definite: the load may be at or beyond the"
                          " frame's collapse load")), text
