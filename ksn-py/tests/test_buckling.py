"""Linear and lateral-torsional buckling from Python: Euler columns, the two-state pencil,
the LTB closed form on the reduced element and on a member of the model, the result classes,
and every refusal with its prefix in check order."""

import math

import pytest

import kestrane
from fork_members import fork_member

E, NU, A, I, IX = 210e9, 0.3, 1e-2, 1e-5, 1e-3
L = 5.0
EI = E * I
PIN, CANT = math.pi**2 * EI / L**2, math.pi**2 * EI / (4 * L**2)
UNSUPPORTED = "assembly error: unsupported: "


def column(base="dx dy dz rx", top="dy dz", p=1000.0, iz=50 * I):
    """A column of 10 bars along x; node 11 carries an axial compression p when p is not None."""
    m = kestrane.Model()
    for i in range(11):
        m.add_node(L * i / 10, 0.0, 0.0)
    m.add_section(sx=A, ix=IX, iy=I, iz=iz)
    m.add_material(E, nu=NU)
    for i in range(1, 11):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, base)
    if top:
        m.support(11, top)
    if p is not None:
        m.load_case().nodal_force(11, fx=-p)
    return m


def crest(values):
    return max(values, key=abs)


def test_euler_columns():
    pinned = column().buckling_loads()
    assert pinned[0] * 1000.0 == pytest.approx(PIN, rel=1e-3)
    assert pinned[1] / pinned[0] == pytest.approx(4.0, rel=1e-2)
    assert pinned[2] / pinned[0] == pytest.approx(9.0, rel=1e-2)
    assert pinned == sorted(pinned)
    cantilever = column(base="dx dy dz rx ry rz", top=None).buckling_loads(0)
    assert cantilever[0] * 1000.0 == pytest.approx(CANT, rel=1e-3)


def test_modes_have_a_unit_crest_and_zero_blocked_dofs():
    modes = column().buckling_modes()
    assert [m.factor for m in modes] == column().buckling_loads()
    for mode in modes:
        shape = mode.shape
        assert len(shape) == 6 * 11
        assert crest(shape) == 1.0
        assert shape[0:4] == [0.0, 0.0, 0.0, 0.0]
        assert shape[60 + 1] == 0.0 and shape[60 + 2] == 0.0
        assert mode.warping_admitted is False
    first = modes[0]
    assert first.shape == first.shape and first.shape is not first.shape


def test_two_state_pencil():
    m = column()
    m.load_case()  # case 1: no loads
    single = m.buckling_modes(0)
    zero_constant = m.buckling_modes_two_state(1, 0)
    for a, b in zip(single, zero_constant):
        assert b.factor == pytest.approx(a.factor, rel=1e-9)
    same = m.buckling_modes_two_state(0, 0)
    assert single[0].factor > 1.0
    assert len(same) == len(single)
    for a, b in zip(single, same):
        assert b.factor == pytest.approx(a.factor - 1.0, rel=1e-9)
    # Each shape is its own up to the sign the crest picks between two equal end rotations.
    for a, b in zip(single[:3], same[:3]):
        sign = 1.0 if b.shape == pytest.approx(a.shape, abs=1e-6) else -1.0
        assert b.shape == pytest.approx([sign * x for x in a.shape], abs=1e-6)


def test_two_state_constant_case_that_already_buckles():
    m = column()
    m.load_case().nodal_force(11, fx=-2.0 * PIN)
    with pytest.raises(ValueError) as e:
        m.buckling_modes_two_state(1, 0)
    assert str(e.value) == (UNSUPPORTED + "buckling: K − KG(constant case 1) is not positive-definite — the "
                            "structure is already unstable under the constant state alone")


