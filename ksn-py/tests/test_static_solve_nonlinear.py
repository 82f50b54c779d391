"""The support-nonlinear solves: compression-only supports, support yield caps, soil
springs and capped bar beds; each method's failure prefix, the iteration-cap overrides,
and the driver texts reaching Python behind the prefix."""

import pytest

import kestrane

E, I, A, L, P = 210e9, 1e-4, 1e-2, 4.0, 1000.0
K_MID = 48 * E * I / L**3  # midspan stiffness of the simply supported beam


def beam(option="spatiale"):
    """A simply supported beam of two bars; node 2 at midspan carries nothing yet."""
    m = kestrane.Model(option)
    for x in (0.0, L / 2, L):
        m.add_node(x, 0.0, 0.0)
    m.add_section(sx=A, ix=2e-4, iy=I, iz=I)
    m.add_material(E)
    m.add_bar(1, 2, 1, 1)
    m.add_bar(2, 3, 1, 1)
    m.support(1, "dx dy dz rx")
    m.support(3, "dy dz")
    return m


def midspan_cases(m, *forces):
    for f in forces:
        m.load_case().nodal_force(2, fz=f)
    return m


def with_decol():
    m = beam()
    m.unilateral_support(2, "dz")
    return midspan_cases(m, P, -P)


def with_soil_spring():
    m = beam()
    m.elastic_support(2, kz=1e6)
    m.soil_spring(2)
    return midspan_cases(m, P, -P)


def with_bar_cap():
    m = beam()
    m.bar_soil(1, kfz=1e6)
    m.bar_soil(2, kfz=1e6)
    m.bar_soil_plastic(1, p_lim=10.0)
    return midspan_cases(m, -P)


def test_compression_only_support_lifts_off():
    r = with_decol().solve_uplift()
    # Pulled up, the support lifts off and the beam spans freely; pushed down, it bears.
    assert r.reaction(2, "dz", 0) == 0.0
    assert r.node_disp(2, "dz", 0) == pytest.approx(P / K_MID, rel=1e-9)
    assert r.reaction(2, "dz", 1) == pytest.approx(P, rel=1e-9)
    assert r.node_disp(2, "dz", 1) == pytest.approx(0.0, abs=1e-15)


def test_uplift_plastic_without_caps_is_uplift():
    m = with_decol()
    plain = m.solve_uplift()
    pair = m.solve_uplift_plastic([])
    assert type(pair) is tuple and len(pair) == 2
    r, offsets = pair
    assert type(r) is kestrane.Results and offsets == []
    for case in (0, 1):
        assert r.node_disp(2, "dz", case) == plain.node_disp(2, "dz", case)
        assert r.reaction(2, "dz", case) == plain.reaction(2, "dz", case)
    r, offsets = m.solve_uplift_plastic_capped(caps=(), cap=None)
    assert offsets == [] and r.reaction(2, "dz", 1) == plain.reaction(2, "dz", 1)


def test_yield_cap_on_a_rigid_support_makes_a_loading_history():
    m = beam()
    m.support(2, "dz")
    midspan_cases(m, -P, 0.0)
    f_y = 300.0
    r, offsets = m.solve_uplift_plastic([kestrane.SupportYieldCap(2, "dz", f_y)])
    # Loaded: the support yields, holding f_y while the beam carries the rest.
    assert r.reaction(2, "dz", 0) == pytest.approx(f_y, rel=1e-12)
    assert r.node_disp(2, "dz", 0) == pytest.approx(-(P - f_y) / K_MID, rel=1e-9)
    # Unloaded from there: the beam springs back until the support pulls with f_y.
    assert r.reaction(2, "dz", 1) == pytest.approx(-f_y, rel=1e-12)
    assert offsets == [pytest.approx(-f_y / K_MID, rel=1e-9)]
    assert r.node_disp(2, "dz", 1) == pytest.approx(offsets[0], rel=1e-9)


def test_no_tension_soil_spring():
    r = with_soil_spring().solve_plastic_soil()
    # Pulled up, the spring carries nothing (its elastic force is cancelled by the correction).
    assert r.node_disp(2, "dz", 0) == pytest.approx(P / K_MID, rel=1e-9)
    # Pushed down, it acts as the linear spring.
    assert r.node_disp(2, "dz", 1) == pytest.approx(-P / (K_MID + 1e6), rel=1e-9)


def test_capped_bar_bed_yields():
    m = with_bar_cap()
    capped = m.solve_plastic_soil_bars().node_disp(2, "dz")
    elastic = m.solve().node_disp(2, "dz")
    # The yielding bed under bar 1 lets the beam sink further than the elastic bed does.
    assert capped < elastic < 0.0
    # A threshold the mean pressure never reaches changes nothing.
    lax = beam()
    lax.bar_soil(1, kfz=1e6)
    lax.bar_soil(2, kfz=1e6)
    lax.bar_soil_plastic(1, p_lim=1e9)
    midspan_cases(lax, -P)
    assert lax.solve_plastic_soil_bars().node_disp(2, "dz") == pytest.approx(elastic, rel=1e-12)


