"""Numbers that arrive inside records (nodal masses and mass blocks, a concrete's ageing law, a hot
concrete, a section's rectangle) are checked where the record enters the engine, refused naming
the entry and its value; the values the physics admits stay accepted and right."""

import math

import pytest

import kestrane

L, E, I, A, RHO = 10.0, 210e9, 1e-4, 0.01, 7850.0
MID = 3
PREFIX = "modal analysis failed: assembly error: unsupported: "


def beam(reverse=False):
    """A 10 m simply supported steel beam of four bars (drawn from either end)."""
    m = kestrane.Model("plane")
    for i in range(5):
        x = L * i / 4
        m.add_node(L - x if reverse else x, 0.0, 0.0)
    m.add_section(sx=A, ix=1e-4, iy=I, iz=I)
    m.add_material(E, rho=RHO)
    for i in range(1, 5):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy")
    m.support(5, "dy")
    return m


def first_frequency(nodal):
    return beam().modal_analysis(nodal).frequencies()[0]


@pytest.mark.parametrize("entry, name", [(0, "mx"), (1, "my"), (5, "Iz")])
@pytest.mark.parametrize("value, shown", [(-100.0, "-100"), (-1e-9, "-0.000000001"), (-1e300, "-1" + "0" * 300)])
def test_a_negative_nodal_mass_is_refused_by_every_analysis(entry, name, value, shown):
    masses = [0.0] * 6
    masses[entry] = value
    nodal = [(MID, masses)]
    text = f"nodal mass on node {MID}: entry {entry} ({name}) is negative, got {shown} (a mass or rotary inertia is >= 0)"
    m = beam()
    rest = [[0.0] * len(m.seismic_force(0, [1.0])[0])] * 3
    calls = [
        (lambda: m.modal_analysis(nodal), PREFIX),
        (lambda: m.seismic_force(0, [1.0, 0.5], nodal_masses=nodal), "seismic force failed: assembly error: unsupported: "),
        (lambda: m.time_history(0.01, rest, nodal_masses=nodal), "time history failed: assembly error: unsupported: "),
    ]
    for call, prefix in calls:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == prefix + text


def test_zero_and_positive_nodal_masses_stay_right():
    bare = beam().modal_analysis().frequencies()
    assert first_frequency([(MID, [0.0] * 6)]) == bare[0]
    # A midspan mass M on a simply supported beam: Rayleigh's quotient with the static deflected
    # shape, the beam's own mass counted at 17/35 of it, is within 1 % of the first mode.
    for mass in (100.0, 2000.0, 20000.0):
        f = first_frequency([(MID, [mass, mass, 0.0, 0.0, 0.0, 0.0])])
        k = 48.0 * E * I / L**3
        rayleigh = math.sqrt(k / (mass + 17.0 / 35.0 * RHO * A * L)) / (2.0 * math.pi)
        assert f == pytest.approx(rayleigh, rel=0.01)
        assert f < bare[0]
    reversed_ = beam(reverse=True).modal_analysis([(MID, [2000.0, 2000.0, 0, 0, 0, 0])]).frequencies()[0]
    assert reversed_ == pytest.approx(first_frequency([(MID, [2000.0, 2000.0, 0, 0, 0, 0])]), rel=1e-9)


def diagonal_block(values):
    block = [[0.0] * 6 for _ in range(6)]
    for k, v in enumerate(values):
        block[k][k] = v
    return block


def spoiled(row, col, value):
    """A 300 kg, 1 kg m^2 diagonal block with entries (row, col) and (col, row) set to `value`."""
    block = diagonal_block([300.0, 300.0, 300.0, 1.0, 1.0, 1.0])
    block[row][col] = value
    block[col][row] = value
    return block


@pytest.mark.parametrize(
    "block, text",
    [
        (spoiled(1, 1, math.inf), "entry (1, 1) is non-finite, got inf"),
        (spoiled(0, 4, math.nan), "entry (0, 4) is non-finite, got NaN"),
        (spoiled(2, 2, -math.inf), "entry (2, 2) is non-finite, got -inf"),
        (spoiled(1, 1, -100.0), "diagonal entry (1, 1) is negative, got -100 (a mass or rotary inertia is >= 0)"),
        # Diagonal entries of their own sign, but an off-diagonal coupling past sqrt(m * I): a motion
        # of ux against rz carries negative kinetic energy.
        (spoiled(0, 5, 20.0), "the block is not positive semi-definite (some motion of the node would carry "
                              "negative kinetic energy)"),
    ],
)
def test_a_mass_block_that_is_no_inertia_is_refused(block, text):
    with pytest.raises(ValueError) as e:
        beam().modal_analysis_full([(MID, block)])
    assert str(e.value) == PREFIX + f"nodal mass block on node {MID}: " + text