def test_tension_and_unloaded_reference_cases():
    pulled = column(p=-1000.0)
    assert pulled.buckling_loads() == []
    assert pulled.buckling_modes() == []
    unloaded = column(p=None)
    unloaded.load_case()
    assert unloaded.buckling_loads() == []
    with pytest.raises(ValueError) as e:
        unloaded.buckling_modes()
    assert str(e.value).startswith(UNSUPPORTED + "buckling: variable load case 0 produces zero axial force in "
                                   "every bar — there is no geometric stiffness to amplify")


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda m: m.buckling_loads(2), "buckling analysis failed: " + UNSUPPORTED
         + "buckling: reference load case 2 out of range"),
        (lambda m: m.buckling_modes(2), UNSUPPORTED + "buckling: variable load case 2 out of range"),
        (lambda m: m.buckling_modes_two_state(0, 5), UNSUPPORTED + "buckling: variable load case 5 out of range"),
        (lambda m: m.buckling_modes_two_state(5, 0), UNSUPPORTED + "buckling: constant load case 5 out of range"),
        (lambda m: m.buckling_lambda_bisection(lambda_tol_rel=1.0), "lambda-bisection failed: bad second-order "
         "options: lambda_tol_rel must be finite, > 0 and < 1"),
        (lambda m: m.buckling_lambda_bisection(lambda_max=math.inf), "lambda-bisection failed: bad second-order "
         "options: lambda_max must be finite and > 0"),
    ],
)
def test_buckling_refusals(call, text):
    m = column()
    m.load_case().nodal_force(11, fx=-500.0)
    with pytest.raises(ValueError) as e:
        call(m)
    assert str(e.value) == text


def test_first_docstring_lines():
    m = kestrane.Model
    firsts = {name: getattr(m, name).__doc__.split("\n")[0] for name in (
        "buckling_loads", "buckling_modes", "buckling_modes_two_state", "buckling_lambda_bisection",
        "lateral_torsional_buckling")}
    assert firsts == {
        "buckling_loads": "**Linear-buckling** critical load multipliers `λ` (ascending) for reference load case "
                          "`ref_case`",
        "buckling_modes": "Linear-buckling **mode shapes** about a reference load case (eigenvalue `λ` + full-DOF "
                          "shape).",
        "buckling_modes_two_state": "Two-state linear-buckling mode shapes `[K − KG(N_cte)]x = λ[KG(N_var)]x`.",
        "buckling_lambda_bisection": "**FLAMBEMENT critical multiplier by lambda-bisection**: the smallest "
                                     "`λ > 0`",
        "lateral_torsional_buckling": "**Lateral-torsional buckling (LTB)** of a straight prismatic member — an "
                                      "ordered chain of",
    }


def test_conversions_come_first():
    m = column()
    with pytest.raises(OverflowError):
        m.buckling_loads(-1)
    with pytest.raises(TypeError):
        m.buckling_loads(None)
    with pytest.raises(TypeError) as e:
        m.lateral_torsional_buckling("12")
    assert "Can't extract `str` to `Vec`" in str(e.value)


def test_bisection_matches_the_first_eigen_multiplier():
    m = column()
    first = m.buckling_loads()[0]
    assert m.buckling_lambda_bisection() == pytest.approx(first, rel=1e-6)
    assert m.buckling_lambda_bisection(0, None) == m.buckling_lambda_bisection()


# A cantilever column under its own weight buckles at Greenhill's q_cr = 7.8373 EI / L^3.
GREENHILL = 7.8373


def heavy_column(bars, top_down, gravity=9.81, push=0.0):
    """A column of `bars` bars up z, clamped at node 1, under its own weight and a lateral
    `push` along x at its top; its bars run down from node i + 1 to node i when `top_down`."""
    m = kestrane.Model()
    for i in range(bars + 1):
        m.add_node(0.0, 0.0, L * i / bars)
    m.add_section(sx=A, ix=IX, iy=I, iz=I)
    m.add_material(E, nu=NU, rho=7850.0)
    for i in range(1, bars + 1):
        m.add_bar(i + 1, i, 1, 1) if top_down else m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx ry rz")
    case = m.load_case()
    case.self_weight(gz=-gravity)
    if push:
        case.nodal_force(bars + 1, fx=push)
    return m