@pytest.mark.parametrize(
    "make, call, text",
    [
        (with_decol, lambda m: m.solve_uplift_capped(0),
         "uplift (capped) analysis failed: DECOL active-set did not converge within 0 iterations"),
        (with_decol, lambda m: m.solve_uplift_plastic_capped([], 0),
         "plastic-uplift (capped) analysis failed: DECOL active-set did not converge within 0 iterations"),
        (with_soil_spring, lambda m: m.solve_plastic_soil_capped(0),
         "plastic-soil (capped) analysis failed: nonlinear Winkler soil did not converge within 0 iterations"),
        (with_bar_cap, lambda m: m.solve_plastic_soil_bars_capped(cap=0),
         "distributed plastic-soil (capped) analysis failed: distributed plastic soil did not converge within 0 iterations"),
    ],
)
def test_iteration_cap_overrides(make, call, text):
    with pytest.raises(ValueError) as e:
        call(make())
    assert str(e.value) == text


@pytest.mark.parametrize(
    "call",
    [
        lambda m: m.solve_uplift_capped(0),
        lambda m: m.solve_plastic_soil_capped(0),
        lambda m: m.solve_plastic_soil_bars_capped(0),
        lambda m: m.solve_uplift_plastic_capped([], 0)[0],
    ],
)
def test_nothing_to_iterate_on_is_the_linear_solve(call):
    """Without declarations, supports to manage or load cases, the cap is not consulted."""
    m = midspan_cases(beam(), -P)
    r = call(m)
    assert r.node_disp(2, "dz") == m.solve().node_disp(2, "dz")
    # No load case at all: a managed model also returns the (empty) linear result.
    empty = beam()
    empty.unilateral_support(2, "dz")
    empty.elastic_support(2, ky=1e6)
    empty.soil_spring(2, "dy")
    empty.bar_soil(1, kfz=1e6)
    empty.bar_soil_plastic(1, p_lim=100.0)
    assert type(call(empty)) is kestrane.Results


def test_caps_without_load_cases_give_zero_offsets():
    m = beam()
    m.support(2, "dz")
    caps = [kestrane.SupportYieldCap(2, "dz", 5.0), kestrane.SupportYieldCap(1, "dy", 5.0)]
    r, offsets = m.solve_uplift_plastic_capped(caps, 0)
    assert offsets == [0.0, 0.0]
    with pytest.raises(ValueError) as e:
        r.node_disp(2, "dz")
    assert str(e.value) == "no result for node 2 case 0"


UNSUPPORTED = "model error: unsupported feature: "


@pytest.mark.parametrize(
    "option, caps, text",
    [
        ("spatiale", [(2, "dz", 300.0), (2, "DZ", 100.0)], "support yield cap 1: duplicate cap on node 2 dof 2 (no silent overwrite)"),
        ("spatiale", [(2, "dz", -1.0)], "support yield cap 0 (node 2, dof 2): f_y = -1 must be finite and > 0"),
        ("spatiale", [(2, "dz", 1.0), (2, "rx", 1.0)], "support yield cap 1 (node 2): dof 3 is not blocked on that support"),
        ("spatiale", [(3, "dz", float("inf"))], "support yield cap 0 (node 3, dof 2): f_y = inf must be finite and > 0"),
        ("spatiale", [(9, "dz", 1.0)], "support yield cap 0: node 9 carries no support"),
        ("plane", [(1, "rx", 1.0)], "support yield cap 0 (node 1): dof 3 is inactive under Plane"),
        ("grill", [(1, "dx", 1.0)], "support yield cap 0 (node 1): dof 0 is inactive under Grill"),
    ],
)
def test_yield_cap_refusals(option, caps, text):
    m = beam(option)
    m.support(2, "dz")
    midspan_cases(m, -P if option != "plane" else 0.0)
    with pytest.raises(ValueError) as e:
        m.solve_uplift_plastic([kestrane.SupportYieldCap(*c) for c in caps])
    assert str(e.value) == "plastic-uplift analysis failed: " + UNSUPPORTED + text


@pytest.mark.parametrize(
    "declare, text",
    [
        (lambda m: m.bar_soil_plastic(1, "mx", p_lim=100.0),
         "bar soil cap 1 (bar 1): torsional (Mx) distributed-soil caps are not in the v1 surface (no distributed twisting-moment load class)"),
        (lambda m: m.bar_soil_plastic(99, p_lim=100.0), "bar soil cap 1: bar 99 does not exist"),
        (lambda m: m.bar_soil_plastic(2, p_lim=0.0), "bar soil cap 1 (bar 2): p_lim = 0 must be finite and > 0"),
    ],
)
def test_bar_cap_refusals(declare, text):
    m = with_bar_cap()
    declare(m)
    with pytest.raises(ValueError) as e:
        m.solve_plastic_soil_bars()
    assert str(e.value) == "distributed plastic-soil analysis failed: " + UNSUPPORTED + text