def test_admissible_mass_blocks_stay_right():
    m = beam()
    bare = m.modal_analysis().omegas()
    assert m.modal_analysis_full([(MID, diagonal_block([0.0] * 6))]).omegas() == bare
    # A point mass off the node is a rank-3 block whose zero eigenvalues rounding puts on either
    # side of zero: accepted, and as heavy on the node's translation as the lumped mass.
    ecc = kestrane.eccentric_point_mass(300.0, (0.0, 0.5, 0.0))
    assert m.modal_analysis_full([(MID, ecc)]).omegas()[0] < bare[0]
    # Coupling just within sqrt(m * I) (300 kg, 1 kg m^2: 17.32) is admissible.
    assert m.modal_analysis_full([(MID, spoiled(0, 5, 17.0))]).omegas()[0] < bare[0]


@pytest.mark.parametrize(
    "kwargs, text",
    [
        ({"rh": 1000.0}, "rh = 1000 is outside [0, 100] % (a relative humidity)"),
        ({"rh": 1e12}, "rh = 1000000000000 is outside [0, 100] % (a relative humidity)"),
        ({"rh": 100.0000001}, "rh = 100.0000001 is outside [0, 100] % (a relative humidity)"),
        ({"rh": -1e-9}, "rh = -0.000000001 is outside [0, 100] % (a relative humidity)"),
        ({"fck": 0.0}, "fck = 0 is not > 0"),
        ({"fck": -30.0}, "fck = -30 is not > 0"),
        ({"h0": 0.0}, "h0 = 0 is not > 0"),
        ({"h0": -200.0}, "h0 = -200 is not > 0"),
        ({"ts": -1.0}, "ts = -1 is not >= 0"),
        ({"km": 0.0}, "km = 0 is not > 0"),
        ({"rho_s": 1.5}, "rho_s = 1.5 is outside [0, 1]"),
        ({"w": -1.0}, "w = -1 is not >= 0"),
    ],
)
@pytest.mark.parametrize("code", ["ec2", "ceb90", "fib2010", "bpel91", "aci_b3"])
def test_a_concrete_law_outside_its_domain_is_refused(code, kwargs, text):
    kwargs = dict(kwargs)
    fck = kwargs.pop("fck", 40.0)
    with pytest.raises(ValueError) as e:
        kestrane.Concrete(code, fck, **kwargs)
    assert str(e.value) == "Concrete: " + text


def test_a_concrete_law_at_its_limits_creeps_forward():
    # EN 1992-1-1 B.1: phi_RH = 1 + (1 - RH/100) / (0.1 h0^(1/3)) for fcm <= 35 MPa, so at 100 %
    # the notional creep coefficient is beta(fcm) beta(t0) alone, and drier air creeps more.
    fck, h0, t0 = 25.0, 200.0, 28.0
    wet = kestrane.Concrete("ec2", fck, rh=100.0, h0=h0)
    dry = kestrane.Concrete("ec2", fck, rh=0.0, h0=h0)
    beta_fcm = 16.8 / math.sqrt(fck + 8.0)
    beta_t0 = 1.0 / (0.1 + t0**0.2)
    beta_h = min(1.5 * (1.0 + 1.2**18) * h0 + 250.0, 1500.0)
    d = 1e5 - t0
    assert wet.creep_coefficient(1e5, t0) == pytest.approx(beta_fcm * beta_t0 * (d / (beta_h + d)) ** 0.3, rel=1e-12)
    assert 0.0 < wet.creep_coefficient(1e5, t0) < dry.creep_coefficient(1e5, t0)


@pytest.mark.parametrize(
    "args, text",
    [
        ((1.5, -2400.0, 30e9, 30e6), "rho_20 = -2400 is not a finite number > 0 (kg/m³)"),
        ((1.5, 0.0, 30e9, 30e6), "rho_20 = 0 is not a finite number > 0 (kg/m³)"),
        ((1.5, math.inf, 30e9, 30e6), "rho_20 = inf is not a finite number > 0 (kg/m³)"),
        ((1.5, 2400.0, -30e9, 30e6), "e_20 = -30000000000 is not a finite number > 0 (Pa)"),
        ((1.5, 2400.0, 30e9, 0.0), "fck_20 = 0 is not a finite number > 0 (Pa)"),
    ],
)
def test_a_hot_concrete_outside_its_domain_is_refused(args, text):
    with pytest.raises(ValueError) as e:
        kestrane.fire_material("siliceous", *args)
    assert str(e.value) == "fire_material: " + text


EMPTY = ("interaction-surface radial search could not bracket the capacity (empty section, or no depth along the "
         "loading direction)")


@pytest.mark.parametrize(
    "b, h, text",
    [
        (0.3, 0.0, EMPTY),
        (0.0, 0.5, EMPTY),
        (-0.3, 0.5, "concrete fibre 0 is malformed: negative area"),
    ],
)
def test_a_rectangle_is_built_as_given_and_its_queries_refuse_it(b, h, text):
    s = kestrane.RcSection()
    s.set_concrete(20e6, 0.002, 0.0035, 2.0, 200e9)
    s.set_concrete_rectangle(b, h, 10, 10)
    with pytest.raises(ValueError) as e:
        s.utilization(-1e5, 0.0, 0.0)
    assert str(e.value) == text