def weight_per_metre(m):
    return m.solve().reaction(1, "dz", 0) / L


# Bars, and the largest relative gap to Greenhill's load (None: the same load either way only).
HEAVY_COLUMNS = [(1, None), (2, None), (20, 5e-3), (100, 5e-3)]


@pytest.mark.parametrize("bars, gap", HEAVY_COLUMNS)
def test_heavy_column_buckles_at_greenhills_load_whichever_way_its_bars_run(bars, gap):
    up, down = heavy_column(bars, False), heavy_column(bars, True)
    q = weight_per_metre(up)
    assert weight_per_metre(down) == pytest.approx(q, rel=1e-12)
    first = up.buckling_loads()[0]
    assert down.buckling_loads()[0] == pytest.approx(first, rel=1e-9)
    assert down.buckling_lambda_bisection() == pytest.approx(first, rel=1e-6)
    if gap is not None:
        assert first * q * L**3 / EI == pytest.approx(GREENHILL, rel=gap)


def test_heavy_column_sways_alike_whichever_way_its_bars_run():
    # Weighed down to about half its critical weight, the second-order sway of the top is
    # some twice the linear one, and the same whichever way the bars were drawn.
    sways = []
    for top_down in (False, True):
        m = heavy_column(20, top_down, gravity=9.81 * 85.0, push=100.0)
        linear = m.solve().node_disp(21, "dx", 0)
        sways.append(m.solve_second_order().results().node_disp(21, "dx", 0))
        assert sways[-1] > 1.8 * linear
    assert sways[1] == pytest.approx(sways[0], rel=1e-9)


# Lateral-torsional buckling.

EI_W, GJ, EIW, LB = 1e6, 5e4, 2e4, 6.0


def mcr(ei, gj, eiw, l):
    return math.pi / l * math.sqrt(ei * gj) * math.sqrt(1 + math.pi**2 * eiw / (l**2 * gj))


def test_uniform_moment_closed_form_and_result_class():
    r = kestrane.ltb_critical_uniform_moment(EI_W, GJ, EIW, 0, LB)
    assert r.mcr == pytest.approx(123332.93, rel=1e-3)
    assert r.mcr == r.critical_multiplier
    mode = r.mode
    assert len(mode) == 4 * 21 and crest(mode) == 1.0
    assert mode[0] == mode[2] == mode[80] == mode[82] == 0.0
    assert r.warping_admitted is True
    assert repr(r) == f"LtbResult(critical_multiplier={r.critical_multiplier:.6f}, n_dof=84, warping_admitted=true)"
    errors = [abs(kestrane.ltb_critical_uniform_moment(EI_W, GJ, EIW, 0, LB, n).mcr - mcr(EI_W, GJ, EIW, LB))
              for n in (2, 5, 10, 40)]
    assert errors == sorted(errors, reverse=True)


@pytest.mark.parametrize(
    "args, text",
    [
        ((EI_W, GJ, EIW, 0, LB, 0), "LTB: n_elem must be >= 1"),
        ((EI_W, GJ, 0.0, 0, LB, 0), "LTB: n_elem must be >= 1"),
        ((EI_W, GJ, -1.0, 0, LB), "LTB: ei_weak, gj, ei_w and l must all be > 0"),
        ((math.nan, GJ, EIW, 0, LB), "LTB: ei_weak, gj, ei_w and l must all be > 0"),
        ((EI_W, GJ, EIW, 0, 0.0), "LTB: ei_weak, gj, ei_w and l must all be > 0"),
    ],
)
def test_uniform_moment_refusals(args, text):
    with pytest.raises(ValueError) as e:
        kestrane.ltb_critical_uniform_moment(*args)
    assert str(e.value) == "LTB analysis failed: " + UNSUPPORTED + text
    with pytest.raises(OverflowError):
        kestrane.ltb_critical_uniform_moment(EI_W, GJ, EIW, 0, LB, -1)


