"""An 8 m reinforced concrete cantilever column (parabola-rectangle concrete fibres and six
bilinear steel bars) under a held axial force and a lateral load at its top, solved with the
default options at small shares of its load and in many load steps. The column is statically
determinate, so each station's forces are known from statics; the tip's drift is checked
against this file's own strain-plane solve of the same fibres at every station, summed with
the stations' Lobatto weights. The iterations inside each fibre element must follow the
frame's tolerance down to whatever load it carries: a thousandth of the load, or the first of
three hundred steps, converges like the whole load in one."""

import functools
import math
import re

import numpy as np
import pytest

import kestrane

LENGTH, BARS = 8.0, 8
B = H = 0.4
GRID = 12  # concrete fibres across and along the depth
AXIAL, LATERAL = 1.0e6, 20.0e3
FCK = FCD = 30e6
ES, FYD = 200e9, 500e6 / 1.15
EPS_C2, EPS_CU2 = 0.002, 0.0035
REBAR_AREA = math.pi * 0.025**2 / 4
REBARS = [(y, z) for y in (-0.15, 0.15) for z in (-0.15, 0.0, 0.15)]
# Five Gauss-Lobatto stations per bar: relative abscissae and weights.
LOBATTO = [(0.0, 1 / 20), ((1 - math.sqrt(3 / 7)) / 2, 49 / 180), (0.5, 16 / 45),
           ((1 + math.sqrt(3 / 7)) / 2, 49 / 180), (1.0, 1 / 20)]

# (length unit per metre, force unit per newton): N·m and kN·mm.
UNITS = {"N m": (1.0, 1.0), "kN mm": (1e3, 1e-3)}

CONCRETE_Z = (np.arange(GRID) + 0.5) * H / GRID - H / 2
LAYER_AREA = B * H / GRID
STEEL_Z = np.array([z for _, z in REBARS])


def section_forces(eps0, kappa):
    """N and M about the bending axis of the strain plane eps0 + kappa·z, with the tangent."""
    ec, es = eps0 + kappa * CONCRETE_Z, eps0 + kappa * STEEL_Z
    x = np.clip(ec / EPS_C2, -1.0, 0.0)
    on_parabola = (ec < 0) & (-ec <= EPS_C2)
    sc = np.where(on_parabola, FCD * x * (2 + x), np.where((ec < 0) & (-ec <= EPS_CU2), -FCD, 0.0))
    tc = np.where(on_parabola, 2 * FCD / EPS_C2 * (1 + x), 0.0)
    ss = np.clip(ES * es, -FYD, FYD)
    ts = np.where(np.abs(es) < FYD / ES, ES, 0.0)
    fc, fs = sc * LAYER_AREA, ss * REBAR_AREA
    kc, ks = tc * LAYER_AREA, ts * REBAR_AREA
    forces = np.array([fc.sum() + fs.sum(), (fc * CONCRETE_Z).sum() + (fs * STEEL_Z).sum()])
    k01 = (kc * CONCRETE_Z).sum() + (ks * STEEL_Z).sum()
    tangent = np.array([[kc.sum() + ks.sum(), k01],
                        [k01, (kc * CONCRETE_Z**2).sum() + (ks * STEEL_Z**2).sum()]])
    return forces, tangent


def curvature(n, m):
    """The curvature of the section carrying N = n and M = m: Newton's method, each step halved
    until it lowers the residual (a fibre row crossing zero strain kinks the section's law)."""
    target = np.array([n, m])
    scale = np.array([abs(n), abs(m) + abs(n) * H])
    plane = np.array([n / (30e9 * B * H), 0.0])
    residual = lambda p: np.max(np.abs(target - section_forces(*p)[0]) / scale)
    now = residual(plane)
    for _ in range(200):
        if now <= 1e-14:
            return abs(plane[1])
        forces, tangent = section_forces(*plane)
        step = np.linalg.solve(tangent, target - forces)
        for _ in range(60):
            trial = plane + step
            if residual(trial) < now:
                break
            step /= 2
        plane, now = trial, residual(trial)
    raise AssertionError("the reference section solve did not converge")