@pytest.mark.parametrize("f_lo, f_hi", [(1.0, 0.0), (float("nan"), 1.0), (0.0, float("nan"))])
def test_soil_spring_with_unordered_bounds_is_refused_before_the_solve(f_lo, f_hi):
    m = with_soil_spring()
    m.soil_spring(2, "dz", f_lo, f_hi)
    with pytest.raises(ValueError) as e:
        m.solve_plastic_soil()
    assert str(e.value).startswith("plastic-soil analysis failed: " + UNSUPPORTED + "soil spring 1 (node 2, dof dz): bounds")


@pytest.mark.parametrize(
    "call, exc, text, note",
    [
        (lambda m: m.solve_uplift_plastic("caps"), TypeError, "Can't extract `str` to `Vec`", "caps"),
        (lambda m: m.solve_uplift_plastic([kestrane.SupportYieldCap(2, "dz", 1.0), (2, "dz", 1.0)]), TypeError, None, "caps"),
        (lambda m: m.solve_uplift_plastic(None), TypeError, None, "caps"),
        (lambda m: m.solve_uplift_capped(-1), OverflowError, None, "cap"),
        (lambda m: m.solve_plastic_soil_capped(1.5), TypeError, None, "cap"),
        (lambda m: m.solve_uplift_plastic_capped([], "3"), TypeError, None, "cap"),
        (lambda m: m.solve_plastic_soil(1), TypeError, "Model.solve_plastic_soil() takes no arguments (1 given)", None),
    ],
)
def test_argument_refusals(call, exc, text, note):
    with pytest.raises(exc) as e:
        call(with_decol())
    if text is not None:
        assert str(e.value) == text
    assert getattr(e.value, "__notes__", []) == ([f"while processing '{note}'"] if note else [])


@pytest.mark.parametrize(
    "make, call, prefix",
    [
        (beam, lambda m: m.solve(), "analysis failed: "),
        (beam, lambda m: m.solve_uplift(), "uplift analysis failed: "),
        (beam, lambda m: m.solve_uplift_capped(), "uplift (capped) analysis failed: "),
        (beam, lambda m: m.solve_uplift_plastic([]), "plastic-uplift analysis failed: "),
        (beam, lambda m: m.solve_uplift_plastic_capped([]), "plastic-uplift (capped) analysis failed: "),
        (beam, lambda m: m.solve_plastic_soil(), "plastic-soil analysis failed: "),
        (beam, lambda m: m.solve_plastic_soil_capped(), "plastic-soil (capped) analysis failed: "),
        (beam, lambda m: m.solve_plastic_soil_bars(), "distributed plastic-soil analysis failed: "),
        (beam, lambda m: m.solve_plastic_soil_bars_capped(None), "distributed plastic-soil (capped) analysis failed: "),
        (with_decol, lambda m: m.solve_uplift(), "uplift analysis failed: "),
        (with_soil_spring, lambda m: m.solve_plastic_soil(), "plastic-soil analysis failed: "),
        (with_bar_cap, lambda m: m.solve_plastic_soil_bars(), "distributed plastic-soil analysis failed: "),
    ],
)
def test_each_solve_names_itself_before_the_engine_text(make, call, prefix):
    m = make()
    m.load_case().bar_uniform(99, wz=-1.0)
    with pytest.raises(ValueError) as e:
        call(m)
    assert str(e.value).startswith(prefix + "model error: load case ")
    assert str(e.value).endswith(" references missing bar 99")


def test_solve_method_signatures():
    M = kestrane.Model
    assert M.solve_uplift_plastic_capped.__text_signature__ == "($self, caps, cap=None)"
    assert M.solve_plastic_soil_bars_capped.__text_signature__ == "($self, cap=None)"
    assert M.solve_uplift.__doc__.splitlines()[0] == (
        "Static analysis with **DECOL unilateral supports** resolved by active-set iteration (Phase 4 uplift)."
    )


def test_refused_declarations_are_not_kept():
    m = midspan_cases(beam(), -P)
    m.elastic_support(2, kz=1e6)
    m.bar_soil(1, kfz=1e6)
    with pytest.raises(ValueError):
        m.soil_spring(2, "uz")
    with pytest.raises(TypeError):
        m.soil_spring(2, "dz", f_hi=None)
    with pytest.raises(ValueError):
        m.bar_soil_plastic(1, "fq", p_lim=1.0)
    # With nothing declared the capped forms do not iterate, so a cap of 0 succeeds.
    assert m.solve_plastic_soil_capped(0).node_disp(2, "dz") == m.solve().node_disp(2, "dz")
    assert m.solve_plastic_soil_bars_capped(0).node_disp(2, "dz") == m.solve().node_disp(2, "dz")