IY_S, IZ_W, IX_T, IW = 8e-5, 4e-6, 2e-7, 3e-8  # strong y, weak z


def beam(bars=1, moment=10e3, beta_x=0.0, warping=True, iy=IY_S, iz=IZ_W, ix=IX_T, option="spatiale"):
    """A member of `bars` equal bars along x, end moments -M / +M about y (uniform moment)."""
    m = kestrane.Model(option)
    for i in range(bars + 1):
        m.add_node(LB * i / bars, 0.0, 0.0)
    s = m.add_section(sx=A, ix=ix, iy=iy, iz=iz)
    if warping:
        m.add_warping_section(s, IW, beta_x=beta_x)
    m.add_material(E, nu=NU)
    for i in range(1, bars + 1):
        m.add_bar(i, i + 1, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(bars + 1, "dy dz rx")
    case = m.load_case()
    about = "mz" if option == "plane" else "my"  # a plane frame has no rotation about y
    case.nodal_force(1, **{about: -moment})
    case.nodal_force(bars + 1, **{about: moment})
    return m


def test_member_of_the_model_matches_the_closed_form():
    g = E / (2 * (1 + NU))
    expected = mcr(E * IZ_W, g * IX_T, E * IW, LB)
    r = beam().lateral_torsional_buckling([1])
    assert r.critical_multiplier * 10e3 == pytest.approx(expected, rel=1e-3)
    assert beam(moment=-10e3).lateral_torsional_buckling([1]).critical_multiplier == pytest.approx(
        r.critical_multiplier, rel=1e-9)
    wagner = [beam(moment=s * 10e3, beta_x=0.05).lateral_torsional_buckling([1]).critical_multiplier
              for s in (1, -1)]
    assert wagner[0] != pytest.approx(wagner[1], rel=1e-3)
    two = beam(bars=2).lateral_torsional_buckling([1, 2])
    assert len(two.mode) == 4 * 81 and crest(two.mode) == 1.0
    assert two.critical_multiplier == pytest.approx(r.critical_multiplier, rel=1e-6)


# An IPE 300 over 6 m between forks (warping free), under a uniform moment M0 about its
# strong axis and an axial compression c M0.
IPE = {"sx": 5.38e-3, "iy": 8.356e-5, "iz": 6.04e-6, "ix": 2.01e-7}
IPE_IW = 1.26e-7


def ipe_member(moment, compression):
    return fork_member(IPE, IPE_IW, 0.0, E, NU, LB, moment, compression)


def ipe_flexural_and_torsional_loads():
    g = E / (2 * (1 + NU))
    i0_sq = (IPE["iy"] + IPE["iz"]) / IPE["sx"]
    n_z = math.pi**2 * E * IPE["iz"] / LB**2
    n_t = (g * IPE["ix"] + math.pi**2 * E * IPE_IW / LB**2) / i0_sq
    return i0_sq, n_z, n_t


@pytest.mark.parametrize("c", [0.0, 0.7, 2.0])
def test_compression_lowers_the_critical_moment_by_both_buckling_loads(c):
    # Mcr^2 = i0^2 (Ncr,z - N)(Ncr,T - N) with N = c Mcr: the positive root of
    # (1 - i0^2 c^2) Mcr^2 + i0^2 c (Ncr,z + Ncr,T) Mcr - i0^2 Ncr,z Ncr,T = 0.
    i0_sq, n_z, n_t = ipe_flexural_and_torsional_loads()
    a, b, k = 1 - i0_sq * c**2, i0_sq * c * (n_z + n_t), -i0_sq * n_z * n_t
    mcr = (-b + math.sqrt(b * b - 4 * a * k)) / (2 * a)
    m0 = 10e3
    r = ipe_member(m0, c * m0).lateral_torsional_buckling([1, 2])
    assert r.critical_multiplier * m0 == pytest.approx(mcr, rel=1e-4)


def test_compression_alone_buckles_about_the_weak_axis():
    _, n_z, n_t = ipe_flexural_and_torsional_loads()
    assert n_z < n_t
    r = ipe_member(0.0, 1e3).lateral_torsional_buckling([1, 2])
    assert r.critical_multiplier * 1e3 == pytest.approx(n_z, rel=1e-3)


def var_section(m):
    s = m.add_section_var_lin({"sx": A, "iy": IY_S, "iz": IZ_W, "ix": IX_T},
                              {"sx": A, "iy": 2 * IY_S, "iz": IZ_W, "ix": IX_T}, "z")
    m.add_bar(1, 2, s, 1)
    return [2]


def second_material(m):
    m.add_material(E / 2)
    m.add_node(2 * LB, 0.0, 0.0)
    m.add_bar(2, 3, 1, 2)
    return [1, 2]


def kinked(m):
    m.add_node(2 * LB, 1.0, 0.0)
    m.add_bar(2, 3, 1, 1)
    m.support(3, "dy dz")
    return [1, 2]


def broken_chain(m):
    m.add_node(2 * LB, 0.0, 0.0)
    m.add_node(3 * LB, 0.0, 0.0)
    m.add_bar(4, 3, 1, 1)
    m.support(3, "dy dz")
    m.support(4, "dy dz")
    return [1, 2]


def unsupported_end(m):
    m.add_node(2 * LB, 0.0, 0.0)
    m.add_bar(2, 3, 1, 1)
    return [1, 2]


LTB_CASES = [
    (lambda m: [], {}, "LTB: the member has no bars"),
    (lambda m: [9], {}, "LTB: unknown bar id 9"),
    (second_material, {}, "LTB: the member must share one section and one material across all its bars"),
    (var_section, {}, "LTB: the member section must be constant (prismatic) — variable sections are not "
                      "supported by the reduced LTB element"),
    (lambda m: [1], {"warping": False}, "LTB: section 1 has no warping constants (Iw, βx) — add a "
     "Model::warping_sections entry; the 12-DOF frame element cannot form the Wagner term without the warping "
     "DOF (diagnostics, not silence)"),
    # Validation asks only for the inertias its option uses: a grillage takes iz = 0, a plane frame ix = 0.
    (lambda m: [1], {"iz": 0.0, "option": "grill"}, "LTB: the section needs positive iy and iz (both bending "
     "inertias)"),
    (lambda m: [1], {"ix": 0.0, "option": "plane"}, "LTB: the section needs a positive ix (St-Venant torsion "
     "constant)"),
    (lambda m: [1], {"iz": IY_S}, "LTB: iy == iz — the major/minor bending axis is ambiguous for this section"),
    (lambda m: [1], {"ref_case": 1}, "LTB: reference load case 1 out of range"),
    (lambda m: [1], {"moment": 0.0}, "LTB: no positive critical multiplier — the reference state does not "
     "buckle laterally-torsionally"),
    (broken_chain, {}, "LTB: the member bars are not connected end-to-end (chain order matters)"),
    (kinked, {}, "LTB: the member is not straight (its bars are not collinear)"),
    (unsupported_end, {}, "LTB: both member end nodes must be supported (the end conditions are read from the "
                          "supports' blocked DOFs — block the lateral translation and the twist at the ends for "
                          "forks)"),
]


@pytest.mark.parametrize("member, options, text", LTB_CASES)
def test_member_refusals_in_check_order(member, options, text):
    ref_case = options.pop("ref_case", 0)
    m = beam(**options)
    bars = member(m)
    with pytest.raises(ValueError) as e:
        m.lateral_torsional_buckling(bars, ref_case)
    assert str(e.value) == "LTB analysis failed: " + UNSUPPORTED + text