@functools.lru_cache(maxsize=None)
def tip_drift(share):
    """The tip's lateral drift (m) at `share` of the loads: each station's curvature times its
    lever arm to the tip, summed with the stations' weights (exact for the force-based bars)."""
    bar = LENGTH / BARS
    drift = 0.0
    for k in range(BARS):
        for xi, w in LOBATTO:
            arm = LENGTH - (k + xi) * bar
            drift += w * bar * curvature(-share * AXIAL, share * LATERAL * arm) * arm
    return drift


def column(share, units):
    """Along Z from its clamped base, the axial force down and the lateral load along X at its
    top, both at `share` of their values."""
    length, force = UNITS[units]
    stress = force / length**2
    m = kestrane.Model()
    nodes = [m.add_node(0.0, 0.0, LENGTH * length * i / BARS) for i in range(BARS + 1)]
    m.add_section(sx=B * H * length**2, ix=0.141 * B**4 * length**4, iy=B * H**3 / 12 * length**4,
                  iz=H * B**3 / 12 * length**4)
    m.add_material(33e9 * stress, nu=0.2)
    laws = [kestrane.fiber_law_ec2_parabola_rectangle(FCK * stress, FCD * stress),
            kestrane.fiber_law_ec3_bilinear(ES * stress, FYD * stress)]
    cell = B / GRID
    fibres = [(((i + 0.5) * cell - B / 2) * length, z * length, cell * cell * length**2, 0)
              for i in range(GRID) for z in CONCRETE_Z]
    fibres += [(y * length, z * length, REBAR_AREA * length**2, 1) for y, z in REBARS]
    for a, b in zip(nodes, nodes[1:]):
        m.add_fiber_bar(m.add_bar(a, b, 1, 1), fibres, laws, len(LOBATTO))
    m.support(nodes[0], "dx dy dz rx ry rz")
    m.load_case("P").nodal_force(nodes[-1], fx=share * LATERAL * force, fz=-share * AXIAL * force)
    return m, nodes[0], nodes[-1]


SHARES = [1e-4, 1e-3, 3e-3, 1 / 120, 1 / 110, 1e-2, 1.0]
CASES = [(share, substeps) for share in SHARES for substeps in (1, 2, 105, 300)] + [(1.0, 1000)]


@pytest.mark.parametrize("units", UNITS)
@pytest.mark.parametrize("share, substeps", CASES)
def test_every_share_of_the_load_converges_in_any_number_of_steps(share, substeps, units):
    length, force = UNITS[units]
    m, base, top = column(share, units)
    r = m.solve_material_nl(substeps=substeps)
    # The frame's residual is judged against the axial force, fifty times the lateral load: a
    # tolerance of 1e-10 of it leaves the drift a few 1e-9 of its own size.
    assert r.node_disp(top, "dx") / length == pytest.approx(tip_drift(share), rel=1e-8)
    assert r.reaction(base, "dx") / force == pytest.approx(-share * LATERAL, rel=1e-9)
    assert r.reaction(base, "ry") / (force * length) == pytest.approx(-share * LATERAL * LENGTH, rel=1e-9)


CAPPED = re.compile(r"^material-NL analysis failed: material-NL Newton: no convergence in substep 1/1 after "
                    r"(\d+) iterations \(residual (\S+) at the step's start, tolerance (\S+)\); the iterations did "
                    r"not bring the residual within its tolerance, though no law softens and the tangent stays "
                    r"positive definite$")


@pytest.mark.parametrize("units", UNITS)
def test_iterations_cut_short_below_capacity_are_not_told_as_collapse(units):
    # The column carries its load: stopped by the iteration cap, the refusal quotes the step's
    # residual and tolerance and neither claims a collapse nor sends the user to more substeps.
    m, _, _ = column(1.0, units)
    with pytest.raises(ValueError) as e:
        m.solve_material_nl(max_iterations=2)
    got = CAPPED.match(str(e.value))
    assert got, str(e.value)
    residual, tolerance = float(got[2]), float(got[3])
    assert int(got[1]) <= 2 and residual > tolerance > 0.0
